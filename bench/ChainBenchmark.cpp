// Cost of the section chain alone at 48 kHz on speech-like input, mono and stereo, the way
// the plug-in drives it: host blocks of 512 frames taken whole, in chunks of 128 (/128), or host
// blocks of 32 (/32). Beside it, what one filter's run costs and what the recursions that must stay exact
// cost on their own, the floors under the chain's figure.
//
// Reported per run: time_per_frame (seconds of computing per sample frame, so "58n" is
// 58 ns) and realtime_factor (seconds of audio processed per second of computing), both
// from the CPU time.

#include "ChunkMath.h"
#include "DynamicsSection.h"
#include "SectionChain.h"
#include "SpeechLike.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
    #include <xmmintrin.h>
#endif

namespace
{
using orvanbench::blockSize;
using orvanbench::sampleRate;
using orvanbench::speechLike;

// The thresholds and amounts every benchmark here runs the sections at.
struct Settings
{
    float thresholdDb, amountDb;
};
constexpr Settings sibilanceSettings { -30.0f, 10.0f };
constexpr Settings popsSettings { -26.0f, 12.0f };

void applySettings (DynamicsSection& section, Settings settings) noexcept
{
    section.thresholdDb = settings.thresholdDb;
    section.amountDb = settings.amountDb;
}

// time_per_frame: seconds of computing per frame, from the CPU time.
void reportTimePerFrame (benchmark::State& state, std::int64_t frames)
{
    state.counters["time_per_frame"] = benchmark::Counter (static_cast<double> (frames),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void benchmarkChain (benchmark::State& state, bool stereo)
{
    // 128: each block of 512 goes to the chain whole, which takes it in chunks of 128, as the
    // plug-in does; 32: blocks of 32, one chain.process() call each, as a host's short blocks.
    const int chunk = static_cast<int> (state.range (0));

#if defined(__SSE__) || defined(_M_X64)
    // The plug-in's audio callback runs with flush-to-zero and denormals-are-zero.
    const unsigned int savedCsr = _mm_getcsr();
    _mm_setcsr (savedCsr | 0x8040u);
#endif

    // Made once: the benchmark runs this function several times.
    static const auto sourceLeft = speechLike (7, 170.0);
    static const auto sourceRight = speechLike (99, 200.0);
    std::vector<float> left (blockSize), right (blockSize);

    SectionChain chain;
    chain.sibilance.frequencyHz = 6500.0f;
    chain.pops.frequencyHz = 120.0f;
    chain.sibilance.prepare (sampleRate, false);
    chain.pops.prepare (sampleRate, true);

    std::size_t position = 0;
    std::int64_t frames = 0;
    for (auto _ : state)
    {
        // A fresh block of input each time, as a host delivers it; the copy (2 KB per channel
        // and block) is measured too and is small next to the processing.
        std::copy_n (sourceLeft.begin() + static_cast<long> (position), blockSize, left.begin());
        std::copy_n (sourceRight.begin() + static_cast<long> (position), blockSize, right.begin());
        position = (position + blockSize + blockSize <= sourceLeft.size()) ? position + blockSize : 0;

        chain.sibilance.on = chain.pops.on = true;
        applySettings (chain.sibilance, sibilanceSettings);
        applySettings (chain.pops, popsSettings);
        if (chunk == SectionChain::maxChunk)
        {
            SectionChain::ChunkReadings readings[SectionChain::maxBlockChunks];
            chain.processBlock (left.data(), stereo ? right.data() : nullptr, blockSize, readings);
            benchmark::DoNotOptimize (readings);
        }
        else
            for (int start = 0; start < blockSize; start += chunk)
                chain.process (left.data() + start, stereo ? right.data() + start : nullptr, std::min (chunk, blockSize - start));
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
        frames += blockSize;
    }

    state.SetItemsProcessed (frames);
    reportTimePerFrame (state, frames);
    state.counters["realtime_factor"] = benchmark::Counter (static_cast<double> (frames) / sampleRate,
                                                            benchmark::Counter::kIsRate);

#if defined(__SSE__) || defined(_M_X64)
    _mm_setcsr (savedCsr);
#endif
}

// One filter alone over runs of 128 frames: its recursion (each output feeds the next frame) sets
// a floor under what the sections can cost, which the chain's figures can be read against.
void benchmarkFilterRun (benchmark::State& state, bool stereo)
{
    static const auto source = speechLike (7, 170.0);
    std::vector<float> left (source.begin(), source.begin() + 128), right (left), out0 (128), out1 (128);
    Biquad filter;
    filter.setLowPass (sampleRate, 120.0, 0.5412);
    std::int64_t frames = 0;
    for (auto _ : state)
    {
        filter.processPairsFollowing (left.data(), stereo ? right.data() : nullptr, out0.data(), stereo ? out1.data() : nullptr, 128, 0,
                                      [] (float) {});
        benchmark::DoNotOptimize (out0.data());
        frames += 128;
    }
    reportTimePerFrame (state, frames);
}

// One section's detector peaks, envelopes and targets, frame by frame, and its time constants.
struct SectionTrace
{
    std::vector<float> peak, envelope, target;
    float envelopeRelease = 0.0f, attack = 0.0f, release = 0.0f;
};

struct ExactTrace
{
    SectionTrace sibilance, pops;
    std::vector<float> input, betweenSections;   // what each section takes in
};

// Traced once, on first use, for every benchmark that reads it.
const ExactTrace& exactTrace();

ExactTrace traceExactRecursions()
{
    const auto source = speechLike (7, 170.0);
    DynamicsSection sibilance, pops;
    sibilance.frequencyHz = 6500.0f;
    pops.frequencyHz = 120.0f;
    sibilance.prepare (sampleRate, false);
    pops.prepare (sampleRate, true);
    applySettings (sibilance, sibilanceSettings);
    applySettings (pops, popsSettings);
    Biquad band = sibilance.detectorA, lowA = pops.detectorA, lowB = pops.detectorB;

    ExactTrace t { { {}, {}, {}, sibilance.envelopeRelease, sibilance.reductionAttack, sibilance.reductionRelease },
                   { {}, {}, {}, pops.envelopeRelease, pops.reductionAttack, pops.reductionRelease },
                   source, {} };
    const auto record = [] (SectionTrace& trace, const DynamicsSection& s, float peak)
    {
        const float over = s.levelDb - s.thresholdDb;
        trace.peak.push_back (peak);
        trace.envelope.push_back (s.envelope);
        trace.target.push_back (over > s.amountDb ? s.amountDb : (over < 0.0f ? 0.0f : over));
    };
    for (const float x : source)
    {
        const float u = sibilance.processSample (x, 0.0f, false).y0;
        t.betweenSections.push_back (u);
        record (t.sibilance, sibilance, std::abs (band.process (x, 0)));
        pops.processSample (u, 0.0f, false);
        record (t.pops, pops, std::abs (lowB.process (lowA.process (u, 0), 0)));
    }
    return t;
}

const ExactTrace& exactTrace()
{
    static const ExactTrace trace = traceExactRecursions();
    return trace;
}

// One section's two recursions over a chunk of its trace, frame by frame.
struct ExactRecursions
{
    static constexpr int chunk = DynamicsSection::maxChunk;
    const SectionTrace& trace;
    const float* peak = nullptr;   // the chunk's first frame
    const float* target = nullptr;
    const float envelopeRelease;
    float envelope = 0.0f;
    const DynamicsSection::Smoothing smoothing;
    float reductionDb = 0.0f;
    float level[chunk];
    float reduction[chunk];

    explicit ExactRecursions (const SectionTrace& t) noexcept
        : trace (t), envelopeRelease (t.envelopeRelease), smoothing { t.attack, t.release } {}

    void startAt (std::size_t frame) noexcept
    {
        peak = trace.peak.data() + frame;
        target = trace.target.data() + frame;
    }

    void follow (int i, float framePeak) noexcept { level[i] = envelope = std::max (envelope * envelopeRelease, framePeak); }
    void follow (int i) noexcept { follow (i, peak[i]); }
    void smooth (int i) noexcept { reduction[i] = reductionDb = smoothing.next (reductionDb, target[i]); }

    // Keeps the compiler from dropping the chunk's results.
    void keep() noexcept
    {
        benchmark::DoNotOptimize (level);
        benchmark::DoNotOptimize (reduction);
    }
};

// The recursions whose every rounding the output depends on, alone: each section's peak envelope
// and its reduction smoothing, written as the sections write them, on one channel of peaks and
// targets traced from the sections running on the speech-like input. /0 runs them as the chain
// must, one section's chunk after the other's (the pops section listens to what the sibilance
// section leaves); /1 runs the two sections' recursions side by side in one loop, as if the
// sibilance section could run ahead: the best any reordering of the chain could do with them.
void ExactRecursionsMono (benchmark::State& state)
{
    const auto& t = exactTrace();
    const bool sideBySide = state.range (0) != 0;
    constexpr int chunk = ExactRecursions::chunk;
    const std::size_t chunks = t.sibilance.peak.size() / chunk;

    ExactRecursions sibilance (t.sibilance), pops (t.pops);
    std::size_t position = 0;
    std::int64_t frames = 0;
    for (auto _ : state)
    {
        const std::size_t first = (position++ % chunks) * chunk;
        sibilance.startAt (first);
        pops.startAt (first);
        if (sideBySide)
        {
            for (int i = 0; i < chunk; ++i)
            {
                sibilance.follow (i);
                pops.follow (i);
            }
            for (int i = 0; i < chunk; ++i)
            {
                sibilance.smooth (i);
                pops.smooth (i);
            }
        }
        else
        {
            for (auto* section : { &sibilance, &pops })
            {
                for (int i = 0; i < chunk; ++i)
                    section->follow (i);
                benchmark::DoNotOptimize (section->level);
                for (int i = 0; i < chunk; ++i)
                    section->smooth (i);
                benchmark::DoNotOptimize (section->reduction);
            }
        }
        sibilance.keep();
        pops.keep();
        benchmark::ClobberMemory();
        frames += chunk;
    }
    reportTimePerFrame (state, frames);
}

// The floors below go round the trace's first chunks only, which stay in the processor's cache as
// a host's fresh blocks do: streaming the whole trace from memory would add its copies' misses.
std::size_t cachedChunks (const ExactTrace& t)
{
    return std::min<std::size_t> (32, t.input.size() / DynamicsSection::maxChunk);
}

#if ORVAN_BIQUAD_LANES
// Every recursion of the mono chain side by side in one loop, on the traced data: the sibilance
// band-pass on the input, the pops detector's two low-passes and its shelf on what the sibilance
// section leaves, both peak envelopes on the filters' outputs and both reduction smoothings on the
// traced targets, a pair of frames at a time as the sections take them. Nothing waits for another
// section here, so this is the least any reordering of the chain could spend on its recursions; the
// shelf keeps one design (-6 dB), which only makes it cheaper than the chain's, whose designs move.
void AllRecursionsMono (benchmark::State& state)
{
    using namespace biquadpairs;
    const auto& t = exactTrace();
    constexpr int chunk = ExactRecursions::chunk;
    const std::size_t chunks = cachedChunks (t);

    DynamicsSection sibilanceSection, popsSection;
    sibilanceSection.frequencyHz = 6500.0f;
    popsSection.frequencyHz = 120.0f;
    sibilanceSection.prepare (sampleRate, false);
    popsSection.prepare (sampleRate, true);
    Biquad shelfFilter;
    shelfFilter.setLowShelf (Biquad::angleFor (sampleRate, 120.0), -6.0);
    MonoLanes band (sibilanceSection.detectorA), lowA (popsSection.detectorA), lowB (popsSection.detectorB), shelf (shelfFilter);

    ExactRecursions sibilance (t.sibilance), pops (t.pops);
    float bandOut[chunk], shelfOut[chunk];
    std::size_t position = 0;
    std::int64_t frames = 0;
    const auto load = [] (const float* at) { return _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (at)))); };
    const auto magnitudes = [] (__m128d y) { return _mm_and_ps (_mm_cvtpd_ps (y), _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff))); };
    for (auto _ : state)
    {
        const std::size_t first = (position++ % chunks) * chunk;
        sibilance.startAt (first);
        pops.startAt (first);
        const float* x = t.input.data() + first;
        const float* u = t.betweenSections.data() + first;
        for (int i = 0; i < chunk; i += 2)
        {
            const __m128d xs = load (x + i), xu = load (u + i);
            const __m128d ys = band.outputs (xs);
            band.advance (xs);
            const __m128d middle = roundedToFloat (lowA.outputs (xu));
            const __m128d yp = lowB.outputs (middle);
            lowA.advance (xu);
            lowB.advance (middle);
            const __m128d yh = shelf.outputs (xu);
            shelf.advance (xu);

            _mm_storel_pi (reinterpret_cast<__m64*> (bandOut + i), _mm_cvtpd_ps (ys));
            _mm_storel_pi (reinterpret_cast<__m64*> (shelfOut + i), _mm_cvtpd_ps (yh));
            const __m128 peakS = magnitudes (ys), peakP = magnitudes (yp);
            for (int k = 0; k < 2; ++k)
            {
                sibilance.follow (i + k, _mm_cvtss_f32 (k == 0 ? peakS : _mm_shuffle_ps (peakS, peakS, 1)));
                pops.follow (i + k, _mm_cvtss_f32 (k == 0 ? peakP : _mm_shuffle_ps (peakP, peakP, 1)));
                sibilance.smooth (i + k);
                pops.smooth (i + k);
            }
        }
        benchmark::DoNotOptimize (bandOut);
        benchmark::DoNotOptimize (shelfOut);
        sibilance.keep();
        pops.keep();
        benchmark::ClobberMemory();
        frames += chunk;
    }
    reportTimePerFrame (state, frames);
}
BENCHMARK (AllRecursionsMono)->Unit (benchmark::kNanosecond);
#endif

