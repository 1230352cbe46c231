// The look-and-feel's typefaces, its drawing of knobs, fader and status light probed at the
// pixels where the geometry puts them, and the placement and frame of its tooltips.
#include "KitTestSupport.h"

#include <OrvanBinaryData.h>
#include <VantorLookAndFeel.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using kittest::blueness;
using kittest::canvas;
using kittest::near;
using kittest::over;
using kittest::productAccents;

namespace
{
class KitLookAndFeel : public ::testing::Test
{
protected:
    VantorLookAndFeel lnf { productAccents };
};

juce::String typefaceName (const juce::Font& font)
{
    return font.getTypefacePtr() != nullptr ? font.getTypefacePtr()->getName() : juce::String();
}
} // namespace

//==============================================================================
TEST_F (KitLookAndFeel, FontsComeFromTheEmbeddedTypefaces)
{
    juce::Label label;
    label.setFont (juce::FontOptions ("Serif", 40.0f, juce::Font::bold));
    const auto labelFont = lnf.getLabelFont (label);
    EXPECT_EQ (typefaceName (labelFont), "Chakra Petch");
    EXPECT_EQ (labelFont.getTypefacePtr()->getStyle(), "Regular");
    EXPECT_FLOAT_EQ (labelFont.getHeight(), 15.0f);

    juce::TextButton button;
    juce::ComboBox box;
    const std::pair<juce::Font, float> monoFonts[] {
        { lnf.monoFont (27.0f), 27.0f },
        { lnf.getTextButtonFont (button, 60), 18.0f },
        { lnf.getComboBoxFont (box), 20.0f },
    };
    for (const auto& [font, height] : monoFonts)
    {
        EXPECT_EQ (typefaceName (font), "VT323");
        EXPECT_FLOAT_EQ (font.getHeight(), height);
    }

    const auto bold = createEmbeddedTypeface (BinaryData::ChakraPetchBold_ttf,
                                              static_cast<std::size_t> (BinaryData::ChakraPetchBold_ttfSize));
    ASSERT_NE (bold, nullptr);
    EXPECT_EQ (bold->getName(), "Chakra Petch");
    EXPECT_EQ (bold->getStyle(), "Bold");
}

TEST (KitTypefaces, MissingOrUnreadableDataFallsBackToTheDefaultFace)
{
    const std::array<char, 64> garbage { "this is not a font file, just some bytes" };
    EXPECT_EQ (createEmbeddedTypeface (garbage.data(), garbage.size()), nullptr);
    EXPECT_EQ (createEmbeddedTypeface (nullptr, 0), nullptr);
    EXPECT_EQ (createEmbeddedTypeface (BinaryData::VT323Regular_ttf, 0), nullptr);

    const auto fallback = VantorLookAndFeel::makeFont (nullptr, 17.0f);
    const juce::Font defaultFace (juce::FontOptions().withHeight (17.0f));
    EXPECT_EQ (fallback.getTypefaceName(), defaultFace.getTypefaceName());
    EXPECT_FLOAT_EQ (fallback.getHeight(), 17.0f);
    EXPECT_NE (typefaceName (fallback), "VT323");
}

