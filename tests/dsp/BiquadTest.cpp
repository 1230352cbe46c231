#include "Biquad.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using orvantest::Random;
using orvantest::ReferenceBiquad;

namespace
{
enum class Design { bandPass, lowPass, lowShelf };

struct DesignCase
{
    Design design;
    double sampleRate;
    double frequency;
    double param; // Q for the low-pass, gain in dB for the shelf, unused for the band-pass
};

std::string describe (const DesignCase& c)
{
    const char* names[] = { "bandPass", "lowPass", "lowShelf" };
    return std::string (names[static_cast<int> (c.design)]) + " " + std::to_string (c.frequency) + " Hz at "
         + std::to_string (c.sampleRate) + " Hz, param " + std::to_string (c.param);
}

Biquad makeBiquad (const DesignCase& c)
{
    Biquad f;
    switch (c.design)
    {
        case Design::bandPass: f.setBandPass (c.sampleRate, c.frequency); break;
        case Design::lowPass: f.setLowPass (c.sampleRate, c.frequency, c.param); break;
        case Design::lowShelf: f.setLowShelf (c.sampleRate, c.frequency, c.param); break;
    }
    return f;
}

ReferenceBiquad makeReference (const DesignCase& c)
{
    switch (c.design)
    {
        case Design::bandPass: return ReferenceBiquad::bandPass (c.sampleRate, c.frequency, 1.4);
        case Design::lowPass: return ReferenceBiquad::lowPass (c.sampleRate, c.frequency, c.param);
        case Design::lowShelf: return ReferenceBiquad::lowShelf (c.sampleRate, c.frequency, c.param, 1.0);
    }
    return {};
}

// Gain and phase of a settled sine: runs the filter for a second, then correlates the
// output with the input over a whole number of periods.
struct SineResponse
{
    double gain;
    double phase;
};

SineResponse settledSineResponse (Biquad f, double sampleRate, double frequency)
{
    const auto settle = static_cast<long> (sampleRate);
    const double cycles = std::max (20.0, std::floor (frequency * 0.25));
    const auto window = static_cast<long> (std::llround (cycles * sampleRate / frequency));

    double re = 0.0, im = 0.0, inRe = 0.0, inIm = 0.0;
    for (long n = 0; n < settle + window; ++n)
    {
        const double w = 2.0 * std::numbers::pi * frequency * static_cast<double> (n) / sampleRate;
        const auto x = static_cast<float> (0.5 * std::sin (w));
        const double y = f.process (x, 0);
        if (n >= settle)
        {
            re += y * std::cos (w);
            im -= y * std::sin (w);
            inRe += x * std::cos (w);
            inIm -= x * std::sin (w);
        }
    }
    const double ratioRe = (re * inRe + im * inIm) / (inRe * inRe + inIm * inIm);
    const double ratioIm = (im * inRe - re * inIm) / (inRe * inRe + inIm * inIm);
    return { std::hypot (ratioRe, ratioIm), std::atan2 (ratioIm, ratioRe) };
}

class BiquadDesign : public ::testing::TestWithParam<DesignCase>
{
};

TEST_P (BiquadDesign, FollowsTheCookbookSampleBySample)
{
    const auto c = GetParam();
    Biquad f = makeBiquad (c);
    ReferenceBiquad ref = makeReference (c);

    Random rng;
    double worst = 0.0;
    for (int n = 0; n < 20000; ++n)
    {
        const float x = 0.5f * rng.bipolar();
        const double expected = ref.process (x);
        worst = std::max (worst, std::abs (f.process (x, 0) - expected) / (1.0 + std::abs (expected)));
    }
    EXPECT_LT (worst, 1e-6) << describe (c);
}

TEST_P (BiquadDesign, SettledSineGainMatchesTheCookbookAroundTheDesignFrequency)
{
    const auto c = GetParam();
    const ReferenceBiquad ref = makeReference (c);

    for (const double ratio : { 0.25, 0.5, 1.0, 2.0, 4.0 })
    {
        const double f = c.frequency * ratio;
        if (f >= 0.45 * c.sampleRate)
            continue;
        const auto r = settledSineResponse (makeBiquad (c), c.sampleRate, f);
        EXPECT_NEAR (20.0 * std::log10 (r.gain), 20.0 * std::log10 (ref.magnitudeAt (c.sampleRate, f)), 0.01)
            << describe (c) << ", sine at " << f << " Hz";
    }

    // What each design promises at its corner.
    const auto atFc = settledSineResponse (makeBiquad (c), c.sampleRate, c.frequency);
    switch (c.design)
    {
        case Design::bandPass:
            EXPECT_NEAR (20.0 * std::log10 (atFc.gain), 0.0, 0.001) << describe (c);
            EXPECT_NEAR (atFc.phase, 0.0, 1e-3) << describe (c);
            break;
        case Design::lowPass:
            EXPECT_NEAR (atFc.gain, c.param, 0.001 * c.param) << describe (c);
            break;
        case Design::lowShelf:
            EXPECT_NEAR (20.0 * std::log10 (atFc.gain), c.param / 2.0, 0.01) << describe (c);
            EXPECT_NEAR (20.0 * std::log10 (settledSineResponse (makeBiquad (c), c.sampleRate, c.frequency / 20.0).gain),
                         c.param, 0.05)
                << describe (c) << ", well below the corner";
            break;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Designs, BiquadDesign,
    ::testing::Values (DesignCase { Design::bandPass, 48000.0, 6500.0, 0.0 },
                       DesignCase { Design::bandPass, 48000.0, 2000.0, 0.0 },
                       DesignCase { Design::bandPass, 44100.0, 12000.0, 0.0 },
                       DesignCase { Design::bandPass, 22050.0, 3000.0, 0.0 },
                       DesignCase { Design::bandPass, 192000.0, 12000.0, 0.0 },
                       DesignCase { Design::lowPass, 48000.0, 120.0, 0.5412 },
                       DesignCase { Design::lowPass, 48000.0, 120.0, 1.3066 },
                       DesignCase { Design::lowPass, 192000.0, 40.0, 1.3066 },
                       DesignCase { Design::lowPass, 22050.0, 300.0, 0.5412 },
                       DesignCase { Design::lowShelf, 48000.0, 120.0, -12.0 },
                       DesignCase { Design::lowShelf, 44100.0, 300.0, -24.0 },
                       DesignCase { Design::lowShelf, 192000.0, 40.0, -6.0 },
                       DesignCase { Design::lowShelf, 48000.0, 200.0, 6.0 }));

TEST (Biquad, NewFilterPassesItsInputUnchanged)
{
    Biquad f;
    Random rng;
    for (int n = 0; n < 1000; ++n)
    {
        const float x = rng.bipolar();
        ASSERT_EQ (f.process (x, n % 2), x) << "sample " << n;
    }
}

TEST (Biquad, ZeroDbShelfIsAnExactIdentityFromAClearedState)
{
    for (const double sampleRate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const double frequency : { 40.0, 120.0, 300.0, 5000.0 })
        {
            Biquad f;
            f.setLowShelf (sampleRate, frequency, 0.0);
            EXPECT_EQ (f.b0, 1.0);
            EXPECT_EQ (f.b1, f.a1);
            EXPECT_EQ (f.b2, f.a2);

            Random rng;
            for (int n = 0; n < 2000; ++n)
            {
                const float x = rng.bipolar();
                ASSERT_EQ (f.process (x, 0), x) << frequency << " Hz at " << sampleRate << " Hz, sample " << n;
            }
        }
}

TEST (Biquad, StateLeftFromAnEarlierGainDecaysAfterTheShelfReturnsToZeroDb)
{
    Biquad f;
    f.setLowShelf (48000.0, 120.0, -12.0);
    Random rng;
    for (int n = 0; n < 4800; ++n)
        f.process (rng.bipolar(), 0);

    f.setLowShelf (48000.0, 120.0, 0.0);
    const float first = rng.bipolar();
    EXPECT_NE (f.process (first, 0), first) << "the old state must carry over into the new design";

    float lastError = 1.0f;
    for (int n = 0; n < 48000; ++n)
    {
        const float x = rng.bipolar();
        lastError = std::abs (f.process (x, 0) - x);
    }
    EXPECT_LT (lastError, 1e-6f);
}

TEST (Biquad, DesignsAboveFortyFivePercentOfTheRateUseTheLimit)
{
    struct Limit
    {
        double sampleRate, requested, limit;
    };
    for (const auto l : { Limit { 22050.0, 12000.0, 9922.5 }, Limit { 44100.0, 20000.0, 19845.0 } })
    {
        Biquad requested, atLimit, below;
        requested.setBandPass (l.sampleRate, l.requested);
        atLimit.setBandPass (l.sampleRate, l.limit);
        below.setBandPass (l.sampleRate, l.limit - 1.0);
        EXPECT_NEAR (requested.a1, atLimit.a1, 1e-12) << l.sampleRate;
        EXPECT_NEAR (requested.b0, atLimit.b0, 1e-12) << l.sampleRate;
        EXPECT_GT (std::abs (below.a1 - atLimit.a1), 1e-6) << "the limit must not act below it";

        requested.setLowPass (l.sampleRate, l.requested, 0.7);
        atLimit.setLowPass (l.sampleRate, l.limit, 0.7);
        EXPECT_NEAR (requested.a1, atLimit.a1, 1e-12) << l.sampleRate;
        EXPECT_NEAR (requested.b1, atLimit.b1, 1e-12) << l.sampleRate;

        requested.setLowShelf (l.sampleRate, l.requested, -6.0);
        atLimit.setLowShelf (l.sampleRate, l.limit, -6.0);
        EXPECT_NEAR (requested.a1, atLimit.a1, 1e-12) << l.sampleRate;
        EXPECT_NEAR (requested.b1, atLimit.b1, 1e-12) << l.sampleRate;
    }
}

TEST (Biquad, ChannelsKeepSeparateStates)
{
    Biquad stereo;
    stereo.setBandPass (48000.0, 6500.0);
    Biquad mono = stereo;

    Random rng;
    std::vector<float> left (500), right (500);
    for (std::size_t n = 0; n < left.size(); ++n)
    {
        left[n] = rng.bipolar();
        right[n] = 0.25f * rng.bipolar();
    }

    // Channel 0 alone leaves channel 1 at rest.
    for (std::size_t n = 0; n < 100; ++n)
        stereo.process (left[n], 0);
    EXPECT_EQ (stereo.s1[1], 0.0);
    EXPECT_EQ (stereo.s2[1], 0.0);
    stereo.reset();

    // Interleaved stereo gives what two separate filters give.
    Biquad rightAlone = mono;
    for (std::size_t n = 0; n < left.size(); ++n)
    {
        ASSERT_EQ (stereo.process (left[n], 0), mono.process (left[n], 0)) << n;
        ASSERT_EQ (stereo.process (right[n], 1), rightAlone.process (right[n], 0)) << n;
    }
}

TEST (Biquad, DesignsKeepTheStateAndResetKeepsTheCoefficients)
{
    Biquad f;
    f.setBandPass (48000.0, 6500.0);
    Random rng;
    for (int n = 0; n < 100; ++n)
    {
        f.process (rng.bipolar(), 0);
        f.process (rng.bipolar(), 1);
    }
    const Biquad before = f;

    f.setBandPass (48000.0, 3000.0);
    f.setLowPass (48000.0, 120.0, 0.5412);
    f.setLowShelf (48000.0, 120.0, -10.0);
    EXPECT_EQ (0, std::memcmp (f.s1, before.s1, sizeof f.s1));
    EXPECT_EQ (0, std::memcmp (f.s2, before.s2, sizeof f.s2));

    const Biquad designed = f;
    f.reset();
    EXPECT_EQ (f.s1[0], 0.0);
    EXPECT_EQ (f.s1[1], 0.0);
    EXPECT_EQ (f.s2[0], 0.0);
    EXPECT_EQ (f.s2[1], 0.0);
    EXPECT_EQ (f.b0, designed.b0);
    EXPECT_EQ (f.b1, designed.b1);
    EXPECT_EQ (f.b2, designed.b2);
    EXPECT_EQ (f.a1, designed.a1);
    EXPECT_EQ (f.a2, designed.a2);
}
} // namespace

// The run functions filter in vector lanes; every sample must be what process() gives frame by
// frame, bit for bit, for runs of every length around the lanes' width of four, in place or not.
TEST (Biquad, RunsGiveWhatProcessGivesFrameByFrame)
{
    std::vector<float> left (300), right (300);
    for (std::size_t n = 0; n < left.size(); ++n)
    {
        left[n] = static_cast<float> (std::sin (0.37 * static_cast<double> (n)) * 0.8 + 0.1 * std::cos (3.1 * static_cast<double> (n)));
        right[n] = static_cast<float> (std::sin (0.11 * static_cast<double> (n) + 1.0) * 0.5);
    }

    for (const int run : { 1, 3, 4, 5, 7, 8, 128 })
    {
        Biquad a, b, refA, refB;
        a.setLowPass (48000.0, 120.0, 0.5412);
        b.setLowPass (48000.0, 120.0, 1.3066);
        refA = a;
        refB = b;

        std::vector<float> stereo0 (left.size()), stereo1 (left.size()), cascade (left), inPlace0 (left), inPlace1 (right);
        std::vector<float> cascade0 (left), cascade1 (right), stereoPeaks, cascadePeaks, stereoCascadePeaks;
        Biquad stereoFilter = a, inPlaceFilter = a, cascadeFirst = a, cascadeSecond = b, stereoFirst = a, stereoSecond = b;
        for (std::size_t start = 0; start < left.size(); start += static_cast<std::size_t> (run))
        {
            const int n = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (run), left.size() - start));
            stereoFilter.processRunFollowing (left.data() + start, right.data() + start, stereo0.data() + start, stereo1.data() + start, n,
                                              [&] (float peak) { stereoPeaks.push_back (peak); });
            inPlaceFilter.processRun (inPlace0.data() + start, inPlace1.data() + start, inPlace0.data() + start, inPlace1.data() + start, n);
            cascadeFirst.processCascadeMonoFollowing (cascadeSecond, cascade.data() + start, cascade.data() + start, n,
                                                      [&] (float peak) { cascadePeaks.push_back (peak); });
            stereoFirst.processCascadeStereoFollowing (stereoSecond, cascade0.data() + start, cascade1.data() + start,
                                                       cascade0.data() + start, cascade1.data() + start, n,
                                                       [&] (float peak) { stereoCascadePeaks.push_back (peak); });
        }

