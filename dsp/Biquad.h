#pragma once

#include "DoubleLanes.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#define ORVAN_BIQUAD_LANES ORVAN_DOUBLE_LANES

// The runs below are built into their callers: a caller's follow() then keeps its envelope in a
// register for the whole run, where a run called out of line would store and load it through
// memory at every frame, and that round trip would set the loop's pace.
#if defined(_MSC_VER) && ! defined(__clang__)
 #define ORVAN_RUN_INLINE __forceinline
#else
 #define ORVAN_RUN_INLINE inline __attribute__ ((always_inline))
#endif

// Formulas of the designs, written once for one design (T = double) or for two side by side
// (T = DoubleLanes), which then give bit for bit the same.
namespace biquaddesign
{
template <typename T>
struct Coefficients
{
    T b0, b1, b2, a1, a2;
};

// Low shelf with slope 1 from the cosine and sine of its angle and its amplitude A.
template <typename T>
Coefficients<T> lowShelfOf (T cosW0, T sinW0, T A) noexcept
{
    using std::sqrt;
    const T alpha = sinW0 / 2.0 * std::sqrt (2.0); // shelf slope 1
    const T twoSqrtAAlpha = 2.0 * sqrt (A) * alpha;

    // Written so that A = 1 gives numerator terms that are bit for bit the denominator's:
    // (A + 1) - 0 * cos equals (A + 1) + 0 * cos, and 2 * (-x) equals -2 * x.
    const T a0 = (A + 1.0) + (A - 1.0) * cosW0 + twoSqrtAAlpha;

    return { A * ((A + 1.0) - (A - 1.0) * cosW0 + twoSqrtAAlpha) / a0,
             2.0 * A * ((A - 1.0) - (A + 1.0) * cosW0) / a0,
             A * ((A + 1.0) - (A - 1.0) * cosW0 - twoSqrtAAlpha) / a0,
             -2.0 * ((A - 1.0) + (A + 1.0) * cosW0) / a0,
             ((A + 1.0) + (A - 1.0) * cosW0 - twoSqrtAAlpha) / a0 };
}

// The terms of the pair form (see Biquad::Pairs) beyond b0 and 1.
template <typename T>
struct PairTerms
{
    T h1, h2, minusA1, minusA2, s1ToS1, s1ToS2, xaToS2, xbToS2;
};

template <typename T>
PairTerms<T> pairTermsOf (const Coefficients<T>& c) noexcept
{
    const T h1 = c.b1 - c.a1 * c.b0;
    return { h1, c.b2 - c.a1 * h1 - c.a2 * c.b0, -c.a1, -c.a2, c.a1 * c.a1 - c.a2, c.a1 * c.a2, -c.a2 * h1, c.b2 - c.a2 * c.b0 };
}
} // namespace biquaddesign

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

    // The same filter two frames at a time, for the pair runs below. Each design works these
    // out from b0 to a2 (h1 and h2 are the impulse response's second and third samples):
    //   y[a] = b0 x[a] + s1
    //   y[b] = b0 x[b] + h1 x[a] - a1 s1 + s2
    //   s1' = h1 x[b] + h2 x[a] + (a1 a1 - a2) s1 - a1 s2
    //   s2' = (b2 - a2 b0) x[b] - a2 h1 x[a] + a1 a2 s1 - a2 s2
    // The state then takes one step per two frames instead of one per frame, which halves the
    // chain of dependent operations each frame waits for. The results differ from process()'s
    // only by rounding (the same sums, grouped differently).
    struct Pairs
    {
        double outputX[2];   // y[a], y[b] per x[a]: { b0, h1 }
        double outputS1[2];  // y[a], y[b] per s1: { 1, -a1 }
        double stateS1[2];   // s1', s2' per s1
        double stateS2[2];   // s1', s2' per s2
        double stateXa[2];   // s1', s2' per x[a]
        double stateXb[2];   // s1', s2' per x[b]

        static Pairs of (const biquaddesign::Coefficients<double>& c) noexcept { return from (c.b0, biquaddesign::pairTermsOf (c)); }

        static Pairs from (double b0, const biquaddesign::PairTerms<double>& t) noexcept
        {
            return { { b0, t.h1 }, { 1.0, t.minusA1 }, { t.s1ToS1, t.s1ToS2 }, { t.minusA1, t.minusA2 }, { t.h2, t.xaToS2 },
                     { t.h1, t.xbToS2 } };
        }
    };
    Pairs pairs = Pairs::of ({ 1.0, 0.0, 0.0, 0.0, 0.0 });

    // A pair run that ended after the first frame of a pair keeps that frame's input here, per
    // channel, and the state stays where the pair began; the next pair run finishes the pair.
    double pending[2] = { 0.0, 0.0 };

    // Filters one sample of channel 0 or 1.
    float process (float x, int channel) noexcept
    {
        const auto in = static_cast<double> (x);
        const double y = b0 * in + s1[channel];
        s1[channel] = b1 * in - a1 * y + s2[channel];
        s2[channel] = b2 * in - a2 * y;
        return static_cast<float> (y);
    }

    // Filters n frames (in1 and out1 null for mono; out may be the same memory as in) two frames
    // at a time with the pair form above, handing follow() each frame's peak, std::max (|y0|, |y1|)
    // (|y0| for mono), in frame order: a caller's envelope then runs in the same loop as the
    // filter, the two recursions side by side. `phase` is the place of the first frame in its pair, 0 or 1:
    // callers count it from a running frame count and change the design only between pairs, so
    // the output is the same bit for bit however the frames are cut into runs. A run may end
    // after the first frame of a pair; the next one, with phase 1, finishes it.
    template <typename Follow>
    void processPairsFollowing (const float* in0, const float* in1, float* out0, float* out1, int n, int phase,
                                Follow&& follow) noexcept;

    // The same through this filter and then `next`, the output of this one rounded to float
    // between the two as process() returns it; follow() gets the final output's peaks.
    template <typename Follow>
    void processPairedCascadeFollowing (Biquad& next, const float* in0, const float* in1, float* out0, float* out1, int n,
                                        int phase, Follow&& follow) noexcept;

    // For one channel each: processPairsFollowing() of `single` over inA and
    // processPairedCascadeFollowing() of `first` and `second` over inB, the same n frames and
    // phase, with the two filters' pairs side by side in one loop so that the processor overlaps
    // their recursions. Each gives exactly what its own call gives.
    template <typename FollowA, typename FollowB>
    static void processMonoSideBySide (Biquad& single, const float* inA, float* outA, FollowA& followA, Biquad& first,
                                       Biquad& second, const float* inB, float* outB, FollowB& followB, int n, int phase) noexcept;

    // The coefficients alone, for callers that keep designs to apply later.
    struct Design
    {
        double b0, b1, b2, a1, a2;
        Pairs pairs;

        // The identity in disguise: numerator equal to denominator (the 0 dB shelf).
        bool isIdentity() const noexcept { return Biquad::isIdentity (b0, b1, b2, a1, a2); }
    };
    static bool isIdentity (double b0, double b1, double b2, double a1, double a2) noexcept
    {
        return b0 == 1.0 && b1 == a1 && b2 == a2;
    }
    Design design() const noexcept { return { b0, b1, b2, a1, a2, pairs }; }
    void setDesign (const Design& d) noexcept
    {
        b0 = d.b0;
        b1 = d.b1;
        b2 = d.b2;
        a1 = d.a1;
        a2 = d.a2;
        pairs = d.pairs;
    }

    // processPairsFollowing() one frame at a time, for builds without vector lanes.
    template <typename Follow>
    void processPairsScalar (const float* in0, const float* in1, float* out0, float* out1, int n, int phase, Follow&& follow) noexcept;

    // Brings `pairs` up to date with b0 to a2; every design calls it, and so must a caller that
    // sets the coefficients by hand.
    void updatePairs() noexcept { pairs = Pairs::of ({ b0, b1, b2, a1, a2 }); }

    // True when the filter returns its input unchanged and keeps a zero state: the coefficients
    // are the identity's in disguise (numerator equal to denominator, the 0 dB shelf) and the
    // state of both channels is zero. The pair runs then copy their input.
    bool isRestingIdentity() const noexcept
    {
        return isIdentity (b0, b1, b2, a1, a2) && s1[0] == 0.0 && s1[1] == 0.0 && s2[0] == 0.0 && s2[1] == 0.0;
    }

    // Clears the state and the pending inputs of both channels; the coefficients stay.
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

    // designs[i] = the low shelf setLowShelfAmplitude (angles[i], amplitudes[i]) gives, bit for
    // bit, for count designs worked out two at a time in vector lanes.
    static void lowShelfDesigns (const Angle* angles, const double* amplitudes, Design* designs, int count) noexcept;

    // True when every coefficient, state variable and pending input is finite.
    bool isFinite() const noexcept
    {
        // v * 0 is 0 for every finite v and NaN for an infinity or a NaN, so one comparison
        // covers all, without a branch per value.
        double probe = 0.0;
        for (const double v : { b0, b1, b2, a1, a2, s1[0], s1[1], s2[0], s2[1], pending[0], pending[1] })
            probe += v * 0.0;
        return probe == 0.0;
    }
};

