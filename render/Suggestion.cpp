#include "Suggestion.h"

#include <DynamicsSection.h>
#include <SectionChain.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <numeric>
#include <optional>

namespace
{
constexpr double pi = 3.14159265358979323846;

// The parameters' ranges, and how far the suggestion goes within them.
constexpr float essLowestHz = 2000.0f, essHighestHz = 12000.0f;
constexpr float lowestThresholdDb = -60.0f, highestThresholdDb = 0.0f;
constexpr float leastAmountDb = 3.0f;
constexpr float mostEssAmountDb = 12.0f;   // more than this and the esses start to lisp
constexpr float mostPopAmountDb = 18.0f;

// The pops cutoffs tried, within the control's 40 to 300 Hz.
constexpr float popCutoffs[] = { 40.0f, 50.0f, 60.0f, 70.0f, 80.0f, 90.0f, 100.0f, 120.0f, 150.0f, 200.0f, 250.0f, 300.0f };

// The bands the hops are told apart by.
constexpr double voiceLowHz = 50.0, voiceTopHz = 1500.0;     // vowels: fundamental and formants
constexpr double sibilantLowHz = 2000.0, sibilantTopHz = 12000.0;
constexpr double thumpLowHz = 20.0, thumpTopHz = 200.0;        // a plosive's burst
constexpr double thumpAboveTopHz = 2000.0;                     // the voice above it

constexpr double shortestRecordingSeconds = 0.5;
constexpr float silentBelowDb = -60.0f;
constexpr int shortestSibilantHops = 3;      // 30 ms
constexpr float vowelBudgetDb = 0.15f;       // each section's share of the 0.3 dB the vowels may change
constexpr float vowelBandBudgetDb = 2.0f;    // what the vowels may lose in a section's band

float toDb (double power) noexcept
{
    return power > 1.0e-12 ? static_cast<float> (10.0 * std::log10 (power)) : -120.0f;
}

std::string format (const char* pattern, ...)
{
    char text[1024];
    va_list args;
    va_start (args, pattern);
    std::vsnprintf (text, sizeof (text), pattern, args);
    va_end (args);
    return text;
}

// A frequency as people say it: "6.5 kHz", "90 Hz".
std::string frequencyText (double hz)
{
    if (hz >= 1000.0)
        return format ("%.1f kHz", hz / 1000.0);
    return format ("%.0f Hz", hz);
}

// The value at fraction q (0 to 1) of the sorted values; nearest rank.
float quantile (std::vector<float> values, double q)
{
    if (values.empty())
        return -120.0f;
    std::sort (values.begin(), values.end());
    const auto last = static_cast<double> (values.size() - 1);
    return values[static_cast<size_t> (std::lround (std::clamp (q, 0.0, 1.0) * last))];
}

float roundUpTo (float value, float step)
{
    return std::ceil (value / step - 1.0e-4f) * step;
}

float roundTo (float value, float step)
{
    return std::round (value / step) * step;
}

// ------------------------------------------------------------------------------------------
// A radix-2 complex FFT, enough for a spectrum and an autocorrelation per hop.

class Fft
{
public:
    explicit Fft (size_t n) : size (n), reversed (n), cosines (n / 2), sines (n / 2)
    {
        size_t bits = 0;
        while ((size_t { 1 } << bits) < size)
            ++bits;
        for (size_t i = 0; i < size; ++i)
        {
            size_t r = 0;
            for (size_t b = 0; b < bits; ++b)
                if ((i >> b) & 1u)
                    r |= size_t { 1 } << (bits - 1 - b);
            reversed[i] = r;
        }
        for (size_t i = 0; i < size / 2; ++i)
        {
            cosines[i] = std::cos (2.0 * pi * static_cast<double> (i) / static_cast<double> (size));
            sines[i] = -std::sin (2.0 * pi * static_cast<double> (i) / static_cast<double> (size));
        }
    }

    // In place, re and im of `size` values each; the inverse is not scaled.
    void transform (double* re, double* im, bool inverse) const noexcept
    {
        for (size_t i = 0; i < size; ++i)
            if (i < reversed[i])
            {
                std::swap (re[i], re[reversed[i]]);
                std::swap (im[i], im[reversed[i]]);
            }
        const double sign = inverse ? -1.0 : 1.0;
        for (size_t half = 1; half < size; half *= 2)
        {
            const size_t step = size / (2 * half);
            for (size_t start = 0; start < size; start += 2 * half)
                for (size_t k = 0; k < half; ++k)
                {
                    const double wr = cosines[k * step], wi = sign * sines[k * step];
                    const size_t a = start + k, b = a + half;
                    const double tr = wr * re[b] - wi * im[b];
                    const double ti = wr * im[b] + wi * re[b];
                    re[b] = re[a] - tr;
                    im[b] = im[a] - ti;
                    re[a] += tr;
                    im[a] += ti;
                }
        }
    }

