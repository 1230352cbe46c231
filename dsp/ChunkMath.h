#pragma once

#include "Biquad.h"
#include "DoubleLanes.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>

// The logarithm and the power the sections take of every frame, without library calls. The
// logarithm is evaluated in double and rounded to float once, so it gives the correctly rounded
// result, which the library's single-precision log10 gives nearly always; the gain is evaluated
// in single precision, within two steps of the last bit. The chunk functions run four frames at
// a time in vector lanes (SSE2), or eight where the processor has AVX2, doing in each lane exactly
// what the scalar functions do, so a frame comes out the same whether it went through the lanes or
// not, and on whichever processor.
namespace chunkmath
{
namespace detail
{
constexpr double ln2 = 0.69314718055994530942;
constexpr double log10OfE = 0.43429448190325182765;
constexpr double log2Of10 = 3.32192809488736234787;
constexpr float minusLog2Of10Over20 = -0.166096404744368117f;
constexpr double roundingShift = 6755399441055744.0; // 1.5 * 2^52
// 2^f = 1 + f P(f) for f in [-0.5, 0.5], relative error under 2e-7 (a minimax fit).
constexpr float exp2Poly[6] = { 1.535336188319500e-4f, 1.339887440266574e-3f, 9.618437357674640e-3f,
                                5.550332471162809e-2f, 2.402264791363012e-1f, 6.931472028550421e-1f };
// e^f = 1 + f + f^2 / 2 + ... + f^14 / 14!: the coefficients, lowest power first.
constexpr double expSeries[15] = { 1.0, 1.0, 0.5, 1.0 / 6.0, 1.0 / 24.0, 1.0 / 120.0, 1.0 / 720.0, 1.0 / 5040.0,
                                   1.0 / 40320.0, 1.0 / 362880.0, 1.0 / 3628800.0, 1.0 / 39916800.0,
                                   1.0 / 479001600.0, 1.0 / 6227020800.0, 1.0 / 87178291200.0 };

// The series evaluated in two parts: the terms from f^4 on by Estrin's scheme (pairs of terms,
// then pairs of pairs with f^2, f^4 and f^8, independent of one another), then the first four by
// Horner's scheme, which keeps the rounding of the leading terms as small as Horner's alone. The
// chain of dependent operations is nine steps long instead of fourteen. T is double, or
// DoubleLanes for two values at once.
template <typename T>
T expSeriesAt (T f) noexcept
{
    const auto c = [] (int k) { return T (expSeries[k]); };
    const T f2 = f * f;
    const T f4 = f2 * f2;
    const T f8 = f4 * f4;
    const T q0 = c (4) + c (5) * f, q1 = c (6) + c (7) * f, q2 = c (8) + c (9) * f;
    const T q3 = c (10) + c (11) * f, q4 = c (12) + c (13) * f, q5 = c (14);
    const T r0 = q0 + q1 * f2, r1 = q2 + q3 * f2, r2 = q4 + q5 * f2;
    T p = (r0 + r1 * f4) + r2 * f8;
    for (int k = 3; k >= 0; --k)
        p = p * f + c (k);
    return p;
}

// 1 + u/3 + u^2/5 + ... + u^6/13 with u = t^2, the series of artanh (t) / t: pairs of terms, then
// pairs of pairs with u^2 and u^4 (Estrin's scheme), so that the chain of dependent operations is
// four steps long instead of twelve. T is double, or DoubleLanes for two values at once.
template <typename T>
T artanhSeriesAt (T u) noexcept
{
    const T u2 = u * u;
    const T u4 = u2 * u2;
    const T p01 = T (1.0) + T (1.0 / 3.0) * u, p23 = T (1.0 / 5.0) + T (1.0 / 7.0) * u;
    const T p45 = T (1.0 / 9.0) + T (1.0 / 11.0) * u;
    const T q0 = p01 + p23 * u2, q1 = p45 + T (1.0 / 13.0) * u2;
    return q0 + q1 * u4;
}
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
    const double series = detail::artanhSeriesAt (t * t);
    return static_cast<float> ((static_cast<double> (e) * detail::ln2 + 2.0 * t * series) * detail::log10OfE);
}

// The gain of a reduction, 10^(-reductionDb / 20), for reductions from 0 to 700 dB, within two
// steps of the last bit: 2^y with y = -reductionDb log2(10) / 20, split into the nearest integer
// n and the rest f in [-0.5, 0.5], and 2^f = 1 + f P(f) with a fifth-degree polynomial, all in
// single precision.
inline float gainOfReduction (float reductionDb) noexcept
{
    const float y = reductionDb * detail::minusLog2Of10Over20;
    const float n = std::nearbyint (y);
    const float f = y - n;
    float p = detail::exp2Poly[0];
    for (int k = 1; k < 6; ++k)
        p = p * f + detail::exp2Poly[k];
    const float scale = std::bit_cast<float> (static_cast<std::int32_t> (static_cast<std::uint32_t> (static_cast<std::int32_t> (n) + 127) << 23));
    return (f * p + 1.0f) * scale;
}

// 10^x in double precision for x in [-300, 300], within a step or two of the last bit; exactly 1
// for x = 0. For filter designs that the chunk path redesigns often.
inline double pow10Double (double x) noexcept
{
    const double y = x * detail::log2Of10;
    // y rounded to the nearest integer (ties to even, as std::nearbyint in the default mode):
    // added to 1.5 * 2^52 it loses its fraction, and taking that away again is exact.
    const double n = (y + detail::roundingShift) - detail::roundingShift;
    const double f = (y - n) * detail::ln2;

    // e^f for |f| <= 0.347: the Taylor series to f^14 leaves under 1e-18.
    const double p = detail::expSeriesAt (f);
    // Scaling by 2^n, built from its bits, is exact (n stays far inside the normal range).
    return p * std::bit_cast<double> (static_cast<std::uint64_t> (static_cast<std::int64_t> (n) + 1023) << 52);
}

// values[i] = pow10Double (values[i]), two at a time in vector lanes, each bit for bit what
// pow10Double gives.
void pow10DoubleInPlace (double* values, int n) noexcept;

// values[i] = 20 log10 (max (1e-6, values[i])): levels in dB from linear peaks.
void decibelsInPlace (float* values, int n) noexcept;

// As decibelsInPlace, except that a group of four frames whose peaks all lie below quietBelow
// reads minus infinity, and one whose peaks all lie above loudAbove reads plus infinity: for
// callers that only compare the level with marks between those two. The last value is always
// worked out in full.
void decibelsBetweenInPlace (float* values, int n, float quietBelow, float loudAbove) noexcept;

// decibelsBetweenInPlace() over the first frames, and each of those frames' target from its level:
// over = level - thresholdDb, then amountDb where over > amountDb, 0 where over < 0, over
// otherwise. Where the processor has 256-bit lanes it does whole groups of eight from the start
// and returns how many, with anyTarget telling whether any of their targets is not 0; elsewhere it
// does none and returns 0. The caller finishes the rest.
int decibelsAndTargets (float* values, float* targets, int n, float quietBelow, float loudAbove, float thresholdDb,
                        float amountDb, bool& anyTarget) noexcept;

// gains[i] = gainOfReduction (reductionDb[i]), and exactly 1 where the reduction is 0.
void reductionGains (const float* reductionDb, float* gains, int n) noexcept;

// Biquad::lowShelfDesigns() four designs at a time where the processor has 256-bit lanes (see
// below), from the start, for whole groups of four; returns how many it did (none without them).
int lowShelfDesignsWide (const Biquad::Angle* angles, const double* amplitudes, Biquad::Design* designs, int count) noexcept;

// Where the processor has 256-bit lanes (AVX2), the chunk functions above run eight floats (four
// doubles) at a time in them, and every value still comes out bit for bit as the four-lane code
// and the scalar functions give it. They are used by default; tests and benchmarks switch them
// off to compare. Returns whether they are in use after the call.
bool useWideLanes (bool wanted) noexcept;
} // namespace chunkmath
