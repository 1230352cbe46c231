/*
 * Runs each chunk routine in up to three stages over one array. Where wide lanes are on, the AVX2
 * routine does whole groups of eight floats or four doubles from the start and returns where it
 * stopped. The SSE2 loop then takes groups of four floats or two doubles from there, and a scalar
 * loop finishes the rest. Each stage does the scalar header functions' operations in the same
 * order, so a value comes out the same whichever stage handled it. The one shared state is the
 * wideLanesOn flag, read at every call and set by useWideLanes.
 */
#include "ChunkMath.h"

#include <algorithm>
#include <atomic>
#include <limits>

#if ORVAN_WIDE_LANES
 #include "ChunkMathWide.h"
 #if defined(_MSC_VER) && ! defined(__clang__)
  #include <immintrin.h>
  #include <intrin.h>
 #endif
#endif

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define ORVAN_CHUNK_LANES 1
#endif

namespace chunkmath
{
namespace
{
#if ORVAN_CHUNK_LANES
// The two halves of four floats, as doubles.
inline __m128d lowHalf (__m128 v) noexcept { return _mm_cvtps_pd (v); }
// movehl copies lanes 2 and 3 into lanes 0 and 1, and cvtps_pd converts only those low two.
inline __m128d highHalf (__m128 v) noexcept { return _mm_cvtps_pd (_mm_movehl_ps (v, v)); }
// The two converted pairs go back as lanes 0–1 from low and 2–3 from high.
inline __m128 join (__m128d low, __m128d high) noexcept { return _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high)); }

// The scalar log10's double-precision part, two lanes at a time: the same operations in the
// same order, so each lane gives what the scalar code gives.
inline __m128d log10Lanes (__m128d m, __m128d e) noexcept
{
    const __m128d one = _mm_set1_pd (1.0);
    const __m128d t = _mm_div_pd (_mm_sub_pd (m, one), _mm_add_pd (m, one));
    // DoubleLanes lets the header's template run on two lanes with the operation order the scalar
    // log10 uses.
    const __m128d series = detail::artanhSeriesAt (DoubleLanes (_mm_mul_pd (t, t))).v;
    const __m128d ln = _mm_add_pd (_mm_mul_pd (e, _mm_set1_pd (detail::ln2)),
                                   _mm_mul_pd (_mm_mul_pd (_mm_set1_pd (2.0), t), series));
    return _mm_mul_pd (ln, _mm_set1_pd (detail::log10OfE));
}

#endif

#if ORVAN_WIDE_LANES
// Set once during static initialisation, so wide lanes are on by default wherever the processor
// check passes.
std::atomic<bool> wideLanesOn { wide::usable() };

// Relaxed order is enough: the flag guards no other data, and either path gives the same bits.
bool wideLanes() noexcept { return wideLanesOn.load (std::memory_order_relaxed); }
#else
constexpr bool wideLanes() noexcept { return false; }
#endif
} // namespace

#if ORVAN_WIDE_LANES
bool wide::usable() noexcept
{
 #if defined(__GNUC__)
    // The compiler's check also asks whether the operating system saves the 256-bit registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
 #elif defined(_MSC_VER)
    int info[4];
    // Leaf 0 reports the highest leaf in info[0]; the AVX2 bit lives in leaf 7.
    __cpuid (info, 0);
    if (info[0] < 7)
        return false;
    __cpuid (info, 1);
    // Leaf 1 ECX bit 27 (OSXSAVE) and bit 28 (AVX), and XCR0 bits 1 and 2, together say the
    // operating system saves the XMM and YMM registers.
    const bool osSavesRegisters = (info[2] & (1 << 27)) != 0 && (info[2] & (1 << 28)) != 0
                                  && (_xgetbv (0) & 6) == 6;
    if (! osSavesRegisters)
        return false;
    __cpuidex (info, 7, 0);
    // Leaf 7, subleaf 0, EBX bit 5 is AVX2.
    return (info[1] & (1 << 5)) != 0;
 #else
    return false;
 #endif
}
#endif

