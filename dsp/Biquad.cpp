#include "Biquad.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define ORVAN_BIQUAD_LANES 1
#endif

Biquad::Angle Biquad::angleFor (double sampleRate, double frequency) noexcept
{
    // Above 45 % of the rate the bilinear-transform formulas misbehave; there is no lower limit.
    const double fc = std::min (frequency, 0.45 * sampleRate);
    const double w0 = 6.283185307179586 * fc / sampleRate;
    return { std::cos (w0), std::sin (w0) };
}

void Biquad::processRun (const float* in0, const float* in1, float* out0, float* out1, int n) noexcept
{
    if (in1 == nullptr)
    {
        // Mono: the state stays in registers for the whole run.
        double z1 = s1[0], z2 = s2[0];
        for (int i = 0; i < n; ++i)
        {
            const auto in = static_cast<double> (in0[i]);
            const double y = b0 * in + z1;
            z1 = b1 * in - a1 * y + z2;
            z2 = b2 * in - a2 * y;
            out0[i] = static_cast<float> (y);
        }
        s1[0] = z1;
        s2[0] = z2;
        return;
    }

#if ORVAN_BIQUAD_LANES
    // Stereo: lane 0 is the first channel, lane 1 the second; each lane does process()'s
    // multiplications, additions and subtractions in the same order.
    const __m128d vb0 = _mm_set1_pd (b0), vb1 = _mm_set1_pd (b1), vb2 = _mm_set1_pd (b2);
    const __m128d va1 = _mm_set1_pd (a1), va2 = _mm_set1_pd (a2);
    __m128d z1 = _mm_loadu_pd (s1), z2 = _mm_loadu_pd (s2);
    const auto step = [&] (__m128d in)
    {
        const __m128d y = _mm_add_pd (_mm_mul_pd (vb0, in), z1);
        z1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (vb1, in), _mm_mul_pd (va1, y)), z2);
        z2 = _mm_sub_pd (_mm_mul_pd (vb2, in), _mm_mul_pd (va2, y));
        return _mm_cvtpd_ps (y);   // the frame's two outputs in the low half
    };

    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        // Four frames at a time: the channels are interleaved into pairs on the way in and
        // taken apart again on the way out.
        const __m128 left = _mm_loadu_ps (in0 + i), right = _mm_loadu_ps (in1 + i);
        const __m128 pairs01 = _mm_unpacklo_ps (left, right), pairs23 = _mm_unpackhi_ps (left, right);
        const __m128 y0 = step (_mm_cvtps_pd (pairs01));
        const __m128 y1 = step (_mm_cvtps_pd (_mm_movehl_ps (pairs01, pairs01)));
        const __m128 y2 = step (_mm_cvtps_pd (pairs23));
        const __m128 y3 = step (_mm_cvtps_pd (_mm_movehl_ps (pairs23, pairs23)));
        const __m128 out01 = _mm_movelh_ps (y0, y1), out23 = _mm_movelh_ps (y2, y3);
        _mm_storeu_ps (out0 + i, _mm_shuffle_ps (out01, out23, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (out1 + i, _mm_shuffle_ps (out01, out23, _MM_SHUFFLE (3, 1, 3, 1)));
    }
    for (; i < n; ++i)
    {
        const __m128 y = step (_mm_set_pd (static_cast<double> (in1[i]), static_cast<double> (in0[i])));
        out0[i] = _mm_cvtss_f32 (y);
        out1[i] = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, 1));
    }
    _mm_storeu_pd (s1, z1);
    _mm_storeu_pd (s2, z2);
#else
    for (int i = 0; i < n; ++i)
    {
        const float y0 = process (in0[i], 0);
        out1[i] = process (in1[i], 1);
        out0[i] = y0;
    }
#endif
}

void Biquad::processCascadeMono (Biquad& next, const float* in, float* out, int n) noexcept
{
    if (n <= 0)
        return;
#if ORVAN_BIQUAD_LANES
    // Lane 0 is this filter at frame i, lane 1 the next one at frame i - 1, fed with what lane 0
    // gave one step before, rounded to float as process() returns it.
    const __m128d vb0 = _mm_set_pd (next.b0, b0), vb1 = _mm_set_pd (next.b1, b1), vb2 = _mm_set_pd (next.b2, b2);
    const __m128d va1 = _mm_set_pd (next.a1, a1), va2 = _mm_set_pd (next.a2, a2);
    float previous = process (in[0], 0);
    __m128d z1 = _mm_set_pd (next.s1[0], s1[0]), z2 = _mm_set_pd (next.s2[0], s2[0]);
    for (int i = 1; i < n; ++i)
    {
        const __m128d x = _mm_set_pd (static_cast<double> (previous), static_cast<double> (in[i]));
        const __m128d y = _mm_add_pd (_mm_mul_pd (vb0, x), z1);
        z1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (vb1, x), _mm_mul_pd (va1, y)), z2);
        z2 = _mm_sub_pd (_mm_mul_pd (vb2, x), _mm_mul_pd (va2, y));
        const __m128 y32 = _mm_cvtpd_ps (y);
        previous = _mm_cvtss_f32 (y32);
        out[i - 1] = _mm_cvtss_f32 (_mm_shuffle_ps (y32, y32, 1));
    }
    s1[0] = _mm_cvtsd_f64 (z1);
    s2[0] = _mm_cvtsd_f64 (z2);
    next.s1[0] = _mm_cvtsd_f64 (_mm_unpackhi_pd (z1, z1));
    next.s2[0] = _mm_cvtsd_f64 (_mm_unpackhi_pd (z2, z2));
    out[n - 1] = next.process (previous, 0);
#else
    for (int i = 0; i < n; ++i)
        out[i] = next.process (process (in[i], 0), 0);
#endif
}

void Biquad::processPair (float x0, float x1, float& y0, float& y1) noexcept
{
#if ORVAN_BIQUAD_LANES
    const __m128d in = _mm_set_pd (static_cast<double> (x1), static_cast<double> (x0));
    const __m128d y = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (b0), in), _mm_loadu_pd (s1));
    _mm_storeu_pd (s1, _mm_add_pd (_mm_sub_pd (_mm_mul_pd (_mm_set1_pd (b1), in), _mm_mul_pd (_mm_set1_pd (a1), y)),
                                   _mm_loadu_pd (s2)));
    _mm_storeu_pd (s2, _mm_sub_pd (_mm_mul_pd (_mm_set1_pd (b2), in), _mm_mul_pd (_mm_set1_pd (a2), y)));
    const __m128 y32 = _mm_cvtpd_ps (y);
    y0 = _mm_cvtss_f32 (y32);
    y1 = _mm_cvtss_f32 (_mm_shuffle_ps (y32, y32, 1));
#else
    y0 = process (x0, 0);
    y1 = process (x1, 1);
#endif
}

void Biquad::reset() noexcept
{
    s1[0] = s1[1] = 0.0;
    s2[0] = s2[1] = 0.0;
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
}

bool Biquad::isFinite() const noexcept
{
    return std::isfinite (b0) && std::isfinite (b1) && std::isfinite (b2)
        && std::isfinite (a1) && std::isfinite (a2)
        && std::isfinite (s1[0]) && std::isfinite (s1[1])
        && std::isfinite (s2[0]) && std::isfinite (s2[1]);
}
