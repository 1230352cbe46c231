// Cost of the section chain alone at 48 kHz on speech-like input, mono and stereo, the way
// the plug-in drives it: host blocks of 512 frames cut into chunks of 128.
//
// Reported per run: ns_per_frame (wall time per sample frame) and realtime_factor (seconds
// of audio processed per second of computing).

#include "SectionChain.h"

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
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Ten seconds of a voice-like signal: voiced syllables with a wandering pitch, noisy
// sibilants and the odd low thump, so both sections spend time reducing.
std::vector<float> speechLike (std::uint32_t seed, double pitchHz)
{
    const auto total = static_cast<std::size_t> (10.0 * sampleRate);
    std::vector<float> out (total, 0.0f);
    std::uint32_t state = seed;
    double hp1 = 0.0, hp2 = 0.0, prev = 0.0;

    std::size_t pos = 0;
    int syllable = 0;
    while (pos < total)
    {
        const double f0 = pitchHz + 40.0 * std::sin (0.7 * syllable);
        const auto voiced = static_cast<std::size_t> ((0.12 + 0.04 * (syllable % 3)) * sampleRate);
        for (std::size_t n = 0; n < voiced && pos + n < total; ++n)
        {
            const double t = static_cast<double> (n) / sampleRate;
            double v = 0.0;
            for (int k = 1; k * f0 < 4000.0; ++k)
                v += std::sin (2.0 * std::numbers::pi * k * f0 * t) / (k > 2 ? 0.5 * k * k : 1.0 * k);
            double s = 0.12 * std::min (1.0, t / 0.01) * v;
            if (syllable % 4 == 1)
                s += 0.5 * std::min (1.0, t / 0.003) * std::exp (-t / 0.04) * std::sin (2.0 * std::numbers::pi * 80.0 * t);
            out[pos + n] = static_cast<float> (s);
        }
        pos += voiced;
        if (syllable % 2 == 0)
        {
            const auto sibilant = static_cast<std::size_t> (0.09 * sampleRate);
            for (std::size_t n = 0; n < sibilant && pos + n < total; ++n)
            {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                const double noise = static_cast<double> (state) / 2147483648.0 - 1.0;
                hp1 = 0.6 * (hp1 + noise - prev); // crude high-pass: the hiss of an "s"
                prev = noise;
                hp2 = 0.6 * hp2 + 0.4 * hp1;
                const double env = std::sin (std::numbers::pi * static_cast<double> (n) / static_cast<double> (sibilant));
                out[pos + n] = static_cast<float> (0.5 * env * (hp1 - 0.5 * hp2));
            }
            pos += sibilant;
        }
        pos += static_cast<std::size_t> (0.03 * sampleRate);
        ++syllable;
    }
    return out;
}

void benchmarkChain (benchmark::State& state, bool stereo)
{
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
        for (int start = 0; start < blockSize; start += SectionChain::maxChunk)
            chain.process (left.data() + start, stereo ? right.data() + start : nullptr,
                           std::min (SectionChain::maxChunk, blockSize - start));
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
        frames += blockSize;
    }

    state.SetItemsProcessed (frames);
    state.counters["ns_per_frame"] = benchmark::Counter (static_cast<double> (frames) * 1e-9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (static_cast<double> (frames) / sampleRate,
                                                            benchmark::Counter::kIsRate);

#if defined(__SSE__) || defined(_M_X64)
    _mm_setcsr (savedCsr);
#endif
}

void SectionChainMono (benchmark::State& state) { benchmarkChain (state, false); }
void SectionChainStereo (benchmark::State& state) { benchmarkChain (state, true); }
} // namespace

BENCHMARK (SectionChainMono)->Unit (benchmark::kMicrosecond);
BENCHMARK (SectionChainStereo)->Unit (benchmark::kMicrosecond);
