/*
 * Checks Biquad's band-pass, low-pass and low-shelf designs against the test support's
 * ReferenceBiquad, both sample by sample and by the gain of a settled sine, over a table of rates
 * and frequencies; then its rest, limit, channel, state and reset rules. makeBiquad and
 * makeReference build the two filters from one DesignCase, and settledSineResponse measures a
 * filter's gain and phase at one frequency. The second half drives the two-frames-at-a-time paths
 * (processPairsFollowing and processPairedCascadeFollowing) through runPairs and compares them
 * with process() frame by frame. It also checks how those paths handle runs cut at any length,
 * non-finite input, the resting identity, and shelf designs worked out side by side in 256-bit and
 * 128-bit lanes.
 */
#include "Biquad.h"
#include "ChunkMath.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using orvantest::Random;
using orvantest::ReferenceBiquad;

namespace
{
// describe indexes its name table by this enum's integer value, so a new design must add its name
// there in the same order.
enum class Design { bandPass, lowPass, lowShelf };

struct DesignCase
{
    Design design;
    double sampleRate;
    double frequency;
    double param; // Q for the low-pass, gain in dB for the shelf, unused for the band-pass
};

// Builds the text appended to failed expectations; the numbers come out with std::to_string's six
// decimals.
std::string describe (const DesignCase& c)
{
    const char* names[] = { "bandPass", "lowPass", "lowShelf" };
    return std::string (names[static_cast<int> (c.design)]) + " " + std::to_string (c.frequency) + " Hz at "
         + std::to_string (c.sampleRate) + " Hz, param " + std::to_string (c.param);
}

// param reaches the low-pass as its third argument and the shelf as its gain in dB; the band-pass
// design takes only the rate and frequency.
Biquad makeBiquad (const DesignCase& c)
{
    Biquad f;
    switch (c.design)
    {
        case Design::bandPass: f.setBandPass (c.sampleRate, c.frequency); break;
        case Design::lowPass: f.setLowPass (c.sampleRate, c.frequency, c.param); break;
        case Design::lowShelf: f.setLowShelf (c.sampleRate, c.frequency, c.param); break;
    }
    return f;
}

// The band-pass and shelf references take fixed third and fourth arguments (1.4 and 1.0) that
// Biquad's own designs take no argument for, so every case is measured against those constants.
// The final return is reached only for a value outside the enum and gives a default-constructed
// reference.
ReferenceBiquad makeReference (const DesignCase& c)
{
    switch (c.design)
    {
        case Design::bandPass: return ReferenceBiquad::bandPass (c.sampleRate, c.frequency, 1.4);
        case Design::lowPass: return ReferenceBiquad::lowPass (c.sampleRate, c.frequency, c.param);
        case Design::lowShelf: return ReferenceBiquad::lowShelf (c.sampleRate, c.frequency, c.param, 1.0);
    }
    return {};
}

// Gain and phase of a settled sine: runs the filter for a second, then correlates the
// output with the input over a whole number of periods.
struct SineResponse
{
    double gain;
    double phase;
};

// f arrives by value, so the caller's filter keeps its state. One second of samples (settle)
// passes before measuring, which lets the transient die away.
SineResponse settledSineResponse (Biquad f, double sampleRate, double frequency)
{
    const auto settle = static_cast<long> (sampleRate);
    // At least 20 periods, otherwise a quarter of the frequency in periods, so the window lasts
    // about a quarter second. For example, 6500 Hz at 48 kHz gives 1625 periods and llround(1625 *
    // 48000 / 6500) = 12000 samples, and 120 Hz gives 30 periods, also 12000 samples.
    const double cycles = std::max (20.0, std::floor (frequency * 0.25));
    const auto window = static_cast<long> (std::llround (cycles * sampleRate / frequency));

    // re/im and inRe/inIm accumulate one DFT bin at the sine's frequency, of the output and the
    // input over the same window.
    double re = 0.0, im = 0.0, inRe = 0.0, inIm = 0.0;
    for (long n = 0; n < settle + window; ++n)
    {
        const double w = 2.0 * std::numbers::pi * frequency * static_cast<double> (n) / sampleRate;
        // The input is rounded to float before both the filter and the input correlation see it,
        // so that rounding does not show as gain error.
        const auto x = static_cast<float> (0.5 * std::sin (w));
        const double y = f.process (x, 0);
        if (n >= settle)
        {
            re += y * std::cos (w);
            im -= y * std::sin (w);
            inRe += x * std::cos (w);
            inIm -= x * std::sin (w);
        }
    }
    // Dividing the output bin by the input bin gives the complex response; any leakage from a
    // window that is not a whole number of periods hits both bins alike and mostly cancels.
    const double ratioRe = (re * inRe + im * inIm) / (inRe * inRe + inIm * inIm);
    const double ratioIm = (im * inRe - re * inIm) / (inRe * inRe + inIm * inIm);
    return { std::hypot (ratioRe, ratioIm), std::atan2 (ratioIm, ratioRe) };
}

class BiquadDesign : public ::testing::TestWithParam<DesignCase>
{
};

// Runs 20000 random samples at half scale through both filters. The error is divided by 1 +
// |expected|, so it is absolute near zero and relative for large outputs.
TEST_P (BiquadDesign, FollowsTheCookbookSampleBySample)
{
    const auto c = GetParam();
    Biquad f = makeBiquad (c);
    ReferenceBiquad ref = makeReference (c);

    Random rng;
    double worst = 0.0;
    for (int n = 0; n < 20000; ++n)
    {
        const float x = 0.5f * rng.bipolar();
        const double expected = ref.process (x);
        worst = std::max (worst, std::abs (f.process (x, 0) - expected) / (1.0 + std::abs (expected)));
    }
    EXPECT_LT (worst, 1e-6) << describe (c);
}

// Measures sines at a quarter to four times the design frequency and compares them in dB within
// 0.01. Frequencies at or above 0.45 of the rate are skipped; for example, a 12 kHz band-pass at
// 44.1 kHz drops 24 and 48 kHz, which lie above 19845 Hz.
TEST_P (BiquadDesign, SettledSineGainMatchesTheCookbookAroundTheDesignFrequency)
{
    const auto c = GetParam();
    const ReferenceBiquad ref = makeReference (c);

    for (const double ratio : { 0.25, 0.5, 1.0, 2.0, 4.0 })
    {
        const double f = c.frequency * ratio;
        if (f >= 0.45 * c.sampleRate)
            continue;
        const auto r = settledSineResponse (makeBiquad (c), c.sampleRate, f);
        EXPECT_NEAR (20.0 * std::log10 (r.gain), 20.0 * std::log10 (ref.magnitudeAt (c.sampleRate, f)), 0.01)
            << describe (c) << ", sine at " << f << " Hz";
    }

    // What each design promises at its corner.
    const auto atFc = settledSineResponse (makeBiquad (c), c.sampleRate, c.frequency);
    // At the design frequency the band-pass must give 0 dB and zero phase, and the low-pass a
    // linear gain equal to its param within 0.1 %. The shelf must give half its dB gain, and its
    // full gain at a twentieth of the corner; for example, -12 dB at 120 Hz means -6 dB at 120 Hz
    // and -12 dB at 6 Hz.
    switch (c.design)
    {
        case Design::bandPass:
            EXPECT_NEAR (20.0 * std::log10 (atFc.gain), 0.0, 0.001) << describe (c);
            EXPECT_NEAR (atFc.phase, 0.0, 1e-3) << describe (c);
            break;
        case Design::lowPass:
            EXPECT_NEAR (atFc.gain, c.param, 0.001 * c.param) << describe (c);
            break;
        case Design::lowShelf:
            EXPECT_NEAR (20.0 * std::log10 (atFc.gain), c.param / 2.0, 0.01) << describe (c);
            EXPECT_NEAR (20.0 * std::log10 (settledSineResponse (makeBiquad (c), c.sampleRate, c.frequency / 20.0).gain),
                         c.param, 0.05)
                << describe (c) << ", well below the corner";
            break;
    }
}

// The two low-pass params 0.5412 and 1.3066 are the same pair the pair-run tests below cascade as
// lowA and lowB.
INSTANTIATE_TEST_SUITE_P (
    Designs, BiquadDesign,
    ::testing::Values (DesignCase { Design::bandPass, 48000.0, 6500.0, 0.0 },
                       DesignCase { Design::bandPass, 48000.0, 2000.0, 0.0 },
                       DesignCase { Design::bandPass, 44100.0, 12000.0, 0.0 },
                       DesignCase { Design::bandPass, 22050.0, 3000.0, 0.0 },
                       DesignCase { Design::bandPass, 192000.0, 12000.0, 0.0 },
                       DesignCase { Design::lowPass, 48000.0, 120.0, 0.5412 },
                       DesignCase { Design::lowPass, 48000.0, 120.0, 1.3066 },
                       DesignCase { Design::lowPass, 192000.0, 40.0, 1.3066 },
                       DesignCase { Design::lowPass, 22050.0, 300.0, 0.5412 },
                       DesignCase { Design::lowShelf, 48000.0, 120.0, -12.0 },
                       DesignCase { Design::lowShelf, 44100.0, 300.0, -24.0 },
                       DesignCase { Design::lowShelf, 192000.0, 40.0, -6.0 },
                       DesignCase { Design::lowShelf, 48000.0, 200.0, 6.0 }));

// A default-constructed filter must return each sample exactly on both channels, with n % 2
// alternating the channel.
TEST (Biquad, NewFilterPassesItsInputUnchanged)
{
    Biquad f;
    Random rng;
    for (int n = 0; n < 1000; ++n)
    {
        const float x = rng.bipolar();
        ASSERT_EQ (f.process (x, n % 2), x) << "sample " << n;
    }
}

// At 0 dB the numerator must equal the denominator exactly (b0 = 1, b1 = a1, b2 = a2). From a zero
// state the output is then bit-identical to the input, which ASSERT_EQ checks over 20 rate and
// frequency pairs.
TEST (Biquad, ZeroDbShelfIsAnExactIdentityFromAClearedState)
{
    for (const double sampleRate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const double frequency : { 40.0, 120.0, 300.0, 5000.0 })
        {
            Biquad f;
            f.setLowShelf (sampleRate, frequency, 0.0);
            EXPECT_EQ (f.b0, 1.0);
            EXPECT_EQ (f.b1, f.a1);
            EXPECT_EQ (f.b2, f.a2);

            Random rng;
            for (int n = 0; n < 2000; ++n)
            {
                const float x = rng.bipolar();
                ASSERT_EQ (f.process (x, 0), x) << frequency << " Hz at " << sampleRate << " Hz, sample " << n;
            }
        }
}

// A tenth of a second at -12 dB leaves state behind; a redesign to 0 dB keeps it, so the first
// output differs from its input. lastError holds only the final sample's error, after one more
// second.
TEST (Biquad, StateLeftFromAnEarlierGainDecaysAfterTheShelfReturnsToZeroDb)
{
    Biquad f;
    f.setLowShelf (48000.0, 120.0, -12.0);
    Random rng;
    for (int n = 0; n < 4800; ++n)
        f.process (rng.bipolar(), 0);

    f.setLowShelf (48000.0, 120.0, 0.0);
    const float first = rng.bipolar();
    EXPECT_NE (f.process (first, 0), first) << "the old state must carry over into the new design";

    float lastError = 1.0f;
    for (int n = 0; n < 48000; ++n)
    {
        const float x = rng.bipolar();
        lastError = std::abs (f.process (x, 0) - x);
    }
    EXPECT_LT (lastError, 1e-6f);
}

// Each limit is 0.45 of the rate (22050 × 0.45 = 9922.5, 44100 × 0.45 = 19845). A request above it
// must give the limit's coefficients to 1e-12, while 1 Hz below must still move a1 by more than
// 1e-6.
TEST (Biquad, DesignsAboveFortyFivePercentOfTheRateUseTheLimit)
{
    struct Limit
    {
        double sampleRate, requested, limit;
    };
    for (const auto l : { Limit { 22050.0, 12000.0, 9922.5 }, Limit { 44100.0, 20000.0, 19845.0 } })
    {
        Biquad requested, atLimit, below;
        requested.setBandPass (l.sampleRate, l.requested);
        atLimit.setBandPass (l.sampleRate, l.limit);
        below.setBandPass (l.sampleRate, l.limit - 1.0);
        EXPECT_NEAR (requested.a1, atLimit.a1, 1e-12) << l.sampleRate;
        EXPECT_NEAR (requested.b0, atLimit.b0, 1e-12) << l.sampleRate;
        EXPECT_GT (std::abs (below.a1 - atLimit.a1), 1e-6) << "the limit must not act below it";

        requested.setLowPass (l.sampleRate, l.requested, 0.7);
        atLimit.setLowPass (l.sampleRate, l.limit, 0.7);
        EXPECT_NEAR (requested.a1, atLimit.a1, 1e-12) << l.sampleRate;
        EXPECT_NEAR (requested.b1, atLimit.b1, 1e-12) << l.sampleRate;

        requested.setLowShelf (l.sampleRate, l.requested, -6.0);
        atLimit.setLowShelf (l.sampleRate, l.limit, -6.0);
        EXPECT_NEAR (requested.a1, atLimit.a1, 1e-12) << l.sampleRate;
        EXPECT_NEAR (requested.b1, atLimit.b1, 1e-12) << l.sampleRate;
    }
}

// s1 and s2 hold one entry per channel index. mono is copied before any processing, so it and
// rightAlone start at zero state with the same coefficients as stereo after its reset, and
// interleaving must match them bit for bit.
TEST (Biquad, ChannelsKeepSeparateStates)
{
    Biquad stereo;
    stereo.setBandPass (48000.0, 6500.0);
    Biquad mono = stereo;

    Random rng;
    std::vector<float> left (500), right (500);
    for (std::size_t n = 0; n < left.size(); ++n)
    {
        left[n] = rng.bipolar();
        right[n] = 0.25f * rng.bipolar();
    }

    // Channel 0 alone leaves channel 1 at rest.
    for (std::size_t n = 0; n < 100; ++n)
        stereo.process (left[n], 0);
    EXPECT_EQ (stereo.s1[1], 0.0);
    EXPECT_EQ (stereo.s2[1], 0.0);
    stereo.reset();

    // Interleaved stereo gives what two separate filters give.
    Biquad rightAlone = mono;
    for (std::size_t n = 0; n < left.size(); ++n)
    {
        ASSERT_EQ (stereo.process (left[n], 0), mono.process (left[n], 0)) << n;
        ASSERT_EQ (stereo.process (right[n], 1), rightAlone.process (right[n], 0)) << n;
    }
}

// Redesigning three times in a row must leave the per-channel state bytes untouched; memcmp also
// catches a changed sign of zero. reset must zero that state and keep the last design's
// coefficients, here the shelf's.
TEST (Biquad, DesignsKeepTheStateAndResetKeepsTheCoefficients)
{
    Biquad f;
    f.setBandPass (48000.0, 6500.0);
    Random rng;
    for (int n = 0; n < 100; ++n)
    {
        f.process (rng.bipolar(), 0);
        f.process (rng.bipolar(), 1);
    }
    const Biquad before = f;

    f.setBandPass (48000.0, 3000.0);
    f.setLowPass (48000.0, 120.0, 0.5412);
    f.setLowShelf (48000.0, 120.0, -10.0);
    EXPECT_EQ (0, std::memcmp (f.s1, before.s1, sizeof f.s1));
    EXPECT_EQ (0, std::memcmp (f.s2, before.s2, sizeof f.s2));

    const Biquad designed = f;
    f.reset();
    EXPECT_EQ (f.s1[0], 0.0);
    EXPECT_EQ (f.s1[1], 0.0);
    EXPECT_EQ (f.s2[0], 0.0);
    EXPECT_EQ (f.s2[1], 0.0);
    EXPECT_EQ (f.b0, designed.b0);
    EXPECT_EQ (f.b1, designed.b1);
    EXPECT_EQ (f.b2, designed.b2);
    EXPECT_EQ (f.a1, designed.a1);
    EXPECT_EQ (f.a2, designed.a2);
}
} // namespace

