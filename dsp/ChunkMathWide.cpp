// Built with AVX2 code generation; nothing here runs before usable() has said yes. Nothing here
// calls an inline function from a header either: its copy, compiled for AVX2, could stand in for
// the one every other file uses.

#include "ChunkMathWide.h"
#include "ChunkMath.h"

#include <immintrin.h>

#include <cmath>
#include <cstddef>

namespace chunkmath::wide
{
namespace
{
// Four doubles side by side, with the arithmetic the design formulas use, each operation the
// correctly rounded IEEE one, as DoubleLanes has it for two.
struct Lanes4
{
    __m256d v;

    Lanes4 (__m256d lanes) noexcept : v (lanes) {}
    Lanes4 (double all) noexcept : v (_mm256_set1_pd (all)) {}

    friend Lanes4 operator+ (Lanes4 a, Lanes4 b) noexcept { return _mm256_add_pd (a.v, b.v); }
    friend Lanes4 operator- (Lanes4 a, Lanes4 b) noexcept { return _mm256_sub_pd (a.v, b.v); }
    friend Lanes4 operator* (Lanes4 a, Lanes4 b) noexcept { return _mm256_mul_pd (a.v, b.v); }
    friend Lanes4 operator/ (Lanes4 a, Lanes4 b) noexcept { return _mm256_div_pd (a.v, b.v); }
    // Negation flips the sign bit, as unary minus on a double does.
    friend Lanes4 operator- (Lanes4 a) noexcept { return _mm256_xor_pd (a.v, _mm256_set1_pd (-0.0)); }
    friend Lanes4 sqrt (Lanes4 a) noexcept { return _mm256_sqrt_pd (a.v); }
};

// The scalar log10's double-precision part, four lanes at a time, in the same order.
inline __m256d log10Lanes (__m256d m, __m256d e) noexcept
{
    const __m256d one = _mm256_set1_pd (1.0);
    const __m256d t = _mm256_div_pd (_mm256_sub_pd (m, one), _mm256_add_pd (m, one));
    // artanhSeriesAt's operations in its order.
    const auto c = [] (double v) { return _mm256_set1_pd (v); };
    const auto madd = [] (__m256d a, __m256d b, __m256d x) { return _mm256_add_pd (a, _mm256_mul_pd (b, x)); };
    const __m256d u = _mm256_mul_pd (t, t);
    const __m256d u2 = _mm256_mul_pd (u, u);
    const __m256d u4 = _mm256_mul_pd (u2, u2);
    const __m256d p01 = madd (c (1.0), c (1.0 / 3.0), u), p23 = madd (c (1.0 / 5.0), c (1.0 / 7.0), u);
    const __m256d p45 = madd (c (1.0 / 9.0), c (1.0 / 11.0), u);
    const __m256d q0 = madd (p01, p23, u2), q1 = madd (p45, c (1.0 / 13.0), u2);
    const __m256d series = madd (q0, q1, u4);
    const __m256d ln = _mm256_add_pd (_mm256_mul_pd (e, _mm256_set1_pd (detail::ln2)),
                                      _mm256_mul_pd (_mm256_mul_pd (_mm256_set1_pd (2.0), t), series));
    return _mm256_mul_pd (ln, _mm256_set1_pd (detail::log10OfE));
}

// pow10Double's series, four lanes at a time: expSeriesAt's operations in its order.
inline __m256d expSeriesLanes (__m256d f) noexcept
{
    const auto c = [] (int k) { return _mm256_set1_pd (detail::expSeries[k]); };
    const auto madd = [] (__m256d a, __m256d b, __m256d x) { return _mm256_add_pd (a, _mm256_mul_pd (b, x)); };
    const __m256d f2 = _mm256_mul_pd (f, f);
    const __m256d f4 = _mm256_mul_pd (f2, f2);
    const __m256d f8 = _mm256_mul_pd (f4, f4);
    const __m256d q0 = madd (c (4), c (5), f), q1 = madd (c (6), c (7), f), q2 = madd (c (8), c (9), f);
    const __m256d q3 = madd (c (10), c (11), f), q4 = madd (c (12), c (13), f), q5 = c (14);
    const __m256d r0 = madd (q0, q1, f2), r1 = madd (q2, q3, f2), r2 = madd (q4, q5, f2);
    __m256d p = _mm256_add_pd (madd (r0, r1, f4), _mm256_mul_pd (r2, f8));
    for (int k = 3; k >= 0; --k)
        p = _mm256_add_pd (_mm256_mul_pd (p, f), c (k));
    return p;
}
} // namespace

namespace
{
// The levels in dB of the eight peaks at values + i, groups of four marked as decibelsBetween marks
// them.
inline __m256 levelsAt (const float* values, int i, int n, float quietBelow, float loudAbove) noexcept
{
    const __m256 floor = _mm256_set1_ps (1e-6f);
    const __m256i sqrtHalfBits = _mm256_set1_epi32 (0x3f3504f3);
    const __m256 peaks = _mm256_loadu_ps (values + i);
    // Each group of four is marked as the four-lane code marks it (the same comparisons): one
    // all below the quiet mark reads minus infinity, one all above the loud mark plus
    // infinity, unless it holds the last value. 0 marks a group worked out in full.
    const int quietLanes = _mm256_movemask_ps (_mm256_cmp_ps (peaks, _mm256_set1_ps (quietBelow), _CMP_LT_OS));
    const int loudLanes = _mm256_movemask_ps (_mm256_cmp_ps (peaks, _mm256_set1_ps (loudAbove), _CMP_GT_OS));
    float marks[2] = { 0.0f, 0.0f };
    for (int group = 0; group < 2; ++group)
    {
        if (i + 4 * group + 4 >= n)
            continue;
        if (((quietLanes >> (4 * group)) & 0xf) == 0xf)
            marks[group] = -HUGE_VALF;
        else if (((loudLanes >> (4 * group)) & 0xf) == 0xf)
            marks[group] = HUGE_VALF;
    }
    __m256 levels = _mm256_setzero_ps();
    if (marks[0] == 0.0f || marks[1] == 0.0f)
    {
        const __m256 x = _mm256_max_ps (peaks, floor);   // a NaN becomes the floor, as in std::max
        const __m256i bits = _mm256_castps_si256 (x);
        const __m256i e = _mm256_srai_epi32 (_mm256_sub_epi32 (bits, sqrtHalfBits), 23);
        const __m256 m = _mm256_castsi256_ps (_mm256_sub_epi32 (bits, _mm256_slli_epi32 (e, 23)));
        const __m256d low = log10Lanes (_mm256_cvtps_pd (_mm256_castps256_ps128 (m)),
                                        _mm256_cvtepi32_pd (_mm256_castsi256_si128 (e)));
        const __m256d high = log10Lanes (_mm256_cvtps_pd (_mm256_extractf128_ps (m, 1)),
                                         _mm256_cvtepi32_pd (_mm256_extracti128_si256 (e, 1)));
        const __m256 log = _mm256_set_m128 (_mm256_cvtpd_ps (high), _mm256_cvtpd_ps (low));
        levels = _mm256_mul_ps (_mm256_set1_ps (20.0f), log);
    }
    if (marks[0] != 0.0f)
        levels = _mm256_blend_ps (levels, _mm256_set1_ps (marks[0]), 0x0f);
    if (marks[1] != 0.0f)
        levels = _mm256_blend_ps (levels, _mm256_set1_ps (marks[1]), 0xf0);
    return levels;
}
} // namespace

int decibelsBetween (float* values, int n, float quietBelow, float loudAbove) noexcept
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps (values + i, levelsAt (values, i, n, quietBelow, loudAbove));
    return i;
}