#if ORVAN_BIQUAD_LANES
namespace biquadpairs
{
// One channel's pairs, the state { s1, s2 } in one register: lane 0 gives a pair's first output
// or the new s1, lane 1 its second output or the new s2.
struct MonoLanes
{
    __m128d outputX, outputS1, outputXb, stateS1, stateS2, stateXa, stateXb;
    __m128d state;

    MonoLanes (const Biquad::Pairs& p, double b0, __m128d s) noexcept
        : outputX (_mm_loadu_pd (p.outputX)), outputS1 (_mm_loadu_pd (p.outputS1)), outputXb (_mm_set1_pd (b0)),
          stateS1 (_mm_loadu_pd (p.stateS1)), stateS2 (_mm_loadu_pd (p.stateS2)), stateXa (_mm_loadu_pd (p.stateXa)),
          stateXb (_mm_loadu_pd (p.stateXb)), state (s) {}

    explicit MonoLanes (const Biquad& f) noexcept : MonoLanes (f.pairs, f.b0, _mm_set_pd (f.s2[0], f.s1[0])) {}

    void store (Biquad& f) const noexcept
    {
        _mm_storel_pd (f.s1, state);
        _mm_storeh_pd (f.s2, state);
    }

    static __m128d highLane (__m128d v) noexcept { return _mm_and_pd (v, _mm_castsi128_pd (_mm_set_epi64x (-1, 0))); }

