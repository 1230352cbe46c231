// The two output meters probed at pixels: the ladder's lit segments and zone colours, and the
// arc meter's needle and scale.
#include "EditorTestSupport.h"

#include <cmath>

using kittest::near;
using kittest::over;

namespace
{
// The opaque yellow of the ladder's middle zone, which segments 11 to 13 show when lit.
const juce::Colour yellow { 0xffffff00u };

// Each test owns a look-and-feel built from the product accents, which lives as long as the test.
struct Meters : ::testing::Test
{
    VantorLookAndFeel lnf { kittest::productAccents };
};

// Sets levelDb directly rather than through showLevel, so the picture shows that level with
// nothing else changed, on a 16 px wide ladder of the given height.
juce::Image paintLadder (float level, int height)
{
    VantorLadderMeter ladder;
    ladder.setBounds (0, 0, 16, height);
    ladder.levelDb = level;
    return edtest::render (ladder, false);
}
} // namespace

TEST_F (Meters, TheLadderLightsOneSegmentPer3dBInItsZoneColours)
{
    struct Case { float level; int lit; };
    // Each segment is 3 dB above -48 dB: -24 dB gives 24 / 3 = 8 lit. The last segment needs -1.5
    // dB, so -1.6 stops at 15. Levels below -48 and above 0 clamp to 0 and 16.
    const Case cases[] {
        { -100.0f, 0 }, { -48.0f, 0 }, { -24.0f, 8 }, { -15.0f, 11 }, { -6.0f, 14 },
        { -1.6f, 15 }, { -1.5f, 16 }, { 0.0f, 16 }, { 12.0f, 16 },
    };
    // The colour an unlit segment shows over the black the picture is rendered on.
    const auto unlit = over (juce::Colours::black, palette::textDim.withAlpha (uint8_t (0x26)));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        EXPECT_EQ (VantorLadderMeter::litSegments (c.level), c.lit);

        // 16 x 434: segments 26 px high with 1-px gaps, segment i from row 408 - 27 i.
        const auto image = paintLadder (c.level, 434);
        for (int i = 0; i < 16; ++i)
        {
            // Zones by index: 0 to 10 accent, 11 to 13 yellow, 14 and 15 alert; any segment at or
            // above the lit count is unlit.
            const auto expected = i >= c.lit ? unlit : i <= 10 ? vantor::accent : i <= 13 ? yellow : palette::alert;
            // Segment 0 starts at 434 - 26 = 408, and each next one is 26 + 1 = 27 rows higher, so
            // segment 15 starts at row 3.
            const int y = 408 - 27 * i;
            EXPECT_TRUE (near (image.getPixelAt (8, y + 13), expected, 1)) << "segment " << i;
            EXPECT_TRUE (near (image.getPixelAt (8, y), expected, 1)) << "segment " << i << " top row";
            EXPECT_EQ (image.getPixelAt (8, y - 1), juce::Colours::black) << "gap above segment " << i;
        }
        // Above segment 15's top row 3 and its gap row 2, rows 0 and 1 are left over.
        EXPECT_EQ (image.getPixelAt (8, 1), juce::Colours::black) << "rows left over at the top stay black";
    }
}

TEST_F (Meters, AShortLadderUsesOnePixelSegmentsAndClipsWhatDoesNotFit)
{
    // 40 px: segments 1 px high on rows 39, 37, ... 9.
    auto image = paintLadder (0.0f, 40);
    // On this ladder segment i sits on row 39 - 2 i, so segment 0 is on row 39 and segment 15 on
    // row 9.
    EXPECT_TRUE (near (image.getPixelAt (4, 39), vantor::accent, 1));
    EXPECT_TRUE (near (image.getPixelAt (4, 9), palette::alert, 1));
    EXPECT_EQ (image.getPixelAt (4, 38), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (4, 8), juce::Colours::black);

    // 20 px: only segments 0 to 9 land on the component.
    image = paintLadder (0.0f, 20);
    // Segment 9 lands on row 19 - 18 = 1 and is still in the accent zone; segments 10 and up would
    // fall on negative rows.
    EXPECT_TRUE (near (image.getPixelAt (4, 19), vantor::accent, 1));
    EXPECT_TRUE (near (image.getPixelAt (4, 1), vantor::accent, 1));
    EXPECT_EQ (image.getPixelAt (4, 0), juce::Colours::black);
}

TEST_F (Meters, TheNeedleRestsAtBothEndsAndCrossesIntoTheAlertZoneAtMinus8Point7dB)
{
    constexpr float pi = juce::MathConstants<float>::pi;
    // Anything at or below -36 dB rests at -90 degrees and anything at or above 10 dB at +90, so
    // the scale spans -36 to 10 dB.
    EXPECT_FLOAT_EQ (VantorVuArc::needleAngle (-100.0f), -pi / 2);
    EXPECT_FLOAT_EQ (VantorVuArc::needleAngle (-36.0f), -pi / 2);
    EXPECT_NEAR (VantorVuArc::needleAngle (-8.7f), pi / 5, 1e-5);
    EXPECT_NEAR (VantorVuArc::needleAngle (0.0f), 76.15f * pi / 180.0f, 1e-3);
    EXPECT_FLOAT_EQ (VantorVuArc::needleAngle (10.0f), pi / 2);

    // 92 x 34: centre (46, 24.7), radius 18.7, so the needle reaches 17.2 px.
    VantorVuArc vu;
    vu.setBounds (0, 0, 92, 34);
    const auto needleAt = [&vu] (float level)
    {
        vu.levelDb = level;
        return edtest::render (vu, false);
    };
    // A bright, near-neutral pixel, which tells the needle apart from the blue-tinted accent
    // scale.
    const auto isNeedle = [] (juce::Colour c) { return c.getRed() > 150 && c.getGreen() > 150 && c.getBlue() > 160 && kittest::blueness (c) < 40; };

    const auto low = needleAt (-100.0f);
    const auto high = needleAt (10.0f);
    // Ten pixels left and right of centre x 46, near the centre row: at rest on the left the
    // needle covers only the left point, and pinned right only the right one.
    EXPECT_TRUE (isNeedle (low.getPixelAt (36, 24))) << low.getPixelAt (36, 24).toString();
    EXPECT_FALSE (isNeedle (low.getPixelAt (56, 24)));
    EXPECT_TRUE (isNeedle (high.getPixelAt (56, 24)));
    EXPECT_FALSE (isNeedle (high.getPixelAt (36, 24)));

    // The scale: accent up to 36 degrees right of twelve o'clock, the alert colour after it.
    const auto scaleAt = [&low] (float degrees)
    {
        const float a = degrees * pi / 180.0f;
        // Degrees clockwise from twelve o'clock to a pixel on the scale's radius: 0 degrees gives
        // (46, 24.7 - 18.7 = 6).
        return low.getPixelAt (juce::roundToInt (46.0f + 18.7f * std::sin (a)), juce::roundToInt (24.7f - 18.7f * std::cos (a)));
    };
    // The loose tolerance of 40 absorbs anti-aliasing on the thin arc.
    EXPECT_TRUE (near (scaleAt (-45.0f), vantor::accent, 40)) << scaleAt (-45.0f).toString();
    EXPECT_TRUE (near (scaleAt (0.0f), vantor::accent, 40));
    EXPECT_TRUE (near (scaleAt (65.0f), palette::alert, 40)) << scaleAt (65.0f).toString();
}