int decibelsAndTargets (float* values, float* targets, int n, float quietBelow, float loudAbove, float thresholdDb,
                        float amountDb, bool& anyTarget) noexcept
{
    const __m256 threshold = _mm256_set1_ps (thresholdDb);
    const __m256 amount = _mm256_set1_ps (amountDb);
    const __m256 zero = _mm256_setzero_ps();
    __m256 any = zero;
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 levels = levelsAt (values, i, n, quietBelow, loudAbove);
        _mm256_storeu_ps (values + i, levels);
        // over > amount ? amount : (over < 0 ? 0 : over), lane by lane.
        const __m256 over = _mm256_sub_ps (levels, threshold);
        const __m256 held = _mm256_blendv_ps (over, zero, _mm256_cmp_ps (over, zero, _CMP_LT_OQ));
        const __m256 target = _mm256_blendv_ps (held, amount, _mm256_cmp_ps (over, amount, _CMP_GT_OQ));
        _mm256_storeu_ps (targets + i, target);
        any = _mm256_or_ps (any, _mm256_cmp_ps (target, zero, _CMP_NEQ_UQ));
    }
    anyTarget = _mm256_movemask_ps (any) != 0;
    return i;
}

int reductionGains (const float* reductionDb, float* gains, int n) noexcept
{
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps (1.0f);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 r = _mm256_loadu_ps (reductionDb + i);
        const __m256 none = _mm256_cmp_ps (r, zero, _CMP_EQ_OQ);
        if (_mm256_movemask_ps (none) == 0xff)
        {
            _mm256_storeu_ps (gains + i, one);   // nothing reduced: exactly 1
            continue;
        }
        const __m256 y = _mm256_mul_ps (r, _mm256_set1_ps (detail::minusLog2Of10Over20));
        const __m256i n32 = _mm256_cvtps_epi32 (y);   // to nearest, as nearbyint in the default mode
        const __m256 f = _mm256_sub_ps (y, _mm256_cvtepi32_ps (n32));
        __m256 p = _mm256_set1_ps (detail::exp2Poly[0]);
        for (int k = 1; k < 6; ++k)
            p = _mm256_add_ps (_mm256_mul_ps (p, f), _mm256_set1_ps (detail::exp2Poly[k]));
        const __m256 scale = _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_add_epi32 (n32, _mm256_set1_epi32 (127)), 23));
        const __m256 g = _mm256_mul_ps (_mm256_add_ps (_mm256_mul_ps (f, p), one), scale);
        // Where nothing is reduced the gain is exactly 1.
        _mm256_storeu_ps (gains + i, _mm256_blendv_ps (g, one, none));
    }
    return i;
}

