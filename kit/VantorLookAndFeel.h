#pragma once

#include "VantorColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>

// Creates a typeface from font-file data held in memory. Gives null when there is no data or the
// data is not a font the system can read; fonts made from a null typeface use the default face.
juce::Typeface::Ptr createEmbeddedTypeface (const void* data, std::size_t size);

// The maker's dark look for the framework's standard controls. A window constructs it first,
// before its children, installs it on itself and removes it again before it is destroyed.
class VantorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit VantorLookAndFeel (const AccentColours& accents);
    ~VantorLookAndFeel() override;

    // The pixel face (VT323) at the given height in pixels.
    juce::Font monoFont (float height) const;

    // The framework's default sans-serif face at the given height in pixels, for the small texts
    // drawn in it (the history's scale and titles, the VU label, tooltips). Where the system has
    // no such face that draws them, Chakra Petch Regular instead, so that they are drawn still.
    juce::Font sansFont (float height) const;

    // The face sansFont draws in: null (the framework's default face) when the system's default
    // sans-serif face has every glyph of the digits, the minus and the Latin letters; else the
    // embedded one. Decided once, when the look-and-feel is made.
    static juce::Typeface::Ptr chooseSansFace (const juce::Typeface::Ptr& systemDefault,
                                               const juce::Typeface::Ptr& embedded);

    // A font of the given face and height in pixels; a null face gives the default face.
    static juce::Font makeFont (const juce::Typeface::Ptr& face, float height);

    // Button
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    // The status light's dot in a toggle button of the given size; only the dot pulses, so a
    // pulse needs only this much of the button painted again.
    static juce::Rectangle<float> statusLightDot (juce::Rectangle<float> buttonBounds) noexcept;

    // ComboBox
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    // Label
    juce::Font getLabelFont (juce::Label&) override;

    // Slider
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

    // TooltipWindow
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

private:
    juce::TextLayout layoutTooltip (const juce::String& text, juce::Colour colour) const;

    juce::Typeface::Ptr regularTypeface; // Chakra Petch Regular: labels
    juce::Typeface::Ptr boldTypeface;    // Chakra Petch Bold: kept for products that want it
    juce::Typeface::Ptr monoTypeface;    // VT323: buttons, toggles, combo boxes, monoFont
    juce::Typeface::Ptr sansTypeface;    // null (the default face), or regularTypeface: sansFont

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorLookAndFeel)
};

// The look-and-feel's sansFont for a component drawn under a VantorLookAndFeel; under any other,
// the framework's default face at that height.
juce::Font sansFontFor (const juce::Component& component, float height);
