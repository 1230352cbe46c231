// Writes what the user manual takes from the plug-in itself, as one JSON file:
//
//     orvan_manual_data <file.json>
//
// the parameters as the processor builds them (ID, name, range, step, default, unit, in index
// order), the factory presets with both sentences and every value, the window's sizes, the
// section titles and every control's hover tip in English and in Spanish, read from a real
// window opened once in each language. The user's folders point at a temporary directory, so the
// language chosen here never touches the real settings file.
#include <OrvanPresets.h>
#include <ParamIDs.h>
#include <VantorOrvanEditor.h>

#include "../render/ParameterTable.h"
#include "ScratchHome.h"

#include <iostream>

namespace
{
juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [name, value] : properties)
        object->setProperty (name, value);
    return juce::var (object);
}

juce::String fromView (std::string_view text)
{
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}

// The parameters as orvan-render describes them, in the order hosts see them.
juce::var parameters (VantorOrvanProcessor& processor)
{
    juce::Array<juce::var> list;
    for (const auto& p : describeParameters (processor))
        list.add (makeObject ({
            { "id", p.id },
            { "name", p.name },
            { "kind", p.isSwitch ? "switch" : "value" },
            { "start", p.start },
            { "end", p.end },
            { "default", p.defaultValue },
            { "unit", p.unit },
        }));
    return list;
}

juce::var presets()
{
    juce::Array<juce::var> list;
    for (const auto& preset : factoryPresets())
    {
        const auto values = makeObject ({
            { ParamIDs::essOn.toRawUTF8(), preset.essOn },
            { ParamIDs::essFreq.toRawUTF8(), preset.essFreq },
            { ParamIDs::essThresh.toRawUTF8(), preset.essThresh },
            { ParamIDs::essAmount.toRawUTF8(), preset.essAmount },
            { ParamIDs::essWide.toRawUTF8(), preset.essWide },
            { ParamIDs::popOn.toRawUTF8(), preset.popOn },
            { ParamIDs::popFreq.toRawUTF8(), preset.popFreq },
            { ParamIDs::popThresh.toRawUTF8(), preset.popThresh },
            { ParamIDs::popAmount.toRawUTF8(), preset.popAmount },
            { ParamIDs::popWide.toRawUTF8(), preset.popWide },
            { ParamIDs::outputTrim.toRawUTF8(), preset.outputTrim },
        });
        list.add (makeObject ({
            { "name", fromView (preset.name) },
            { "en", fromView (preset.descriptionEn) },
            { "es", fromView (preset.descriptionEs) },
            { "values", values },
        }));
    }
    return list;
}

// The hover tips of a window opened in the given language, keyed by the parameter a control is
// bound to ("view" for the history view, "language" for the language switch).
juce::var tipsIn (int lang)
{
    VantorTooltips::writeLanguageSetting (lang);
    VantorOrvanProcessor processor;
    VantorOrvanEditor editor (processor);

    auto* tips = new juce::DynamicObject();
    tips->setProperty ("view", editor.getHistoryView().getTooltip());
    const juce::String sectionIds[2][6] {
        { ParamIDs::essFreq, ParamIDs::essThresh, ParamIDs::essAmount, ParamIDs::essOn, ParamIDs::essWide, ParamIDs::essListen },
        { ParamIDs::popFreq, ParamIDs::popThresh, ParamIDs::popAmount, ParamIDs::popOn, ParamIDs::popWide, ParamIDs::popListen },
    };
    for (int section = 0; section < 2; ++section)
    {
        auto& s = editor.getSection (section);
        juce::SettableTooltipClient* controls[] { &s.frequencyKnob.slider, &s.thresholdKnob.slider, &s.amountKnob.slider,
                                                  &s.onButton, &s.wideButton, &s.listenButton };
        for (size_t i = 0; i < 6; ++i)
            tips->setProperty (sectionIds[section][i], controls[i]->getTooltip());
    }

    // The output fader, the bypass switch and the language switch are found among the window's
    // children by what they are.
    for (auto* child : editor.getChildren())
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (child); slider != nullptr && slider->getSliderStyle() == juce::Slider::LinearVertical)
            tips->setProperty (ParamIDs::outputTrim, slider->getTooltip());
        else if (child == &editor.getTooltips().langSwitch)
            tips->setProperty ("language", editor.getTooltips().langSwitch.getTooltip());
        else if (auto* toggle = dynamic_cast<juce::ToggleButton*> (child))
            tips->setProperty (ParamIDs::bypass, toggle->getTooltip());
    }

    return makeObject ({
        { "tips", juce::var (tips) },
        { "sibilanceTitle", VantorOrvanEditor::sibilanceTitleFor (lang) },
        { "popsTitle", VantorOrvanEditor::popsTitleFor (lang) },
    });
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: orvan_manual_data <file.json>\n";
        return 2;
    }

    const ScratchHome home ("orvan-manual");
    if (! home.ok())
        return 1;

    bool ok = false;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        VantorOrvanProcessor processor;

        const auto data = makeObject ({
            { "product", processor.getName() },
            { "version", JucePlugin_VersionString },
            { "parameters", parameters (processor) },
            { "presets", presets() },
            { "window", makeObject ({ { "width", VantorOrvanEditor::defaultWidth },
                                      { "height", VantorOrvanEditor::defaultHeight },
                                      { "minWidth", VantorOrvanEditor::minWidth },
                                      { "minHeight", VantorOrvanEditor::minHeight },
                                      { "maxWidth", VantorOrvanEditor::maxWidth },
                                      { "maxHeight", VantorOrvanEditor::maxHeight } }) },
            { "en", tipsIn (0) },
            { "es", tipsIn (1) },
        });

        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
        file.getParentDirectory().createDirectory();
        ok = file.replaceWithText (juce::JSON::toString (data));
        if (! ok)
            std::cerr << file.getFullPathName() << ": cannot write\n";
    }

    return ok ? 0 : 1;
}
