#include "VantorTooltips.h"

VantorTooltips::VantorTooltips (juce::Component& editor)
    : owner (editor),
      lang (readLanguageSetting())
{
    setWatchingMouse (true);
    langSwitch.setLang (lang);
    langSwitch.onClick = [this] { toggleLanguage(); };
    add (langSwitch, "Language of these hover tips: English / Spanish",
         juce::String (juce::CharPointer_UTF8 ("Idioma de estos textos de ayuda: ingl\xc3\xa9s / espa\xc3\xb1ol")));
}

void VantorTooltips::setWatchingMouse (bool shouldWatch)
{
    if (shouldWatch && ! window.has_value())
        window.emplace (&owner, 450);
    else if (! shouldWatch)
        window.reset();
}

juce::File VantorTooltips::settingsFile()
{
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    // Without a user folder there is no settings file: reading gives English, writing is skipped.
    if (appData == juce::File())
        return {};

    return appData.getChildFile ("vantorix")
        .getChildFile ("suite-settings.txt");
}

int VantorTooltips::readLanguageSetting()
{
    const auto f = settingsFile();

    // Only Spanish is looked for: a missing, unreadable or unfamiliar file means English.
    if (f.existsAsFile() && f.loadFileAsString().indexOf ("tooltips=es") >= 0)
        return 1;

    return 0;
}

void VantorTooltips::writeLanguageSetting (int newLang)
{
    const auto f = settingsFile();

    if (f == juce::File())
        return;

    // A failure to create the folder or to write is not reported: the language still switches,
    // the choice is just not remembered.
    [[maybe_unused]] const auto folderMade = f.getParentDirectory().createDirectory();
    [[maybe_unused]] const auto written = f.replaceWithText (newLang == 1 ? "tooltips=es\n" : "tooltips=en\n");
}

void VantorTooltips::addEntry (std::function<void (const juce::String&)> apply, const juce::String& en,
                               const juce::String& es)
{
    entries.push_back ({ std::move (apply), en, es.isNotEmpty() ? es : en });

    const auto& entry = entries.back();
    entry.apply (lang == 1 ? entry.es : entry.en);
}

void VantorTooltips::toggleLanguage()
{
    lang = lang == 0 ? 1 : 0;
    writeLanguageSetting (lang);
    langSwitch.setLang (lang);

    for (const auto& entry : entries)
        entry.apply (lang == 1 ? entry.es : entry.en);
}
