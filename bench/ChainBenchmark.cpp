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

// The recursions whose every rounding the output depends on, alone: each section's peak envelope
// and its reduction smoothing, written as the sections write them, on one channel of peaks and
// targets traced from the sections running on the speech-like input. /0 runs them as the chain
// must, one section's chunk after the other's (the pops section listens to what the sibilance
// section leaves); /1 runs the two sections' recursions side by side in one loop, as if the
// sibilance section could run ahead: the best any reordering of the chain could do with them.
struct ExactTrace
{
    std::vector<float> sibilancePeak, sibilanceTarget, popsPeak, popsTarget;
    float sibilanceRelease = 0.0f, sibilanceAttack = 0.0f, sibilanceSmoothingRelease = 0.0f;
    float popsRelease = 0.0f, popsAttack = 0.0f, popsSmoothingRelease = 0.0f;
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

    ExactTrace t;
    const auto targetOf = [] (const DynamicsSection& s)
    {
        const float over = s.levelDb - s.thresholdDb;
        return over > s.amountDb ? s.amountDb : (over < 0.0f ? 0.0f : over);
    };
    for (const float x : source)
    {
        t.sibilancePeak.push_back (std::abs (band.process (x, 0)));
        const float u = sibilance.processSample (x, 0.0f, false).y0;
        t.sibilanceTarget.push_back (targetOf (sibilance));
        t.popsPeak.push_back (std::abs (lowB.process (lowA.process (u, 0), 0)));
        pops.processSample (u, 0.0f, false);
        t.popsTarget.push_back (targetOf (pops));
    }
    t.sibilanceRelease = sibilance.envelopeRelease;
    t.sibilanceAttack = sibilance.reductionAttack;
    t.sibilanceSmoothingRelease = sibilance.reductionRelease;
    t.popsRelease = pops.envelopeRelease;
    t.popsAttack = pops.reductionAttack;
    t.popsSmoothingRelease = pops.reductionRelease;
    return t;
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

void ExactRecursionsMono (benchmark::State& state)
{
    static const auto t = traceExactRecursions();
    const bool sideBySide = state.range (0) != 0;
    constexpr int chunk = DynamicsSection::maxChunk;
    float sibilanceLevel[chunk], sibilanceReduction[chunk], popsLevel[chunk], popsReduction[chunk];
    float sibilanceEnvelope = 0.0f, popsEnvelope = 0.0f;
    Smoothing sibilance { t.sibilanceAttack, t.sibilanceSmoothingRelease }, pops { t.popsAttack, t.popsSmoothingRelease };
    const float sibilanceRelease = t.sibilanceRelease, popsRelease = t.popsRelease;

    std::size_t position = 0;
    std::int64_t frames = 0;
    for (auto _ : state)
    {
        const float* const sp = t.sibilancePeak.data() + position;
        const float* const st = t.sibilanceTarget.data() + position;
        const float* const pp = t.popsPeak.data() + position;
        const float* const pt = t.popsTarget.data() + position;
        if (sideBySide)
        {
            for (int i = 0; i < chunk; ++i)
            {
                sibilanceLevel[i] = sibilanceEnvelope = std::max (sibilanceEnvelope * sibilanceRelease, sp[i]);
                popsLevel[i] = popsEnvelope = std::max (popsEnvelope * popsRelease, pp[i]);
            }
            for (int i = 0; i < chunk; ++i)
            {
                sibilanceReduction[i] = sibilance.next (st[i]);
                popsReduction[i] = pops.next (pt[i]);
            }
        }
        else
        {
            for (int i = 0; i < chunk; ++i)
                sibilanceLevel[i] = sibilanceEnvelope = std::max (sibilanceEnvelope * sibilanceRelease, sp[i]);
            benchmark::DoNotOptimize (sibilanceLevel);
            for (int i = 0; i < chunk; ++i)
                sibilanceReduction[i] = sibilance.next (st[i]);
            benchmark::DoNotOptimize (sibilanceReduction);
            for (int i = 0; i < chunk; ++i)
                popsLevel[i] = popsEnvelope = std::max (popsEnvelope * popsRelease, pp[i]);
            benchmark::DoNotOptimize (popsLevel);
            for (int i = 0; i < chunk; ++i)
                popsReduction[i] = pops.next (pt[i]);
        }
        benchmark::DoNotOptimize (sibilanceLevel);
        benchmark::DoNotOptimize (sibilanceReduction);
        benchmark::DoNotOptimize (popsLevel);
        benchmark::DoNotOptimize (popsReduction);
        benchmark::ClobberMemory();
        position = position + 2 * chunk <= t.sibilancePeak.size() ? position + chunk : 0;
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