    // The two outputs of the pair x = { x[a], x[b] }. The second's terms in x[b] and s2 are worked
    // out in both lanes and the first lane's cleared, so the first never reads x[b]: it is the same
    // whether x[b] is known yet or not, and a NaN there stays out of it.
    __m128d outputs (__m128d x) const noexcept
    {
        const __m128d xa = _mm_unpacklo_pd (x, x), s1 = _mm_unpacklo_pd (state, state);
        return _mm_add_pd (_mm_add_pd (_mm_mul_pd (outputX, xa), _mm_mul_pd (outputS1, s1)),
                           highLane (_mm_add_pd (_mm_mul_pd (outputXb, x), state)));
    }

    // The state after the whole pair.
    void advance (__m128d x) noexcept
    {
        const __m128d xa = _mm_unpacklo_pd (x, x), xb = _mm_unpackhi_pd (x, x);
        const __m128d s1 = _mm_unpacklo_pd (state, state), s2 = _mm_unpackhi_pd (state, state);
        state = _mm_add_pd (_mm_add_pd (_mm_mul_pd (stateS1, s1), _mm_mul_pd (stateS2, s2)),
                            _mm_add_pd (_mm_mul_pd (stateXa, xa), _mm_mul_pd (stateXb, xb)));
    }
};

// Two channels' pairs, the channels side by side in the lanes (lane 0 the first channel): the
// same sums as MonoLanes in each lane, its first output without the terms that are zero.
struct StereoLanes
{
    __m128d b0, h1, minusA1, s1ToS1, s2ToS1, xaToS1, xbToS1, s1ToS2, s2ToS2, xaToS2, xbToS2;
    __m128d s1, s2;

