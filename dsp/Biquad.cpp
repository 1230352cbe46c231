/*
 * Designs the coefficients of Biquad. A design turns the rate and frequency into an angle, capped
 * at 45 % of the rate, then works out the five coefficients already divided by a0. It then
 * refreshes the pair-form terms through updatePairs() and leaves the state alone. Low shelves all
 * go through biquaddesign::lowShelfOf. lowShelfDesigns fills arrays of finished designs, two at a
 * time in vector lanes where the build has them, with the same bits as designing each one alone.
 */
#include "Biquad.h"
#include "ChunkMath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

Biquad::Angle Biquad::angleFor (double sampleRate, double frequency) noexcept
{
    // Above 45 % of the rate the bilinear-transform formulas misbehave; there is no lower limit.
    const double fc = std::min (frequency, 0.45 * sampleRate);
    // w0 = 2π fc / rate. For example, 1000 Hz at 48 kHz gives about 0.1309 rad; at that rate the
    // cap is 21,600 Hz.
    const double w0 = 6.283185307179586 * fc / sampleRate;
    return { std::cos (w0), std::sin (w0) };
}

void Biquad::reset() noexcept
{
    // Only the state and the pending inputs are cleared; coefficients and pairs stay.
    s1[0] = s1[1] = 0.0;
    s2[0] = s2[1] = 0.0;
    pending[0] = pending[1] = 0.0;
}

void Biquad::setBandPass (double sampleRate, double frequency) noexcept
{
    const auto [cosW0, sinW0] = angleFor (sampleRate, frequency);
    const double alpha = sinW0 / 2.8; // sin w0 / (2 Q) with Q = 1.4
    const double a0 = 1.0 + alpha;

    // b1 is zero and b2 = -b0, so the numerator is alpha (1 - z⁻²) / a0.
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

    // The low-pass numerator (1 - cos) / 2 × (1, 2, 1), divided by a0 like the rest.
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
    // A = 10^(dB/40). For example, +6 dB gives A ≈ 1.413, and 0 dB gives pow (10, 0) = 1 exactly,
    // the identity shelf.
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
    // The count of designs the wide routine has already filled; the loops below continue from
    // there.
    int i = chunkmath::lowShelfDesignsWide (angles, amplitudes, designs, count);
#if ORVAN_BIQUAD_LANES
    // The formulas of setLowShelfAmplitude() and Pairs::of(), two designs at a time.
    for (; i + 2 <= count; i += 2)
    {
        const auto c = biquaddesign::lowShelfOf (DoubleLanes (angles[i].cosW0, angles[i + 1].cosW0),
                                                 DoubleLanes (angles[i].sinW0, angles[i + 1].sinW0),
                                                 DoubleLanes (amplitudes[i], amplitudes[i + 1]));
        const auto t = biquaddesign::pairTermsOf (c);
        // Each design's fields as Design and Pairs::from() lay them out, two neighbours at a time:
        // the first design's from the low lanes, the second's from the high ones.
        Design& first = designs[i];
        Design& second = designs[i + 1];
        const auto put = [] (double* inFirst, double* inSecond, DoubleLanes a, DoubleLanes b)
        {
            // unpacklo gives the low lanes of a and b (the first design's two adjacent fields),
            // unpackhi the high lanes (the second design's).
            _mm_storeu_pd (inFirst, _mm_unpacklo_pd (a.v, b.v));
            _mm_storeu_pd (inSecond, _mm_unpackhi_pd (a.v, b.v));
        };
        // Each two-double store fills neighbouring fields, so b0 must sit next to b1 and b2 next
        // to a1.
        static_assert (offsetof (Design, b1) == offsetof (Design, b0) + sizeof (double)
                       && offsetof (Design, a1) == offsetof (Design, b2) + sizeof (double));
        put (&first.b0, &second.b0, c.b0, c.b1);
        put (&first.b2, &second.b2, c.b2, c.a1);
        // a2 has no neighbour in a pair: its low lane goes to the first design, its high lane to
        // the second.
        _mm_storel_pd (&first.a2, c.a2.v);
        _mm_storeh_pd (&second.a2, c.a2.v);
        // Each row in the order Pairs::from() gives it: outputX { b0, h1 }, outputS1 { 1, -a1 },
        // and so on.
        put (first.pairs.outputX, second.pairs.outputX, c.b0, t.h1);
        put (first.pairs.outputS1, second.pairs.outputS1, DoubleLanes (1.0), t.minusA1);
        put (first.pairs.stateS1, second.pairs.stateS1, t.s1ToS1, t.s1ToS2);
        put (first.pairs.stateS2, second.pairs.stateS2, t.minusA1, t.minusA2);
        put (first.pairs.stateXa, second.pairs.stateXa, t.h2, t.xaToS2);
        put (first.pairs.stateXb, second.pairs.stateXb, t.h1, t.xbToS2);
    }
#endif
    // Designs left over (an odd last one, or all of them without vector lanes) go one at a time
    // through setLowShelfAmplitude() on a scratch filter.
    for (; i < count; ++i)
    {
        Biquad f;
        f.setLowShelfAmplitude (angles[i], amplitudes[i]);
        designs[i] = f.design();
    }
}

