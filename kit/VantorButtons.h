#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The rounded on/off switch of the maker's products. Its state is the button's toggle state;
// the owner makes it clickable with setClickingTogglesState (true) and binds it to a parameter.
class VantorPillButton : public juce::Button
{
public:
    explicit VantorPillButton (const juce::String& buttonText);

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorPillButton)
};

// The two-cell "EN" | "ES" switch that shows the hover tips' language. It never toggles: its
// owner reacts to clicks through onClick and tells it what to show with setLang.
class VantorLangSwitch : public juce::Button
{
public:
    VantorLangSwitch();

    // 0 = English, 1 = Spanish. Repaints only when the language changes.
    void setLang (int newLang);
    int getLang() const noexcept { return lang; }

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    int lang = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorLangSwitch)
};
