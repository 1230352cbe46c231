#include "Biquad.h"

#include <algorithm>
#include <cmath>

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
    const auto c = biquaddesign::lowShelfOf (angle.cosW0, angle.sinW0, A);
    b0 = c.b0;
    b1 = c.b1;
    b2 = c.b2;
    a1 = c.a1;
    a2 = c.a2;
    updatePairs();
}

void Biquad::lowShelfDesigns (const Angle* angles, const double* amplitudes, Design* designs, int count) noexcept
{
    int i = 0;
#if ORVAN_BIQUAD_LANES
    // The formulas of setLowShelfAmplitude() and Pairs::of(), two designs at a time.
    for (; i + 2 <= count; i += 2)
    {
        const auto c = biquaddesign::lowShelfOf (DoubleLanes (angles[i].cosW0, angles[i + 1].cosW0),
                                                 DoubleLanes (angles[i].sinW0, angles[i + 1].sinW0),
                                                 DoubleLanes (amplitudes[i], amplitudes[i + 1]));
        const auto t = biquaddesign::pairTermsOf (c);
        for (int lane = 0; lane < 2; ++lane)
        {
            const auto at = [lane] (DoubleLanes v) { return lane == 0 ? v.first() : v.second(); };
            const biquaddesign::Coefficients<double> one { at (c.b0), at (c.b1), at (c.b2), at (c.a1), at (c.a2) };
            const biquaddesign::PairTerms<double> terms { at (t.h1),     at (t.h2),     at (t.minusA1), at (t.minusA2),
                                                          at (t.s1ToS1), at (t.s1ToS2), at (t.xaToS2),  at (t.xbToS2) };
            designs[i + lane] = { one.b0, one.b1, one.b2, one.a1, one.a2, Pairs::from (one.b0, terms) };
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