    explicit StereoLanes (const Biquad& f) noexcept
        : b0 (_mm_set1_pd (f.b0)), h1 (_mm_set1_pd (f.pairs.outputX[1])), minusA1 (_mm_set1_pd (f.pairs.outputS1[1])),
          s1ToS1 (_mm_set1_pd (f.pairs.stateS1[0])), s2ToS1 (_mm_set1_pd (f.pairs.stateS2[0])),
          xaToS1 (_mm_set1_pd (f.pairs.stateXa[0])), xbToS1 (_mm_set1_pd (f.pairs.stateXb[0])),
          s1ToS2 (_mm_set1_pd (f.pairs.stateS1[1])), s2ToS2 (_mm_set1_pd (f.pairs.stateS2[1])),
          xaToS2 (_mm_set1_pd (f.pairs.stateXa[1])), xbToS2 (_mm_set1_pd (f.pairs.stateXb[1])),
          s1 (_mm_loadu_pd (f.s1)), s2 (_mm_loadu_pd (f.s2)) {}

    void store (Biquad& f) const noexcept
    {
        _mm_storeu_pd (f.s1, s1);
        _mm_storeu_pd (f.s2, s2);
    }

    __m128d first (__m128d xa) const noexcept { return _mm_add_pd (_mm_mul_pd (b0, xa), s1); }

    __m128d second (__m128d xa, __m128d xb) const noexcept
    {
        return _mm_add_pd (_mm_add_pd (_mm_mul_pd (h1, xa), _mm_mul_pd (minusA1, s1)), _mm_add_pd (_mm_mul_pd (b0, xb), s2));
    }

    void advance (__m128d xa, __m128d xb) noexcept
    {
        const __m128d n1 = _mm_add_pd (_mm_add_pd (_mm_mul_pd (s1ToS1, s1), _mm_mul_pd (s2ToS1, s2)),
                                       _mm_add_pd (_mm_mul_pd (xaToS1, xa), _mm_mul_pd (xbToS1, xb)));
        s2 = _mm_add_pd (_mm_add_pd (_mm_mul_pd (s1ToS2, s1), _mm_mul_pd (s2ToS2, s2)),
                         _mm_add_pd (_mm_mul_pd (xaToS2, xa), _mm_mul_pd (xbToS2, xb)));
        s1 = n1;
    }
};

// One pair of frames x = { x[a], x[b] } through a design, its state { s1, s2 } in one register, for a
// caller that keeps its own registers busy and changes designs often: the coefficients are read
// from the design where they lie. Returns the two outputs.
ORVAN_RUN_INLINE __m128d pairThrough (const Biquad::Design& d, __m128d& state, __m128d x) noexcept
{
    MonoLanes lanes (d.pairs, d.b0, state);
    const __m128d y = lanes.outputs (x);
    lanes.advance (x);
    state = lanes.state;
    return y;
}

// Doubles rounded to float as process() returns them, and back.
inline __m128d roundedToFloat (__m128d v) noexcept { return _mm_cvtps_pd (_mm_cvtpd_ps (v)); }

inline __m128 magnitudes (__m128 v) noexcept { return _mm_and_ps (v, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff))); }

// One channel's pairs through a run, a step at a time. pair (x, full) gives the outputs of
// x = { x[a], x[b] } as floats in the low two lanes, advancing the state only when full (x[b] is
// then known).
template <typename Pair, typename Follow>
struct MonoRun
{
    const float* in;
    float* out;
    double& pending;
    Pair& pair;
    Follow& follow;

