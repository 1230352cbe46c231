#pragma once

// Second-order IIR filter in transposed direct form II with the state of two channels,
// so one object filters the left and the right channel of a stereo signal with shared
// coefficients. All arithmetic is in double; samples go in and out as float.
//
// Coefficients and state are independent: a design never touches the state, and reset()
// never touches the coefficients. A design applied while audio runs takes effect on the
// next sample, filtered from the existing state.
struct Biquad
{
    // Feed-forward and feedback coefficients, already divided by a0 (a0 is not stored).
    // A new filter passes its input unchanged.
    double b0 = 1.0, b1 = 0.0, b2 = 0.0;
    double a1 = 0.0, a2 = 0.0;

    // State variables per channel: [0] = first (left or mono) channel, [1] = second (right).
    double s1[2] = { 0.0, 0.0 };
    double s2[2] = { 0.0, 0.0 };

    // Filters one sample of channel 0 or 1.
    float process (float x, int channel) noexcept
    {
        const auto in = static_cast<double> (x);
        const double y = b0 * in + s1[channel];
        s1[channel] = b1 * in - a1 * y + s2[channel];
        s2[channel] = b2 * in - a2 * y;
        return static_cast<float> (y);
    }

    // Filters n frames, in1 and out1 null for mono; out may be the same memory as in. The same
    // arithmetic as process() frame by frame, so the same output bit for bit, with the two
    // channels of a stereo signal side by side in vector lanes.
    void processRun (const float* in0, const float* in1, float* out0, float* out1, int n) noexcept;

    // Channel 0 of n frames through this filter and then through `next`, as
    // next.process (process (x, 0), 0) frame by frame, bit for bit: the two run side by side in
    // vector lanes, `next` one frame behind. out may be the same memory as in.
    void processCascadeMono (Biquad& next, const float* in, float* out, int n) noexcept;

    // One frame of both channels, as process() on each, side by side in vector lanes.
    void processPair (float x0, float x1, float& y0, float& y1) noexcept;

    // Clears the state of both channels; the coefficients stay.
    void reset() noexcept;

    // Band-pass with 0 dB at its centre and Q = 1.4. At the centre frequency the response
    // is exactly 1 with zero phase, so subtracting part of its output from the input cuts
    // a bell whose depth at the centre equals that part.
    void setBandPass (double sampleRate, double frequency) noexcept;

    // Second-order low-pass with the given Q.
    void setLowPass (double sampleRate, double frequency, double q) noexcept;

    // Low shelf with slope 1: gainDb below the corner, half of it at the corner.
    // At 0 dB the numerator equals the denominator bit for bit, so from a cleared state
    // the filter returns its input exactly.
    void setLowShelf (double sampleRate, double frequency, double gainDb) noexcept;

    // The cosine and sine of a design's angle: the part of every design that depends only on
    // the rate and the frequency (above 45 % of the rate, the frequency is designed at that limit).
    struct Angle
    {
        double cosW0 = 1.0;
        double sinW0 = 0.0;
    };
    static Angle angleFor (double sampleRate, double frequency) noexcept;

    // The same low shelf from an angle computed beforehand, for callers that redesign often
    // at one frequency.
    void setLowShelf (Angle angle, double gainDb) noexcept;

    // The same from the shelf's amplitude A = 10^(gainDb / 40), for callers that work it out
    // themselves. A = 1 exactly is the 0 dB shelf.
    void setLowShelfAmplitude (Angle angle, double A) noexcept;

    // True when every coefficient and state variable is finite.
    bool isFinite() const noexcept;
};
