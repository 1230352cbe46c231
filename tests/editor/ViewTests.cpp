// The history view probed at pixels. At 292 x 458 the upper plot's trace area runs from x 46 to
// 280, with 0 dB on row 22 and -72 dB on row 210; grid rows lie at 22, 53, 84, 116, 147 and 178,
// and the default -30 dB threshold on row 100.
#include "EditorTestSupport.h"

#include <vector>

using kittest::blueness;

namespace
{
constexpr int x0 = 46, x1 = 280, top = 22, floorRow = 210;

struct ViewProbe : ::testing::Test
{
    ViewProbe()
    {
        VantorLookAndFeel lnf { kittest::productAccents };   // sets the product's accents
        view.setBounds (0, 0, 292, 458);
        view.setTitles ("SIBILANCE (esses)", "POPS (p and b)");
    }

    // Pushes n frames with the same values in both sections.
    void push (int n, float level, float reduction)
    {
        std::vector<float> l (static_cast<size_t> (n), level), r (static_cast<size_t> (n), reduction);
        view.pushFrames (l.data(), r.data(), l.data(), r.data(), n);
    }

    juce::Image paint() { return edtest::render (view, false); }

    OrvanView view;
};

// The plot's own surface reads about (10, 11, 19); the level area about (49, 54, 69).
bool isGrey (juce::Colour c) { return c.getRed() > 30 && std::abs (int (c.getRed()) - int (c.getGreen())) < 12; }
bool isRed (juce::Colour c) { return c.getRed() > 150 && c.getGreen() < 110 && c.getBlue() < 100; }
bool isBare (juce::Colour c) { return c.getRed() < 20 && c.getGreen() < 20 && c.getBlue() < 30; }
} // namespace

TEST_F (ViewProbe, WithNoHistoryOrOneFrameOnlyTheScaleTitleAndThresholdShow)
{
    for (int frames : { 0, 1 })
    {
        SCOPED_TRACE (frames);
        push (frames, 0.0f, 24.0f);
        const auto image = paint();
        for (int y : { 30, 70, 130, 200 })
            for (int x : { 60, 200, 279 })
                EXPECT_TRUE (isBare (image.getPixelAt (x, y))) << x << "," << y << " " << image.getPixelAt (x, y).toString();

        EXPECT_GT (blueness (image.getPixelAt (200, 100)), 80) << "threshold line";
        EXPECT_GT (blueness (image.getPixelAt (43, 100)), 80) << "threshold marker";
        EXPECT_GT (image.getPixelAt (200, 53).getRed(), 20) << "grid line";
        EXPECT_TRUE (isBare (image.getPixelAt (200, 54)));
    }
}

TEST_F (ViewProbe, LevelsAreClampedToTheScale)
{
    // Silence lies on the -72 dB line: nothing grey above it and nothing spilling below it.
    push (900, -120.0f, 0.0f);
    auto image = paint();
    for (int y : { 150, 205, 213, 225 })
        EXPECT_FALSE (isGrey (image.getPixelAt (200, y))) << y;

    push (900, -60.0f, 0.0f);
    image = paint();
    EXPECT_TRUE (isGrey (image.getPixelAt (200, 205)));
    EXPECT_FALSE (isGrey (image.getPixelAt (200, 213))) << "the area ends on the -72 dB line";

    // A level above 0 dB stops at the 0 dB line.
    push (900, 6.0f, 0.0f);
    image = paint();
    EXPECT_TRUE (isGrey (image.getPixelAt (270, top + 2)));
    EXPECT_TRUE (isGrey (image.getPixelAt (270, 205)));
    EXPECT_FALSE (isGrey (image.getPixelAt (270, top - 3)));
}

TEST_F (ViewProbe, ReductionBarsHangFromTheTopAndAreCappedAt24dB)
{
    struct Case { float reduction; int lastRedRow; };   // -1: no bar at all
    const Case cases[] {
        { 0.04f, -1 },
        { 0.05f, top },            // one pixel tall
        { 12.0f, top + 46 },       // 12 / 24 of half of 188
        { 24.0f, top + 93 },       // half the trace height
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reduction);
        push (900, -72.0f, c.reduction);
        const auto image = paint();
        for (int y = 0; y < 230; ++y)
        {
            if (y == 100)
                continue;   // the threshold line is drawn over the bars
            const bool red = isRed (image.getPixelAt (200, y));
            const bool shouldBeRed = c.lastRedRow >= 0 && y >= top && y <= c.lastRedRow;
            ASSERT_EQ (red, shouldBeRed) << "row " << y << " " << image.getPixelAt (200, y).toString();
        }
    }

    // 30 dB draws exactly what 24 dB draws.
    push (900, -72.0f, 24.0f);
    const auto at24 = paint();
    push (900, -72.0f, 30.0f);
    const auto at30 = paint();
    for (int y = 0; y < 458; ++y)
        for (int x = 0; x < 292; ++x)
            ASSERT_EQ (at24.getPixelAt (x, y), at30.getPixelAt (x, y)) << x << "," << y;
}