// The history's scale and titles, the VU label and the tooltips are drawn in the framework's
// default sans-serif face; where the system has none that draws them (a Wine prefix that sees no
// typeface of the system, for one, where the framework finds no face at all), in the embedded
// Chakra Petch Regular, so that they are drawn still.
TEST (KitTypefaces, SansTextsTakeTheDefaultFaceOrTheEmbeddedOneWhereTheSystemHasNone)
{
    const auto systemDefault = juce::Font (juce::FontOptions()).getTypefacePtr();
    ASSERT_NE (systemDefault, nullptr) << "this machine has a default sans-serif face";
    const auto regular = createEmbeddedTypeface (BinaryData::ChakraPetchRegular_ttf,
                                                 static_cast<std::size_t> (BinaryData::ChakraPetchRegular_ttfSize));
    ASSERT_NE (regular, nullptr);

    EXPECT_EQ (VantorLookAndFeel::chooseSansFace (systemDefault, regular), nullptr);
    EXPECT_EQ (VantorLookAndFeel::chooseSansFace (nullptr, regular), regular);

    // Here the system has one: the look-and-feel hands out the default face, to its components
    // too; a component under another look-and-feel gets the default face as well.
    VantorLookAndFeel lnf { productAccents };
    const juce::Font defaultFace (juce::FontOptions().withHeight (11.0f));
    EXPECT_EQ (typefaceName (lnf.sansFont (11.0f)), typefaceName (defaultFace));
    EXPECT_FLOAT_EQ (lnf.sansFont (11.0f).getHeight(), 11.0f);
    juce::Component inside, outside;
    inside.setLookAndFeel (&lnf);
    EXPECT_EQ (typefaceName (sansFontFor (inside, 10.0f)), typefaceName (defaultFace));
    EXPECT_EQ (typefaceName (sansFontFor (outside, 10.0f)), typefaceName (defaultFace));
    EXPECT_FLOAT_EQ (sansFontFor (outside, 10.0f).getHeight(), 10.0f);
    inside.setLookAndFeel (nullptr);
}

//==============================================================================
// A 106 px knob: R = 50 about (53, 53), the framework's default rotary angles.
namespace
{
constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
constexpr float endAngle = juce::MathConstants<float>::pi * 2.8f;

juce::Colour probeAt (const juce::Image& image, float cx, float cy, float radius, float angle)
{
    return image.getPixelAt (juce::roundToInt (cx + radius * std::sin (angle)),
                             juce::roundToInt (cy - radius * std::cos (angle)));
}
} // namespace

TEST_F (KitLookAndFeel, KnobPointerAndArcFollowTheValue)
{
    struct Case
    {
        float position;
        float valueAngle, otherEnd;
        bool arcOverTop;
    };

    for (const auto& c : { Case { 0.0f, startAngle, endAngle, false }, Case { 1.0f, endAngle, startAngle, true } })
    {
        SCOPED_TRACE ("position " + std::to_string (c.position));
        juce::Slider slider;
        auto image = canvas (106, 106);
        {
            juce::Graphics g (image);
            lnf.drawRotarySlider (g, 0, 0, 106, 106, c.position, startAngle, endAngle, slider);
        }

        // The pointer lies along the value's angle over the grey body, not along the other end.
        EXPECT_GT (blueness (probeAt (image, 53, 53, 20, c.valueAngle)), 60);
        EXPECT_LT (blueness (probeAt (image, 53, 53, 20, c.otherEnd)), 35);

        // The value arc at 0.78 R passes twelve o'clock only when it runs to the end.
        const auto top = image.getPixelAt (53, 53 - 39);
        if (c.arcOverTop)
            EXPECT_GT (blueness (top), 60);
        else
            EXPECT_EQ (top, juce::Colours::black);

        // At 1 the arc reaches the end angle; at 0 it has no length there.
        const auto nearEnd = probeAt (image, 53, 53, 39, endAngle - 0.1f);
        EXPECT_EQ (blueness (nearEnd) > 60, c.position == 1.0f);

        // The tick at the top of the scale sits between 0.86 R and 0.98 R whatever the value.
        EXPECT_GT (image.getPixelAt (53, 7).getGreen() + image.getPixelAt (52, 7).getGreen(), 40);
    }
}

TEST_F (KitLookAndFeel, KnobOfSixPixelsCollapsesOntoItsCentre)
{
    for (const auto size : { 6, 4, 0 })
    {
        SCOPED_TRACE (size);
        juce::Slider slider;
        auto image = canvas (46, 46);
        {
            juce::Graphics g (image);
            lnf.drawRotarySlider (g, 20, 20, size, size, 0.7f, startAngle, endAngle, slider);
        }

        for (int y = 0; y < 46; ++y)
            for (int x = 0; x < 46; ++x)
            {
                if (std::hypot (static_cast<float> (x) + 0.5f - 23.0f, static_cast<float> (y) + 0.5f - 23.0f) > 4.0f)
                {
                    ASSERT_EQ (image.getPixelAt (x, y), juce::Colours::black) << x << ", " << y;
                }
            }
    }
}