    // Finishes the pair the last run began, with the run's first frame.
    void finishPair() noexcept
    {
        const __m128 y = pair (_mm_set_pd (static_cast<double> (in[0]), pending), true);
        const float second = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, 1));
        out[0] = second;
        follow (std::abs (second));
    }

    // The whole pair of frames i and i + 1.
    void wholePair (int i) noexcept
    {
        const __m128 y = pair (_mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (in + i)))), true);
        _mm_storel_pi (reinterpret_cast<__m64*> (out + i), y);
        const __m128 peak = magnitudes (y);
        follow (_mm_cvtss_f32 (peak));
        follow (_mm_cvtss_f32 (_mm_shuffle_ps (peak, peak, 1)));
    }

    // Frame i, the first of a pair the next run finishes.
    void beginPair (int i) noexcept
    {
        pending = static_cast<double> (in[i]);
        const float first = _mm_cvtss_f32 (pair (_mm_set_sd (pending), false));
        out[i] = first;
        follow (std::abs (first));
    }
};

// Drives channels' runs over the same n frames, whose first has place `phase` in its pair, step
// by step side by side, so that the processor overlaps their recursions. Each gets what it would
// get driven alone.
template <typename... Runs>
void runMonoSideBySide (int n, int phase, Runs... runs) noexcept
{
    int i = 0;
    if (phase == 1)
    {
        (runs.finishPair(), ...);
        i = 1;
    }
    for (; i + 2 <= n; i += 2)
        (runs.wholePair (i), ...);
    if (i < n)
        (runs.beginPair (i), ...);
}

// Drives one channel's pairs over a run.
template <typename Pair, typename Follow>
void runMono (const float* in, float* out, int n, int phase, double& pending, Pair&& pair, Follow&& follow) noexcept
{
    runMonoSideBySide (n, phase, MonoRun<std::remove_reference_t<Pair>, std::remove_reference_t<Follow>> { in, out, pending, pair, follow });
}

// The pair functions of one filter, and of a filter followed by `next` (f and g its lanes; the
// output of the first rounded to float between the two, as process() returns it).
inline auto singlePair (MonoLanes& f) noexcept
{
    return [&f] (__m128d x, bool full)
    {
        const __m128d y = f.outputs (x);
        if (full)
            f.advance (x);
        return _mm_cvtpd_ps (y);
    };
}

inline auto cascadePair (MonoLanes& f, MonoLanes& g, Biquad& next) noexcept
{
    return [&f, &g, &next] (__m128d x, bool full)
    {
        const __m128d middle = roundedToFloat (f.outputs (x));
        const __m128d y = g.outputs (middle);
        if (full)
        {
            f.advance (x);
            g.advance (middle);
        }
        else
            next.pending[0] = _mm_cvtsd_f64 (middle);
        return _mm_cvtpd_ps (y);
    };
}

// Drives two channels' pairs over a run. first (xa) gives a pair's first outputs; both (xa, xb)
// gives its second outputs and advances the state (returning { first, second }). Each takes and
// gives both channels, lane 0 the first; outputs come back as floats in the low two lanes.
template <typename First, typename Both, typename Follow>
void runStereo (const float* in0, const float* in1, float* out0, float* out1, int n, int phase, double* pending,
                First&& first, Both&& both, Follow&& follow) noexcept
{
    // std::max (|y0|, |y1|) of the two channels in the low lane: maxss gives its second operand
    // unless the first is greater, which is std::max's choice.
    const auto peak = [] (__m128 y)
    {
        const __m128 a = magnitudes (y);
        return _mm_cvtss_f32 (_mm_max_ss (_mm_shuffle_ps (a, a, 1), a));
    };

    int i = 0;
    if (phase == 1)
    {
        const __m128 y = both (_mm_loadu_pd (pending), _mm_set_pd (static_cast<double> (in1[0]), static_cast<double> (in0[0]))).second;
        out0[0] = _mm_cvtss_f32 (y);
        out1[0] = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, 1));
        follow (peak (y));
        i = 1;
    }
    for (; i + 2 <= n; i += 2)
    {
        const __m128 left = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (in0 + i)));
        const __m128 right = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (in1 + i)));
        const __m128 frames = _mm_unpacklo_ps (left, right);   // { left a, right a, left b, right b }
        const auto [ya, yb] = both (_mm_cvtps_pd (frames), _mm_cvtps_pd (_mm_movehl_ps (frames, frames)));
        const __m128 y = _mm_movelh_ps (ya, yb);               // the same order
        _mm_storel_pi (reinterpret_cast<__m64*> (out0 + i), _mm_shuffle_ps (y, y, _MM_SHUFFLE (3, 1, 2, 0)));
        _mm_storel_pi (reinterpret_cast<__m64*> (out1 + i), _mm_shuffle_ps (y, y, _MM_SHUFFLE (2, 0, 3, 1)));
        follow (peak (ya));
        follow (peak (yb));
    }
    if (i < n)
    {
        const __m128d xa = _mm_set_pd (static_cast<double> (in1[i]), static_cast<double> (in0[i]));
        _mm_storeu_pd (pending, xa);
        const __m128 y = first (xa);
        out0[i] = _mm_cvtss_f32 (y);
        out1[i] = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, 1));
        follow (peak (y));
    }
}
} // namespace biquadpairs
#endif