    size_t size;

private:
    std::vector<size_t> reversed;
    std::vector<double> cosines, sines;
};

// ------------------------------------------------------------------------------------------
// What each hop of a recording sounds like.

struct HopFacts
{
    float levelDb = -120.0f;   // RMS of the channels' mix over the hop, dBFS
    float voiceDb = -120.0f;   // the spectrum around the hop: the vowels' band
    float sibilantDb = -120.0f;// 2 to 12 kHz
    float thumpDb = -120.0f;   // below 200 Hz
    float aboveThumpDb = -120.0f; // 200 Hz to 2 kHz
    float voicing = 0.0f;      // how periodic, 0 to 1, at a pitch from 60 to 500 Hz
    HopKind kind = HopKind::silent;
};

// 1/24-octave bins from 2 kHz up, for the sibilants' spectrum.
constexpr int binsPerOctave = 24;
const int sibilantBins = static_cast<int> (std::ceil (binsPerOctave * std::log2 (sibilantTopHz / sibilantLowHz)));

double sibilantBinCentreHz (double bin)
{
    return sibilantLowHz * std::exp2 ((bin + 0.5) / binsPerOctave);
}

// Plosive bursts' spectrum below 300 Hz in 10 Hz bins.
constexpr int thumpBins = 30;
constexpr double thumpBinHz = 10.0;

struct Heard
{
    const RecordingView* view = nullptr;
    RecordingKind kind = RecordingKind::voice;
    int hop = 480;
    std::vector<HopFacts> hops;
    std::vector<int> bursts;                  // the first hop of each plosive burst
    std::vector<double> sibilantSpectrum;     // summed over sibilant hops: power density per bin
    std::vector<int> sibilantBinsCounted;     // bins the recording's rate reaches (1) or not (0)
    std::vector<double> thumpSpectrum;        // summed over the bursts' first hops
    std::int64_t clipped = 0;
    float floorDb = -120.0f;
    float loudestDb = -120.0f;
    std::string why;                          // for a recording that is not a voice
    double seconds() const { return static_cast<double> (view->frames) / view->sampleRate; }
    int count (HopKind k) const
    {
        return static_cast<int> (std::count_if (hops.begin(), hops.end(), [k] (const HopFacts& h) { return h.kind == k; }));
    }
};

float mixedSample (const RecordingView& v, std::int64_t frame) noexcept
{
    const auto* p = v.samples + frame * v.channels;
    return v.channels == 1 ? p[0] : 0.5f * (p[0] + p[1]);
}

std::int64_t countClipped (const RecordingView& v)
{
    // A full-scale sample next to another on the same channel: a waveform flattened at the top.
    constexpr float fullScale = 0.999f;
    std::int64_t clipped = 0;
    for (int c = 0; c < v.channels; ++c)
    {
        std::int64_t run = 0;
        for (std::int64_t i = 0; i <= v.frames; ++i)
        {
            const bool atTop = i < v.frames && std::abs (v.samples[i * v.channels + c]) >= fullScale;
            if (atTop)
                ++run;
            else
            {
                if (run >= 2)
                    clipped += run;
                run = 0;
            }
        }
    }
    return clipped;
}

// The spectrum of the channels' mix in a window of at least 40 ms (two periods of the lowest
// pitch) centred on one hop, and its autocorrelation; the window is zero-padded to twice its
// length so that the autocorrelation does not wrap around.
class HopSpectrum
{
public:
    HopSpectrum (double rate, int hopLength) : sampleRate (rate), hop (hopLength), window (windowFor (rate)), fft (2 * window),
                                               binHz (rate / static_cast<double> (2 * window)), shape (window),
                                               re (2 * window), im (2 * window)
    {
        for (size_t i = 0; i < window; ++i)
        {
            shape[i] = 0.5 - 0.5 * std::cos (2.0 * pi * (static_cast<double> (i) + 0.5) / static_cast<double> (window));
            shapePower += shape[i] * shape[i];
        }
        // The window's own autocorrelation, which every hop's is divided by.
        std::fill (re.begin(), re.end(), 0.0);
        std::copy (shape.begin(), shape.end(), re.begin());
        fft.transform (re.data(), im.data(), false);
        autocorrelate();
        shapeCorrelation.assign (re.begin(), re.begin() + static_cast<std::ptrdiff_t> (window));
    }

    // The spectrum around hop h of these interleaved samples.
    void analyse (const float* samples, int channels, std::int64_t frames, size_t h)
    {
        const auto start = static_cast<std::int64_t> (h) * hop + hop / 2 - static_cast<std::int64_t> (window / 2);
        std::fill (re.begin(), re.end(), 0.0);
        std::fill (im.begin(), im.end(), 0.0);
        for (size_t i = 0; i < window; ++i)
        {
            const auto at = start + static_cast<std::int64_t> (i);
            if (at >= 0 && at < frames)
            {
                const float* p = samples + at * channels;
                re[i] = shape[i] * static_cast<double> (channels == 1 ? p[0] : 0.5f * (p[0] + p[1]));
            }
        }
        fft.transform (re.data(), im.data(), false);
    }

    double frequencyOf (size_t bin) const noexcept { return static_cast<double> (bin) * binHz; }
    size_t binAbove (double hz) const noexcept { return static_cast<size_t> (std::ceil (hz / binHz)); }
    double power (size_t bin) const noexcept { return (re[bin] * re[bin] + im[bin] * im[bin]) / shapePower; }

    // Power from low to high Hz, as the mean square of the signal it would be.
    double bandPower (double low, double high) const noexcept
    {
        double sum = 0.0;
        const auto last = std::min (fft.size / 2, static_cast<size_t> (high / binHz));
        for (size_t k = binAbove (low); k <= last; ++k)
            sum += power (k);
        return sum;
    }

    // How periodic the window is, 0 to 1, at a pitch from 60 to 500 Hz: the autocorrelation's
    // highest peak among those lags, against the window's own. Uses up the spectrum.
    float voicing()
    {
        autocorrelate();
        if (re[0] <= 0.0)
            return 0.0f;
        const auto shortest = static_cast<size_t> (sampleRate / 500.0);
        const auto longest = std::min (window / 2, static_cast<size_t> (sampleRate / 60.0));
        double best = 0.0;
        for (size_t lag = shortest; lag <= longest; ++lag)
            best = std::max (best, (re[lag] / re[0]) / (shapeCorrelation[lag] / shapeCorrelation[0]));
        return static_cast<float> (std::min (best, 1.0));
    }

private:
    static size_t windowFor (double rate)
    {
        size_t n = 1;
        while (static_cast<double> (n) < 0.04 * rate)
            n *= 2;
        return n;
    }

    void autocorrelate()
    {
        for (size_t k = 0; k < fft.size; ++k)
        {
            re[k] = re[k] * re[k] + im[k] * im[k];
            im[k] = 0.0;
        }
        fft.transform (re.data(), im.data(), true);
    }

