#pragma once

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define ORVAN_BIQUAD_LANES 1
#else
 #define ORVAN_BIQUAD_LANES 0
#endif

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
    void processRun (const float* in0, const float* in1, float* out0, float* out1, int n) noexcept
    {
        processRunFollowing (in0, in1, out0, out1, n, [] (float) {});
    }

    // The same, handing follow() each frame's peak, std::max (|y0|, |y1|) (|y0| for mono), in
    // frame order: a caller's envelope then runs in the same loop as the filter, the two
    // recursions side by side.
    template <typename Follow>
    void processRunFollowing (const float* in0, const float* in1, float* out0, float* out1, int n, Follow&& follow) noexcept;

    // Channel 0 of n frames through this filter and then through `next`, as
    // next.process (process (x, 0), 0) frame by frame, bit for bit: the two run side by side in
    // vector lanes, `next` one frame behind. out may be the same memory as in. follow() gets
    // each frame's |output|, in frame order.
    void processCascadeMono (Biquad& next, const float* in, float* out, int n) noexcept
    {
        processCascadeMonoFollowing (next, in, out, n, [] (float) {});
    }
    template <typename Follow>
    void processCascadeMonoFollowing (Biquad& next, const float* in, float* out, int n, Follow&& follow) noexcept;

    // Both channels of n frames through this filter and then through `next`, bit for bit as
    // frame by frame, `next` one frame behind so that the two recursions run side by side.
    // follow() gets each frame's std::max (|y0|, |y1|) of the final output, in frame order.
    template <typename Follow>
    void processCascadeStereoFollowing (Biquad& next, const float* in0, const float* in1, float* out0, float* out1, int n,
                                        Follow&& follow) noexcept;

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

template <typename Follow>
void Biquad::processRunFollowing (const float* in0, const float* in1, float* out0, float* out1, int n, Follow&& follow) noexcept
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
            const auto y32 = static_cast<float> (y);
            out0[i] = y32;
            follow (std::abs (y32));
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
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128d z1 = _mm_loadu_pd (s1), z2 = _mm_loadu_pd (s2);
    const auto step = [&] (__m128d in)
    {
        const __m128d y = _mm_add_pd (_mm_mul_pd (vb0, in), z1);
        z1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (vb1, in), _mm_mul_pd (va1, y)), z2);
        z2 = _mm_sub_pd (_mm_mul_pd (vb2, in), _mm_mul_pd (va2, y));
        const __m128 y32 = _mm_cvtpd_ps (y);   // the frame's two outputs in the low half
        // std::max (|y0|, |y1|): maxss gives its second operand unless the first is greater,
        // which is std::max's choice, not a number included.
        const __m128 a = _mm_and_ps (y32, magnitude);
        follow (_mm_cvtss_f32 (_mm_max_ss (_mm_shuffle_ps (a, a, 1), a)));
        return y32;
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
        const float y1 = process (in1[i], 1);
        out0[i] = y0;
        out1[i] = y1;
        follow (std::max (std::abs (y0), std::abs (y1)));
    }
#endif
}

template <typename Follow>
void Biquad::processCascadeMonoFollowing (Biquad& next, const float* in, float* out, int n, Follow&& follow) noexcept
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
        const float output = _mm_cvtss_f32 (_mm_shuffle_ps (y32, y32, 1));
        out[i - 1] = output;
        follow (std::abs (output));
    }
    s1[0] = _mm_cvtsd_f64 (z1);
    s2[0] = _mm_cvtsd_f64 (z2);
    next.s1[0] = _mm_cvtsd_f64 (_mm_unpackhi_pd (z1, z1));
    next.s2[0] = _mm_cvtsd_f64 (_mm_unpackhi_pd (z2, z2));
    const float last = next.process (previous, 0);
    out[n - 1] = last;
    follow (std::abs (last));
#else
    for (int i = 0; i < n; ++i)
    {
        out[i] = next.process (process (in[i], 0), 0);
        follow (std::abs (out[i]));
    }
#endif
}

template <typename Follow>
void Biquad::processCascadeStereoFollowing (Biquad& next, const float* in0, const float* in1, float* out0, float* out1,
                                            int n, Follow&& follow) noexcept
{
    if (n <= 0)
        return;
#if ORVAN_BIQUAD_LANES
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    struct Lanes
    {
        __m128d b0, b1, b2, a1, a2, z1, z2;
        explicit Lanes (const Biquad& f)
            : b0 (_mm_set1_pd (f.b0)), b1 (_mm_set1_pd (f.b1)), b2 (_mm_set1_pd (f.b2)), a1 (_mm_set1_pd (f.a1)),
              a2 (_mm_set1_pd (f.a2)), z1 (_mm_loadu_pd (f.s1)), z2 (_mm_loadu_pd (f.s2)) {}
        __m128 step (__m128d in) noexcept
        {
            const __m128d y = _mm_add_pd (_mm_mul_pd (b0, in), z1);
            z1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, in), _mm_mul_pd (a1, y)), z2);
            z2 = _mm_sub_pd (_mm_mul_pd (b2, in), _mm_mul_pd (a2, y));
            return _mm_cvtpd_ps (y);
        }
        void store (Biquad& f) const noexcept
        {
            _mm_storeu_pd (f.s1, z1);
            _mm_storeu_pd (f.s2, z2);
        }
    };
    Lanes first (*this), second (next);

    const auto emit = [&] (int i, __m128 y)
    {
        out0[i] = _mm_cvtss_f32 (y);
        out1[i] = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, 1));
        const __m128 a = _mm_and_ps (y, magnitude);
        follow (_mm_cvtss_f32 (_mm_max_ss (_mm_shuffle_ps (a, a, 1), a)));
    };

    // The first filter's output of the frame before, as the floats process() would return.
    __m128 previous = first.step (_mm_set_pd (static_cast<double> (in1[0]), static_cast<double> (in0[0])));
    for (int i = 1; i < n; ++i)
    {
        const __m128 current = first.step (_mm_set_pd (static_cast<double> (in1[i]), static_cast<double> (in0[i])));
        emit (i - 1, second.step (_mm_cvtps_pd (previous)));
        previous = current;
    }
    emit (n - 1, second.step (_mm_cvtps_pd (previous)));
    first.store (*this);
    second.store (next);
#else
    for (int i = 0; i < n; ++i)
    {
        const float y0 = next.process (process (in0[i], 0), 0);
        const float y1 = next.process (process (in1[i], 1), 1);
        out0[i] = y0;
        out1[i] = y1;
        follow (std::max (std::abs (y0), std::abs (y1)));
    }
#endif
}