template <typename Follow>
ORVAN_RUN_INLINE void Biquad::processPairsFollowing (const float* in0, const float* in1, float* out0, float* out1, int n, int phase,
                                    Follow&& follow) noexcept
{
    if (n <= 0)
        return;
    if (isRestingIdentity())
    {
        // From a zero state the identity (the 0 dB shelf, or a new filter) returns its input
        // exactly and keeps its state at zero: working the pairs out would only find that. A pair
        // left open keeps its first input, as below.
        if (((phase + n) & 1) != 0)
        {
            pending[0] = static_cast<double> (in0[n - 1]);
            pending[1] = in1 != nullptr ? static_cast<double> (in1[n - 1]) : 0.0;
        }
        for (int i = 0; i < n; ++i)
        {
            out0[i] = in0[i];
            if (in1 != nullptr)
                out1[i] = in1[i];
            follow (in1 != nullptr ? std::max (std::abs (out0[i]), std::abs (out1[i])) : std::abs (out0[i]));
        }
        return;
    }
#if ORVAN_BIQUAD_LANES
    using namespace biquadpairs;
    if (in1 == nullptr)
    {
        MonoLanes f (*this);
        runMono (in0, out0, n, phase, pending[0], singlePair (f), follow);
        f.store (*this);
        return;
    }

    StereoLanes f (*this);
    runStereo (in0, in1, out0, out1, n, phase, pending,
               [&f] (__m128d xa) { return _mm_cvtpd_ps (f.first (xa)); },
               [&f] (__m128d xa, __m128d xb)
               {
                   const __m128 ya = _mm_cvtpd_ps (f.first (xa)), yb = _mm_cvtpd_ps (f.second (xa, xb));
                   f.advance (xa, xb);
                   return std::pair { ya, yb };
               },
               follow);
    f.store (*this);
#else
    processPairsScalar (in0, in1, out0, out1, n, phase, follow);
#endif
}

