/*
 * Builds a ten-second mono test signal at 48 kHz from a run of syllables. Each syllable is a
 * voiced stretch of harmonics; every second one is followed by a noisy sibilant, and every fourth
 * carries a low decaying thump. A 30 ms gap follows each syllable. The only randomness is a
 * xorshift generator started from the caller's seed, so the same seed and pitch always give the
 * same samples.
 */
#pragma once

// Benchmark input shared by the chain and the processor benchmarks.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace orvanbench
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Ten seconds of a voice-like signal: voiced syllables with a wandering pitch, noisy
// sibilants and the odd low thump, so both sections spend time reducing.
inline std::vector<float> speechLike (std::uint32_t seed, double pitchHz)
{
    // 480,000 samples, zero to begin with, so gaps that nothing writes stay silent.
    const auto total = static_cast<std::size_t> (10.0 * sampleRate);
    std::vector<float> out (total, 0.0f);
    std::uint32_t state = seed;
    double hp1 = 0.0, hp2 = 0.0, prev = 0.0;

    std::size_t pos = 0;
    int syllable = 0;
    while (pos < total)
    {
        // The pitch wanders up to 40 Hz either side of pitchHz from syllable to syllable. For
        // example, pitchHz 120 at syllable 2 gives 120 + 40 sin 1.4 ≈ 159.4 Hz.
        const double f0 = pitchHz + 40.0 * std::sin (0.7 * syllable);
        // Voiced lengths cycle through 0.12, 0.16 and 0.20 s, which is 5760, 7680 and 9600
        // samples.
        const auto voiced = static_cast<std::size_t> ((0.12 + 0.04 * (syllable % 3)) * sampleRate);
        for (std::size_t n = 0; n < voiced && pos + n < total; ++n)
        {
            const double t = static_cast<double> (n) / sampleRate;
            double v = 0.0;
            // Every harmonic below 4 kHz, weighted 1/k for the first two and 2/k² above them.
            for (int k = 1; k * f0 < 4000.0; ++k)
                v += std::sin (2.0 * std::numbers::pi * k * f0 * t) / (k > 2 ? 0.5 * k * k : 1.0 * k);
            // A 10 ms linear fade-in keeps each syllable from starting with a click.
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
                // Xorshift with shifts 13, 17 and 5; the state carries over from one sibilant to
                // the next.
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                // Maps the 32-bit state onto [-1, 1).
                const double noise = static_cast<double> (state) / 2147483648.0 - 1.0;
                hp1 = 0.6 * (hp1 + noise - prev); // crude high-pass: the hiss of an "s"
                prev = noise;
                hp2 = 0.6 * hp2 + 0.4 * hp1;
                // Half-sine envelope over the sibilant's 4320 samples.
                const double env = std::sin (std::numbers::pi * static_cast<double> (n) / static_cast<double> (sibilant));
                out[pos + n] = static_cast<float> (0.5 * env * (hp1 - 0.5 * hp2));
            }
            pos += sibilant;
        }
        // The inner loops stop at total, but pos may pass it; the while test then ends the signal.
        pos += static_cast<std::size_t> (0.03 * sampleRate);
        ++syllable;
    }
    return out;
}
} // namespace orvanbench
