// Cost of the section chain alone at 48 kHz on speech-like input, mono and stereo, the way
// the plug-in drives it: host blocks of 512 frames cut into chunks of 128 (/128), or host blocks
// of 32 (/32).
//
// Reported per run: time_per_frame (seconds of computing per sample frame, so "58n" is
// 58 ns) and realtime_factor (seconds of audio processed per second of computing), both
// from the CPU time.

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

void FilterRunMono (benchmark::State& state) { benchmarkFilterRun (state, false); }
void FilterRunStereo (benchmark::State& state) { benchmarkFilterRun (state, true); }

void SectionChainMono (benchmark::State& state) { benchmarkChain (state, false); }
void SectionChainStereo (benchmark::State& state) { benchmarkChain (state, true); }
} // namespace

BENCHMARK (SectionChainMono)->Arg (128)->Arg (32)->Unit (benchmark::kMicrosecond);
BENCHMARK (SectionChainStereo)->Arg (128)->Arg (32)->Unit (benchmark::kMicrosecond);
BENCHMARK (FilterRunMono)->Unit (benchmark::kNanosecond);
BENCHMARK (FilterRunStereo)->Unit (benchmark::kNanosecond);
