#pragma once

// Shared helpers for the dsp tests: a reference biquad written straight from the Audio EQ
// Cookbook, deterministic test signals, a block driver that cuts audio the way the plug-in
// does, and a flush-to-zero guard like the one the plug-in runs under.

#include "SectionChain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
    #include <xmmintrin.h>
    #define ORVAN_TEST_HAS_MXCSR 1
#else
    #define ORVAN_TEST_HAS_MXCSR 0
#endif

namespace orvantest
{
// Reference second-order filter in double, direct form I, with the Cookbook's coefficients
// kept un-normalised (a0 is divided out per sample).
struct ReferenceBiquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    static double omega (double fs, double f0) { return 2.0 * std::numbers::pi * f0 / fs; }

    // BPF, constant 0 dB peak gain.
    static ReferenceBiquad bandPass (double fs, double f0, double q)
    {
        const double w0 = omega (fs, f0);
        const double alpha = std::sin (w0) / (2.0 * q);
        return { alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * std::cos (w0), 1.0 - alpha };
    }

    static ReferenceBiquad lowPass (double fs, double f0, double q)
    {
        const double w0 = omega (fs, f0);
        const double alpha = std::sin (w0) / (2.0 * q);
        const double c = std::cos (w0);
        return { (1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha };
    }

    static ReferenceBiquad highPass (double fs, double f0, double q)
    {
        const double w0 = omega (fs, f0);
        const double alpha = std::sin (w0) / (2.0 * q);
        const double c = std::cos (w0);
        return { (1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha };
    }

    // lowShelf with the general shelf slope S.
    static ReferenceBiquad lowShelf (double fs, double f0, double dbGain, double slope)
    {
        const double A = std::pow (10.0, dbGain / 40.0);
        const double w0 = omega (fs, f0);
        const double c = std::cos (w0);
        const double alpha = std::sin (w0) / 2.0 * std::sqrt ((A + 1.0 / A) * (1.0 / slope - 1.0) + 2.0);
        const double k = 2.0 * std::sqrt (A) * alpha;
        return { A * ((A + 1.0) - (A - 1.0) * c + k),
                 2.0 * A * ((A - 1.0) - (A + 1.0) * c),
                 A * ((A + 1.0) - (A - 1.0) * c - k),
                 (A + 1.0) + (A - 1.0) * c + k,
                 -2.0 * ((A - 1.0) + (A + 1.0) * c),
                 (A + 1.0) + (A - 1.0) * c - k };
    }

    double process (double x)
    {
        const double y = (b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / a0;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    // |H(e^jw)| at frequency f.
    double magnitudeAt (double fs, double f) const
    {
        const double w = omega (fs, f);
        const double nr = b0 + b1 * std::cos (w) + b2 * std::cos (2 * w);
        const double ni = -(b1 * std::sin (w) + b2 * std::sin (2 * w));
        const double dr = a0 + a1 * std::cos (w) + a2 * std::cos (2 * w);
        const double di = -(a1 * std::sin (w) + a2 * std::sin (2 * w));
        return std::sqrt ((nr * nr + ni * ni) / (dr * dr + di * di));
    }
};

// Small deterministic generator, the same on every standard library.
struct Random
{
    std::uint32_t state = 0x1234567u;

    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    // Uniform in [-1, 1).
    float bipolar() { return static_cast<float> (static_cast<double> (next()) / 2147483648.0 - 1.0); }
};

inline double sineAt (double amplitude, double frequency, double sampleRate, long n, double phase = 0.0)
{
    return amplitude * std::sin (2.0 * std::numbers::pi * frequency * static_cast<double> (n) / sampleRate + phase);
}

// Speech-like material: voiced syllables (a harmonic tone with a wandering pitch) with
// noisy, high sibilants after every other syllable and short pauses, at a level a vocal
// track has. With pops, every fourth syllable starts with a low, fast-decaying thump like
// a "p".
struct SpeechOptions
{
    bool sibilants = true;
    bool pops = true;
    double pitchHz = 170.0;   // centre of the wandering pitch
    double pitchSwingHz = 40.0;
    std::uint32_t seed = 7;
};

inline std::vector<float> speechLike (double sampleRate, double seconds, const SpeechOptions& options = {})
{
    const auto total = static_cast<long> (seconds * sampleRate);
    std::vector<float> out (static_cast<std::size_t> (total), 0.0f);
    Random rng { options.seed };

    const double hissCorner = std::min (5000.0, 0.4 * sampleRate);
    auto hiss = ReferenceBiquad::highPass (sampleRate, hissCorner, 0.7071);
    auto hiss2 = ReferenceBiquad::highPass (sampleRate, hissCorner, 0.7071);

    long pos = 0;
    int syllable = 0;
    while (pos < total)
    {
        const double f0 = options.pitchHz + options.pitchSwingHz * std::sin (0.7 * syllable);
        const auto voiced = static_cast<long> ((0.12 + 0.04 * (syllable % 3)) * sampleRate);
        const bool pop = options.pops && (syllable % 4 == 1);
        for (long n = 0; n < voiced && pos + n < total; ++n)
        {
            const double t = static_cast<double> (n) / sampleRate;
            const double env = std::min (1.0, t / 0.01) * std::min (1.0, (static_cast<double> (voiced - n) / sampleRate) / 0.02);
            double v = 0.0;
            for (int k = 1; k * f0 < 4000.0; ++k) // harmonics falling 6 dB per octave, then 12
                v += std::sin (2.0 * std::numbers::pi * k * f0 * t) / (k > 2 ? 0.5 * k * k : 1.0 * k);
            double s = 0.12 * env * v;
            if (pop)
                s += 0.5 * std::min (1.0, t / 0.003) * std::exp (-t / 0.04) * std::sin (2.0 * std::numbers::pi * 80.0 * t);
            out[static_cast<std::size_t> (pos + n)] = static_cast<float> (s);
        }
        pos += voiced;

        if (options.sibilants && syllable % 2 == 0)
        {
            const auto sibilant = static_cast<long> (0.09 * sampleRate);
            for (long n = 0; n < sibilant && pos + n < total; ++n)
            {
                const double env = std::sin (std::numbers::pi * static_cast<double> (n) / static_cast<double> (sibilant));
                const double noise = hiss2.process (hiss.process (rng.bipolar()));
                out[static_cast<std::size_t> (pos + n)] = static_cast<float> (0.35 * env * noise);
            }
            pos += sibilant;
        }
        pos += static_cast<long> (0.03 * sampleRate); // pause
        ++syllable;
    }
    return out;
}

// The plug-in's block driver without trim and bypass: the section controls are written at
// every block start and each block is cut into chunks of at most 128 frames.
struct ChainSettings
{
    float essFrequencyHz = 6500.0f, essThresholdDb = -30.0f, essAmountDb = 10.0f;
    bool essOn = true, essWide = false, essListen = false;
    float popFrequencyHz = 120.0f, popThresholdDb = -26.0f, popAmountDb = 12.0f;
    bool popOn = true, popWide = false, popListen = false;
};

inline void applySettings (SectionChain& chain, const ChainSettings& s)
{
    chain.sibilance.on = s.essOn;
    chain.sibilance.wide = s.essWide;
    chain.sibilance.frequencyHz = s.essFrequencyHz;
    chain.sibilance.thresholdDb = s.essThresholdDb;
    chain.sibilance.amountDb = s.essAmountDb;
    chain.pops.on = s.popOn;
    chain.pops.wide = s.popWide;
    chain.pops.frequencyHz = s.popFrequencyHz;
    chain.pops.thresholdDb = s.popThresholdDb;
    chain.pops.amountDb = s.popAmountDb;
    chain.essListen = s.essListen;
    chain.popListen = s.popListen;
}

// Prepares a chain the way the processor's prepareToPlay does, with the Freq controls
// taken from prepareSettings.
inline void prepareChain (SectionChain& chain, double sampleRate, const ChainSettings& prepareSettings = {})
{
    chain.sibilance.frequencyHz = prepareSettings.essFrequencyHz;
    chain.pops.frequencyHz = prepareSettings.popFrequencyHz;
    chain.sibilance.prepare (sampleRate, false);
    chain.pops.prepare (sampleRate, true);
}

// Runs one host block through the chain as the plug-in does: whole blocks of up to 16 chunks of 128.
inline void processBlock (SectionChain& chain, const ChainSettings& settings, float* ch0, float* ch1, int n)
{
    applySettings (chain, settings);
    constexpr int most = SectionChain::maxChunk * SectionChain::maxBlockChunks;
    SectionChain::ChunkReadings readings[SectionChain::maxBlockChunks];
    for (int start = 0; start < n; start += most)
        chain.processBlock (ch0 + start, ch1 != nullptr ? ch1 + start : nullptr, std::min (most, n - start), readings);
}

// Runs whole signals through the chain in host blocks of blockSize (in place).
inline void processInBlocks (SectionChain& chain, const ChainSettings& settings,
                             std::vector<float>& ch0, std::vector<float>* ch1, int blockSize)
{
    const auto total = static_cast<int> (ch0.size());
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        processBlock (chain, settings, ch0.data() + start, ch1 != nullptr ? ch1->data() + start : nullptr, n);
    }
}

// Switches flush-to-zero and denormals-are-zero on for its lifetime, as the plug-in's audio
// callback does. Does nothing where the MXCSR does not exist.
class ScopedFlushToZero
{
public:
    static constexpr bool available = ORVAN_TEST_HAS_MXCSR != 0;

#if ORVAN_TEST_HAS_MXCSR
    ScopedFlushToZero() : saved (_mm_getcsr()) { _mm_setcsr (saved | 0x8040u); }
    ~ScopedFlushToZero() { _mm_setcsr (saved); }

private:
    unsigned int saved;
#else
    ScopedFlushToZero() = default;
#endif
};

inline double toDb (double power) { return 10.0 * std::log10 (std::max (power, 1e-30)); }
} // namespace orvantest
