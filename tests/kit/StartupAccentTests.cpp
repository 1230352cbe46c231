// Runs in a process of its own: the kit's accents as they are before any look-and-feel exists.
#include "KitTestSupport.h"

#include <VantorLookAndFeel.h>

#include <gtest/gtest.h>

TEST (KitAccentsAtStartup, HoldKitDefaultsUntilALookAndFeelIsBuiltAndKeepItsValuesAfterwards)
{
    EXPECT_EQ (vantor::accent, juce::Colour (0xffa6f0ffu));
    EXPECT_EQ (vantor::accentDeep, juce::Colour (0xff3d7bffu));
    EXPECT_EQ (vantor::accentMid, juce::Colour (0xff7fa8ffu));

    {
        const VantorLookAndFeel lnf ({ juce::Colour (0xff9aa8ffu), juce::Colour (0xff4f5fe0u), juce::Colour (0xff7a8bf5u) });
        EXPECT_EQ (vantor::accent, juce::Colour (0xff9aa8ffu));
    }

    // Destroying the look-and-feel does not bring the defaults back.
    EXPECT_EQ (vantor::accent, juce::Colour (0xff9aa8ffu));
    EXPECT_EQ (vantor::accentDeep, juce::Colour (0xff4f5fe0u));
    EXPECT_EQ (vantor::accentMid, juce::Colour (0xff7a8bf5u));
}