    double sampleRate;
    std::int64_t hop;
    size_t window;
    Fft fft;
    double binHz;
    std::vector<double> shape, shapeCorrelation;
    double shapePower = 0.0;
    std::vector<double> re, im;
};

// The hops' levels, spectra and periodicity, then their kinds.
Heard listenTo (const RecordingView& v)
{
    Heard heard;
    heard.view = &v;
    heard.hop = hopFrames (v.sampleRate);
    heard.sibilantSpectrum.assign (static_cast<size_t> (sibilantBins), 0.0);
    heard.sibilantBinsCounted.assign (static_cast<size_t> (sibilantBins), 0);
    heard.thumpSpectrum.assign (thumpBins, 0.0);
    heard.clipped = countClipped (v);

    const auto hop = static_cast<std::int64_t> (heard.hop);
    const auto hopCount = static_cast<size_t> (v.frames / hop);
    heard.hops.resize (hopCount);
    if (hopCount == 0)
        return heard;

    for (size_t h = 0; h < hopCount; ++h)
    {
        double sum = 0.0;
        for (std::int64_t i = static_cast<std::int64_t> (h) * hop; i < static_cast<std::int64_t> (h + 1) * hop; ++i)
        {
            const double x = mixedSample (v, i);
            sum += x * x;
        }
        heard.hops[h].levelDb = toDb (sum / static_cast<double> (hop));
    }

    // Silence is what lies 50 dB under the loudest hop, or a little above the quietest tenth of
    // the recording (its room and hiss) when that lies 40 dB or more under the loudest, and never
    // below -80 dBFS.
    std::vector<float> sounding;
    for (const auto& h : heard.hops)
    {
        heard.loudestDb = std::max (heard.loudestDb, h.levelDb);
        if (h.levelDb > -120.0f)
            sounding.push_back (h.levelDb);
    }
    heard.floorDb = std::max ({ -80.0f, heard.loudestDb - 50.0f, std::min (quantile (sounding, 0.1) + 6.0f, heard.loudestDb - 40.0f) });

    HopSpectrum spectrum (v.sampleRate, heard.hop);
    const double sibilantTop = std::min (sibilantTopHz, 0.45 * v.sampleRate);

    std::vector<bool> sibilantLike (hopCount, false);
    for (size_t h = 0; h < hopCount; ++h)
    {
        auto& facts = heard.hops[h];
        if (facts.levelDb < heard.floorDb)
            continue;

        spectrum.analyse (v.samples, v.channels, v.frames, h);
        facts.voiceDb = toDb (spectrum.bandPower (voiceLowHz, voiceTopHz));
        facts.sibilantDb = toDb (spectrum.bandPower (sibilantLowHz, sibilantTop));
        facts.thumpDb = toDb (spectrum.bandPower (thumpLowHz, thumpTopHz));
        facts.aboveThumpDb = toDb (spectrum.bandPower (thumpTopHz, thumpAboveTopHz));
        // Sibilants stand out of the voice's sound; hiss in the pauses does not.
        sibilantLike[h] = facts.sibilantDb >= facts.voiceDb + 3.0f && facts.levelDb >= heard.loudestDb - 30.0f;

        if (sibilantLike[h])
        {
            // The spectrum's density per bin, for where the sibilants carry their energy.
            std::vector<double> sums (static_cast<size_t> (sibilantBins), 0.0);
            std::vector<int> counts (static_cast<size_t> (sibilantBins), 0);
            for (auto k = spectrum.binAbove (sibilantLowHz); spectrum.frequencyOf (k) < sibilantTop; ++k)
            {
                const auto bin = static_cast<size_t> (binsPerOctave * std::log2 (spectrum.frequencyOf (k) / sibilantLowHz));
                if (bin >= sums.size())
                    break;
                sums[bin] += spectrum.power (k);
                ++counts[bin];
            }
            for (size_t b = 0; b < sums.size(); ++b)
                if (counts[b] > 0)
                {
                    heard.sibilantSpectrum[b] += sums[b] / counts[b] / v.sampleRate;
                    heard.sibilantBinsCounted[b] = 1;
                }
            continue;
        }

        std::vector<double> thump (thumpBins, 0.0);
        for (size_t k = 1; spectrum.frequencyOf (k) < thumpBinHz * thumpBins; ++k)
            thump[static_cast<size_t> (spectrum.frequencyOf (k) / thumpBinHz)] += spectrum.power (k);
        facts.voicing = spectrum.voicing();

        // A burst below 200 Hz that comes suddenly (10 dB over the 30 to 80 ms before it) and
        // outweighs the voice above it; the burst goes on for as long as it outweighs it, up to
        // 150 ms.
        const bool thumping = facts.thumpDb >= facts.aboveThumpDb + 6.0f;
        float before = -120.0f;
        for (size_t back = 3; back <= 8 && back <= h; ++back)
            before = std::max (before, heard.hops[h - back].thumpDb);
        const bool burstGoesOn = ! heard.bursts.empty() && static_cast<int> (h) <= heard.bursts.back() + 15
                                 && heard.hops[h - 1].kind == HopKind::plosive;
        if (thumping && (facts.thumpDb >= before + 10.0f || burstGoesOn))
        {
            facts.kind = HopKind::plosive;
            if (! burstGoesOn)
            {
                heard.bursts.push_back (static_cast<int> (h));
                for (size_t b = 0; b < thumpBins; ++b)
                    heard.thumpSpectrum[b] += thump[b];
            }
            continue;
        }
        // A vowel is pitched, its formants above 200 Hz count for something beside its
        // fundamental, and 2 to 12 kHz does not outweigh it.
        const bool vowel = facts.voicing >= 0.6f && ! thumping && facts.voiceDb >= facts.sibilantDb;
        facts.kind = vowel ? HopKind::vowel : HopKind::other;
    }

    // Sibilants last: a stretch of 30 ms or more (a click is shorter).
    for (size_t h = 0; h < hopCount;)
    {
        if (! sibilantLike[h])
        {
            ++h;
            continue;
        }
        size_t end = h;
        while (end < hopCount && sibilantLike[end])
            ++end;
        for (size_t i = h; i < end; ++i)
            heard.hops[i].kind = end - h >= shortestSibilantHops ? HopKind::sibilant : HopKind::other;
        h = end;
    }
    return heard;
}

// Is it a voice at all?
void judge (Heard& heard)
{
    const auto& v = *heard.view;
    if (heard.seconds() < shortestRecordingSeconds)
    {
        heard.kind = RecordingKind::tooShort;
        return;
    }
    if (heard.loudestDb < silentBelowDb)
    {
        heard.kind = RecordingKind::silent;
        return;
    }

    std::vector<float> active;
    for (const auto& h : heard.hops)
        if (h.kind != HopKind::silent)
            active.push_back (h.levelDb);
    const double activeSeconds = static_cast<double> (active.size()) * heard.hop / v.sampleRate;
    const double voicedSeconds = heard.count (HopKind::vowel) * heard.hop / v.sampleRate;

    if (voicedSeconds < 0.1 || voicedSeconds < 0.1 * activeSeconds)
    {
        heard.kind = RecordingKind::notVoice;
        heard.why = format ("%.2f s of sound and no more than %.2f s of it pitched like a voice", activeSeconds, voicedSeconds);
        return;
    }
    // Speech rises and falls with its syllables; a held tone, a hum or a drone does not.
    const float spread = quantile (active, 0.9) - quantile (active, 0.1);
    if (activeSeconds >= 1.0 && spread < 4.0f)
    {
        heard.kind = RecordingKind::notVoice;
        heard.why = format ("one steady sound for %.2f s (its level moves by %.1f dB), without the rise and fall of syllables",
                            activeSeconds, static_cast<double> (spread));
    }
}

// The peak level a section's detector reads in each hop, as the plug-in's detector reads it.
std::vector<float> detectorLevels (const RecordingView& v, bool pops, float frequencyHz)
{
    const auto hop = static_cast<std::int64_t> (hopFrames (v.sampleRate));
    std::vector<float> levels (static_cast<size_t> (v.frames / hop), -120.0f);
    DynamicsSection section;
    section.on = false;
    section.frequencyHz = frequencyHz;
    section.prepare (v.sampleRate, pops);
    const bool stereo = v.channels > 1;
    for (std::int64_t i = 0; i < v.frames; ++i)
    {
        const float* p = v.samples + i * v.channels;
        section.processSample (p[0], stereo ? p[1] : 0.0f, stereo);
        const auto h = static_cast<size_t> (i / hop);
        if (h < levels.size())
            levels[h] = std::max (levels[h], section.levelDb);
    }
    return levels;
}

// The recording through the plug-in's two sections in chunks of 128 frames, as the plug-in runs
// them; afterChunk (chain, frames) is called after each.
template <typename AfterChunk>
std::vector<float> runChain (const RecordingView& v, const SectionSettings& sibilance, const SectionSettings& pops, AfterChunk&& afterChunk)
{
    SectionChain chain;
    auto set = [] (DynamicsSection& section, const SectionSettings& s)
    {
        section.on = s.on;
        section.frequencyHz = s.frequencyHz;
        section.thresholdDb = s.thresholdDb;
        section.amountDb = s.amountDb;
        section.wide = s.wide;
    };
    set (chain.sibilance, sibilance);
    set (chain.pops, pops);
    chain.sibilance.prepare (v.sampleRate, false);
    chain.pops.prepare (v.sampleRate, true);

    const auto channels = static_cast<size_t> (v.channels);
    std::vector<float> out (v.samples, v.samples + v.frames * v.channels);
    float left[SectionChain::maxChunk], right[SectionChain::maxChunk];
    for (std::int64_t start = 0; start < v.frames; start += SectionChain::maxChunk)
    {
        const auto n = static_cast<size_t> (std::min<std::int64_t> (SectionChain::maxChunk, v.frames - start));
        float* frames = out.data() + static_cast<size_t> (start) * channels;
        for (size_t i = 0; i < n; ++i)
        {
            left[i] = frames[i * channels];
            right[i] = channels > 1 ? frames[i * channels + 1] : 0.0f;
        }
        chain.process (left, channels > 1 ? right : nullptr, static_cast<int> (n));
        for (size_t i = 0; i < n; ++i)
        {
            frames[i * channels] = left[i];
            if (channels > 1)
                frames[i * channels + 1] = right[i];
        }
        afterChunk (chain, static_cast<int> (n));
    }
    return out;
}

// What the two sections at these settings do to the recordings, read after every chunk as the
// plug-in's history and the renderer's report read it: the largest reduction, and the share of
// the time they reduce by 0.05 dB or more.
struct WouldReduce
{
    float mostDb = 0.0f;
    double share = 0.0;
};

std::pair<WouldReduce, WouldReduce> wouldReduce (const std::vector<const Heard*>& heards, const SectionSettings& sibilance,
                                                 const SectionSettings& pops)
{
    WouldReduce ess, pop;
    double frames = 0.0, essFrames = 0.0, popFrames = 0.0;
    for (const auto* heard : heards)
        runChain (*heard->view, sibilance, pops, [&] (const SectionChain& chain, int n)
        {
            frames += n;
            ess.mostDb = std::max (ess.mostDb, chain.sibilance.reductionDb);
            pop.mostDb = std::max (pop.mostDb, chain.pops.reductionDb);
            essFrames += chain.sibilance.reductionDb >= 0.05f ? n : 0;
            popFrames += chain.pops.reductionDb >= 0.05f ? n : 0;
        });
    ess.share = frames > 0.0 ? essFrames / frames : 0.0;
    pop.share = frames > 0.0 ? popFrames / frames : 0.0;
    return { ess, pop };
}

// ------------------------------------------------------------------------------------------
// The check: the recordings through the plug-in's sections, and what changed where.

struct Effect
{
    float bandLossDb = 0.0f;       // in the section's band, over its target hops
    float vowelBandLossDb = 0.0f;  // in the same band, over the vowel hops
    float vowelChangeDb = 0.0f;    // over the vowel hops, whole spectrum
};

// The band a section's effect on its targets is measured in: the third of an octave around the
// sibilance frequency, where the section's cut is deepest, or the bursts' band below 200 Hz. Its
// effect on the vowels is measured over all the sibilance section's bell cuts, the octave around
// its frequency.
struct Band
{
    double lowHz, highHz;

