// The plug-in's default settings on a real voice and on synthetic plosive pops: what the
// sections take away, measured per 20 ms window in the bands where it should and should
// not happen. The measured figures are printed.

#include "SectionChain.h"
#include "TestSupport.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#ifndef ORVAN_TEST_AUDIO_DIR
    // With no directory given at build time the paths become "/Side_Left.wav" and so on, and the
    // readability assertion below then fails with the set-up hint.
    #define ORVAN_TEST_AUDIO_DIR ""
#endif

using orvantest::ReferenceBiquad;
using orvantest::toDb;

namespace
{
// Mean power per window of one band of a signal, through a fourth-order analysis filter
// built from Butterworth sections (high-pass, low-pass or both).
std::vector<double> bandPowerPerWindow (const std::vector<float>& x, double sampleRate, std::size_t window,
                                        double lowCornerHz, double highCornerHz)
{
    // The two Q values are those of the two second-order sections of a fourth-order Butterworth
    // response, so each corner gets two filters, applied in the order pushed. With both corners at
    // zero the list stays empty and the output is the plain signal, which is how the full-band
    // power is taken.
    std::vector<ReferenceBiquad> filters;
    for (const double q : { 0.5412, 1.3066 })
    {
        if (lowCornerHz > 0.0)
            filters.push_back (ReferenceBiquad::highPass (sampleRate, lowCornerHz, q));
        if (highCornerHz > 0.0)
            filters.push_back (ReferenceBiquad::lowPass (sampleRate, highCornerHz, q));
    }
    // A trailing partial window is dropped. At 48 kHz with 960-sample windows, 72000 samples give
    // 75 windows, and a signal shorter than one window gives an empty vector.
    std::vector<double> power (x.size() / window, 0.0);
    for (std::size_t n = 0; n < power.size() * window; ++n)
    {
        double y = x[n];
        for (auto& f : filters)
            y = f.process (y);
        // Each squared sample is divided by the window length, so the sum is the window's mean
        // power rather than its energy.
        power[n / window] += y * y / static_cast<double> (window);
    }
    return power;
}

// Running figures over a stream of dB changes, kept without storing the values.
struct Stats
{
    int count = 0;
    double mean = 0.0, worst = 0.0, best = 0.0; // worst = most negative change, best = most positive