int pow10Double (double* values, int n) noexcept
{
    const __m256d shift = _mm256_set1_pd (detail::roundingShift);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m256d y = _mm256_mul_pd (_mm256_loadu_pd (values + i), _mm256_set1_pd (detail::log2Of10));
        const __m256d shifted = _mm256_add_pd (y, shift);
        const __m256d rounded = _mm256_sub_pd (shifted, shift);
        const __m256d f = _mm256_mul_pd (_mm256_sub_pd (y, rounded), _mm256_set1_pd (detail::ln2));
        const __m256d p = expSeriesLanes (f);
        // The shifted sum holds the rounded integer in its low bits: 2^n is built from them.
        const __m256i integer = _mm256_sub_epi64 (_mm256_castpd_si256 (shifted), _mm256_castpd_si256 (shift));
        const __m256i scale = _mm256_slli_epi64 (_mm256_add_epi64 (integer, _mm256_set1_epi64x (1023)), 52);
        _mm256_storeu_pd (values + i, _mm256_mul_pd (p, _mm256_castsi256_pd (scale)));
    }
    return i;
}
int lowShelfDesigns (const Biquad::Angle* angles, const double* amplitudes, Biquad::Design* designs, int count) noexcept
{
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const auto lanes = [] (double a, double b, double c, double d) { return Lanes4 (_mm256_set_pd (d, c, b, a)); };
        const Biquad::Angle* const a = angles + i;
        const double* const amp = amplitudes + i;
        const auto c = biquaddesign::lowShelfOf (lanes (a[0].cosW0, a[1].cosW0, a[2].cosW0, a[3].cosW0),
                                                 lanes (a[0].sinW0, a[1].sinW0, a[2].sinW0, a[3].sinW0),
                                                 lanes (amp[0], amp[1], amp[2], amp[3]));
        const auto t = biquaddesign::pairTermsOf (c);

        // Each design's fields as Design and Pairs::from() lay them out, two neighbours at a time:
        // design k's from lane k.
        Biquad::Design* const d = designs + i;
        const auto field = [d] (int k, std::size_t offset) { return reinterpret_cast<double*> (reinterpret_cast<char*> (d + k) + offset); };
        const auto put = [&field] (std::size_t offset, Lanes4 first, Lanes4 second)
        {
            const __m256d low = _mm256_unpacklo_pd (first.v, second.v);    // lanes 0 and 2
            const __m256d high = _mm256_unpackhi_pd (first.v, second.v);   // lanes 1 and 3
            _mm_storeu_pd (field (0, offset), _mm256_castpd256_pd128 (low));
            _mm_storeu_pd (field (1, offset), _mm256_castpd256_pd128 (high));
            _mm_storeu_pd (field (2, offset), _mm256_extractf128_pd (low, 1));
            _mm_storeu_pd (field (3, offset), _mm256_extractf128_pd (high, 1));
        };
        using Design = Biquad::Design;
        using Pairs = Biquad::Pairs;
        put (offsetof (Design, b0), c.b0, c.b1);
        put (offsetof (Design, b2), c.b2, c.a1);
        alignas (32) double a2[4];
        _mm256_store_pd (a2, c.a2.v);
        for (int k = 0; k < 4; ++k)
            d[k].a2 = a2[k];
        put (offsetof (Design, pairs) + offsetof (Pairs, outputX), c.b0, t.h1);
        put (offsetof (Design, pairs) + offsetof (Pairs, outputS1), Lanes4 (1.0), t.minusA1);
        put (offsetof (Design, pairs) + offsetof (Pairs, stateS1), t.s1ToS1, t.s1ToS2);
        put (offsetof (Design, pairs) + offsetof (Pairs, stateS2), t.minusA1, t.minusA2);
        put (offsetof (Design, pairs) + offsetof (Pairs, stateXa), t.h2, t.xaToS2);
        put (offsetof (Design, pairs) + offsetof (Pairs, stateXb), t.h1, t.xbToS2);
    }
    return i;
}
} // namespace chunkmath::wide