bool useWideLanes (bool wanted) noexcept
{
#if ORVAN_WIDE_LANES
    // Asking for wide lanes turns them on only if the processor has them; asking for none always
    // turns them off.
    wideLanesOn.store (wanted && wide::usable(), std::memory_order_relaxed);
#else
    (void) wanted;
#endif
    return wideLanes();
}

void pow10DoubleInPlace (double* values, int n) noexcept
{
    int i = 0;
#if ORVAN_WIDE_LANES
    if (wideLanes())
        i = wide::pow10Double (values, n);
#endif
#if ORVAN_CHUNK_LANES
    // pow10Double's operations in the same order, two values at a time.
    const __m128d shift = _mm_set1_pd (detail::roundingShift);
    // Starts where the wide stage stopped. With n = 11 and wide lanes on, values 0–7 go wide, 8–9
    // here and 10 in the scalar loop.
    for (; i + 2 <= n; i += 2)
    {
        const __m128d y = _mm_mul_pd (_mm_loadu_pd (values + i), _mm_set1_pd (detail::log2Of10));
        // Adding 1.5 * 2^52 drops y's fraction, rounding ties to even, and leaves the integer in
        // the low mantissa bits.
        const __m128d shifted = _mm_add_pd (y, shift);
        const __m128d rounded = _mm_sub_pd (shifted, shift);
        const __m128d f = _mm_mul_pd (_mm_sub_pd (y, rounded), _mm_set1_pd (detail::ln2));
        const __m128d p = detail::expSeriesAt (DoubleLanes (f)).v;
        // The shifted sum holds the rounded integer in its low bits: 2^n is built from them.
        const __m128i integer = _mm_sub_epi64 (_mm_castpd_si128 (shifted), _mm_castpd_si128 (shift));
        // Biased by 1023 and shifted into the exponent field: n = 3 gives 1026 << 52, the bits of
        // 8.0.
        const __m128i scale = _mm_slli_epi64 (_mm_add_epi64 (integer, _mm_set1_epi64x (1023)), 52);
        _mm_storeu_pd (values + i, _mm_mul_pd (p, _mm_castsi128_pd (scale)));
    }
#endif
    for (; i < n; ++i)
        values[i] = pow10Double (values[i]);
}

// Has no four-lane or scalar stage: without wide lanes it designs nothing and the caller does all
// of them.
int lowShelfDesignsWide (const Biquad::Angle* angles, const double* amplitudes, Biquad::Design* designs, int count) noexcept
{
#if ORVAN_WIDE_LANES
    if (wideLanes())
        return wide::lowShelfDesigns (angles, amplitudes, designs, count);
#endif
    (void) angles, (void) amplitudes, (void) designs, (void) count;
    return 0;
}

void decibelsInPlace (float* values, int n) noexcept
{
    // No group of non-negative peaks lies below 0 or above infinity, so every such value is worked
    // out in full.
    decibelsBetweenInPlace (values, n, 0.0f, std::numeric_limits<float>::infinity());
}

