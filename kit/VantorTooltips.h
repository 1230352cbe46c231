#pragma once

#include "VantorButtons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

// The hover tips of one editor in English and Spanish, with the switch between the two. The
// language chosen is shared by every product of the maker through a one-line settings file,
// read when a registry is built and written on every click of the switch.
//
// Declare it after every component it registers, so that it goes first.
class VantorTooltips
{
public:
    explicit VantorTooltips (juce::Component& editor);

    // Registers a component and gives it its tip in the current language at once. An empty
    // Spanish text means the English one is shown in both languages.
    template <typename ComponentType>
    void add (ComponentType& component, const juce::String& en, const juce::String& es)
    {
        addEntry ([&component] (const juce::String& tip) { component.setTooltip (tip); }, en, es);
    }

    int getLang() const noexcept { return lang; }

    // The tip window watches the mouse on two timers (its own, and the desktop's while anything
    // listens to the mouse everywhere), each a wake-up of the host's thread. While the editor is
    // off screen there is no mouse to watch: the owner turns the watching off, and on again when
    // the editor shows. On from the start.
    void setWatchingMouse (bool shouldWatch);
    bool isWatchingMouse() const noexcept { return window.has_value(); }

    // "vantorix/suite-settings.txt" in the user's application-data folder (on Linux ~/.config).
    static juce::File settingsFile();

    // Replaces the settings file with the single line for the language; failures are ignored.
    static void writeLanguageSetting (int lang);

    // 1 when the settings file asks for Spanish, else 0.
    static int readLanguageSetting();

private:
    struct Entry
    {
        std::function<void (const juce::String&)> apply; // refers to the component, does not own it
        juce::String en;
        juce::String es;
    };

    void addEntry (std::function<void (const juce::String&)> apply, const juce::String& en, const juce::String& es);
    void toggleLanguage();

    juce::Component& owner;
    std::optional<juce::TooltipWindow> window;
    int lang = 0;

public:
    VantorLangSwitch langSwitch; // the owner adds it to its window and places it

private:
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE (VantorTooltips)
};