// The mono chain's vector work over a chunk, on the traced data, as the sections do it: both
// sections' levels in dB (groups clearly below or above their marks skipped), their targets, the
// sibilance section's gains and what it writes out (BAND), and the pops section's shelf designs
// (one every 8 frames, from the amplitudes) and its copy out. With AllRecursionsMono, the least
// the chain could cost if every recursion overlapped perfectly.
void VectorWorkMono (benchmark::State& state)
{
    const auto& t = exactTrace();
    constexpr int chunk = DynamicsSection::maxChunk;
    constexpr int designsPerChunk = chunk / DynamicsSection::shelfInterval;
    const std::size_t chunks = cachedChunks (t);
    // The marks below and above which a section skips a level's logarithm, as it works them out.
    const auto marks = [] (bool isPops, Settings settings)
    {
        DynamicsSection section;
        section.prepare (sampleRate, isPops);
        applySettings (section, settings);
        float silence[1] = { 0.0f };
        section.processChunk (silence, nullptr, silence, nullptr, 1);
        return std::pair { section.quietBelow, section.loudAbove };
    };
    const auto [sibilanceQuiet, sibilanceLoud] = marks (false, sibilanceSettings);
    const auto [popsQuiet, popsLoud] = marks (true, popsSettings);
    const Biquad::Angle angle = Biquad::angleFor (sampleRate, 120.0);

    float level[chunk], target[chunk], reduction[chunk], gain[chunk], out[chunk], band[chunk];
    Biquad::Angle angles[designsPerChunk];
    double amplitudes[designsPerChunk];
    Biquad::Design designs[designsPerChunk];
    std::fill_n (angles, designsPerChunk, angle);
    std::fill_n (band, chunk, 0.01f);
    std::size_t position = 0;
    std::int64_t frames = 0;
    for (auto _ : state)
    {
        const std::size_t first = (position++ % chunks) * chunk;
        const float* x = t.input.data() + first;
        const auto targets = [&] (const SectionTrace& trace, float quiet, float loud, Settings settings)
        {
            std::copy_n (trace.envelope.data() + first, chunk, level);
            chunkmath::decibelsBetweenInPlace (level, chunk, quiet, loud);
            for (int i = 0; i < chunk; ++i)
            {
                const float over = level[i] - settings.thresholdDb;
                target[i] = over > settings.amountDb ? settings.amountDb : (over < 0.0f ? 0.0f : over);
            }
            benchmark::DoNotOptimize (target);
            return std::all_of (target, target + chunk, [] (float v) { return v == 0.0f; });
        };

        benchmark::DoNotOptimize (targets (t.sibilance, sibilanceQuiet, sibilanceLoud, sibilanceSettings));
        // The traced targets stand in for the smoothed reductions, which the recursions give.
        std::copy_n (t.sibilance.target.data() + first, chunk, reduction);
        chunkmath::reductionGains (reduction, gain, chunk);
        for (int i = 0; i < chunk; ++i)
            out[i] = x[i] - (1.0f - gain[i]) * band[i];
        benchmark::DoNotOptimize (out);

        benchmark::DoNotOptimize (targets (t.pops, popsQuiet, popsLoud, popsSettings));
        for (int d = 0; d < designsPerChunk; ++d)
            amplitudes[d] = -static_cast<double> (t.pops.target[first + static_cast<std::size_t> (d * DynamicsSection::shelfInterval)]) / 40.0;
        chunkmath::pow10DoubleInPlace (amplitudes, designsPerChunk);
        Biquad::lowShelfDesigns (angles, amplitudes, designs, designsPerChunk);
        benchmark::DoNotOptimize (designs);
        std::copy_n (t.betweenSections.data() + first, chunk, out);
        benchmark::DoNotOptimize (out);
        benchmark::ClobberMemory();
        frames += chunk;
    }
    reportTimePerFrame (state, frames);
}

void FilterRunMono (benchmark::State& state) { benchmarkFilterRun (state, false); }
void FilterRunStereo (benchmark::State& state) { benchmarkFilterRun (state, true); }

void SectionChainMono (benchmark::State& state) { benchmarkChain (state, false); }
void SectionChainStereo (benchmark::State& state) { benchmarkChain (state, true); }
} // namespace

BENCHMARK (SectionChainMono)->Arg (128)->Arg (32)->Unit (benchmark::kMicrosecond);
BENCHMARK (SectionChainStereo)->Arg (128)->Arg (32)->Unit (benchmark::kMicrosecond);
BENCHMARK (FilterRunMono)->Unit (benchmark::kNanosecond);
BENCHMARK (FilterRunStereo)->Unit (benchmark::kNanosecond);
BENCHMARK (ExactRecursionsMono)->Arg (0)->Arg (1)->Unit (benchmark::kNanosecond);
BENCHMARK (VectorWorkMono)->Unit (benchmark::kNanosecond);