void decibelsBetweenInPlace (float* values, int n, float quietBelow, float loudAbove) noexcept
{
    int i = 0;
#if ORVAN_WIDE_LANES
    if (wideLanes())
        i = wide::decibelsBetween (values, n, quietBelow, loudAbove);
#endif
#if ORVAN_CHUNK_LANES
    const __m128 floor = _mm_set1_ps (1e-6f);
    const __m128 quiet = _mm_set1_ps (quietBelow);
    const __m128 loud = _mm_set1_ps (loudAbove);
    const __m128i sqrtHalfBits = _mm_set1_epi32 (0x3f3504f3);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 peaks = _mm_loadu_ps (values + i);
        // The group ending at n holds the last value and is never marked.
        if (i + 4 < n)
        {
            // 0xf needs all four comparisons true; a NaN lane compares false and blocks the mark.
            if (_mm_movemask_ps (_mm_cmplt_ps (peaks, quiet)) == 0xf)
            {
                _mm_storeu_ps (values + i, _mm_set1_ps (-std::numeric_limits<float>::infinity()));
                continue;
            }
            if (_mm_movemask_ps (_mm_cmpgt_ps (peaks, loud)) == 0xf)
            {
                _mm_storeu_ps (values + i, _mm_set1_ps (std::numeric_limits<float>::infinity()));
                continue;
            }
        }
        const __m128 x = _mm_max_ps (peaks, floor);   // a NaN becomes the floor, as in std::max
        const __m128i bits = _mm_castps_si128 (x);
        // Taking the bits of sqrt(1/2) away before the arithmetic shift puts m in [sqrt(1/2),
        // sqrt(2)): 0.5 gives e = -1, m = 1.
        const __m128i e = _mm_srai_epi32 (_mm_sub_epi32 (bits, sqrtHalfBits), 23);
        const __m128 m = _mm_castsi128_ps (_mm_sub_epi32 (bits, _mm_slli_epi32 (e, 23)));
        const __m128d eLow = _mm_cvtepi32_pd (e);
        // The shuffle brings lanes 2 and 3 down so that cvtepi32_pd converts the upper exponents.
        const __m128d eHigh = _mm_cvtepi32_pd (_mm_shuffle_epi32 (e, _MM_SHUFFLE (1, 0, 3, 2)));
        const __m128 log = join (log10Lanes (lowHalf (m), eLow), log10Lanes (highHalf (m), eHigh));
        _mm_storeu_ps (values + i, _mm_mul_ps (_mm_set1_ps (20.0f), log));
    }
#endif
    for (; i < n; ++i)
        values[i] = 20.0f * log10 (std::max (1e-6f, values[i]));
    (void) quietBelow;
    (void) loudAbove;
}

int decibelsAndTargets (float* values, float* targets, int n, float quietBelow, float loudAbove, float thresholdDb,
                        float amountDb, bool& anyTarget) noexcept
{
    // Cleared first, so it reads false whenever no frames were done here.
    anyTarget = false;
#if ORVAN_WIDE_LANES
    if (wideLanes())
        return wide::decibelsAndTargets (values, targets, n, quietBelow, loudAbove, thresholdDb, amountDb, anyTarget);
#endif
    (void) values, (void) targets, (void) n, (void) quietBelow, (void) loudAbove, (void) thresholdDb, (void) amountDb;
    return 0;
}

void reductionGains (const float* reductionDb, float* gains, int n) noexcept
{
    int i = 0;
#if ORVAN_WIDE_LANES
    if (wideLanes())
        i = wide::reductionGains (reductionDb, gains, n);
#endif
#if ORVAN_CHUNK_LANES
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps (1.0f);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 r = _mm_loadu_ps (reductionDb + i);
        // -0.0 compares equal to zero too, so it also gets a gain of exactly 1.
        const __m128 none = _mm_cmpeq_ps (r, zero);
        if (_mm_movemask_ps (none) == 0xf)
        {
            _mm_storeu_ps (gains + i, one);   // nothing reduced: exactly 1
            continue;
        }
        const __m128 y = _mm_mul_ps (r, _mm_set1_ps (detail::minusLog2Of10Over20));
        const __m128i n32 = _mm_cvtps_epi32 (y);   // to nearest, as nearbyint in the default mode
        const __m128 f = _mm_sub_ps (y, _mm_cvtepi32_ps (n32));
        __m128 p = _mm_set1_ps (detail::exp2Poly[0]);
        for (int k = 1; k < 6; ++k)
            p = _mm_add_ps (_mm_mul_ps (p, f), _mm_set1_ps (detail::exp2Poly[k]));
        // 2^n from its bits: n = -1 gives 126 << 23, the bits of 0.5, so a reduction near 6.02 dB
        // gives a gain near 0.5.
        const __m128 scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (n32, _mm_set1_epi32 (127)), 23));
        const __m128 g = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (f, p), one), scale);
        // Where nothing is reduced the gain is exactly 1.
        _mm_storeu_ps (gains + i, _mm_or_ps (_mm_and_ps (none, one), _mm_andnot_ps (none, g)));
    }
#endif
    for (; i < n; ++i)
        gains[i] = reductionDb[i] == 0.0f ? 1.0f : gainOfReduction (reductionDb[i]);
}
} // namespace chunkmath
