// The palette arithmetic the kit relies on, and the accents and colours a look-and-feel sets.
#include "KitTestSupport.h"

#include <VantorLookAndFeel.h>

#include <gtest/gtest.h>

namespace
{
// Holds the same three colours as kittest::productAccents, in an unnamed namespace, so the tests
// here use it without qualification.
const AccentColours productAccents { juce::Colour (0xff9aa8ffu), juce::Colour (0xff4f5fe0u), juce::Colour (0xff7a8bf5u) };
}

TEST (KitColours, AlphaAndBrighterGiveTheQuotedValues)
{
    struct Case
    {
        const char* what;
        juce::Colour colour;
        juce::uint32 expected;
    };

    // withAlpha stores the alpha times 255, rounded to nearest. 0.16 gives 40.8, which is 0x29;
    // 0.22 gives 56.1, which is 0x38; 0.55 gives 140.25, which is 0x8c. The RGB channels stay
    // unchanged.
    const Case cases[] {
        { "panel brighter 0.15 (hovered pill and switch)", palette::panel.brighter (0.15f), 0xff2c2e36u },
        { "accent at 0.16 (pill on)", juce::Colour (0xff9aa8ffu).withAlpha (0.16f), 0x299aa8ffu },
        { "accent at 0.22 (language cell)", juce::Colour (0xff9aa8ffu).withAlpha (0.22f), 0x389aa8ffu },
        { "textDim at 0.55 (pill outline)", palette::textDim.withAlpha (0.55f), 0x8c7a87a3u },
        // 255 - (255 - c) / 1.2, cut toward zero: 0x35, 0x37, 0x3e.
        { "panel brighter 0.2 (hovered text button)", palette::panel.brighter (0.2f), 0xff35373eu },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The packed ARGB values are compared exactly, so an off-by-one in rounding fails the
        // case.
        EXPECT_EQ (c.colour.getARGB(), c.expected);
    }
}

TEST (KitColours, LookAndFeelWritesTheAccentsEveryTimeItIsBuilt)
{
    // Differs from productAccents in all three colours, so a look-and-feel that skipped writing
    // them would leave visible stale values.
    const AccentColours other { juce::Colour (0xff112233u), juce::Colour (0xff445566u), juce::Colour (0xff778899u) };

    {
        const VantorLookAndFeel first (other);
        EXPECT_EQ (vantor::accent, other.accent);
        EXPECT_EQ (vantor::accentDeep, other.accentDeep);
        EXPECT_EQ (vantor::accentMid, other.accentMid);
    }

    // It is built after first has gone out of scope, so the shared vantor colours must follow the
    // most recently constructed look-and-feel.
    const VantorLookAndFeel second (productAccents);
    EXPECT_EQ (vantor::accent, productAccents.accent);
    EXPECT_EQ (vantor::accentDeep, productAccents.accentDeep);
    EXPECT_EQ (vantor::accentMid, productAccents.accentMid);
    // The popup menu's highlight is taken from accentDeep, not from accent.
    EXPECT_EQ (second.findColour (juce::PopupMenu::highlightedBackgroundColourId), productAccents.accentDeep);
}

TEST (KitColours, LookAndFeelSetsItsColourTableAndLeavesTheRestAlone)
{
    const VantorLookAndFeel lnf (productAccents);

    const std::pair<int, juce::Colour> table[] {
        { juce::ResizableWindow::backgroundColourId, palette::background },
        { juce::Label::textColourId, palette::text },
        { juce::ComboBox::backgroundColourId, palette::panel },
        { juce::ComboBox::textColourId, palette::text },
        { juce::ComboBox::outlineColourId, palette::textDim },
        { juce::PopupMenu::backgroundColourId, palette::panel },
        { juce::PopupMenu::textColourId, palette::text },
        { juce::Slider::textBoxTextColourId, palette::text },
        { juce::Slider::textBoxBackgroundColourId, palette::panel },
        { juce::Slider::textBoxOutlineColourId, palette::textDim },
        { juce::TextButton::textColourOffId, palette::text },
        { juce::TextButton::textColourOnId, palette::background },
    };

    for (const auto& [id, colour] : table)
    {
        // Each failure is labelled with the colour id in hex, which shows which table row failed.
        SCOPED_TRACE (juce::String::toHexString (id).toStdString());
        EXPECT_EQ (lnf.findColour (id), colour);
    }

    // A default LookAndFeel_V4 is the reference: any id missing from the table should keep its
    // stock colour.
    const juce::LookAndFeel_V4 plain;
    for (const auto id : { int (juce::TextEditor::backgroundColourId), int (juce::Slider::thumbColourId),
                           int (juce::TextButton::buttonColourId) })
        EXPECT_EQ (lnf.findColour (id), plain.findColour (id));
}
