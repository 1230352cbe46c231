// Cost of the section chain alone at 48 kHz on speech-like input, mono and stereo, the way
// the plug-in drives it: host blocks of 512 frames cut into chunks of 128 (/128), or host blocks
// of 32 (/32). Beside it, what one filter's run costs and what the recursions that must stay exact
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

void benchmarkChain (benchmark::State& state, bool stereo)
{
    // The frames one chain.process() call takes: 128 as the plug-in cuts a long block, or the
    // host's own block when that is shorter.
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
        chain.sibilance.thresholdDb = -30.0f;
        chain.sibilance.amountDb = 10.0f;
        chain.pops.thresholdDb = -26.0f;
        chain.pops.amountDb = 12.0f;
        for (int start = 0; start < blockSize; start += chunk)
            chain.process (left.data() + start, stereo ? right.data() + start : nullptr, std::min (chunk, blockSize - start));
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
        frames += blockSize;
    }

    state.SetItemsProcessed (frames);
    state.counters["time_per_frame"] = benchmark::Counter (static_cast<double> (frames),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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
    state.counters["time_per_frame"] = benchmark::Counter (static_cast<double> (frames),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The section's smoothing step, written out again here: the section keeps it inline in its chunk
// loop, where moving it into a helper shared with this benchmark made the chain 5 % slower.
struct Smoothing
{
    float attack, release, reduction = 0.0f;

    float next (float target) noexcept
    {
        if (target == 0.0f)
        {
            reduction = release * reduction;
            if (reduction < 0.001f)
                reduction = 0.0f;
        }
        else
        {
            const float k = target > reduction ? attack : release;
            reduction = (1.0f - k) * target + k * reduction;
        }
        return reduction;
    }
};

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

ExactTrace traceExactRecursions()
{
    const auto source = speechLike (7, 170.0);
    DynamicsSection sibilance, pops;
    sibilance.frequencyHz = 6500.0f;
    pops.frequencyHz = 120.0f;
    sibilance.prepare (sampleRate, false);
    pops.prepare (sampleRate, true);
    sibilance.thresholdDb = -30.0f;
    sibilance.amountDb = 10.0f;
    pops.thresholdDb = -26.0f;
    pops.amountDb = 12.0f;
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

// One section's two recursions over a chunk of its trace, frame by frame.
struct ExactRecursions
{
    static constexpr int chunk = DynamicsSection::maxChunk;
    const SectionTrace& trace;
    const float* peak = nullptr;   // the chunk's first frame
    const float* target = nullptr;
    const float envelopeRelease;
    float envelope = 0.0f;
    Smoothing smoothing;
    float level[chunk];
    float reduction[chunk];

    explicit ExactRecursions (const SectionTrace& t) noexcept
        : trace (t), envelopeRelease (t.envelopeRelease), smoothing { t.attack, t.release } {}

    void startAt (std::size_t frame) noexcept
    {
        peak = trace.peak.data() + frame;
        target = trace.target.data() + frame;
    }

    void follow (int i) noexcept { level[i] = envelope = std::max (envelope * envelopeRelease, peak[i]); }
    void smooth (int i) noexcept { reduction[i] = smoothing.next (target[i]); }
};

// The recursions whose every rounding the output depends on, alone: each section's peak envelope
// and its reduction smoothing, written as the sections write them, on one channel of peaks and
// targets traced from the sections running on the speech-like input. /0 runs them as the chain
// must, one section's chunk after the other's (the pops section listens to what the sibilance
// section leaves); /1 runs the two sections' recursions side by side in one loop, as if the
// sibilance section could run ahead: the best any reordering of the chain could do with them.
void ExactRecursionsMono (benchmark::State& state)
{
    static const auto t = traceExactRecursions();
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
        for (auto* section : { &sibilance, &pops })
        {
            benchmark::DoNotOptimize (section->level);
            benchmark::DoNotOptimize (section->reduction);
        }
        benchmark::ClobberMemory();
        frames += chunk;
    }
    state.counters["time_per_frame"] = benchmark::Counter (static_cast<double> (frames),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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
    static const auto t = traceExactRecursions();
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
                sibilance.level[i + k] = sibilance.envelope = std::max (sibilance.envelope * sibilance.envelopeRelease,
                                                                        _mm_cvtss_f32 (k == 0 ? peakS : _mm_shuffle_ps (peakS, peakS, 1)));
                pops.level[i + k] = pops.envelope = std::max (pops.envelope * pops.envelopeRelease,
                                                              _mm_cvtss_f32 (k == 0 ? peakP : _mm_shuffle_ps (peakP, peakP, 1)));
                sibilance.smooth (i + k);
                pops.smooth (i + k);
            }
        }
        benchmark::DoNotOptimize (bandOut);
        benchmark::DoNotOptimize (shelfOut);
        for (auto* section : { &sibilance, &pops })
        {
            benchmark::DoNotOptimize (section->level);
            benchmark::DoNotOptimize (section->reduction);
        }
        benchmark::ClobberMemory();
        frames += chunk;
    }
    state.counters["time_per_frame"] = benchmark::Counter (static_cast<double> (frames),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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
    static const auto t = traceExactRecursions();
    constexpr int chunk = DynamicsSection::maxChunk;
    constexpr int designsPerChunk = chunk / DynamicsSection::shelfInterval;
    const std::size_t chunks = cachedChunks (t);
    const auto marks = [] (float thresholdDb, float amountDb)
    {
        return std::pair { std::pow (10.0f, (thresholdDb - 0.01f) / 20.0f), std::pow (10.0f, (thresholdDb + amountDb + 0.01f) / 20.0f) };
    };
    const auto [sibilanceQuiet, sibilanceLoud] = marks (-30.0f, 10.0f);
    const auto [popsQuiet, popsLoud] = marks (-26.0f, 12.0f);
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
        const auto targets = [&] (const SectionTrace& trace, float quiet, float loud, float thresholdDb, float amountDb)
        {
            std::copy_n (trace.envelope.data() + first, chunk, level);
            chunkmath::decibelsBetweenInPlace (level, chunk, quiet, loud);
            for (int i = 0; i < chunk; ++i)
            {
                const float over = level[i] - thresholdDb;
                target[i] = over > amountDb ? amountDb : (over < 0.0f ? 0.0f : over);
            }
            benchmark::DoNotOptimize (target);
            return std::all_of (target, target + chunk, [] (float v) { return v == 0.0f; });
        };

        benchmark::DoNotOptimize (targets (t.sibilance, sibilanceQuiet, sibilanceLoud, -30.0f, 10.0f));
        // The traced targets stand in for the smoothed reductions, which the recursions give.
        std::copy_n (t.sibilance.target.data() + first, chunk, reduction);
        chunkmath::reductionGains (reduction, gain, chunk);
        for (int i = 0; i < chunk; ++i)
            out[i] = x[i] - (1.0f - gain[i]) * band[i];
        benchmark::DoNotOptimize (out);

        benchmark::DoNotOptimize (targets (t.pops, popsQuiet, popsLoud, -26.0f, 12.0f));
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
    state.counters["time_per_frame"] = benchmark::Counter (static_cast<double> (frames),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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