TEST_F (ViewProbe, TheNewestFrameSitsOnTheRightEdgeAndOnly900AreKept)
{
    // 100 frames at 0 dB: the trace covers only the last 100 steps of the plot.
    push (100, 0.0f, 0.0f);
    auto image = paint();
    EXPECT_EQ (view.getCount(), 100);
    EXPECT_TRUE (isGrey (image.getPixelAt (275, 70)));
    EXPECT_TRUE (isGrey (image.getPixelAt (x1 - 24, 70)));
    EXPECT_FALSE (isGrey (image.getPixelAt (x1 - 28, 70)));

    // 1000 more frames, numbered by their level: the oldest kept is number 100.
    std::vector<float> levels (1000), zeros (1000, 0.0f);
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = -static_cast<float> (i) * 0.05f;
    view.pushFrames (levels.data(), zeros.data(), levels.data(), zeros.data(), 1000);
    EXPECT_EQ (view.getCount(), 900);
    EXPECT_FLOAT_EQ (view.levelAt (0, 0), levels[100]);
    EXPECT_FLOAT_EQ (view.levelAt (1, 899), levels[999]);

    // Now the area covers the whole trace width and slopes down to the right, from -5 dB (row 35)
    // at the left edge to -50 dB (row 152) at the right.
    image = paint();
    EXPECT_TRUE (isGrey (image.getPixelAt (x0 + 2, floorRow - 2)));
    EXPECT_TRUE (isGrey (image.getPixelAt (x0 + 2, 40)));
    EXPECT_FALSE (isGrey (image.getPixelAt (x1 - 2, 140)));
    EXPECT_TRUE (isGrey (image.getPixelAt (x1 - 2, 160)));
}

TEST_F (ViewProbe, AnOffSectionGreysItsTitleAndDimsItsThresholdButKeepsItsData)
{
    push (900, -40.0f, 12.0f);
    view.setSectionState (0, -30.0f, true);
    const auto on = paint();
    view.setSectionState (0, -30.0f, false);
    const auto off = paint();

    // Threshold line at 242 / 255 of the accent when on, 89 / 255 when off, over the plot.
    const auto surface = on.getPixelAt (200, 95).withAlpha (1.0f);
    EXPECT_TRUE (kittest::near (on.getPixelAt (200, 100), kittest::over (surface, vantor::accent.withAlpha (uint8_t (242)))));
    EXPECT_TRUE (kittest::near (off.getPixelAt (200, 100), kittest::over (surface, vantor::accent.withAlpha (uint8_t (89)))))
        << off.getPixelAt (200, 100).toString();

    // Title: accent text when on; dim, longer text ("  (OFF)") when off.
    const auto titleStats = [] (const juce::Image& image)
    {
        int maxBlue = 0, rightmost = 0;
        for (int y = 9; y < 22; ++y)
            for (int x = x0 + 2; x < 284; ++x)
                if (const auto c = image.getPixelAt (x, y); c.getRed() > 45)
                {
                    maxBlue = std::max (maxBlue, blueness (c));
                    rightmost = std::max (rightmost, x);
                }
        return std::pair { maxBlue, rightmost };
    };
    const auto [onBlue, onRight] = titleStats (on);
    const auto [offBlue, offRight] = titleStats (off);
    EXPECT_GT (onBlue, 60);
    EXPECT_LT (offBlue, 50);
    EXPECT_GT (offRight, onRight + 20);

    // The lower plot is untouched, and the data keep being drawn in the upper one.
    EXPECT_TRUE (isRed (off.getPixelAt (200, top + 20)));
    EXPECT_TRUE (isGrey (off.getPixelAt (200, 190)));
    EXPECT_EQ (on.getPixelAt (200, 326), off.getPixelAt (200, 326));
}

TEST (OrvanViewGeometry, PlotsAndTraceAreaAtTheOpeningSize)
{
    const auto plots = OrvanView::plotsOf (292.0f, 458.0f);
    EXPECT_EQ (plots[0], juce::Rectangle<float> (8.0f, 8.0f, 276.0f, 216.0f));
    EXPECT_EQ (plots[1], juce::Rectangle<float> (8.0f, 234.0f, 276.0f, 216.0f));

    const auto g = OrvanView::geometryOf (plots[0]);
    EXPECT_FLOAT_EQ (g.x0, 46.0f);
    EXPECT_FLOAT_EQ (g.x1 - g.x0, 234.0f);
    EXPECT_FLOAT_EQ (g.top, 22.0f);
    EXPECT_FLOAT_EQ (g.scale, 188.0f);
    EXPECT_FLOAT_EQ (g.yOf (-120.0f), 210.0f);
    EXPECT_FLOAT_EQ (g.yOf (std::numeric_limits<float>::quiet_NaN()), 210.0f);
    EXPECT_FLOAT_EQ (g.yOf (3.0f), 22.0f);

    // A view too small for its margins has empty plots and still paints its background.
    const auto tiny = OrvanView::plotsOf (10.0f, 12.0f);
    EXPECT_TRUE (tiny[0].isEmpty());
    EXPECT_TRUE (tiny[1].isEmpty());
    OrvanView view;
    view.setBounds (0, 0, 10, 12);
    std::vector<float> v (5, -10.0f);
    view.pushFrames (v.data(), v.data(), v.data(), v.data(), 5);
    EXPECT_EQ (edtest::render (view, false).getPixelAt (5, 6), palette::background);
}