    static Band of (bool pops, double frequencyHz)
    {
        if (pops)
            return { thumpLowHz, thumpTopHz };
        return { frequencyHz * std::exp2 (-1.0 / 6.0), frequencyHz * std::exp2 (1.0 / 6.0) };
    }

    static Band around (bool pops, double frequencyHz)
    {
        if (pops)
            return of (pops, frequencyHz);
        return { frequencyHz * std::exp2 (-0.5), frequencyHz * std::exp2 (0.5) };
    }
};

float ratioDb (double after, double before)
{
    return before > 0.0 && after > 0.0 ? static_cast<float> (10.0 * std::log10 (after / before)) : 0.0f;
}

// The hops a section works on: the sibilant hops, or the bursts' hops.
std::vector<bool> targetHops (const Heard& heard, bool pops)
{
    std::vector<bool> target (heard.hops.size(), false);
    for (size_t h = 0; h < heard.hops.size(); ++h)
        target[h] = heard.hops[h].kind == (pops ? HopKind::plosive : HopKind::sibilant);
    return target;
}

Effect measureEffect (const std::vector<const Heard*>& heards, const SectionSettings& sibilance, const SectionSettings& pops, bool popsBand)
{
    const auto band = Band::of (popsBand, popsBand ? pops.frequencyHz : sibilance.frequencyHz);
    const auto vowelBand = Band::around (popsBand, popsBand ? pops.frequencyHz : sibilance.frequencyHz);
    double bandBefore = 0.0, bandAfter = 0.0, vowelBandBefore = 0.0, vowelBandAfter = 0.0, vowelBefore = 0.0, vowelAfter = 0.0;
    for (const auto* heard : heards)
    {
        const auto& v = *heard->view;
        const auto output = runSections (v, sibilance, pops);
        const auto target = targetHops (*heard, popsBand);
        const auto hop = static_cast<std::int64_t> (heard->hop);
        const auto channels = static_cast<std::int64_t> (v.channels);
        HopSpectrum spectrum (v.sampleRate, heard->hop);
        for (size_t h = 0; h < heard->hops.size(); ++h)
        {
            // Every hop of the targets; every fourth of the vowels, whose windows then still
            // cover them, but none whose window reaches into a target.
            const bool vowel = heard->hops[h].kind == HopKind::vowel;
            bool nearTarget = false;
            for (size_t o = h > 3 ? h - 3 : 0; o <= std::min (target.size() - 1, h + 3); ++o)
                nearTarget = nearTarget || target[o];
            if (target[h] || (vowel && h % 4 == 0 && ! nearTarget))
            {
                const auto& b = target[h] ? band : vowelBand;
                spectrum.analyse (v.samples, v.channels, v.frames, h);
                const double before = spectrum.bandPower (b.lowHz, b.highHz);
                spectrum.analyse (output.data(), v.channels, v.frames, h);
                const double after = spectrum.bandPower (b.lowHz, b.highHz);
                (target[h] ? bandBefore : vowelBandBefore) += before;
                (target[h] ? bandAfter : vowelBandAfter) += after;
            }
            if (vowel)
                for (auto i = static_cast<std::int64_t> (h) * hop * channels; i < static_cast<std::int64_t> (h + 1) * hop * channels; ++i)
                {
                    vowelBefore += static_cast<double> (v.samples[i]) * static_cast<double> (v.samples[i]);
                    vowelAfter += static_cast<double> (output[static_cast<size_t> (i)]) * static_cast<double> (output[static_cast<size_t> (i)]);
                }
        }
    }
    return { -ratioDb (bandAfter, bandBefore), -ratioDb (vowelBandAfter, vowelBandBefore), ratioDb (vowelAfter, vowelBefore) };
}

// ------------------------------------------------------------------------------------------
// The two sections.

struct SectionOutcome
{
    SectionSuggestion suggestion;
    std::vector<SuggestedValue> values;
};

SuggestedValue value (const char* id, float v, std::string reason)
{
    return { id, v, std::move (reason) };
}

// Where the sibilants carry their energy: the peak of their spectrum's density, smoothed over a
// third of an octave, between 2 and 12 kHz.
float sibilantCentreHz (const std::vector<const Heard*>& heards)
{
    std::vector<double> density (static_cast<size_t> (sibilantBins), 0.0);
    std::vector<int> reached (static_cast<size_t> (sibilantBins), 0);
    for (const auto* heard : heards)
        for (size_t b = 0; b < density.size(); ++b)
        {
            density[b] += heard->sibilantSpectrum[b];
            reached[b] = std::max (reached[b], heard->sibilantBinsCounted[b]);
        }

    constexpr int reach = binsPerOctave / 6;
    std::vector<double> smooth (density.size(), 0.0);
    for (int b = 0; b < sibilantBins; ++b)
    {
        if (reached[static_cast<size_t> (b)] == 0)
            continue;
        double sum = 0.0;
        int n = 0;
        for (int o = std::max (0, b - reach); o <= std::min (sibilantBins - 1, b + reach); ++o)
            if (reached[static_cast<size_t> (o)] != 0)
            {
                sum += density[static_cast<size_t> (o)];
                ++n;
            }
        smooth[static_cast<size_t> (b)] = sum / n;
    }
    const auto peak = static_cast<int> (std::max_element (smooth.begin(), smooth.end()) - smooth.begin());

    // Between bins: the vertex of the parabola through the peak and its neighbours, in decibels.
    double offset = 0.0;
    if (peak > 0 && peak < sibilantBins - 1 && smooth[static_cast<size_t> (peak - 1)] > 0.0 && smooth[static_cast<size_t> (peak + 1)] > 0.0)
    {
        const double l = std::log (smooth[static_cast<size_t> (peak - 1)]), c = std::log (smooth[static_cast<size_t> (peak)]),
                     r = std::log (smooth[static_cast<size_t> (peak + 1)]);
        const double curve = l - 2.0 * c + r;
        if (curve < 0.0)
            offset = std::clamp (0.5 * (l - r) / curve, -0.5, 0.5);
    }
    return std::clamp (roundTo (static_cast<float> (sibilantBinCentreHz (peak + offset)), 10.0f), essLowestHz, essHighestHz);
}

// The reasons for a tuned section's threshold (when it had to be raised), amount and mode.
std::string raisedNote (const SectionSettings& s, float placed)
{
    if (s.thresholdDb <= placed)
        return {};
    return format (" (raised from %.1f dB so that the vowels keep their level)", static_cast<double> (placed));
}

std::string amountReason (const char* loudestRise, const char* them, float riseDb, float mostAmountDb, const char* beyond)
{
    if (riseDb > mostAmountDb)
        return format ("%s %.1f dB above the threshold; %.0f dB, the most suggested, takes most of that%s", loudestRise,
                       static_cast<double> (riseDb), static_cast<double> (mostAmountDb), beyond);
    return format ("%s %.1f dB above the threshold: this brings %s down to it", loudestRise, static_cast<double> (riseDb), them);
}

std::string bandAloneReason (const char* targets, const std::string& band, const char* vowelBand, const Effect& effect)
{
    return format ("the band alone: through the section its %s lose %.1f dB %s, its vowels %.1f dB %s and %+.2f dB in all", targets,
                   static_cast<double> (effect.bandLossDb), band.c_str(), static_cast<double> (effect.vowelBandLossDb), vowelBand,
                   static_cast<double> (effect.vowelChangeDb));
}

// Raises a threshold a decibel at a time, the amount following it down to reach `loudest`, until
// the section alone changes the vowels by no more than its share and takes no more than 2 dB from
// them in its band; false when the threshold would have had to come within the least amount of
// `loudest` first.
bool settleThreshold (SectionSettings& s, float loudest, float mostAmount, const std::vector<const Heard*>& heards, bool pops,
                      const SectionSettings& other, Effect& effect)
{
    SectionSettings off = other;
    off.on = false;
    for (;;)
    {
        effect = pops ? measureEffect (heards, off, s, true) : measureEffect (heards, s, off, false);
        if (std::abs (effect.vowelChangeDb) <= vowelBudgetDb && effect.vowelBandLossDb <= vowelBandBudgetDb)
            return true;
        if (s.thresholdDb + 1.0f > std::min (highestThresholdDb, loudest - leastAmountDb))
            return false;
        s.thresholdDb += 1.0f;
        s.amountDb = std::clamp (roundTo (loudest - s.thresholdDb, 0.5f), leastAmountDb, mostAmount);
    }
}

// The threshold that best tells a section's targets from the rest of the voice: the share of the
// targets' hops above it less the share of the rest's is largest there (1 when every target hop
// and no other lies above it). Where a range of thresholds does equally well, a point 3 dB above
// its bottom (or its middle, when narrower), so that a little more of the voice than was heard
// here still stays under it.
struct Separation
{
    float thresholdDb = 0.0f;
    float score = 0.0f;      // 0 to 1
};

Separation separate (const std::vector<float>& targets, const std::vector<float>& rest)
{
    auto shareAbove = [] (const std::vector<float>& levels, float t)
    {
        const auto n = std::count_if (levels.begin(), levels.end(), [t] (float l) { return l > t; });
        return levels.empty() ? 0.0f : static_cast<float> (n) / static_cast<float> (levels.size());
    };
    std::vector<float> scores;
    constexpr float step = 0.5f;
    for (float t = lowestThresholdDb; t <= highestThresholdDb; t += step)
        scores.push_back (shareAbove (targets, t) - shareAbove (rest, t));
    const auto best = static_cast<size_t> (std::max_element (scores.begin(), scores.end()) - scores.begin());
    size_t top = best;
    while (top + 1 < scores.size() && scores[top + 1] >= scores[best] - 0.02f)
        ++top;
    const float bottomDb = lowestThresholdDb + step * static_cast<float> (best);
    const float topDb = lowestThresholdDb + step * static_cast<float> (top);
    return { std::min (bottomDb + 3.0f, 0.5f * (bottomDb + topDb)), scores[best] };
}

SectionOutcome suggestSibilance (const std::vector<const Heard*>& heards, const SectionSettings& now)
{
    SectionOutcome out;
    auto& s = out.suggestion.settings;
    s = now;

    int sibilantHops = 0, stretches = 0;
    double allSeconds = 0.0;
    for (const auto* heard : heards)
    {
        allSeconds += heard->seconds();
        for (size_t h = 0; h < heard->hops.size(); ++h)
            if (heard->hops[h].kind == HopKind::sibilant)
            {
                ++sibilantHops;
                if (h == 0 || heard->hops[h - 1].kind != HopKind::sibilant)
                    ++stretches;
            }
    }
    const double sibilantSeconds = 0.01 * sibilantHops;
    if (sibilantHops == 0)
    {
        out.suggestion.plan = SectionPlan::off;
        s.on = false;
        out.values.push_back (value ("essOn", 0.0f, "no sibilants: nowhere does 2 to 12 kHz outweigh the voice below 1.5 kHz for 30 ms or more"));
        return out;
    }

    const float centre = sibilantCentreHz (heards);
    std::vector<float> vowels, sibilants;
    for (const auto* heard : heards)
    {
        const auto levels = detectorLevels (*heard->view, false, centre);
        for (size_t h = 0; h < levels.size(); ++h)
        {
            const auto kind = heard->hops[h].kind;
            if (kind == HopKind::sibilant)
                sibilants.push_back (levels[h]);
            else if (kind == HopKind::vowel)
            {
                // Not the vowel's edge, where the detector still hears the sibilant next to it.
                bool nearSibilant = false;
                for (size_t o = h > 3 ? h - 3 : 0; o <= std::min (levels.size() - 1, h + 3); ++o)
                    nearSibilant = nearSibilant || heard->hops[o].kind == HopKind::sibilant;
                if (! nearSibilant)
                    vowels.push_back (levels[h]);
            }
        }
    }
    const float loudSibilants = quantile (sibilants, 0.9);
    const float loudVowels = quantile (vowels, 0.9);
    const auto separation = separate (sibilants, vowels);

    if (separation.score < 0.25f)
    {
        out.suggestion.plan = SectionPlan::off;
        s.on = false;
        out.values.push_back (value ("essOn", 0.0f, format ("its sibilants (%.2f s) are no louder at %s than its vowels (%.1f against %.1f dB, "
                                                            "the loudest tenth of each): a threshold cannot tell them apart",
                                                            sibilantSeconds, frequencyText (centre).c_str(),
                                                            static_cast<double> (loudSibilants), static_cast<double> (loudVowels))));
        return out;
    }

    s.on = true;
    s.wide = false;
    s.frequencyHz = centre;
    s.thresholdDb = std::clamp (roundUpTo (separation.thresholdDb, 0.5f), lowestThresholdDb, highestThresholdDb);
    s.amountDb = std::clamp (roundTo (loudSibilants - s.thresholdDb, 0.5f), leastAmountDb, mostEssAmountDb);
    const float placed = s.thresholdDb;

    Effect effect;
    if (! settleThreshold (s, loudSibilants, mostEssAmountDb, heards, false, now, effect))
    {
        out.suggestion.plan = SectionPlan::off;
        s = now;
        s.on = false;
        out.values.push_back (value ("essOn", 0.0f, format ("its vowels are turned down with its sibilants at any threshold below %.1f dB: section off",
                                                            static_cast<double> (loudSibilants - leastAmountDb))));
        return out;
    }
    out.suggestion.plan = SectionPlan::tuned;
    out.suggestion.bandLossDb = effect.bandLossDb;
    out.suggestion.vowelChangeDb = effect.vowelChangeDb;

    const auto vowelsAbove = std::count_if (vowels.begin(), vowels.end(), [&] (float l) { return l > s.thresholdDb; });
    out.values.push_back (value ("essOn", 1.0f, format ("sibilants found: %.2f s of %.2f s, in %d stretch%s", sibilantSeconds, allSeconds,
                                                       stretches, stretches == 1 ? "" : "es")));
    out.values.push_back (value ("essFreq", s.frequencyHz, format ("this voice's sibilants carry their energy around %s (the peak of their spectrum in 2 to 12 kHz)",
                                                                  frequencyText (s.frequencyHz).c_str())));
    const std::string thresholdReason = format ("there its loudest sibilants reach %.1f dB and its loudest vowels %.1f dB (the loudest tenth of each); "
                                          "%.0f %% of its sibilant time and %.0f %% of its vowel time lie above this",
                                          static_cast<double> (loudSibilants), static_cast<double> (loudVowels),
                                          100.0 * static_cast<double> (std::count_if (sibilants.begin(), sibilants.end(), [&] (float l) { return l > s.thresholdDb; }))
                                              / static_cast<double> (sibilants.size()),
                                          vowels.empty() ? 0.0 : 100.0 * static_cast<double> (vowelsAbove) / static_cast<double> (vowels.size()));
    out.values.push_back (value ("essThresh", s.thresholdDb, thresholdReason + raisedNote (s, placed)));
    out.values.push_back (value ("essAmount", s.amountDb, amountReason ("its loudest sibilants rise", "them", loudSibilants - s.thresholdDb,
                                                                        mostEssAmountDb, " without a lisp")));
    out.values.push_back (value ("essWide", 0.0f, bandAloneReason ("sibilants", "around " + frequencyText (s.frequencyHz),
                                                                  "in the octave there", effect)));
    return out;
}

SectionOutcome suggestPops (const std::vector<const Heard*>& heards, const SectionSettings& now, const SectionSettings& sibilance)
{
    SectionOutcome out;
    auto& s = out.suggestion.settings;
    s = now;

    int bursts = 0;
    std::vector<double> thump (thumpBins, 0.0);
    for (const auto* heard : heards)
    {
        bursts += static_cast<int> (heard->bursts.size());
        for (size_t b = 0; b < thumpBins; ++b)
            thump[b] += heard->thumpSpectrum[b];
    }
    const char* plural = bursts == 1 ? "" : "s";
    if (bursts == 0)
    {
        out.suggestion.plan = SectionPlan::off;
        s.on = false;
        out.values.push_back (value ("popOn", 0.0f, "no plosive bursts: nothing below 200 Hz rises suddenly above the rest of the voice"));
        return out;
    }

    // Below which frequency most of the bursts' energy lies: the section's band has to reach it.
    const double total = std::accumulate (thump.begin() + 2, thump.end(), 0.0);
    double below = 0.0;
    float burstTopHz = static_cast<float> (thumpBins * thumpBinHz);
    for (size_t b = 2; b < thumpBins; ++b)
    {
        below += thump[b];
        if (below >= 0.7 * total)
        {
            burstTopHz = static_cast<float> ((static_cast<double> (b) + 1.0) * thumpBinHz);
            break;
        }
    }

    // Each cutoff that reaches the bursts, its threshold above the rest of the voice there and its
    // amount reaching the loudest burst; then the one that takes the most from the bursts through
    // the section while the vowels keep their level.
    struct Candidate
    {
        SectionSettings settings;
        float voiceTop = -120.0f, typical = -120.0f, loudest = -120.0f, placed = 0.0f;
        Effect effect;
    };
    std::optional<Candidate> best;
    float widestGap = -120.0f, widestGapCutoff = 0.0f;
    for (const float cutoff : popCutoffs)
    {
        if (cutoff < burstTopHz && cutoff != popCutoffs[std::size (popCutoffs) - 1])
            continue;
        std::vector<float> voice, peaks;
        for (const auto* heard : heards)
        {
            const auto levels = detectorLevels (*heard->view, true, cutoff);
            for (const int start : heard->bursts)
            {
                float peak = -120.0f;
                for (int h = std::max (0, start - 1); h < std::min (static_cast<int> (levels.size()), start + 6); ++h)
                    peak = std::max (peak, levels[static_cast<size_t> (h)]);
                peaks.push_back (peak);
            }
            // The rest of the voice: not a burst, nor the 100 ms after one while the detector
            // still hears it, nor the 20 ms before.
            for (size_t h = 0; h < levels.size(); ++h)
            {
                bool nearBurst = false;
                for (size_t o = h > 10 ? h - 10 : 0; o <= std::min (levels.size() - 1, h + 2); ++o)
                    nearBurst = nearBurst || heard->hops[o].kind == HopKind::plosive;
                if (! nearBurst && heard->hops[h].kind != HopKind::silent)
                    voice.push_back (levels[h]);
            }
        }
        Candidate c;
        c.voiceTop = voice.size() >= 100 ? quantile (voice, 0.99) : quantile (voice, 1.0);
        c.typical = quantile (peaks, 0.5);
        c.loudest = quantile (peaks, 1.0);
        const float gap = c.typical - c.voiceTop;
        if (gap > widestGap)
        {
            widestGap = gap;
            widestGapCutoff = cutoff;
        }
        if (gap < 6.0f)
            continue;

        c.settings = now;
        c.settings.on = true;
        c.settings.wide = false;
        c.settings.frequencyHz = cutoff;
        c.settings.thresholdDb = std::clamp (roundUpTo (c.voiceTop + std::clamp (gap / 4.0f, 2.0f, 6.0f), 0.5f), lowestThresholdDb, highestThresholdDb);
        c.settings.amountDb = std::clamp (roundTo (c.loudest - c.settings.thresholdDb, 0.5f), leastAmountDb, mostPopAmountDb);
        c.placed = c.settings.thresholdDb;
        if (! settleThreshold (c.settings, c.typical, mostPopAmountDb, heards, true, sibilance, c.effect))
            continue;
        if (! best || c.effect.bandLossDb > best->effect.bandLossDb)
            best = c;
    }

    if (! best)
    {
        out.suggestion.plan = SectionPlan::off;
        s.on = false;
        out.values.push_back (value ("popOn", 0.0f, format ("%d plosive burst%s, but no louder than the rest of the voice below any cutoff "
                                                            "that reaches %s (at best %.1f dB above it, at %s): a threshold cannot tell them apart",
                                                            bursts, plural, bursts == 1 ? "it" : "them", static_cast<double> (widestGap),
                                                            frequencyText (widestGapCutoff).c_str())));
        return out;
    }

    s = best->settings;
    const auto& effect = best->effect;
    out.suggestion.plan = SectionPlan::tuned;
    out.suggestion.bandLossDb = effect.bandLossDb;
    out.suggestion.vowelChangeDb = effect.vowelChangeDb;

    out.values.push_back (value ("popOn", 1.0f, format ("%d plosive burst%s below 200 Hz, the loudest at %.1f dB in the detector", bursts,
                                                       plural, static_cast<double> (best->loudest))));
    out.values.push_back (value ("popFreq", s.frequencyHz, format ("most of the bursts' energy lies below %s; of the cutoffs that reach it, "
                                                                  "this one takes the most from them",
                                                                  frequencyText (burstTopHz).c_str())));
    const std::string thresholdReason = format ("there the rest of the voice reaches %.1f dB and its bursts typically %.1f dB; %.1f dB above the voice",
                                          static_cast<double> (best->voiceTop), static_cast<double> (best->typical),
                                          static_cast<double> (s.thresholdDb - best->voiceTop));
    out.values.push_back (value ("popThresh", s.thresholdDb, thresholdReason + raisedNote (s, best->placed)));
    out.values.push_back (value ("popAmount", s.amountDb, amountReason ("its loudest burst rises", "it", best->loudest - s.thresholdDb,
                                                                        mostPopAmountDb, "")));
    out.values.push_back (value ("popWide", 0.0f, bandAloneReason ("bursts", "below 200 Hz", "there", effect)));
    return out;
}

std::string describeSettings (const SectionSettings& s)
{
    if (! s.on)
        return "off";
    return format ("%s, threshold %.1f dB, amount %.1f dB", frequencyText (s.frequencyHz).c_str(), static_cast<double> (s.thresholdDb),
                   static_cast<double> (s.amountDb));
}
} // namespace