//==============================================================================
TEST_F (KitLookAndFeel, FaderDrawsAZeroLineOnlyWhenItsRangeStraddlesZero)
{
    struct Case
    {
        double minimum, maximum, value;
        bool zeroLine;
    };

    const Case cases[] { { -24.0, 12.0, 10.0, true }, { 0.0, 1.0, 1.0, false }, { -24.0, 0.0, -24.0, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.minimum) + " to " + juce::String (c.maximum));
        juce::Slider fader (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        fader.setLookAndFeel (&lnf);
        fader.setRange (c.minimum, c.maximum);
        fader.setValue (c.value, juce::dontSendNotification);
        fader.setBounds (0, 0, 30, 200);

        auto image = canvas (30, 200);
        {
            juce::Graphics g (image);
            fader.paintEntireComponent (g, false);
        }
        fader.setLookAndFeel (nullptr);

        // The line spans the whole width, so it shows left of the 6 px track.
        const auto zeroY = juce::roundToInt (fader.getPositionOfValue (0.0));
        int brightest = 0;
        for (int y = zeroY - 1; y <= zeroY + 1; ++y)
            brightest = std::max (brightest, int (image.getPixelAt (2, y).getGreen()));

        if (c.zeroLine)
            EXPECT_GT (brightest, 60);
        else
            EXPECT_EQ (brightest, 0);

        // The thumb's grip line spans the slider's width at the value's position.
        const auto thumbY = juce::roundToInt (fader.getPositionOfValue (c.value));
        EXPECT_GT (image.getPixelAt (4, thumbY - 3).getGreen(), 150);
    }
}

TEST_F (KitLookAndFeel, FaderFillCoversOnlyTheRangeBetweenItsEnds)
{
    juce::Slider fader;
    auto image = canvas (30, 200);
    {
        juce::Graphics g (image);
        // A two-value slider: ends at 40 and 160, value at 100; the track runs x 12 to 18.
        lnf.drawLinearSlider (g, 0, 0, 30, 200, 100.0f, 160.0f, 40.0f, juce::Slider::TwoValueVertical, fader);
    }

    EXPECT_GT (blueness (image.getPixelAt (15, 130)), 100); // filled below the value
    EXPECT_TRUE (near (image.getPixelAt (15, 70), palette::track));
}

//==============================================================================
TEST_F (KitLookAndFeel, StatusLightShowsBypassWhenOnAndAPulsingRecWhenOff)
{
    struct Drawn
    {
        juce::Colour dot;
        int textRight = 0;
        int textRed = 0;
    };

    const auto draw = [this] (bool on)
    {
        juce::ToggleButton light ("ignored");
        light.setLookAndFeel (&lnf);
        light.setToggleState (on, juce::dontSendNotification);
        light.setBounds (0, 0, 100, 24);
        auto image = canvas (100, 24);
        {
            juce::Graphics g (image);
            light.paintEntireComponent (g, false);
        }
        light.setLookAndFeel (nullptr);

        // The dot is the 14 px circle at (5, 5); the text starts at side + 4 = 28.
        Drawn d;
        d.dot = image.getPixelAt (12, 12);
        for (int y = 0; y < 24; ++y)
            for (int x = 28; x < 100; ++x)
                if (image.getPixelAt (x, y) != juce::Colours::black)
                {
                    d.textRight = std::max (d.textRight, x);
                    d.textRed = std::max (d.textRed, int (image.getPixelAt (x, y).getRed()));
                }
        return d;
    };

    const auto on = draw (true);
    EXPECT_TRUE (near (on.dot, palette::textDim));
    EXPECT_LE (on.textRed, palette::textDim.getRed() + 2);

    const auto off = draw (false);
    EXPECT_GT (off.dot.getRed(), 2 * off.dot.getGreen()); // red-orange at some point of its pulse
    EXPECT_GT (off.dot.getRed(), 20);
    EXPECT_GT (off.textRed, palette::textDim.getRed() + 20); // the brighter text colour

    // "BYPASS" runs further right than "REC".
    EXPECT_GT (on.textRight, off.textRight + 10);
}

