#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>

// The logarithm and the power the sections take of every frame. Each is evaluated in double
// without library calls and rounded to float once, so it gives the correctly rounded result,
// which the library's single-precision log10 and pow give nearly always; where the two differ it
// is by a step or two of the last bit. The chunk functions run four frames at a time in vector
// lanes (SSE2), doing in each lane exactly what the scalar functions do, so a frame comes out
// the same whether it went through the lanes or not.
namespace chunkmath
{
namespace detail
{
constexpr double ln2 = 0.69314718055994530942;
constexpr double log10OfE = 0.43429448190325182765;
constexpr double log2Of10 = 3.32192809488736234787;
// 1 / k!, the Taylor series of e^f.
constexpr double taylor[10] = { 1.0, 1.0, 1.0 / 2.0, 1.0 / 6.0, 1.0 / 24.0, 1.0 / 120.0, 1.0 / 720.0, 1.0 / 5040.0,
                                1.0 / 40320.0, 1.0 / 362880.0 };
} // namespace detail

// log10 (x) for a positive, finite, normal x.
inline float log10 (float x) noexcept
{
    // x = m * 2^e with m in [sqrt(1/2), sqrt(2)), found from the bits.
    const auto bits = std::bit_cast<std::int32_t> (x);
    const std::int32_t e = (bits - 0x3f3504f3) >> 23;
    const auto m = static_cast<double> (std::bit_cast<float> (bits - static_cast<std::int32_t> (static_cast<std::uint32_t> (e) << 23)));

    // ln m = 2 artanh t with t = (m - 1) / (m + 1), |t| < 0.172: seven terms leave under 1e-12.
    const double t = (m - 1.0) / (m + 1.0);
    const double t2 = t * t;
    double series = 1.0 / 13.0;
    for (const double c : { 1.0 / 11.0, 1.0 / 9.0, 1.0 / 7.0, 1.0 / 5.0, 1.0 / 3.0, 1.0 })
        series = c + t2 * series;
    return static_cast<float> ((static_cast<double> (e) * detail::ln2 + 2.0 * t * series) * detail::log10OfE);
}

// 10^x for x in [-37, 37] (a reduction's gain: x is minus the reduction over 20).
inline float pow10 (float x) noexcept
{
    // 10^x = 2^y = 2^n * 2^f with n the nearest integer to y and f in [-0.5, 0.5].
    const double y = static_cast<double> (x) * detail::log2Of10;
    const std::int32_t n = static_cast<std::int32_t> (y + 128.5) - 128;
    const double f = (y - static_cast<double> (n)) * detail::ln2;

    // e^f for |f| <= 0.347: the Taylor series to f^9 leaves under 1e-11.
    double p = detail::taylor[9];
    for (int k = 8; k >= 0; --k)
        p = detail::taylor[k] + f * p;

    // Scaling by a power of two is exact, so the one rounding is the conversion to float.
    const auto scale = std::bit_cast<float> (static_cast<std::int32_t> (static_cast<std::uint32_t> (n + 127) << 23));
    return static_cast<float> (p * static_cast<double> (scale));
}

// values[i] = 20 log10 (max (1e-6, values[i])): levels in dB from linear peaks.
void decibelsInPlace (float* values, int n) noexcept;

// As decibelsInPlace, except that a group of four frames whose peaks all lie below quietBelow
// reads minus infinity: for callers that only compare the level with a threshold above that.
void decibelsAboveInPlace (float* values, int n, float quietBelow) noexcept;

// gains[i] = 10^(-reductionDb[i] / 20), and exactly 1 where the reduction is 0.
void reductionGains (const float* reductionDb, float* gains, int n) noexcept;
} // namespace chunkmath