namespace
{
// One filter's pair runs over a whole signal cut into runs of `run` frames, the pairs counted from
// frame `firstPhase` (0: the signal starts a pair, 1: it finishes one).
struct PairRuns
{
    // out0 and out1 hold each channel's output and peaks one value per frame from the follow
    // callback; first and second are the filters as the last run left them, for state comparisons.
    std::vector<float> out0, out1, peaks;
    Biquad first, second;
};

// Works on copies of a and b, so the callers' filters stay untouched. In place, the outputs start
// as copies of the input and are also read as input, so input and output alias. Each run's phase
// is (firstPhase + start) & 1; for example, firstPhase 1 with runs of 3 gives phases 1, 0, 1 at
// frames 0, 3, 6. The last run is cut to what remains.
PairRuns runPairs (const Biquad& a, const Biquad* b, const std::vector<float>& left, const std::vector<float>* right,
                   int run, int firstPhase, bool inPlace)
{
    // Without a cascade, second is a default filter whose state stays zero, so comparing it
    // between runs still holds.
    PairRuns r { std::vector<float> (left.size()), std::vector<float> (left.size()), {}, a, b != nullptr ? *b : Biquad() };
    if (inPlace)
    {
        r.out0 = left;
        if (right != nullptr)
            r.out1 = *right;
    }
    const auto follow = [&r] (float peak) { r.peaks.push_back (peak); };
    for (std::size_t start = 0; start < left.size(); start += static_cast<std::size_t> (run))
    {
        const int n = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (run), left.size() - start));
        const int phase = static_cast<int> ((static_cast<std::size_t> (firstPhase) + start) & 1);
        const float* in0 = inPlace ? r.out0.data() + start : left.data() + start;
        const float* in1 = right == nullptr ? nullptr : (inPlace ? r.out1.data() + start : right->data() + start);
        float* out1 = right == nullptr ? nullptr : r.out1.data() + start;
        if (b != nullptr)
            r.first.processPairedCascadeFollowing (r.second, in0, in1, r.out0.data() + start, out1, n, phase, follow);
        else
            r.first.processPairsFollowing (in0, in1, r.out0.data() + start, out1, n, phase, follow);
    }
    return r;
}
} // namespace

