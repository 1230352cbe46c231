// Cost of the section chain alone at 48 kHz on speech-like input, mono and stereo, the way
// the plug-in drives it: host blocks of 512 frames cut into chunks of 128 (/128), or host blocks
// of 32 (/32). Beside it, what one filter's run costs and what the recursions that must stay exact
// cost on their own, the floors under the chain's figure.
//
// Reported per run: time_per_frame (seconds of computing per sample frame, so "58n" is
// 58 ns) and realtime_factor (seconds of audio processed per second of computing), both
// from the CPU time.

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

// One section's detector peaks and targets, frame by frame, and its time constants.
struct SectionTrace
{
    std::vector<float> peak, target;
    float envelopeRelease = 0.0f, attack = 0.0f, release = 0.0f;
};

struct ExactTrace
{
    SectionTrace sibilance, pops;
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

    ExactTrace t { { {}, {}, sibilance.envelopeRelease, sibilance.reductionAttack, sibilance.reductionRelease },
                   { {}, {}, pops.envelopeRelease, pops.reductionAttack, pops.reductionRelease } };
    const auto record = [] (SectionTrace& trace, const DynamicsSection& s, float peak)
    {
        const float over = s.levelDb - s.thresholdDb;
        trace.peak.push_back (peak);
        trace.target.push_back (over > s.amountDb ? s.amountDb : (over < 0.0f ? 0.0f : over));
    };
    for (const float x : source)
    {
        const float u = sibilance.processSample (x, 0.0f, false).y0;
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
