#pragma once

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define ORVAN_DOUBLE_LANES 1
#else
 #define ORVAN_DOUBLE_LANES 0
#endif

#if ORVAN_DOUBLE_LANES
// Two doubles side by side in one SSE2 register, with the arithmetic a formula needs, so that one
// template works a formula out for one value (T = double) or for two at once (T = DoubleLanes).
// Each operation is the correctly rounded IEEE one in both, and an expression is evaluated in the
// same order, so every lane gives bit for bit what the double version gives.
struct DoubleLanes
{
    __m128d v;

    DoubleLanes (__m128d lanes) noexcept : v (lanes) {}
    DoubleLanes (double both) noexcept : v (_mm_set1_pd (both)) {}   // a constant, in both lanes
    DoubleLanes (double first, double second) noexcept : v (_mm_set_pd (second, first)) {}

    double first() const noexcept { return _mm_cvtsd_f64 (v); }
    double second() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    friend DoubleLanes operator+ (DoubleLanes a, DoubleLanes b) noexcept { return _mm_add_pd (a.v, b.v); }
    friend DoubleLanes operator- (DoubleLanes a, DoubleLanes b) noexcept { return _mm_sub_pd (a.v, b.v); }
    friend DoubleLanes operator* (DoubleLanes a, DoubleLanes b) noexcept { return _mm_mul_pd (a.v, b.v); }
    friend DoubleLanes operator/ (DoubleLanes a, DoubleLanes b) noexcept { return _mm_div_pd (a.v, b.v); }
    // Negation flips the sign bit, as unary minus on a double does (0 - x would give +0 for 0).
    friend DoubleLanes operator- (DoubleLanes a) noexcept { return _mm_xor_pd (a.v, _mm_set1_pd (-0.0)); }
    friend DoubleLanes sqrt (DoubleLanes a) noexcept { return _mm_sqrt_pd (a.v); }
};
#endif