// The pair runs regroup process()'s sums two frames at a time. Their output must stay within
// rounding of process() frame by frame, with the state carrying on as if filtered frame by frame,
// and must not depend at all on how the frames are cut into runs, in place or not: a run may end
// in the middle of a pair and the next one finish it.
TEST (Biquad, PairRunsStayWithinRoundingOfProcessHoweverTheRunsAreCut)
{
    // 301 frames is odd: with firstPhase 0 the last pair is left half done, and with 1 it ends
    // complete.
    std::vector<float> left (301), right (301);
    for (std::size_t n = 0; n < left.size(); ++n)
    {
        left[n] = static_cast<float> (std::sin (0.37 * static_cast<double> (n)) * 0.8 + 0.1 * std::cos (3.1 * static_cast<double> (n)));
        right[n] = static_cast<float> (std::sin (0.11 * static_cast<double> (n) + 1.0) * 0.5);
    }

    Biquad bandPass, lowA, lowB, shelf;
    bandPass.setBandPass (48000.0, 6500.0);
    lowA.setLowPass (48000.0, 120.0, 0.5412);
    lowB.setLowPass (48000.0, 120.0, 1.3066);
    shelf.setLowShelf (48000.0, 120.0, -12.0);
    struct Case
    {
        const char* name;
        Biquad first;
        const Biquad* second;
    };
    // Each case copies its filters from zero state, so every runPairs and every reference starts
    // alike.
    const Case cases[] = { { "band-pass", bandPass, nullptr }, { "shelf", shelf, nullptr }, { "low-pass cascade", lowA, &lowB } };

    for (const auto& c : cases)
        for (const bool stereo : { false, true })
            for (const int firstPhase : { 0, 1 })
            {
                const auto* rightIn = stereo ? &right : nullptr;
                const auto whole = runPairs (c.first, c.second, left, rightIn, static_cast<int> (left.size()), firstPhase, false);
                // The callback must fire once per frame, not once per pair.
                ASSERT_EQ (whole.peaks.size(), left.size());

                // Frame by frame with process(); a stream that starts by finishing a pair finds
                // a zero pending input, so its first frame is filtered from a zero state as well.
                Biquad refA = c.first, refB = c.second != nullptr ? *c.second : Biquad();
                // The reference filters the same frames through process(), channel 0 then channel
                // 1, then through the second filter for the cascade.
                for (std::size_t n = 0; n < left.size(); ++n)
                {
                    float y0 = refA.process (left[n], 0), y1 = stereo ? refA.process (right[n], 1) : 0.0f;
                    if (c.second != nullptr)
                    {
                        y0 = refB.process (y0, 0);
                        y1 = stereo ? refB.process (y1, 1) : 0.0f;
                    }
                    const std::string where = std::string (c.name) + (stereo ? " stereo" : " mono") + ", phase "
                                            + std::to_string (firstPhase) + ", frame " + std::to_string (n);
                    // Tolerance is 1e-6 relative with a 1e-9 floor, since the pair sums round
                    // differently from process().
                    ASSERT_NEAR (whole.out0[n], y0, 1e-6f * std::abs (y0) + 1e-9f) << where;
                    // The peak reported for a frame must be exactly the largest magnitude of that
                    // frame's written outputs over the channels in use.
                    const float peak = stereo ? std::max (std::abs (whole.out0[n]), std::abs (whole.out1[n])) : std::abs (whole.out0[n]);
                    ASSERT_EQ (whole.peaks[n], peak) << where;
                    if (stereo)
                    {
                        ASSERT_NEAR (whole.out1[n], y1, 1e-6f * std::abs (y1) + 1e-9f) << where;
                    }
                }
                if (((static_cast<std::size_t> (firstPhase) + left.size()) & 1) == 0)
                {
                    // The last pair is complete, so the state is where frame-by-frame filtering left it.
                    EXPECT_NEAR (whole.first.s1[0], refA.s1[0], 1e-9) << c.name;
                    EXPECT_NEAR (whole.first.s2[stereo ? 1 : 0], refA.s2[stereo ? 1 : 0], 1e-9) << c.name;
                }

                // Run lengths of 1, odd sizes and sizes longer than a pair cut pairs at every
                // position. The outputs, peaks and the sampled state entries must equal the single
                // whole run bit for bit, with and without aliasing.
                for (const int run : { 1, 2, 3, 4, 5, 7, 8, 128 })
                    for (const bool inPlace : { false, true })
                    {
                        const auto cut = runPairs (c.first, c.second, left, rightIn, run, firstPhase, inPlace);
                        const std::string where = std::string (c.name) + (stereo ? " stereo" : " mono") + ", phase "
                                                + std::to_string (firstPhase) + ", runs of " + std::to_string (run)
                                                + (inPlace ? " in place" : "");
                        ASSERT_EQ (cut.out0, whole.out0) << where;
                        if (stereo)
                        {
                            ASSERT_EQ (cut.out1, whole.out1) << where;
                        }
                        ASSERT_EQ (cut.peaks, whole.peaks) << where;
                        EXPECT_EQ (cut.first.s1[0], whole.first.s1[0]) << where;
                        EXPECT_EQ (cut.second.s2[0], whole.second.s2[0]) << where;
                    }
            }
}