        Biquad frameByFrame = refA, stereoRefA = refA, stereoRefB = refB;
        ASSERT_EQ (stereoPeaks.size(), left.size());
        ASSERT_EQ (cascadePeaks.size(), left.size());
        ASSERT_EQ (stereoCascadePeaks.size(), left.size());
        for (std::size_t n = 0; n < left.size(); ++n)
        {
            const float cascaded0 = stereoRefB.process (stereoRefA.process (left[n], 0), 0);
            const float cascaded1 = stereoRefB.process (stereoRefA.process (right[n], 1), 1);
            ASSERT_EQ (cascade0[n], cascaded0) << "run " << run << " frame " << n;
            ASSERT_EQ (cascade1[n], cascaded1) << "run " << run << " frame " << n;
            ASSERT_EQ (stereoCascadePeaks[n], std::max (std::abs (cascaded0), std::abs (cascaded1))) << "run " << run << " frame " << n;
            ASSERT_EQ (cascadePeaks[n], std::abs (cascade[n])) << "run " << run << " frame " << n;
            ASSERT_EQ (stereoPeaks[n], std::max (std::abs (stereo0[n]), std::abs (stereo1[n]))) << "run " << run << " frame " << n;
            const float expected0 = frameByFrame.process (left[n], 0);
            const float expected1 = frameByFrame.process (right[n], 1);
            ASSERT_EQ (stereo0[n], expected0) << "run " << run << " frame " << n;
            ASSERT_EQ (stereo1[n], expected1) << "run " << run << " frame " << n;
            ASSERT_EQ (inPlace0[n], expected0) << "run " << run << " frame " << n;
            ASSERT_EQ (inPlace1[n], expected1) << "run " << run << " frame " << n;
            ASSERT_EQ (cascade[n], refB.process (refA.process (left[n], 0), 0)) << "run " << run << " frame " << n;
        }
        // The state carries on as if it had been filtered frame by frame.
        EXPECT_EQ (cascadeFirst.s1[0], refA.s1[0]);
        EXPECT_EQ (cascadeSecond.s2[0], refB.s2[0]);
        EXPECT_EQ (stereoFilter.s1[1], frameByFrame.s1[1]);
        EXPECT_EQ (stereoSecond.s2[1], stereoRefB.s2[1]);
    }
}
