#include "Biquad.h"

#include <algorithm>
#include <cmath>
#include <iterator>

Biquad::Angle Biquad::angleFor (double sampleRate, double frequency) noexcept
{
    // Above 45 % of the rate the bilinear-transform formulas misbehave; there is no lower limit.
    const double fc = std::min (frequency, 0.45 * sampleRate);
    const double w0 = 6.283185307179586 * fc / sampleRate;
    return { std::cos (w0), std::sin (w0) };
}

void Biquad::reset() noexcept
{
    s1[0] = s1[1] = 0.0;
    s2[0] = s2[1] = 0.0;
    pending[0] = pending[1] = 0.0;
}

void Biquad::setBandPass (double sampleRate, double frequency) noexcept
{
    const auto [cosW0, sinW0] = angleFor (sampleRate, frequency);
    const double alpha = sinW0 / 2.8; // sin w0 / (2 Q) with Q = 1.4
    const double a0 = 1.0 + alpha;

    b0 = alpha / a0;
    b1 = 0.0;
    b2 = -alpha / a0;
    a1 = -2.0 * cosW0 / a0;
    a2 = (1.0 - alpha) / a0;
    updatePairs();
}

void Biquad::setLowPass (double sampleRate, double frequency, double q) noexcept
{
    const auto [cosW0, sinW0] = angleFor (sampleRate, frequency);
    const double alpha = sinW0 / (2.0 * q);
    const double a0 = 1.0 + alpha;

    b0 = (1.0 - cosW0) * 0.5 / a0;
    b1 = (1.0 - cosW0) / a0;
    b2 = b0;
    a1 = -2.0 * cosW0 / a0;
    a2 = (1.0 - alpha) / a0;
    updatePairs();
}

void Biquad::setLowShelf (double sampleRate, double frequency, double gainDb) noexcept
{
    setLowShelf (angleFor (sampleRate, frequency), gainDb);
}

void Biquad::setLowShelf (Angle angle, double gainDb) noexcept
{
    setLowShelfAmplitude (angle, std::pow (10.0, gainDb / 40.0));
}

void Biquad::setLowShelfAmplitude (Angle angle, double A) noexcept
{
    const auto [cosW0, sinW0] = angle;
    const double alpha = sinW0 / 2.0 * std::sqrt (2.0); // shelf slope 1
    const double twoSqrtAAlpha = 2.0 * std::sqrt (A) * alpha;

    // Written so that A = 1 gives numerator terms that are bit for bit the denominator's:
    // (A + 1) - 0 * cos equals (A + 1) + 0 * cos, and 2 * (-x) equals -2 * x.
    const double a0 = (A + 1.0) + (A - 1.0) * cosW0 + twoSqrtAAlpha;

    b0 = A * ((A + 1.0) - (A - 1.0) * cosW0 + twoSqrtAAlpha) / a0;
    b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cosW0) / a0;
    b2 = A * ((A + 1.0) - (A - 1.0) * cosW0 - twoSqrtAAlpha) / a0;
    a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cosW0) / a0;
    a2 = ((A + 1.0) + (A - 1.0) * cosW0 - twoSqrtAAlpha) / a0;
    updatePairs();
}

void Biquad::lowShelfDesigns (const Angle* angles, const double* amplitudes, Design* designs, int count) noexcept
{
    int i = 0;
#if ORVAN_BIQUAD_LANES
    // setLowShelfAmplitude() and Pairs::of() with the same operations in the same order, two
    // designs at a time; square roots and divisions are correctly rounded in the lanes as well.
    const auto pd = [] (double v) { return _mm_set1_pd (v); };
    for (; i + 2 <= count; i += 2)
    {
        const __m128d cosW0 = _mm_set_pd (angles[i + 1].cosW0, angles[i].cosW0);
        const __m128d sinW0 = _mm_set_pd (angles[i + 1].sinW0, angles[i].sinW0);
        const __m128d A = _mm_loadu_pd (amplitudes + i);

        const __m128d alpha = _mm_mul_pd (_mm_div_pd (sinW0, pd (2.0)), pd (std::sqrt (2.0)));
        const __m128d twoSqrtAAlpha = _mm_mul_pd (_mm_mul_pd (pd (2.0), _mm_sqrt_pd (A)), alpha);
        const __m128d aPlus = _mm_add_pd (A, pd (1.0)), aMinus = _mm_sub_pd (A, pd (1.0));
        const __m128d aMinusCos = _mm_mul_pd (aMinus, cosW0), aPlusCos = _mm_mul_pd (aPlus, cosW0);
        const __m128d a0 = _mm_add_pd (_mm_add_pd (aPlus, aMinusCos), twoSqrtAAlpha);

        const __m128d b0 = _mm_div_pd (_mm_mul_pd (A, _mm_add_pd (_mm_sub_pd (aPlus, aMinusCos), twoSqrtAAlpha)), a0);
        const __m128d b1 = _mm_div_pd (_mm_mul_pd (_mm_mul_pd (pd (2.0), A), _mm_sub_pd (aMinus, aPlusCos)), a0);
        const __m128d b2 = _mm_div_pd (_mm_mul_pd (A, _mm_sub_pd (_mm_sub_pd (aPlus, aMinusCos), twoSqrtAAlpha)), a0);
        const __m128d a1 = _mm_div_pd (_mm_mul_pd (pd (-2.0), _mm_add_pd (aMinus, aPlusCos)), a0);
        const __m128d a2 = _mm_div_pd (_mm_sub_pd (_mm_add_pd (aPlus, aMinusCos), twoSqrtAAlpha), a0);

        const __m128d sign = pd (-0.0);   // negation flips the sign bit, as unary minus does
        const __m128d minusA1 = _mm_xor_pd (a1, sign), minusA2 = _mm_xor_pd (a2, sign);
        const __m128d h1 = _mm_sub_pd (b1, _mm_mul_pd (a1, b0));
        const __m128d h2 = _mm_sub_pd (_mm_sub_pd (b2, _mm_mul_pd (a1, h1)), _mm_mul_pd (a2, b0));
        const __m128d lanes[] = { b0, b1, b2, a1, a2, h1, minusA1, _mm_sub_pd (_mm_mul_pd (a1, a1), a2), _mm_mul_pd (a1, a2),
                                  minusA2, h2, _mm_mul_pd (minusA2, h1), _mm_sub_pd (b2, _mm_mul_pd (a2, b0)) };
        double values[2][std::size (lanes)];
        for (std::size_t k = 0; k < std::size (lanes); ++k)
        {
            _mm_storel_pd (&values[0][k], lanes[k]);
            _mm_storeh_pd (&values[1][k], lanes[k]);
        }
        for (int lane = 0; lane < 2; ++lane)
        {
            const double* v = values[lane];
            designs[i + lane] = { v[0], v[1], v[2], v[3], v[4],
                                  { { v[0], v[5] }, { 1.0, v[6] }, { v[7], v[8] }, { v[6], v[9] }, { v[10], v[11] }, { v[5], v[12] } } };
        }
    }
#endif
    for (; i < count; ++i)
    {
        Biquad f;
        f.setLowShelfAmplitude (angles[i], amplitudes[i]);
        designs[i] = f.design();
    }
}