// A frame's output never depends on the frame after it, even inside one pair: a NaN or an
// infinity arriving as the second frame of a pair leaves the first frame's output as it was.
TEST (Biquad, PairRunsKeepANonFiniteInputOutOfTheFrameBeforeIt)
{
    Biquad lowA, lowB;
    lowA.setLowPass (48000.0, 120.0, 0.5412);
    lowB.setLowPass (48000.0, 120.0, 1.3066);
    Random rng;
    std::vector<float> clean (64);
    for (auto& x : clean)
        x = rng.bipolar();

    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        for (const bool stereo : { false, true })
            for (const bool cascade : { false, true })
            {
                auto broken = clean;
                broken[33] = bad;   // the second frame of the pair starting at 32
                // Stereo feeds the same signal to both channels; one 64-frame run at phase 0 puts
                // frames 32 and 33 in one pair.
                const auto expected = runPairs (lowA, cascade ? &lowB : nullptr, clean, stereo ? &clean : nullptr, 64, 0, false);
                const auto got = runPairs (lowA, cascade ? &lowB : nullptr, broken, stereo ? &broken : nullptr, 64, 0, false);
                // Frames up to and including 32, the first of the broken pair, must match the
                // clean run exactly.
                for (std::size_t n = 0; n <= 32; ++n)
                {
                    ASSERT_EQ (got.out0[n], expected.out0[n]) << "frame " << n << (cascade ? ", cascade" : "");
                    if (stereo)
                    {
                        ASSERT_EQ (got.out1[n], expected.out1[n]) << "frame " << n;
                    }
                }
                EXPECT_FALSE (std::isfinite (got.out0[33]));
                EXPECT_FALSE (got.first.isFinite()) << "the broken state must show, so the section recovers";
            }
}

