// The chassis: the backdrop's unfilled corners, the rails and screws, the panels, the header art
// with missing images, and the footer.
#include "EditorTestSupport.h"

#include <ChassisPainting.h>
#include <OrvanBinaryData.h>

using edtest::EditorFixture;

namespace
{
juce::Image blank (int w, int h)
{
    return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
}

// The leftmost and rightmost columns in a strip that hold a pixel of at least `minRed` red.
std::pair<int, int> inkColumns (const juce::Image& image, juce::Rectangle<int> strip, int minRed)
{
    int left = -1, right = -1;
    for (int x = strip.getX(); x < strip.getRight(); ++x)
        for (int y = strip.getY(); y < strip.getBottom(); ++y)
            if (image.getPixelAt (x, y).getRed() >= minRed)
            {
                left = left < 0 ? x : left;
                right = x;
                break;
            }
    return { left, right };
}
} // namespace

TEST (Chassis, TheBackdropLeavesItsRoundedCornersUnfilled)
{
    auto image = blank (200, 120);
    {
        juce::Graphics g (image);
        paintBackdrop (g, { 0.0f, 0.0f, 200.0f, 120.0f }, 14.0f);
    }
    for (auto [x, y] : { std::pair { 0, 0 }, { 2, 2 }, { 199, 0 }, { 0, 119 }, { 197, 117 } })
        EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
    for (auto [x, y] : { std::pair { 7, 7 }, { 100, 60 }, { 192, 112 } })
        EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 255) << x << "," << y;

    // Top darker-to-flat gradient: the top is lighter than the flat lower 40 %.
    EXPECT_GT (image.getPixelAt (20, 8).getBlue(), image.getPixelAt (20, 100).getBlue());
    EXPECT_EQ (image.getPixelAt (20, 100), image.getPixelAt (20, 110));
}

TEST_F (EditorFixture, TheWindowPaintsItsChassisButNotOutsideTheBackdropsCorners)
{
    const auto image = edtest::render (*editor, false);

    // Outside the rounded corners and beyond the rails' ends nothing is painted.
    for (auto [x, y] : { std::pair { 0, 0 }, { 999, 0 }, { 0, 579 }, { 999, 579 }, { 3, 2 }, { 996, 577 } })
        EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;

    // The rails cover the outermost columns between rows 10 and 570, slat and gap by turns.
    EXPECT_EQ (image.getPixelAt (0, 300).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (999, 300).getAlpha(), 255);
    EXPECT_NE (image.getPixelAt (4, 14), image.getPixelAt (4, 17));

    // A screw in each corner: its lit upper-left side (off the slot) is much brighter than the
    // chassis.
    for (auto [x, y] : { std::pair { 15, 18 }, { 978, 18 }, { 15, 561 }, { 978, 561 } })
        EXPECT_GT (image.getPixelAt (x, y).getRed(), 60) << x << "," << y;

    // Section panels carry the deep accent's tint; the view's panel does not.
    const auto section = image.getPixelAt (450, 130), view = image.getPixelAt (150, 70 + 200);
    EXPECT_GT (kittest::blueness (section), kittest::blueness (view) + 10);
}

TEST (Chassis, AMissingImageSkipsItsStepAndItsGap)
{
    const auto mascot = juce::ImageFileFormat::loadFrom (BinaryData::dog_png, static_cast<size_t> (BinaryData::dog_pngSize));
    const auto wordmark = juce::ImageFileFormat::loadFrom (BinaryData::wordmark_png, static_cast<size_t> (BinaryData::wordmark_pngSize));
    ASSERT_TRUE (mascot.isValid());
    ASSERT_TRUE (wordmark.isValid());
    EXPECT_EQ (mascot.getBounds(), juce::Rectangle<int> (0, 0, 900, 1017));
    EXPECT_EQ (wordmark.getBounds(), juce::Rectangle<int> (0, 0, 895, 232));

    VantorLookAndFeel lnf { kittest::productAccents };
    const juce::Rectangle<int> content (32, 26, 720, 38);

    struct Case { bool withMascot, withWordmark; int titleX; };
    const Case cases[] {
        { true, true, 296 },     // 32 + 38 + 8 + 200 + 18
        { false, true, 250 },    // 32 + 200 + 18
        { true, false, 78 },     // 32 + 38 + 8
        { false, false, 32 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.withMascot ? "mascot " : "") + (c.withWordmark ? "wordmark" : ""));
        auto image = kittest::canvas (800, 90);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        const auto title = paintHeaderArt (g, content, c.withMascot ? mascot : juce::Image(),
                                           c.withWordmark ? wordmark : juce::Image(), lnf.monoFont (22.0f));
        EXPECT_EQ (title, juce::Rectangle<int> (c.titleX, 26, 752 - c.titleX, 38));

        // "ORVAN" in the accent starts within a few pixels of the title's left edge.
        const auto [left, right] = inkColumns (image, { 0, 26, 800, 38 }, 120);
        EXPECT_GE (left, c.titleX);
        EXPECT_LE (left, c.titleX + 4);
        EXPECT_GT (right, c.titleX + 30);
    }

    // In a content area narrower than the art, the title gets what is left, and nothing breaks.
    auto image = blank (100, 40);
    juce::Graphics g (image);
    const auto squeezed = paintHeaderArt (g, { 0, 0, 30, 38 }, mascot, wordmark, lnf.monoFont (22.0f));
    EXPECT_EQ (squeezed.getWidth(), 0);
    EXPECT_EQ (squeezed.getX(), 30);
}

TEST_F (EditorFixture, TheArtIsAFaintWatermarkAndTheFooterSitsAtBothEndsOfItsStrip)
{
    const auto image = edtest::render (*editor, false);

    // The mascot and wordmark show at about 6 % opacity: visible, yet far dimmer than the title.
    const auto [artLeft, artRight] = inkColumns (image, { 32, 26, 260, 38 }, 35);
    EXPECT_GE (artLeft, 32);
    EXPECT_LT (artRight, 296);
    EXPECT_EQ (inkColumns (image, { 32, 26, 260, 38 }, 70).first, -1) << "the art must stay faint";
    EXPECT_GE (inkColumns (image, { 296, 26, 100, 38 }, 120).first, 296);

    // Footer: the maker's line from the left inset, the web address ending at the right inset.
    for (int width : { 1000, 860, 1700 })
    {
        SCOPED_TRACE (width);
        editor->setSize (width, 580);
        const auto footer = edtest::render (*editor, false);
        const juce::Rectangle<int> strip (26, 558, width - 52, 22);   // between the screws
        const auto [left, right] = inkColumns (footer, strip, 90);
        EXPECT_GE (left, VantorOrvanEditor::footerInset);
        EXPECT_LE (left, VantorOrvanEditor::footerInset + 3);
        EXPECT_LE (right, width - VantorOrvanEditor::footerInset);
        EXPECT_GE (right, width - VantorOrvanEditor::footerInset - 3);

        // Both texts stay clear of the language switch at these widths.
        const auto lang = editor->getTooltips().langSwitch.getBounds();
        EXPECT_EQ (inkColumns (footer, strip.withLeft (lang.getX() - 6).withWidth (lang.getWidth() + 12), 90).first, -1);
    }
}
