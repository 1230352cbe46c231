/*
 * Tests a two-channel dynamics section of two kinds, pops and sibilance, at 48 kHz. Helpers build
 * a prepared section and drive it frame by frame with steady tones, always calling advanceGlide
 * before processSample. They then read its public state: levelDb, reductionDb, gain, and the
 * filter coefficients and states. Steady-state tests first measure the detector's settled level
 * with the section Off, then place the threshold relative to it, so the overshoot in dB is known
 * exactly.
 */
#include "DynamicsSection.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using orvantest::Random;

namespace
{
// Frame counts below are read against this rate: 4800 frames is 0.1 s, 9600 is 0.2 s, and rate
// itself is one second.
constexpr double rate = 48000.0;

// frequencyHz is set before prepare so the detectors are designed at it from the start; the Glide
// test expects currentFrequencyHz to equal it before any step.
DynamicsSection makeSection (bool pops, float frequencyHz)
{
    DynamicsSection s;
    s.frequencyHz = frequencyHz;
    s.prepare (rate, pops);
    return s;
}

// What drives each kind's detector steadily: a DC level for the pops low-pass, and for the
// sibilance band-pass a sine at a quarter of the rate (its design frequency), whose samples
// fall on the peaks, so the peak envelope barely ripples.
struct SteadyTone
{
    bool pops;
    float amplitude;