// The resting identity is what lets a caller skip the filter: a 0 dB shelf from a zero state, and
// nothing else.
TEST (Biquad, OnlyAZeroDbShelfAtAZeroStateIsARestingIdentity)
{
    Biquad f;
    f.setLowShelf (48000.0, 120.0, 0.0);
    EXPECT_TRUE (f.isRestingIdentity());

    // From a zero state, the pair run at 0 dB returns its input and keeps the state at zero.
    Random rng;
    std::vector<float> in (33), out (33);
    for (auto& x : in)
        x = rng.bipolar();
    // 33 frames is an odd mono run from phase 0, so it ends mid-pair; the peaks are discarded.
    f.processPairsFollowing (in.data(), nullptr, out.data(), nullptr, 33, 0, [] (float) {});
    EXPECT_EQ (out, in);
    EXPECT_TRUE (f.isRestingIdentity());

    Biquad reduced = f;
    // Even -0.01 dB moves the coefficients off identity.
    reduced.setLowShelf (48000.0, 120.0, -0.01);
    EXPECT_FALSE (reduced.isRestingIdentity());

    Biquad carrying = f;
    // A state of 1e-300 is enough to break identity, so the check is for exact zero, not for a
    // threshold.
    carrying.s2[1] = 1e-300;
    EXPECT_FALSE (carrying.isRestingIdentity());

    Biquad lowPass;
    lowPass.setLowPass (48000.0, 120.0, 0.7071);
    EXPECT_FALSE (lowPass.isRestingIdentity());
}

