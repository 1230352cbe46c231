#include "ChunkMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
// How many representable floats lie between a and b.
std::int64_t stepsApart (float a, float b)
{
    auto ordered = [] (float x)
    {
        const auto bits = static_cast<std::int64_t> (std::bit_cast<std::int32_t> (x));
        return bits < 0 ? std::int64_t { INT32_MIN } - bits : bits;
    };
    return std::abs (ordered (a) - ordered (b));
}
} // namespace

// Over the whole range the sections use (levels from -120 dBFS to far above full scale), the
// chunk logarithm is the correctly rounded one (the double-precision library's, rounded once),
// and never more than two steps from the single-precision library's, which the formulas use.
TEST (ChunkMath, Log10IsCorrectlyRounded)
{
    std::int64_t exact = 0, total = 0;
    for (float x = 1.0e-6f; x < 1.0e4f; x *= 1.000173f)
    {
        const float ours = chunkmath::log10 (x);
        const auto rounded = static_cast<float> (std::log10 (static_cast<double> (x)));
        ASSERT_LE (stepsApart (ours, rounded), 1) << "x = " << x << ": " << ours << " against " << rounded;
        ASSERT_LE (stepsApart (ours, std::log10 (x)), 2) << "x = " << x;
        exact += ours == rounded ? 1 : 0;
        ++total;
    }
    EXPECT_GT (exact, total - total / 1000);
    // Powers of ten and of two land exactly.
    EXPECT_EQ (chunkmath::log10 (1.0f), 0.0f);
    EXPECT_EQ (chunkmath::log10 (10.0f), 1.0f);
    EXPECT_EQ (chunkmath::log10 (1.0e-6f), std::log10 (1.0e-6f));
    EXPECT_EQ (chunkmath::log10 (0.5f), std::log10 (0.5f));
}

// Over every reduction a section can make (the amount stops at 24 dB) and some beyond, the
// single-precision gain lies within 4e-7 of the true gain (-128 dB; a float's step is 6e-8 to 1.2e-7 of it, and
// the exponent's own rounding adds up to 1.7e-7); exactly 1 at 0 dB.
TEST (ChunkMath, GainOfReductionIsWithin128DbOfTheTrueGain)
{
    double largest = 0.0;
    for (float reduction = 0.0f; reduction <= 30.0f; reduction += 0.000371f)
    {
        const float ours = chunkmath::gainOfReduction (reduction);
        const double exact = std::pow (10.0, -static_cast<double> (reduction) / 20.0);
        const double error = std::abs (static_cast<double> (ours) / exact - 1.0);
        ASSERT_LT (error, 4.0e-7) << "reduction " << reduction << ": " << ours << " against " << exact;
        largest = std::max (largest, error);
    }
    EXPECT_GT (largest, 0.0) << "a float evaluation is not expected to be always exact";
    EXPECT_EQ (chunkmath::gainOfReduction (0.0f), 1.0f);
}

// The chunk functions run four frames at a time in vector lanes and the rest one by one: every
// frame must come out as the scalar function gives it, whatever its place in the chunk.
TEST (ChunkMath, LanesGiveWhatTheScalarFunctionsGive)
{
    std::vector<float> peaks, reductions;
    for (int i = 0; i < 127; ++i)
    {
        peaks.push_back (std::pow (10.0f, -7.0f + 0.061f * static_cast<float> (i)));
        reductions.push_back (i % 5 == 0 ? 0.0f : 0.193f * static_cast<float> (i));
    }
    peaks[3] = 0.0f;    // below the floor
    peaks[9] = std::numeric_limits<float>::quiet_NaN();

    auto levels = peaks;
    chunkmath::decibelsInPlace (levels.data(), static_cast<int> (levels.size()));
    std::vector<float> gains (reductions.size());
    chunkmath::reductionGains (reductions.data(), gains.data(), static_cast<int> (gains.size()));

    for (std::size_t i = 0; i < peaks.size(); ++i)
    {
        EXPECT_EQ (levels[i], 20.0f * chunkmath::log10 (std::max (1e-6f, peaks[i]))) << i;
        EXPECT_EQ (gains[i], reductions[i] == 0.0f ? 1.0f : chunkmath::gainOfReduction (reductions[i])) << i;
    }
    EXPECT_EQ (levels[3], 20.0f * chunkmath::log10 (1e-6f));
    EXPECT_EQ (levels[9], levels[3]) << "a NaN peak reads as the floor";
    EXPECT_EQ (gains[0], 1.0f);

    // Groups of four frames all below the quiet mark read minus infinity, groups all above the loud
    // mark plus infinity; any other group is computed in full, and so is the last value, whatever
    // it is (in a group of four, or left over after the groups).
    for (const int n : { 16, 17, 19 })
    {
        std::vector<float> marked (static_cast<size_t> (n), 1.0e-4f);
        marked[6] = 0.5f;                                    // group 4-7: mixed
        std::fill (marked.begin() + 8, marked.begin() + 12, 0.9f);  // group 8-11: all loud
        marked[13] = 0.9f;                                   // group 12-15: one loud among quiet ones
        auto out = marked;
        chunkmath::decibelsBetweenInPlace (out.data(), n, 1.0e-3f, 0.8f);
        for (int i = 0; i < n; ++i)
        {
            const auto at = static_cast<size_t> (i);
            const bool last = i >= n - (n % 4 == 0 ? 4 : n % 4);
            const float computed = 20.0f * chunkmath::log10 (marked[at]);
            if (last || (i >= 4 && i < 8) || (i >= 12 && i < 16))
                EXPECT_EQ (out[at], computed) << n << ": " << i;
            else if (i >= 8 && i < 12)
                EXPECT_EQ (out[at], std::numeric_limits<float>::infinity()) << n << ": " << i;
            else
                EXPECT_EQ (out[at], -std::numeric_limits<float>::infinity()) << n << ": " << i;
        }
    }
}