    void add (double v)
    {
        // The first value seeds both extremes, so the defaults of zero never take part in the
        // minimum or maximum.
        worst = count == 0 ? v : std::min (worst, v);
        best = count == 0 ? v : std::max (best, v);
        // Incremental mean. With a mean of 2 over one value, adding 4 gives (2·1 + 4) / 2 = 3.
        mean = (mean * count + v) / (count + 1);
        ++count;
    }
};

std::string audioPath (const char* file)
{
    return std::string (ORVAN_TEST_AUDIO_DIR) + "/" + file;
}

// Parameterised by a recording's file name, so the same checks run on each instantiated recording.
class RealVoice : public ::testing::TestWithParam<const char*>
{
};

// The sibilant stretches lose level in the 4-10 kHz band; the vowels pass nearly untouched.
TEST_P (RealVoice, DefaultSettingsTameTheSibilantsAndLeaveTheVowels)
{
    const auto wav = orvantest::readWav16 (audioPath (GetParam()));
    ASSERT_TRUE (wav.error.empty()) << "Test recording missing or unreadable: " << wav.error
                                    << "\nThe set-up script puts Side_Left.wav and sibilants.wav in ORVAN_TEST_AUDIO_DIR (\""
                                    << ORVAN_TEST_AUDIO_DIR << "\").";
    const double rate = wav.sampleRate;
    // Only the first channel is measured. A second channel, if present, is processed alongside so
    // the chain runs its stereo path. Otherwise a null pointer selects mono.
    const auto& input = wav.channels[0];
    auto output = input;
    auto right = wav.channels.size() > 1 ? wav.channels[1] : std::vector<float>();

    SectionChain chain;
    const orvantest::ChainSettings defaults;
    orvantest::prepareChain (chain, rate, defaults);
    orvantest::processInBlocks (chain, defaults, output, right.empty() ? nullptr : &right, 512);

    // 20 ms at the file's rate: 960 samples at 48 kHz, 882 at 44.1 kHz.
    const auto window = static_cast<std::size_t> (0.02 * rate);
    const auto inHigh = bandPowerPerWindow (input, rate, window, 4000.0, 10000.0);
    const auto outHigh = bandPowerPerWindow (output, rate, window, 4000.0, 10000.0);
    const auto inLow = bandPowerPerWindow (input, rate, window, 0.0, 3000.0);
    const auto inFull = bandPowerPerWindow (input, rate, window, 0.0, 0.0);
    const auto outFull = bandPowerPerWindow (output, rate, window, 0.0, 0.0);

    // The gate is relative to the loudest full-band window, so it adapts to each recording's
    // level.
    const double loudest = toDb (*std::max_element (inFull.begin(), inFull.end()));
    Stats sibilantHigh, sibilantFull, vowelFull, vowelHigh;
    double sibilantInHigh = 0.0, sibilantOutHigh = 0.0;
    for (std::size_t w = 0; w < inFull.size(); ++w)
    {
        if (toDb (inFull[w]) < loudest - 45.0)
            continue; // pauses and breath
        // Tilt compares the 4-10 kHz band with everything below 3 kHz. With high -30 dB and low
        // -25 dB the tilt is -5 dB, which counts as neither a sibilant nor a vowel and is left
        // out.
        const double tilt = toDb (inHigh[w]) - toDb (inLow[w]);
        if (tilt > 0.0)
        {
            sibilantHigh.add (toDb (outHigh[w]) - toDb (inHigh[w]));
            sibilantFull.add (toDb (outFull[w]) - toDb (inFull[w]));
            // The raw powers are summed as well, giving one overall change in which loud windows
            // weigh more than in the mean of per-window dB changes.
            sibilantInHigh += inHigh[w];
            sibilantOutHigh += outHigh[w];
        }
        else if (tilt < -20.0)
        {
            vowelFull.add (toDb (outFull[w]) - toDb (inFull[w]));
            vowelHigh.add (toDb (outHigh[w]) - toDb (inHigh[w]));
        }
    }

    std::printf ("[ figures  ] %s (%.0f Hz, %.2f s): %d sibilant windows of 20 ms, %d vowel windows\n", GetParam(), rate,
                 static_cast<double> (input.size()) / rate, sibilantHigh.count, vowelFull.count);
    std::printf ("[ figures  ]   sibilant windows, 4-10 kHz band: mean %+.2f dB, range %+.2f to %+.2f dB, "
                 "all windows together %+.2f dB; full band mean %+.2f dB\n",
                 sibilantHigh.mean, sibilantHigh.worst, sibilantHigh.best, toDb (sibilantOutHigh) - toDb (sibilantInHigh),
                 sibilantFull.mean);
    std::printf ("[ figures  ]   vowel windows, full band: mean %+.3f dB, range %+.3f to %+.3f dB; "
                 "4-10 kHz band mean %+.2f dB\n",
                 vowelFull.mean, vowelFull.worst, vowelFull.best, vowelHigh.mean);

    // Without enough windows of each kind the averages below would mean little, so the test stops
    // here.
    ASSERT_GE (sibilantHigh.count, 5) << "too few sibilant windows to judge";
    ASSERT_GE (vowelFull.count, 10) << "too few vowel windows to judge";
    // The 10 dB Amount acts on the detector's bell around 6.5 kHz and with a 28 ms release,
    // so the whole 4-10 kHz band of a sibilant window loses a few dB, not all ten.
    EXPECT_LT (sibilantHigh.mean, -2.5) << "the sibilants must lose level in the 4-10 kHz band";
    EXPECT_LT (toDb (sibilantOutHigh) - toDb (sibilantInHigh), -3.0);
    EXPECT_GT (vowelFull.mean, -0.25) << "the vowels must pass nearly untouched";
    EXPECT_GT (vowelFull.worst, -0.5) << "no vowel window may lose more than 0.5 dB";
    // The ceiling of +0.1 dB allows only for the analysis, since no section output may raise a
    // vowel window.
    EXPECT_LT (vowelFull.best, 0.1) << "the sections only ever turn down";
}

INSTANTIATE_TEST_SUITE_P (Recordings, RealVoice, ::testing::Values ("Side_Left.wav", "sibilants.wav"),
                          [] (const auto& testInfo) {
                              // Test names may not contain a dot, so the name is cut at the first
                              // one: "Side_Left" and "sibilants".
                              const std::string file = testInfo.param;
                              return file.substr (0, file.find ('.'));
                          });

// Low, fast-decaying thumps under speech-like material: the pops section turns the thumps
// down and leaves the speech between them nearly untouched.
TEST (SyntheticPops, PopsSectionTurnsDownThumpsAndLeavesTheSpeech)
{
    constexpr double rate = 48000.0;
    orvantest::SpeechOptions voice;
    // The generator's own pops are off, so the only low thumps are the four added below and their
    // positions are known exactly.
    voice.pops = false;
    voice.pitchHz = 210.0;
    voice.pitchSwingHz = 30.0;
    const auto speech = orvantest::speechLike (rate, 4.2, voice);

    struct Pop
    {
        double startSeconds, frequencyHz;
    };
    // One pop per second, each written over 0.3 s, so the last one ends at 3.65 s, inside the 4.2
    // s of speech.
    const Pop pops[] = { { 0.35, 60.0 }, { 1.35, 80.0 }, { 2.35, 100.0 }, { 3.35, 70.0 } };
    auto input = speech;
    for (const auto& p : pops)
    {
        const auto start = static_cast<std::size_t> (p.startSeconds * rate);
        // 0.3 s is 14400 samples at 48 kHz. The indices stay within the input because every pop
        // ends before the signal does.
        for (std::size_t n = 0; n < static_cast<std::size_t> (0.3 * rate); ++n)
        {
            const double t = static_cast<double> (n) / rate;
            // Linear ramp to 1 over the first 4 ms, times an exponential decay that is down to
            // about 0.37 after 40 ms.
            const double envelope = std::min (1.0, t / 0.004) * std::exp (-t / 0.04); // 4 ms attack, 40 ms decay
            input[start + n] += static_cast<float> (0.45 * envelope * std::sin (2.0 * std::numbers::pi * p.frequencyHz * t));
        }
    }

    // Sibilance Off, so every change comes from the pops section.
    orvantest::ChainSettings settings;
    settings.essOn = false;
    SectionChain chain;
    orvantest::prepareChain (chain, rate, settings);
    auto output = input;
    // Mono, with blocks of 512 as in the recordings test.
    orvantest::processInBlocks (chain, settings, output, nullptr, 512);

    const auto window = static_cast<std::size_t> (0.02 * rate);
    // Below 200 Hz holds the 60-100 Hz thumps and little of the speech above its pitch.
    const auto inBass = bandPowerPerWindow (input, rate, window, 0.0, 200.0);
    const auto outBass = bandPowerPerWindow (output, rate, window, 0.0, 200.0);
    const auto inFull = bandPowerPerWindow (input, rate, window, 0.0, 0.0);
    const auto outFull = bandPowerPerWindow (output, rate, window, 0.0, 0.0);

    Stats popBass, speechFull;
    for (std::size_t w = 0; w < inFull.size(); ++w)
    {
        // Window start and end times, computed from whole sample counts so the windows fall on
        // exact 20 ms steps.
        const double t = static_cast<double> (w * window) / rate;
        const double windowEnd = t + static_cast<double> (window) / rate;
        bool nearPop = false;  // the window overlaps a pop or the section's recovery from it
        bool popStart = false; // the window lies within the first 60 ms of a pop
        for (const auto& p : pops)
        {
            // 450 ms after a pop's start covers its 300 ms of signal plus the section's recovery,
            // and any window overlapping that span is excluded from the speech figures.
            nearPop = nearPop || (windowEnd > p.startSeconds && t < p.startSeconds + 0.45);
            // Only windows that start within 60 ms after a pop's start count. For the pop at 0.35
            // s these are the windows at 0.36, 0.38 and 0.40 s, since 0.34 s starts too early and
            // 0.42 s too late. That gives three per pop, twelve in all.
            popStart = popStart || (t >= p.startSeconds && t < p.startSeconds + 0.06);
        }

        // Pop-start windows take priority. Speech windows must lie clear of every pop and above an
        // absolute -40 dB, unlike the relative gate used for the recordings.
        if (popStart)
            popBass.add (toDb (outBass[w]) - toDb (inBass[w]));
        else if (! nearPop && toDb (inFull[w]) > -40.0)
            speechFull.add (toDb (outFull[w]) - toDb (inFull[w]));
    }

    std::printf ("[ figures  ] synthetic pops (60-100 Hz, 4 ms attack, 40 ms decay) under speech-like material:\n");
    std::printf ("[ figures  ]   first 60 ms of each pop, below 200 Hz: mean %+.2f dB, range %+.2f to %+.2f dB (%d windows)\n",
                 popBass.mean, popBass.worst, popBass.best, popBass.count);
    std::printf ("[ figures  ]   speech between pops, full band: mean %+.3f dB, range %+.3f to %+.3f dB (%d windows)\n",
                 speechFull.mean, speechFull.worst, speechFull.best, speechFull.count);

    // Exactly twelve, three per pop as worked out above. A different count means the window timing
    // has changed.
    ASSERT_EQ (popBass.count, 12);
    ASSERT_GE (speechFull.count, 40);
    EXPECT_LT (popBass.mean, -6.0) << "the pops must be turned down";
    EXPECT_LT (popBass.best, -2.0) << "every pop window must lose level";
    EXPECT_GT (speechFull.mean, -0.25) << "the speech must pass nearly untouched";
    EXPECT_GT (speechFull.worst, -1.0);
}
} // namespace

