#pragma once

#include "Biquad.h"

#include <algorithm>
#include <cmath>

// One of the two vocal-repair sections: sibilance (isPops false) or pops (isPops true).
//
// The section watches one band of its input (sibilance: a band-pass around the frequency;
// pops: a fourth-order low-pass below it), follows the band's peak level in dB, and while
// that level lies above the threshold turns down the band (BAND) or the whole signal (WIDE)
// by the excess, never by more than amountDb. The reduction attacks fast and releases
// slower; the detector frequency glides towards frequencyHz.
//
// The block driver writes on, wide, frequencyHz, thresholdDb and amountDb at block start
// and reads levelDb and reductionDb after each chunk; everything else is internal.
// Nothing is usable until prepare() has run.
struct DynamicsSection
{
    // The output of one sample frame; y1 is 0 when the frame has no second channel.
    struct Frame
    {
        float y0 = 0.0f;
        float y1 = 0.0f;
    };

    bool isPops = false;            // kind, set by prepare()
    double sampleRate = 48000.0;    // the rate the coefficients were computed for
    bool on = true;                 // the section's On switch
    bool wide = false;              // true = turn down the whole signal, false = the band
    float frequencyHz = 6500.0f;    // target detector frequency, in Hz
    float thresholdDb = -30.0f;     // threshold, in dB
    float amountDb = 10.0f;         // the most the section ever turns down, in dB
    float currentFrequencyHz = 6500.0f; // gliding frequency the filters are designed at, in Hz
    float levelDb = -120.0f;        // detector level of the last frame, in dBFS, never below -120
    float reductionDb = 0.0f;       // smoothed gain reduction, in dB, never negative
    float gain = 1.0f;              // linear gain of the last frame, 10^(-reductionDb / 20)
    Biquad shelf;                   // pops BAND reducer: low shelf at -reductionDb
    Biquad detectorA;               // sibilance band-pass, or the first pops low-pass
    Biquad detectorB;               // the second pops low-pass
    float envelope = 0.0f;          // peak envelope of the band, linear
    float envelopeRelease = 0.0f;   // per-frame decay factor of the envelope
    float reductionAttack = 0.0f;   // smoothing factor while the reduction grows
    float reductionRelease = 0.0f;  // smoothing factor while the reduction shrinks
    int glideCounter = 0;           // frames since the last glide step
    int shelfCounter = 0;           // pops: frames since the last shelf redesign, 0 to 7
    float shelfFrequencyHz = 6500.0f; // pops: frequency and gain the shelf was last designed at,
    float shelfGainDb = 0.0f;         // so an unchanged redesign (no reduction, WIDE) is skipped

    // Frames between two redesigns of the pops shelf.
    static constexpr int shelfInterval = 8;
    // Frames between two glide steps.
    static constexpr int glideInterval = 32;

    // Per-frame smoothing factor for a time constant in milliseconds.
    static float timeConstantFactor (double milliseconds, double rate) noexcept;

    // Sets the kind and the rate, jumps the detector to frequencyHz (the caller stores the
    // Freq control there first) and clears level, envelope, reduction and all filter state.
    // glideCounter keeps its value; the shelf timing restarts so the first frame redesigns it.
    void prepare (double newSampleRate, bool kindIsPops) noexcept;

    // Redesigns the detector filters at currentFrequencyHz. The shelf is not touched.
    void updateFilters() noexcept;

    // Once per frame, before processSample: every 32 frames the frequency moves a fifth of
    // the way to frequencyHz and lands on it once within 0.05 %.
    void advanceGlide() noexcept
    {
        if (++glideCounter < glideInterval)
            return;

        glideCounter = 0;
        if (currentFrequencyHz == frequencyHz)
            return;

        currentFrequencyHz += 0.2f * (frequencyHz - currentFrequencyHz);
        if (5e-4f * frequencyHz > std::abs (frequencyHz - currentFrequencyHz))
            currentFrequencyHz = frequencyHz;

        updateFilters();
    }

    // Processes one sample frame. Without a second channel only channel 0 is filtered and
    // detected. The gain computed for a frame is applied to that frame: no latency.
    Frame processSample (float x0, float x1, bool hasSecondChannel) noexcept
    {
        // Band.
        float band0 = 0.0f;
        float band1 = 0.0f;
        if (isPops)
        {
            band0 = detectorB.process (detectorA.process (x0, 0), 0);
            if (hasSecondChannel)
                band1 = detectorB.process (detectorA.process (x1, 1), 1);
        }
        else
        {
            band0 = detectorA.process (x0, 0);
            if (hasSecondChannel)
                band1 = detectorA.process (x1, 1);
        }

        // One peak envelope for both channels, so they are always turned down together.
        envelope = std::max (envelope * envelopeRelease, std::max (std::abs (band0), std::abs (band1)));
        levelDb = 20.0f * log10 (std::max (1e-6f, envelope));

        // Hold the band at the threshold until the amount is used up: no knee, no ratio.
        float target = 0.0f;
        if (on)
        {
            const float over = levelDb - thresholdDb;
            target = over > amountDb ? amountDb : (over < 0.0f ? 0.0f : over);
        }

        const float k = target > reductionDb ? reductionAttack : reductionRelease;
        reductionDb = (1.0f - k) * target + k * reductionDb;
        if (reductionDb < 0.001f && target == 0.0f)
            reductionDb = 0.0f; // so the gain returns to exactly 1

        // pow (10, -0) is exactly 1: skipping it while nothing is reduced changes nothing.
        gain = reductionDb == 0.0f ? 1.0f : std::pow (10.0f, -reductionDb / 20.0f);

        Frame out;
        if (isPops)
        {
            // The shelf runs in both modes so its state stays current for a switch to BAND.
            // Its redesign is timed by a running frame count, not by the frame's place in
            // the current call, so the output does not depend on how the host cuts blocks.
            if (shelfCounter == 0)
                designShelf (currentFrequencyHz, wide ? 0.0f : -reductionDb);
            if (++shelfCounter == shelfInterval)
                shelfCounter = 0;

            const float shelved0 = shelf.process (x0, 0);
            out.y0 = wide ? gain * x0 : shelved0;
            if (hasSecondChannel)
            {
                const float shelved1 = shelf.process (x1, 1);
                out.y1 = wide ? gain * x1 : shelved1;
            }
        }
        else
        {
            out.y0 = wide ? gain * x0 : x0 - (1.0f - gain) * band0;
            if (hasSecondChannel)
                out.y1 = wide ? gain * x1 : x1 - (1.0f - gain) * band1;
        }
        return out;
    }

    // If any filter state, the envelope, the level, the reduction or the gain is no longer
    // finite (a NaN or infinite input got in), clears them as prepare() does so the section
    // recovers once finite input resumes. Finite state is left untouched.
    // Returns true when it had to clear.
    bool recoverIfNonFinite() noexcept;

private:
    // log10 rounded to float. Taken as ln x times log10 e in double, which lands on the
    // correctly rounded float (the standard float log10 misses it now and then) in a
    // fraction of the float function's time.
    static float log10 (float x) noexcept
    {
        return static_cast<float> (std::log (static_cast<double> (x)) * 0.43429448190325182765);
    }

    // Designs the pops shelf unless it already has exactly this design.
    void designShelf (float frequency, float gainDb) noexcept
    {
        if (frequency == shelfFrequencyHz && gainDb == shelfGainDb)
            return;
        shelf.setLowShelf (sampleRate, static_cast<double> (frequency), static_cast<double> (gainDb));
        shelfFrequencyHz = frequency;
        shelfGainDb = gainDb;
    }
};