// The shelf's amplitude in double precision: within two steps of the library's pow over the
// amounts the pops section uses, and exactly 1 at 0 dB so that the 0 dB shelf stays exact.
TEST (ChunkMath, Pow10DoubleMatchesTheLibraryToTheLastBits)
{
    for (double gainDb = -30.0; gainDb <= 30.0; gainDb += 0.0137)
    {
        const double ours = chunkmath::pow10Double (gainDb / 40.0);
        const double library = std::pow (10.0, gainDb / 40.0);
        ASSERT_LE (std::abs (ours - library), 2.0 * std::numeric_limits<double>::epsilon() * library) << gainDb;
    }
    EXPECT_EQ (chunkmath::pow10Double (0.0), 1.0);
    EXPECT_EQ (chunkmath::pow10Double (-0.0), 1.0);

    // Over a whole array, two at a time in the lanes and the last one alone: each value is what
    // the scalar function gives, bit for bit (ties of the rounding to an integer included).
    std::vector<double> exponents;
    for (double x = -7.5; x <= 7.5; x += 0.0625)
        exponents.push_back (x / std::log2 (10.0));
    for (const double x : { -0.0, 0.5, -0.5, 1.5, 299.0, -299.0 })
        exponents.push_back (x);
    exponents.push_back (0.3);   // an odd count, so the last one goes alone
    auto powers = exponents;
    chunkmath::pow10DoubleInPlace (powers.data(), static_cast<int> (powers.size()));
    for (std::size_t i = 0; i < exponents.size(); ++i)
        ASSERT_EQ (powers[i], chunkmath::pow10Double (exponents[i])) << exponents[i];
}

// Where the processor has AVX2 the chunk functions run eight floats (four doubles) at a time:
// every value, the marked groups of four and the NaN floor included, must come out bit for bit as
// the four-lane code gives it, for every count (whole groups of eight, a group of four after
// them, values left over).
TEST (ChunkMath, WideLanesGiveWhatTheFourLaneCodeGives)
{
    if (! chunkmath::useWideLanes (true))
        GTEST_SKIP() << "this processor has no AVX2";

    constexpr float infinity = std::numeric_limits<float>::infinity();
    std::vector<float> peaks, reductions;
    std::vector<double> exponents;
    for (int i = 0; i < 61; ++i)
    {
        // Runs of quiet, loud and mixed peaks of several lengths, so that groups of four and of
        // eight land on each kind.
        const int run = (i / 6) % 4;
        peaks.push_back (run == 0 ? 1.0e-4f : (run == 1 ? 0.9f : std::pow (10.0f, -6.5f + 0.11f * static_cast<float> (i))));
        reductions.push_back ((i / 8) % 3 == 0 ? 0.0f : 0.37f * static_cast<float> (i % 29));
        exponents.push_back (-300.0 + 9.875 * static_cast<double> (i));
    }
    for (const auto& [at, peak] : { std::pair { 5, 0.0f }, { 17, std::numeric_limits<float>::quiet_NaN() },
                                    { 26, infinity }, { 30, 1.0e-40f }, { 41, -0.25f } })
        peaks[static_cast<size_t> (at)] = peak;
    exponents[7] = 0.0;
    exponents[12] = -0.0;

    const auto run = [&] (bool wideLanes, int n, float quietBelow, float loudAbove)
    {
        chunkmath::useWideLanes (wideLanes);
        std::vector<float> levels (peaks.begin(), peaks.begin() + n), gains (static_cast<size_t> (n));
        std::vector<double> powers (exponents.begin(), exponents.begin() + n);
        chunkmath::decibelsBetweenInPlace (levels.data(), n, quietBelow, loudAbove);
        chunkmath::reductionGains (reductions.data(), gains.data(), n);
        chunkmath::pow10DoubleInPlace (powers.data(), n);
        return std::tuple { levels, gains, powers };
    };
    const auto bits = [] (const auto& values)
    {
        std::vector<std::uint64_t> out;
        for (const auto v : values)
            out.push_back (sizeof (v) == 4 ? std::bit_cast<std::uint32_t> (static_cast<float> (v)) : std::bit_cast<std::uint64_t> (static_cast<double> (v)));
        return out;
    };
    for (int n = 1; n <= static_cast<int> (peaks.size()); ++n)
        for (const auto& [quietBelow, loudAbove] : { std::pair { 1.0e-3f, 0.8f }, { infinity, infinity }, { 0.0f, infinity } })
        {
            const auto [narrowLevels, narrowGains, narrowPowers] = run (false, n, quietBelow, loudAbove);
            const auto [wideLevels, wideGains, widePowers] = run (true, n, quietBelow, loudAbove);
            ASSERT_EQ (bits (wideLevels), bits (narrowLevels)) << n << " frames, marks " << quietBelow << ", " << loudAbove;
            ASSERT_EQ (bits (wideGains), bits (narrowGains)) << n;
            ASSERT_EQ (bits (widePowers), bits (narrowPowers)) << n;
            if (n == static_cast<int> (peaks.size()) && quietBelow == 1.0e-3f)
            {
                // The table reaches both marks and both kinds of gain group.
                EXPECT_NE (std::find (wideLevels.begin(), wideLevels.end(), -infinity), wideLevels.end());
                EXPECT_NE (std::find (wideLevels.begin(), wideLevels.end(), infinity), wideLevels.end());
                EXPECT_NE (std::count (wideGains.begin(), wideGains.end(), 1.0f), n);
            }
        }
    chunkmath::useWideLanes (true);
}
