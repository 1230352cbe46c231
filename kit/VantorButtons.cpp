/*
 * Paints the kit's two switch buttons: the rounded on/off pill and the two-cell language switch.
 * Both draw into their bounds inset by one pixel through shapeOf and take their lettering from
 * monoFontFor. The pill's look follows its toggle state alone. The language switch never toggles;
 * its own lang value, changed only through setLang, decides which cell is lit.
 */
#include "VantorButtons.h"

#include "VantorColours.h"
#include "VantorLookAndFeel.h"

#include <algorithm>

namespace
{
// The pixel face from the component's look-and-feel; under any other look-and-feel the default
// face at the same height.
juce::Font monoFontFor (juce::Component& component, float height)
{
    // The cast yields null under any other look-and-feel, which falls through to the default face
    // below.
    if (auto* lnf = dynamic_cast<VantorLookAndFeel*> (&component.getLookAndFeel()))
        return lnf->monoFont (height);

    return VantorLookAndFeel::makeFont (nullptr, height);
}

// Both buttons draw into their bounds inset by one pixel.
juce::Rectangle<float> shapeOf (const juce::Component& component)
{
    // Clamping at zero keeps a component under 2 px wide or high from giving a negative size.
    return { 1.0f, 1.0f,
             static_cast<float> (std::max (component.getWidth() - 2, 0)),
             static_cast<float> (std::max (component.getHeight() - 2, 0)) };
}
} // namespace

//==============================================================================
VantorPillButton::VantorPillButton (const juce::String& buttonText)
    : juce::Button (buttonText)
{
    setButtonText (buttonText);
}

void VantorPillButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto on = getToggleState();
    const auto shape = shapeOf (*this);

    // The on state wins over hover, so a hovered on button looks the same as an idle one.
    if (on)
        g.setColour (vantor::accent.withAlpha (0.16f));
    else if (shouldDrawButtonAsHighlighted)
        g.setColour (palette::panel.brighter (0.15f));
    else
        g.setColour (palette::panel);

    g.fillRoundedRectangle (shape, 5.0f);

    if (on)
    {
        g.setColour (vantor::accent);
        g.drawRoundedRectangle (shape, 5.0f, 1.6f);
    }
    else
    {
        // Being pressed shows only on an off button, by raising the border to full opacity.
        g.setColour (palette::textDim.withAlpha (shouldDrawButtonAsDown ? 1.0f : 0.55f));
        g.drawRoundedRectangle (shape, 5.0f, 1.0f);
    }

    g.setFont (monoFontFor (*this, 15.0f));
    g.setColour (on ? vantor::accent : palette::text);
    // The text area starts 5 px in and is 8 px narrower than the shape; a 60 px button (58 px
    // shape) gives a 50 px area at x = 5, and overlong text is shortened with an ellipsis.
    g.drawText (getButtonText(),
                juce::Rectangle<float> (5.0f, 1.0f, std::max (shape.getWidth() - 8.0f, 0.0f), shape.getHeight()),
                juce::Justification::centred, true);
}

//==============================================================================
VantorLangSwitch::VantorLangSwitch()
    : juce::Button ("language")
{
    setButtonText ("language");
    // Clicks leave the toggle state alone, so only setLang changes what the switch shows.
    setClickingTogglesState (false);
}

void VantorLangSwitch::setLang (int newLang)
{
    // Keeping lang at 0 or 1 means exactly one cell lights in paintButton; setLang (2) shows
    // English.
    newLang = newLang == 1 ? 1 : 0; // anything but Spanish shows English

    if (newLang == lang)
        return;

    lang = newLang;
    repaint();
}

void VantorLangSwitch::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto shape = shapeOf (*this);
    const auto fullW = shape.getWidth();
    const auto fullH = shape.getHeight();

    g.setColour (shouldDrawButtonAsHighlighted ? palette::panel.brighter (0.15f) : palette::panel);
    g.fillRoundedRectangle (shape, 4.0f);

    g.setFont (monoFontFor (*this, 13.0f));

    // The inner width splits into two halves; a 58 px shape gives cells 29 px wide at x = 1 and x
    // = 30, each highlight inset 1.5 px inside its cell.
    const auto half = fullW / 2.0f;
    const juce::Rectangle<float> cells[] { { 1.0f, 1.0f, half, fullH },
                                           { half + 1.0f, 1.0f, fullW - half, fullH } };
    const juce::Rectangle<float> highlights[] {
        { 2.5f, 2.5f, std::max (half - 3.0f, 0.0f), std::max (fullH - 3.0f, 0.0f) },
        { half + 2.5f, 2.5f, std::max (fullW - half - 3.0f, 0.0f), std::max (fullH - 3.0f, 0.0f) }
    };
    const char* const texts[] { "EN", "ES" };

    for (int cell = 0; cell < 2; ++cell)
    {
        const auto i = static_cast<size_t> (cell);

        if (cell == lang)
        {
            g.setColour (vantor::accent.withAlpha (0.22f));
            g.fillRoundedRectangle (highlights[i], 3.0f);
            g.setColour (vantor::accent);
        }
        else
        {
            g.setColour (palette::textDim);
        }

        g.drawText (texts[i], cells[i], juce::Justification::centred, true);
    }

    // The outline goes on last so it sits over the cell highlights.
    g.setColour (palette::textDim.withAlpha (0.55f));
    g.drawRoundedRectangle (shape, 4.0f, 1.0f);
}
