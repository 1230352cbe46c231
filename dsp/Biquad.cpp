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

bool Biquad::isFinite() const noexcept
{
    return std::isfinite (b0) && std::isfinite (b1) && std::isfinite (b2)
        && std::isfinite (a1) && std::isfinite (a2)
        && std::isfinite (s1[0]) && std::isfinite (s1[1])
        && std::isfinite (s2[0]) && std::isfinite (s2[1])
        && std::isfinite (pending[0]) && std::isfinite (pending[1]);
}