// The chunk path designs its shelves two at a time; each design must be what the one-at-a-time
// design gives, bit for bit, pair form included (0 dB, boosts, cuts, and frequencies up to the
// limit), so that working them out side by side changes nothing.
TEST (Biquad, ShelfDesignsSideBySideAreTheOneAtATimeDesigns)
{
    // Five frequencies times six gains make 30 designs, including 30 kHz, which lies above 0.45 ×
    // 48 kHz. Each amplitude is 10^(dB/40), the square root of the gain's linear ratio.
    std::vector<Biquad::Angle> angles;
    std::vector<double> amplitudes;
    for (const double frequency : { 30.0, 120.0, 250.0, 12000.0, 30000.0 })
        for (const double gainDb : { 0.0, -0.001, -6.0, -24.0, -60.0, 3.0 })
        {
            angles.push_back (Biquad::angleFor (48000.0, frequency));
            amplitudes.push_back (std::pow (10.0, gainDb / 40.0));
        }
    angles.push_back (Biquad::angleFor (96000.0, 80.0));   // an odd count: the last one goes alone
    amplitudes.push_back (0.5);

    // In 256-bit lanes where the processor has them (four at a time, 31 = 7 * 4 + 2 + 1), and in
    // 128-bit lanes (two at a time).
    for (const bool wideLanes : { true, false })
    {
        // Switches the lane width for chunkmath; the returned value says whether 256-bit lanes are
        // in use and labels the failure text.
        const bool wide = chunkmath::useWideLanes (wideLanes);
        std::vector<Biquad::Design> designs (angles.size());
        Biquad::lowShelfDesigns (angles.data(), amplitudes.data(), designs.data(), static_cast<int> (angles.size()));
        for (std::size_t i = 0; i < angles.size(); ++i)
        {
            Biquad expected;
            expected.setLowShelfAmplitude (angles[i], amplitudes[i]);
            const Biquad::Design one = expected.design();
            // memcmp compares the whole Design object byte for byte, so any difference in
            // rounding, sign of zero or NaN fails.
            EXPECT_EQ (std::memcmp (&designs[i], &one, sizeof (Biquad::Design)), 0) << "design " << i << (wide ? ", 256-bit lanes" : "");
        }
    }
    // The loop ends on 128-bit lanes; this sets the choice back to wide for the tests that follow,
    // since it outlives this test.
    chunkmath::useWideLanes (true);
}