int hopFrames (double sampleRate)
{
    return std::max (1, static_cast<int> (std::lround (0.01 * sampleRate)));
}

std::vector<HopKind> classifyHops (const RecordingView& v)
{
    const auto heard = listenTo (v);
    std::vector<HopKind> kinds;
    for (const auto& h : heard.hops)
        kinds.push_back (h.kind);
    return kinds;
}

std::vector<float> runSections (const RecordingView& v, const SectionSettings& sibilance, const SectionSettings& pops)
{
    return runChain (v, sibilance, pops, [] (const SectionChain&, int) {});
}

Suggestion suggestSettings (const std::vector<RecordingView>& recordings, const CurrentSettings& now)
{
    Suggestion suggestion;
    suggestion.sibilance.settings = now.sibilance;
    suggestion.pops.settings = now.pops;

    std::vector<Heard> heards;
    heards.reserve (recordings.size());
    for (const auto& r : recordings)
    {
        heards.push_back (listenTo (r));
        judge (heards.back());
    }

    std::vector<const Heard*> voices, others;
    for (const auto& heard : heards)
    {
        const auto& v = *heard.view;
        RecordingFinding finding;
        finding.name = v.name;
        finding.kind = heard.kind;
        finding.clippedSamples = heard.clipped;
        const std::string what = format ("%.2f s, %s, %.0f Hz", heard.seconds(), v.channels == 1 ? "mono" : "stereo", v.sampleRate);
        switch (heard.kind)
        {
            case RecordingKind::tooShort:
                finding.line = format ("%s: too short to judge (%s; at least %.1f s is needed): not measured", v.name.c_str(), what.c_str(),
                                       shortestRecordingSeconds);
                break;
            case RecordingKind::silent:
                finding.line = format ("%s: silent (%s, nothing above %.0f dBFS): nothing to measure", v.name.c_str(), what.c_str(),
                                       static_cast<double> (silentBelowDb));
                break;
            case RecordingKind::notVoice:
                finding.line = format ("%s: does not sound like a voice (%s: %s): not measured as one", v.name.c_str(), what.c_str(), heard.why.c_str());
                others.push_back (&heard);
                break;
            case RecordingKind::voice:
            {
                const int bursts = static_cast<int> (heard.bursts.size());
                finding.line = format ("%s: a voice (%s): %.2f s of vowels, %.2f s of sibilants, %d plosive burst%s", v.name.c_str(),
                                       what.c_str(), 0.01 * heard.count (HopKind::vowel), 0.01 * heard.count (HopKind::sibilant),
                                       bursts, bursts == 1 ? "" : "s");
                voices.push_back (&heard);
                break;
            }
        }
        if (heard.clipped > 0)
            finding.line += format ("; clipped: %lld samples at full scale, where the waveform's tops are cut off. No setting brings "
                                    "them back, and the levels measured there are lower than the voice gave",
                                    static_cast<long long> (heard.clipped));
        suggestion.recordings.push_back (finding);
    }

    if (voices.empty())
    {
        if (! others.empty())
        {
            // Whatever it is, the sections have nothing to do on it: both off, so it passes unchanged.
            const auto [essWould, popWould] = wouldReduce (others, now.sibilance, now.pops);
            suggestion.notes.push_back ("nothing here sounds like a voice: both sections off, so the sound passes unchanged");
            auto reason = [] (const char* section, const SectionSettings& s, const WouldReduce& w)
            {
                if (w.mostDb < 0.05f)
                    return format ("no voice to work on (at its current settings, %s, the %s section would not act on this either)",
                                   describeSettings (s).c_str(), section);
                return format ("no voice to work on; at its current settings (%s) the %s section would turn this sound down by up to "
                               "%.1f dB, %.0f %% of its time",
                               describeSettings (s).c_str(), section, static_cast<double> (w.mostDb), 100.0 * w.share);
            };
            suggestion.values.push_back (value ("essOn", 0.0f, reason ("sibilance", now.sibilance, essWould)));
            suggestion.values.push_back (value ("popOn", 0.0f, reason ("pops", now.pops, popWould)));
            suggestion.sibilance.plan = suggestion.pops.plan = SectionPlan::off;
            suggestion.sibilance.settings.on = suggestion.pops.settings.on = false;
        }
        else
            suggestion.notes.push_back ("nothing to judge: no voice to measure, so every setting stays as it is");
        return suggestion;
    }

    auto sibilance = suggestSibilance (voices, now.sibilance);
    auto pops = suggestPops (voices, now.pops, sibilance.suggestion.settings);
    suggestion.sibilance = sibilance.suggestion;
    suggestion.pops = pops.suggestion;
    suggestion.values = sibilance.values;
    suggestion.values.insert (suggestion.values.end(), pops.values.begin(), pops.values.end());

    if (sibilance.suggestion.plan == SectionPlan::tuned && pops.suggestion.plan == SectionPlan::tuned)
    {
        const auto together = measureEffect (voices, sibilance.suggestion.settings, pops.suggestion.settings, false);
        suggestion.notes.push_back (format ("both sections together change the vowels by %+.2f dB", static_cast<double> (together.vowelChangeDb)));
    }
    return suggestion;
}