// The chunk path (vector code) against the formulas frame by frame, on the real voices, mono and
// stereo, BAND and WIDE, at settings where both sections work hard: never further apart than
// -120 dB of the signal's peak. The largest difference found is printed.
TEST_P (RealVoice, ChunkPathStaysWithin120DbOfTheFormulas)
{
    const auto wav = orvantest::readWav16 (audioPath (GetParam()));
    ASSERT_TRUE (wav.error.empty()) << wav.error;
    const auto& left = wav.channels[0];
    // The second channel is the first, delayed by 31 samples and wrapped circularly, at 0.7 times
    // the level. For n = 0 it reads left[size - 31]. The two channels differ, yet the second never
    // exceeds the first's peak.
    std::vector<float> right (left.size());
    for (std::size_t n = 0; n < left.size(); ++n)
        right[n] = 0.7f * left[(n + left.size() - 31) % left.size()];

    for (const bool stereo : { false, true })
        for (const bool wide : { false, true })
        {
            orvantest::ChainSettings settings;
            // Thresholds low enough that both sections reduce a lot on speech, so the reductions
            // and glides are well exercised.
            settings.essThresholdDb = -45.0f;
            settings.popThresholdDb = -40.0f;
            settings.essWide = settings.popWide = wide;

            SectionChain chain;
            orvantest::prepareChain (chain, wav.sampleRate, settings);
            auto out0 = left;
            auto out1 = right;
            orvantest::processInBlocks (chain, settings, out0, stereo ? &out1 : nullptr, 512);

            // The reference gets the same preparation and settings but is driven one frame at a
            // time through each section's own formulas.
            SectionChain reference;
            orvantest::prepareChain (reference, wav.sampleRate, settings);
            orvantest::applySettings (reference, settings);
            float peak = 0.0f, largest = 0.0f, reduced = 0.0f;
            for (std::size_t n = 0; n < left.size(); ++n)
            {
                // Each glide advances once per frame before that frame is processed, matching what
                // the chunk path does inside its chunks.
                reference.sibilance.advanceGlide();
                reference.pops.advanceGlide();
                const auto u = reference.sibilance.processSample (left[n], stereo ? right[n] : 0.0f, stereo);
                // Pops after sibilance, the order the chain uses.
                const auto w = reference.pops.processSample (u.y0, u.y1, stereo);
                peak = std::max ({ peak, std::abs (left[n]), std::abs (right[n]) });
                // In mono only the first channel is compared, since the chunk path was not given
                // the second.
                largest = std::max ({ largest, std::abs (out0[n] - w.y0), stereo ? std::abs (out1[n] - w.y1) : 0.0f });
                reduced = std::max (reduced, reference.sibilance.reductionDb);
            }
            // Without real reduction the comparison would prove little about the gain path.
            EXPECT_GT (reduced, 6.0f) << "the sibilance section must be working";
            // 1e-6 of the peak is -120 dB.
            EXPECT_LT (largest, 1.0e-6f * peak) << GetParam() << " stereo " << stereo << " wide " << wide;
            // The printed figure is 20·log10(largest / peak). -999 stands for outputs that match
            // exactly.
            std::printf ("%s, %s, %s: chunk path within %.1f dB of the formulas\n", GetParam(), stereo ? "stereo" : "mono",
                         wide ? "WIDE" : "BAND", largest > 0.0f ? 20.0 * std::log10 (static_cast<double> (largest / peak)) : -999.0);
        }
}