template <typename Follow>
ORVAN_RUN_INLINE void Biquad::processPairedCascadeFollowing (Biquad& next, const float* in0, const float* in1, float* out0, float* out1, int n,
                                            int phase, Follow&& follow) noexcept
{
    if (n <= 0)
        return;
#if ORVAN_BIQUAD_LANES
    // The second filter takes the first one's outputs rounded to float. Each pair's second filter
    // waits only for that pair's first filter, not for its own previous pair, so the processor
    // overlaps the two state chains. A pair's first output of the first filter comes out the same
    // when the pair is finished, so the second filter's pending input is worked out again then.
    using namespace biquadpairs;
    if (in1 == nullptr)
    {
        MonoLanes f (*this), g (next);
        runMono (in0, out0, n, phase, pending[0], cascadePair (f, g, next), follow);
        f.store (*this);
        g.store (next);
        return;
    }

    StereoLanes f (*this), g (next);
    runStereo (in0, in1, out0, out1, n, phase, pending,
               [&f, &g, &next] (__m128d xa)
               {
                   const __m128d middle = roundedToFloat (f.first (xa));
                   _mm_storeu_pd (next.pending, middle);
                   return _mm_cvtpd_ps (g.first (middle));
               },
               [&f, &g] (__m128d xa, __m128d xb)
               {
                   const __m128d middleA = roundedToFloat (f.first (xa)), middleB = roundedToFloat (f.second (xa, xb));
                   f.advance (xa, xb);
                   const __m128 ya = _mm_cvtpd_ps (g.first (middleA)), yb = _mm_cvtpd_ps (g.second (middleA, middleB));
                   g.advance (middleA, middleB);
                   return std::pair { ya, yb };
               },
               follow);
    f.store (*this);
    g.store (next);
#else
    // Without vector lanes: the first filter's pairs into a buffer, then the second one's.
    float middle0[256], middle1[256];
    for (int start = 0; start < n; start += 256)
    {
        const int m = std::min (256, n - start);
        const int p = (phase + start) & 1;
        processPairsScalar (in0 + start, in1 != nullptr ? in1 + start : nullptr, middle0, in1 != nullptr ? middle1 : nullptr, m, p,
                            [] (float) {});
        next.processPairsScalar (middle0, in1 != nullptr ? middle1 : nullptr, out0 + start, out1 != nullptr ? out1 + start : nullptr,
                                 m, p, follow);
    }
#endif
}

template <typename FollowA, typename FollowB>
ORVAN_RUN_INLINE void Biquad::processMonoSideBySide (Biquad& single, const float* inA, float* outA, FollowA& followA, Biquad& first, Biquad& second,
                                    const float* inB, float* outB, FollowB& followB, int n, int phase) noexcept
{
    if (n <= 0)
        return;
#if ORVAN_BIQUAD_LANES
    if (! single.isRestingIdentity())
    {
        using namespace biquadpairs;
        MonoLanes a (single), f (first), g (second);
        auto pairA = singlePair (a);
        auto pairB = cascadePair (f, g, second);
        runMonoSideBySide (n, phase, MonoRun<decltype (pairA), FollowA> { inA, outA, single.pending[0], pairA, followA },
                           MonoRun<decltype (pairB), FollowB> { inB, outB, first.pending[0], pairB, followB });
        a.store (single);
        f.store (first);
        g.store (second);
        return;
    }
#endif
    single.processPairsFollowing (inA, nullptr, outA, nullptr, n, phase, followA);
    first.processPairedCascadeFollowing (second, inB, nullptr, outB, nullptr, n, phase, followB);
}

template <typename Follow>
void Biquad::processPairsScalar (const float* in0, const float* in1, float* out0, float* out1, int n, int phase,
                                 Follow&& follow) noexcept
{
    // The pair form one frame at a time, for builds without vector lanes.
    const bool stereo = in1 != nullptr;
    for (int i = 0; i < n; ++i)
    {
        const bool firstOfPair = ((phase + i) & 1) == 0;
        float y[2] = { 0.0f, 0.0f };
        for (int ch = 0; ch < (stereo ? 2 : 1); ++ch)
        {
            const double x = static_cast<double> ((ch == 0 ? in0 : in1)[i]);
            if (firstOfPair)
            {
                pending[ch] = x;
                y[ch] = static_cast<float> (b0 * x + s1[ch]);
            }
            else
            {
                const double xa = pending[ch];
                y[ch] = static_cast<float> ((pairs.outputX[1] * xa + pairs.outputS1[1] * s1[ch]) + (b0 * x + s2[ch]));
                const double n1 = (pairs.stateS1[0] * s1[ch] + pairs.stateS2[0] * s2[ch]) + (pairs.stateXa[0] * xa + pairs.stateXb[0] * x);
                const double n2 = (pairs.stateS1[1] * s1[ch] + pairs.stateS2[1] * s2[ch]) + (pairs.stateXa[1] * xa + pairs.stateXb[1] * x);
                s1[ch] = n1;
                s2[ch] = n2;
            }
            (ch == 0 ? out0 : out1)[i] = y[ch];
        }
        follow (stereo ? std::max (std::abs (y[0]), std::abs (y[1])) : std::abs (y[0]));
    }
}