//==============================================================================
TEST_F (KitLookAndFeel, TooltipOpensAwayFromTheNearerEdges)
{
    const juce::String tip ("Threshold of the sibilance section");
    const juce::Rectangle<int> editor (0, 0, 1000, 580);

    const auto reference = lnf.getTooltipBounds (tip, { 100, 100 }, editor);
    const auto w = reference.getWidth();
    const auto h = reference.getHeight();
    ASSERT_GT (w, 100);
    ASSERT_GT (h, 14);
    ASSERT_LT (h, 40); // one line

    struct Case
    {
        juce::Rectangle<int> parent;
        juce::Point<int> pos;
        int x, y;
    };

    const Case cases[] {
        { editor, { 100, 100 }, 124, 108 },                     // upper left: right of and below the pointer
        { editor, { 900, 100 }, 900 - w - 12, 108 },            // upper right: to the left
        { editor, { 100, 500 }, 124, 500 - h - 6 },             // lower left: above
        { editor, { 900, 500 }, 900 - w - 12, 500 - h - 6 },    // lower right
        { editor, { 500, 290 }, 524, 298 },                     // on the centre counts as upper left
        { { 100, 50, 801, 501 }, { 501, 301 }, 501 - w - 12, 301 - h - 6 }, // centre (500, 300) of an offset area
        { { 100, 50, 801, 501 }, { 500, 300 }, 524, 308 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pos.toString().toStdString());
        EXPECT_EQ (lnf.getTooltipBounds (tip, c.pos, c.parent), juce::Rectangle<int> (c.x, c.y, w, h));
    }

    // In an area barely wider than the tip, opening to the right would cross the edge: the tip is
    // pushed back inside, keeping its size.
    const juce::Rectangle<int> narrow (0, 0, w + 40, 400);
    EXPECT_EQ (lnf.getTooltipBounds (tip, { narrow.getCentreX(), 10 }, narrow), juce::Rectangle<int> (40, 18, w, h));
}

TEST_F (KitLookAndFeel, LongTooltipWrapsAndATipLargerThanTheEditorIsCutToIt)
{
    const auto longTip = juce::String::repeatedString ("The detector listens to one band of the voice and turns it down. ", 6);

    const auto wrapped = lnf.getTooltipBounds (longTip, { 10, 10 }, { 0, 0, 1000, 580 });
    EXPECT_LE (wrapped.getWidth(), 340 + 20);
    EXPECT_GT (wrapped.getHeight(), 14 + 4 * 13);

    const juce::Rectangle<int> small (0, 0, 120, 40);
    for (const auto pos : { juce::Point<int> (5, 5), juce::Point<int> (115, 35) })
        EXPECT_EQ (lnf.getTooltipBounds (longTip, pos, small), small);
}

TEST_F (KitLookAndFeel, TooltipFrameIsDarkWithAnAccentBorder)
{
    auto image = canvas (200, 40, juce::Colours::white);
    {
        juce::Graphics g (image);
        lnf.drawTooltip (g, {}, 200, 40);
    }

    const auto fill = over (juce::Colours::white, palette::background, 0.98f);
    EXPECT_TRUE (near (image.getPixelAt (100, 20), fill));
    EXPECT_TRUE (near (image.getPixelAt (100, 0), over (fill, productAccents.accent, 0.75f), 6));
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::white); // the rounded corner leaves it
}