    float at (long n) const
    {
        if (pops)
            return amplitude;
        // Four samples per cycle make a sine at rate/4 (12 kHz). Callers count n up from 0, so n %
        // 4 stays within 0..3.
        static constexpr float cycle[] = { 1.0f, 0.0f, -1.0f, 0.0f };
        return amplitude * cycle[n % 4];
    }
};

DynamicsSection makeSteadySection (bool pops)
{
    // 12000 Hz is rate/4, the frequency SteadyTone's cycle produces, so the band-pass sees the
    // tone at its centre.
    return makeSection (pops, pops ? 120.0f : 12000.0f);
}

// n is advanced in place, so consecutive calls continue the tone's phase without a gap. The right
// input is 0 and the third argument is false, which the Mono test shows means only channel 0 is
// processed.
void run (DynamicsSection& s, const SteadyTone& tone, long frames, long& n)
{
    for (long end = n + frames; n < end; ++n)
    {
        s.advanceGlide();
        s.processSample (tone.at (n), 0.0f, false);
    }
}

// The detector's settled level for a tone, read with the section Off.
float settledLevelDb (bool pops, const SteadyTone& tone)
{
    auto s = makeSteadySection (pops);
    // With the section Off, no reduction builds, but the detector keeps running, as the release
    // test checks, so levelDb reads the band alone.
    s.on = false;
    long n = 0;
    run (s, tone, static_cast<long> (rate), n);
    float peak = -200.0f;
    // After a second of settling, the maximum over 8 frames (two cycles of the sibilance tone)
    // takes the top of the remaining ripple.
    for (int i = 0; i < 8; ++i)
    {
        run (s, tone, 1, n);
        peak = std::max (peak, s.levelDb);
    }
    return peak;
}

TEST (DynamicsSection, TimeConstantFactorsAt48kHz)
{
    struct Expected
    {
        bool pops;
        float envelopeRelease, attack, release;
    };
    // Each factor is one frame's decay, exp(-1/(time·rate)). For example, the 28 ms sibilance
    // release gives exp(-1/1344) = 0.9992563, and the 90 ms pops release gives exp(-1/4320) =
    // 0.9997686.
    for (const auto e : { Expected { false, 0.9973992f, 0.9200444f, 0.9992563f },
                          Expected { true, 0.9994793f, 0.9658737f, 0.9997686f } })
    {
        const auto s = makeSection (e.pops, e.pops ? 120.0f : 6500.0f);
        EXPECT_NEAR (s.envelopeRelease, e.envelopeRelease, 2e-7f) << (e.pops ? "pops" : "sibilance");
        EXPECT_NEAR (s.reductionAttack, e.attack, 2e-7f) << (e.pops ? "pops" : "sibilance");
        EXPECT_NEAR (s.reductionRelease, e.release, 2e-7f) << (e.pops ? "pops" : "sibilance");
    }

    // The factors follow the rate: one time constant is always the same span of time.
    const auto fast = makeSection (false, 6500.0f);
    DynamicsSection slow;
    slow.prepare (96000.0, false);
    // At 96 kHz, two frames span one 48 kHz frame, so the slow factor squared must equal the fast
    // one: exp(-1/(τ·96000))² = exp(-1/(τ·48000)).
    EXPECT_NEAR (std::pow (static_cast<double> (slow.reductionRelease), 2.0),
                 static_cast<double> (fast.reductionRelease), 1e-6);
}

TEST (DynamicsSection, SilenceReadsTheFloorAndReducesNothing)
{
    for (const bool pops : { false, true })
    {
        auto s = makeSection (pops, pops ? 120.0f : 6500.0f);
        // The threshold sits far above the -120 dB floor, so silence must not start any reduction,
        // and the output must stay exactly 0.
        s.thresholdDb = -60.0f;
        for (int n = 0; n < 4800; ++n)
        {
            s.advanceGlide();
            const auto y = s.processSample (0.0f, 0.0f, true);
            ASSERT_EQ (y.y0, 0.0f);
            ASSERT_EQ (y.y1, 0.0f);
        }
        EXPECT_EQ (s.levelDb, -120.0f);
        EXPECT_EQ (s.reductionDb, 0.0f);
        EXPECT_EQ (s.gain, 1.0f);
    }
}

TEST (DynamicsSection, BelowTheThresholdTheOutputIsTheInputBitForBit)
{
    for (const bool pops : { false, true })
        for (const bool wide : { false, true })
        {
            auto s = makeSection (pops, pops ? 120.0f : 6500.0f);
            s.wide = wide;
            // Inputs reach at most 0.3 (about -10.5 dBFS), below the 0 dB threshold. ASSERT_EQ
            // then demands a gain of exactly 1, not one that is merely close.
            s.thresholdDb = 0.0f;
            Random rng;
            for (int n = 0; n < 9600; ++n)
            {
                const float x0 = 0.3f * rng.bipolar();
                const float x1 = 0.3f * rng.bipolar();
                s.advanceGlide();
                const auto y = s.processSample (x0, x1, true);
                ASSERT_EQ (y.y0, x0) << "pops " << pops << " wide " << wide << " frame " << n;
                ASSERT_EQ (y.y1, x1) << "pops " << pops << " wide " << wide << " frame " << n;
            }
            EXPECT_GT (s.levelDb, -60.0f) << "the detector must have seen the signal";
        }
}

// One steady case: a 0.25 tone, with the threshold placed overDb below the tone's settled band
// level.
struct SettleCase
{
    bool pops;
    float overDb;     // band level above the threshold
    float amountDb;
    float expectedDb; // settled reduction
    float tolerance;  // the float smoothing stalls once a step rounds away, slightly off the target
};

std::string describe (const SettleCase& c)
{
    return std::string (c.pops ? "pops" : "sibilance") + ", " + std::to_string (c.overDb) + " dB over, amount "
         + std::to_string (c.amountDb);
}

class ReductionSettling : public ::testing::TestWithParam<SettleCase>
{
};

TEST_P (ReductionSettling, HoldsTheBandAtTheThresholdUntilTheAmountIsUsedUp)
{
    const auto c = GetParam();
    const SteadyTone tone { c.pops, 0.25f };
    const float level = settledLevelDb (c.pops, tone);

    auto s = makeSteadySection (c.pops);
    s.thresholdDb = level - c.overDb;
    s.amountDb = c.amountDb;
    long n = 0;
    run (s, tone, static_cast<long> (rate), n);

    // In the cases listed, the settled reduction is the smaller of the overshoot and the amount:
    // 12 dB over with a 10 dB amount settles at 10.
    EXPECT_NEAR (s.reductionDb, c.expectedDb, c.tolerance) << describe (c);
    // For example, 10 dB gives a gain of 10^-0.5 ≈ 0.316.
    EXPECT_NEAR (s.gain, std::pow (10.0f, -c.expectedDb / 20.0f), 1e-3f) << describe (c);
    // Where no reduction is due, exact zeros and a gain of exactly 1 are required, not near
    // values.
    if (c.expectedDb == 0.0f)
    {
        EXPECT_EQ (s.reductionDb, 0.0f) << describe (c);
        EXPECT_EQ (s.gain, 1.0f) << describe (c);
    }
}

// The sibilance case 4 dB over gets the loosest tolerance (0.05 dB), because its float smoothing
// stalls furthest from the target.
INSTANTIATE_TEST_SUITE_P (Cases, ReductionSettling,
                          ::testing::Values (SettleCase { false, 12.0f, 10.0f, 10.0f, 1e-3f },
                                             SettleCase { false, 4.0f, 10.0f, 4.0f, 0.05f },
                                             SettleCase { false, 0.0f, 10.0f, 0.0f, 0.0f },
                                             SettleCase { false, 12.0f, 0.0f, 0.0f, 0.0f },
                                             SettleCase { true, 12.0f, 10.0f, 10.0f, 1e-3f },
                                             SettleCase { true, 4.0f, 10.0f, 4.0f, 5e-3f },
                                             SettleCase { true, 0.0f, 10.0f, 0.0f, 0.0f },
                                             SettleCase { true, 12.0f, 0.0f, 0.0f, 0.0f }));

TEST (DynamicsSection, AnOffSectionReleasesAtItsReleaseTimeAndSnapsToZero)
{
    struct Kind
    {
        bool pops;
        double releaseMs;
    };
    // These release times match the reductionRelease factors checked in
    // TimeConstantFactorsAt48kHz.
    for (const auto kind : { Kind { false, 28.0 }, Kind { true, 90.0 } })
    {
        const SteadyTone tone { kind.pops, 0.25f };
        auto s = makeSteadySection (kind.pops);
        s.thresholdDb = settledLevelDb (kind.pops, tone) - 20.0f;
        long n = 0;
        run (s, tone, static_cast<long> (rate), n);
        // 20 dB over with the default amount settles at 10 dB, so the default Amount caps the
        // reduction there.
        ASSERT_NEAR (s.reductionDb, 10.0f, 1e-3f);

        // Lowering the Amount drops the target at once; the reduction follows at the release rate.
        s.amountDb = 5.0f;
        run (s, tone, 1, n);
        // One frame later, the reduction has moved only one release step (10 × 0.99926 ≈ 9.993 for
        // sibilance), not jumped to 5.
        EXPECT_GT (s.reductionDb, 9.9f);
        s.amountDb = 10.0f;
        // Amount is restored and the reduction resettles for a second, so the Off release starts
        // from 10 dB.
        run (s, tone, static_cast<long> (rate), n);

        s.on = false;
        // One time constant is 1344 frames for sibilance and 4320 for pops; after it, the
        // reduction should be 10·e⁻¹ ≈ 3.68 dB.
        const auto oneTimeConstant = static_cast<long> (kind.releaseMs * 0.001 * rate);
        run (s, tone, oneTimeConstant, n);
        EXPECT_NEAR (s.reductionDb, 10.0f * std::exp (-1.0f), 0.01f) << "pops " << kind.pops;
        EXPECT_GT (s.levelDb, -40.0f) << "the detector keeps running while the section is Off";

        float previous = s.reductionDb;
        long snappedAfter = -1;
        // The loop is capped at 10 s, so a reduction that never snaps fails the ASSERT below
        // instead of looping forever.
        for (long i = 0; i < 10 * static_cast<long> (rate) && snappedAfter < 0; ++i)
        {
            run (s, tone, 1, n);
            if (s.reductionDb == 0.0f)
                snappedAfter = i;
            else
                previous = s.reductionDb;
        }
        ASSERT_GE (snappedAfter, 0) << "the reduction never reached 0";
        // Together, the two checks pin the snap to the frame where one more release step would
        // take a value of at least 0.001 dB below 0.001.
        EXPECT_GE (previous, 0.001f) << "snapped too early";
        EXPECT_LT (previous * s.reductionRelease, 0.001f) << "snapped too late";
        EXPECT_EQ (s.gain, 1.0f);
        run (s, tone, 4800, n);
        EXPECT_EQ (s.reductionDb, 0.0f);
    }
}

TEST (DynamicsSection, ABurstInOneChannelTurnsDownBothEqually)
{
    // A sibilant burst in one channel only, a low tone in the other, WIDE mode.
    std::vector<float> gainsForBurstIn[2];
    for (const int burstChannel : { 0, 1 })
    {
        auto s = makeSection (false, 6500.0f);
        s.wide = true;
        for (long n = 0; n < 9600; ++n)
        {
            // The 6500 Hz burst at 0.5 runs from frame 2401 to 4799 (about 50–100 ms). The other
            // channel carries a 200 Hz tone, outside the band.
            const auto burst = static_cast<float> (n > 2400 && n < 4800 ? orvantest::sineAt (0.5, 6500.0, rate, n) : 0.0);
            const auto tone = static_cast<float> (orvantest::sineAt (0.3, 200.0, rate, n));
            const float x0 = burstChannel == 0 ? burst : tone;
            const float x1 = burstChannel == 0 ? tone : burst;
            s.advanceGlide();
            const auto y = s.processSample (x0, x1, true);
            // In WIDE mode, both channels are scaled by the one shared gain.
            ASSERT_EQ (y.y0, s.gain * x0);
            ASSERT_EQ (y.y1, s.gain * x1);
            gainsForBurstIn[burstChannel].push_back (s.gain);
        }
    }
    EXPECT_LT (*std::min_element (gainsForBurstIn[0].begin(), gainsForBurstIn[0].end()), 0.5f);
    // The gain sequences must match frame for frame, so a burst on either side is detected
    // identically.
    EXPECT_EQ (gainsForBurstIn[0], gainsForBurstIn[1]) << "the right channel must be detected like the left";
}

TEST (DynamicsSection, MonoFiltersAndDetectsChannelZeroOnly)
{
    for (const bool pops : { false, true })
    {
        auto mono = makeSection (pops, pops ? 120.0f : 6500.0f);
        // The copy is taken before any processing, so both sections start from identical state and
        // differ only in the third argument.
        auto stereo = mono;
        const auto input = orvantest::speechLike (rate, 0.5);
        float lowestGain = 1.0f;
        for (std::size_t n = 0; n < input.size(); ++n)
        {
            mono.advanceGlide();
            stereo.advanceGlide();
            // The 123.0 on channel 1 in mono must be ignored: y1 stays 0, and the channel-1 filter
            // states checked below stay 0.
            const auto y = mono.processSample (input[n], 123.0f, false);
            const auto ys = stereo.processSample (input[n], 0.0f, true);
            ASSERT_EQ (y.y0, ys.y0) << n;
            ASSERT_EQ (y.y1, 0.0f) << n;
            lowestGain = std::min (lowestGain, mono.gain);
        }
        EXPECT_LT (lowestGain, 0.9f) << "the test signal must make the section work";
        for (const Biquad* f : { &mono.detectorA, &mono.detectorB, &mono.shelf })
        {
            EXPECT_EQ (f->s1[1], 0.0);
            EXPECT_EQ (f->s2[1], 0.0);
        }
    }
}

struct GlideCase
{
    bool pops;
    float from, to;
    int steps;
};

class Glide : public ::testing::TestWithParam<GlideCase>
{
};

TEST_P (Glide, MovesAFifthOfTheWayEvery32FramesAndLandsOnTheTarget)
{
    const auto c = GetParam();
    auto s = makeSection (c.pops, c.from);

    // The first step after construction comes on the 32nd frame.
    s.frequencyHz = c.to;
    // Advances 1 through 31 give 31 frames without a step, and frames starts at 31 to count them.
    for (int n = 1; n < 32; ++n)
        s.advanceGlide();
    EXPECT_EQ (s.currentFrequencyHz, c.from);
    const double a1Before = s.detectorA.a1;

    int steps = 0;
    long frames = 31;
    float previous = c.from;
    // The 100000-frame cap ends the loop if the glide never lands on the target.
    while (s.currentFrequencyHz != c.to && frames < 100000)
    {
        s.advanceGlide();
        ++frames;
        if (s.currentFrequencyHz != previous)
        {
            ++steps;
            EXPECT_EQ (frames % 32, 0) << "steps come every 32 frames";
            if (steps == 1)
            {
                EXPECT_NE (s.detectorA.a1, a1Before) << "each step redesigns the detector";
            }
            previous = s.currentFrequencyHz;
        }
    }
    EXPECT_EQ (steps, c.steps);
    // frames equal to 32·steps means the last step lands exactly on the target, with no extra
    // frames.
    EXPECT_EQ (frames, 32L * c.steps);

    // Landed: the detector is designed at the target and the glide rests.
    Biquad expected;
    if (c.pops)
        expected.setLowPass (rate, c.to, 1.3066);
    else
        expected.setBandPass (rate, c.to);
    // For pops the final design is compared on detectorB as a low-pass; for sibilance it is
    // compared on detectorA as a band-pass.
    const Biquad& last = c.pops ? s.detectorB : s.detectorA;
    EXPECT_EQ (last.a1, expected.a1);
    EXPECT_EQ (last.b0, expected.b0);
    // 64 more frames give two more step chances, and the frequency must stay put.
    for (int n = 0; n < 64; ++n)
        s.advanceGlide();
    EXPECT_EQ (s.currentFrequencyHz, c.to);
}

INSTANTIATE_TEST_SUITE_P (Jumps, Glide,
                          ::testing::Values (GlideCase { false, 2000.0f, 12000.0f, 34 },
                                             GlideCase { false, 12000.0f, 2000.0f, 42 },
                                             GlideCase { true, 40.0f, 300.0f, 34 },
                                             GlideCase { true, 300.0f, 40.0f, 43 }));

TEST (DynamicsSection, PopsShelfRunsAtZeroDbInWideAndTakesTheReductionBackInBand)
{
    auto s = makeSection (true, 120.0f);
    // The DC tone at 0.25 (about -12 dB) sits well above -40 dB, so a reduction builds within 0.1
    // s.
    s.thresholdDb = -40.0f;
    long n = 0;
    const SteadyTone tone { true, 0.25f };
    run (s, tone, 4800, n);
    ASSERT_GT (s.reductionDb, 5.0f);

    // In WIDE the shelf goes to 0 dB while it keeps filtering from the state BAND left.
    s.wide = true;
    run (s, tone, 203, n);
    // A 0 dB shelf has its numerator equal to its denominator (b0 = 1, b1 = a1). A nonzero s1
    // shows the filter state carried over rather than cleared.
    EXPECT_EQ (s.shelf.b0, 1.0);
    EXPECT_EQ (s.shelf.b1, s.shelf.a1);
    EXPECT_NE (s.shelf.s1[0], 0.0);

    // Back in BAND the shelf goes on from the state WIDE left and takes -reductionDb at
    // its next redesign, at most 8 frames later.
    s.wide = false;
    int framesUntilRedesign = 0;
    while (s.shelf.b0 == 1.0 && framesUntilRedesign < 100)
    {
        // The state is copied before this frame, so the frame's output can be recomputed from it.
        const Biquad shelfBefore = s.shelf;
        s.advanceGlide();
        const float x = tone.at (n++);
        const auto y = s.processSample (x, 0.0f, false);
        ++framesUntilRedesign;

        if (s.shelf.b0 != 1.0)
        {
            Biquad expected;
            expected.setLowShelf (rate, 120.0, -static_cast<double> (s.reductionDb));
            EXPECT_EQ (s.shelf.b0, expected.b0);
            EXPECT_EQ (s.shelf.a1, expected.a1);
            // The new coefficients are applied to the old state: a redesign must swap coefficients
            // without resetting the filter, or y0 would differ.
            Biquad fromOldState = expected;
            std::copy (std::begin (shelfBefore.s1), std::end (shelfBefore.s1), fromOldState.s1);
            std::copy (std::begin (shelfBefore.s2), std::end (shelfBefore.s2), fromOldState.s2);
            EXPECT_EQ (y.y0, fromOldState.process (x, 0));
        }
    }
    EXPECT_LE (framesUntilRedesign, DynamicsSection::shelfInterval);
}
} // namespace
