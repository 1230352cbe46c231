// The pill button and the language switch, painted and probed at the pixels their geometry gives.
#include "KitTestSupport.h"

#include <VantorButtons.h>
#include <VantorLookAndFeel.h>

#include <gtest/gtest.h>

#include <algorithm>

using kittest::blueness;
using kittest::canvas;
using kittest::near;
using kittest::over;
using kittest::productAccents;

namespace
{
// Paints straight into an image, without the clip a component's own painting would add, so
// anything drawn outside the button shows.
struct PaintablePill : VantorPillButton
{
    using VantorPillButton::VantorPillButton;
    using VantorPillButton::paintButton;
};

struct PaintableSwitch : VantorLangSwitch
{
    using VantorLangSwitch::paintButton;
};

class KitButtons : public ::testing::Test
{
protected:
    juce::Image paintPill (const juce::String& text, int width, bool on, bool highlighted, bool down, int canvasWidth = 80)
    {
        PaintablePill pill (text);
        pill.setLookAndFeel (&lnf);
        pill.setSize (width, 24);
        pill.setToggleState (on, juce::dontSendNotification);
        auto image = canvas (canvasWidth, 24);
        {
            juce::Graphics g (image);
            pill.paintButton (g, highlighted, down);
        }
        pill.setLookAndFeel (nullptr);
        return image;
    }

    VantorLookAndFeel lnf { productAccents };
};

// The most accent-like pixel in a region: text in the accent reads far bluer than grey text.
int maxBlueness (const juce::Image& image, juce::Rectangle<int> area)
{
    int most = -255;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            most = std::max (most, blueness (image.getPixelAt (x, y)));
    return most;
}
} // namespace

//==============================================================================
TEST_F (KitButtons, PillFillOutlineAndTextFollowItsState)
{
    const auto accent = productAccents.accent;
    const auto onFill = over (juce::Colours::black, accent.withAlpha (0.16f));
    const auto hoverFill = juce::Colour (0xff2c2e36u);

    struct Case
    {
        const char* what;
        bool on, highlighted, down;
        juce::Colour fill, outline;
        float outlineCoverage; // of pixel column 1 by a line centred on x = 1
        bool accentText;
    };

    // Hover and press change only a pill that is off; a pressed pill is also hovered.
    const Case cases[] {
        { "off", false, false, false, palette::panel, palette::textDim.withAlpha (0.55f), 0.5f, false },
        { "off, hovered", false, true, false, hoverFill, palette::textDim.withAlpha (0.55f), 0.5f, false },
        { "off, pressed", false, true, true, hoverFill, palette::textDim, 0.5f, false },
        { "on", true, false, false, onFill, accent, 0.8f, true },
        { "on, hovered", true, true, false, onFill, accent, 0.8f, true },
        { "on, pressed", true, true, true, onFill, accent, 0.8f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto image = paintPill ("ON", 60, c.on, c.highlighted, c.down);

        EXPECT_TRUE (near (image.getPixelAt (3, 12), c.fill)) << image.getPixelAt (3, 12).toDisplayString (true);
        const auto expectedOutline = over (c.fill, c.outline, c.outlineCoverage);
        EXPECT_TRUE (near (image.getPixelAt (1, 12), expectedOutline, 4))
            << image.getPixelAt (1, 12).toDisplayString (true) << " expected " << expectedOutline.toDisplayString (true);

        const auto textBlueness = maxBlueness (image, { 6, 3, 48, 18 });
        if (c.accentText)
            EXPECT_GT (textBlueness, 70);
        else
            EXPECT_LT (textBlueness, 30);

        // Nothing is drawn outside the 60 px pill.
        EXPECT_EQ (maxBlueness (image, { 61, 0, 19, 24 }), 0);
    }
}

TEST_F (KitButtons, NarrowPillsKeepTheirShapeButDropTheirText)
{
    // Wide enough, "LISTEN" leaves text pixels inside the pill: the probe can see text.
    const auto wide = paintPill ("LISTEN", 50, false, false, false);
    auto textPixels = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += image.getPixelAt (x, y) != palette::panel ? 1 : 0;
        return count;
    };
    EXPECT_GT (textPixels (wide, { 8, 6, 34, 12 }), 10);

    // 10 px: the text area has no width, the shape is still filled and outlined.
    const auto ten = paintPill ("LISTEN", 10, false, false, false);
    EXPECT_EQ (textPixels (ten, { 3, 6, 4, 12 }), 0);
    EXPECT_NE (ten.getPixelAt (1, 12), juce::Colours::black);
    EXPECT_EQ (ten.getPixelAt (12, 12), juce::Colours::black);

    // 2 px: the shape has no width; nothing reaches past the pill.
    const auto two = paintPill ("LISTEN", 2, true, false, false);
    for (int y = 0; y < 24; ++y)
        for (int x = 3; x < 80; ++x)
            ASSERT_EQ (two.getPixelAt (x, y), juce::Colours::black) << x << ", " << y;
}

//==============================================================================
TEST_F (KitButtons, LanguageSwitchHighlightsExactlyTheCellOfItsLanguage)
{
    // 60 × 22: W = 58, H = 20, half = 29; the cells' highlights start at x = 2.5 and 31.5.
    const auto highlight = over (palette::panel, productAccents.accent, 0.22f);

    for (const auto lang : { 0, 1 })
    {
        SCOPED_TRACE ("lang " + std::to_string (lang));
        PaintableSwitch languageSwitch;
        languageSwitch.setLookAndFeel (&lnf);
        languageSwitch.setSize (60, 22);
        languageSwitch.setLang (lang);
        EXPECT_EQ (languageSwitch.getLang(), lang);

        auto image = canvas (60, 22);
        {
            juce::Graphics g (image);
            languageSwitch.paintButton (g, false, false);
        }
        languageSwitch.setLookAndFeel (nullptr);

        const auto left = image.getPixelAt (4, 11);
        const auto right = image.getPixelAt (33, 11);
        EXPECT_TRUE (near (lang == 0 ? left : right, highlight, 3));
        EXPECT_TRUE (near (lang == 0 ? right : left, palette::panel, 1));

        // The highlighted cell's text is in the accent, the other's in the dim grey.
        const auto leftText = maxBlueness (image, { 6, 4, 20, 14 });
        const auto rightText = maxBlueness (image, { 35, 4, 20, 14 });
        EXPECT_GT (lang == 0 ? leftText : rightText, 70);
        EXPECT_LT (lang == 0 ? rightText : leftText, 45);
    }
}

TEST_F (KitButtons, LanguageSwitchShowsOnlyEnglishOrSpanish)
{
    VantorLangSwitch languageSwitch;
    EXPECT_EQ (languageSwitch.getLang(), 0);
    EXPECT_EQ (languageSwitch.getName(), "language");
    EXPECT_FALSE (languageSwitch.getClickingTogglesState());

    languageSwitch.setLang (1);
    EXPECT_EQ (languageSwitch.getLang(), 1);
    languageSwitch.setLang (7);
    EXPECT_EQ (languageSwitch.getLang(), 0);
}
