/*
 * Builds the plug-in's parameters in the order hosts index them, and gives each one a fixed short
 * title for hosts that cannot show the full one. createParameterLayout builds every parameter
 * through one of three helpers: frequencies with a skewed range from skewForCentre, decibels on a
 * linear range, and on/off switches. Each helper wraps its parameter in ShortTitled, which looks
 * up its short title through shortTitleFor once, when the parameter is built.
 */
#include "OrvanProcessor.h"
#include "ParamIDs.h"

#include <cmath>
#include <utility>

// Gives the skew that puts centre at the middle of the control's travel: for 2000 to 12000 Hz
// centred at 5000, the proportion is 3000 / 10000 = 0.3, so the skew is log 0.5 / log 0.3, about
// 0.576. The centre must lie strictly between start and end, or the logarithm's argument reaches 0
// or 1.
float VantorOrvanProcessor::skewForCentre (float start, float end, float centre)
{
    // Single precision on purpose: hosts and saved projects see exactly these skews.
    return std::log (0.5f) / std::log ((centre - start) / (end - start));
}

// A linear search by ID over a fixed table. An ID not in the table gives an empty string, and
// ShortTitled then falls back to the framework's shortened full title.
juce::String VantorOrvanProcessor::shortTitleFor (const juce::String& id)
{
    // At most 8 characters each, and all different: cut from the full titles, the six sibilance
    // ones would all read "Sibilanc" on a control surface.
    static const std::pair<const juce::String*, const char*> shortTitles[] {
        { &ParamIDs::essOn, "Ess On" },   { &ParamIDs::essFreq, "Ess Freq" },   { &ParamIDs::essThresh, "Ess Thr" },
        { &ParamIDs::essAmount, "Ess Amt" }, { &ParamIDs::essWide, "Ess Wide" }, { &ParamIDs::essListen, "Ess Lstn" },
        { &ParamIDs::popOn, "Pop On" },   { &ParamIDs::popFreq, "Pop Freq" },   { &ParamIDs::popThresh, "Pop Thr" },
        { &ParamIDs::popAmount, "Pop Amt" }, { &ParamIDs::popWide, "Pop Wide" }, { &ParamIDs::popListen, "Pop Lstn" },
        { &ParamIDs::outputTrim, "Output" }, { &ParamIDs::bypass, "Bypass" },
    };
    for (const auto& [paramId, shortTitle] : shortTitles)
        if (id == *paramId)
            return shortTitle;
    return {};
}

namespace
{
    // A parameter that gives a host asking for a title shorter than its full one its own short
    // title instead of the full one cut short. The full title, the ID, the range and the saved
    // value are those of the parameter type it extends.
    template <typename Parameter>
    class ShortTitled final : public Parameter
    {
    public:
        // Every parameter gets version 1 in its ParameterID. The remaining arguments go unchanged
        // to the wrapped parameter type.
        template <typename... Args>
        explicit ShortTitled (const juce::String& id, Args&&... args)
            : Parameter (juce::ParameterID { id, 1 }, std::forward<Args> (args)...),
              shortTitle (VantorOrvanProcessor::shortTitleFor (id))
        {
        }

        juce::String getName (int maximumStringLength) const override
        {
            // If the full title fits, or there is no short title, the parameter behaves as the
            // wrapped type does.
            if (this->name.length() <= maximumStringLength || shortTitle.isEmpty())
                return Parameter::getName (maximumStringLength);
            // The short title is cut too if the host asks for fewer characters: with a limit of 4,
            // "Sibilance Threshold" shows as "Ess ".
            return shortTitle.substring (0, maximumStringLength);
        }

    private:
        juce::String shortTitle;
    };

    std::unique_ptr<juce::AudioParameterFloat> frequencyParameter (const juce::String& id, const juce::String& name,
                                                                   float start, float end, float centre, float defaultHz)
    {
        // The interval of 1 snaps frequencies to whole hertz. For pops, 40 to 300 Hz centred at
        // 110 Hz gives a proportion of 70 / 260, about 0.27, and a skew of about 0.53.
        const juce::NormalisableRange<float> range { start, end, 1.0f,
                                                     VantorOrvanProcessor::skewForCentre (start, end, centre) };
        return std::make_unique<ShortTitled<juce::AudioParameterFloat>> (id, name, range, defaultHz,
                                                                         juce::AudioParameterFloatAttributes().withLabel ("Hz"));
    }

    std::unique_ptr<juce::AudioParameterFloat> decibelParameter (const juce::String& id, const juce::String& name,
                                                                 float start, float end, float defaultDb)
    {
        // Decibel values move in 0.1 dB steps on a linear range (skew 1).
        const juce::NormalisableRange<float> range { start, end, 0.1f, 1.0f };
        return std::make_unique<ShortTitled<juce::AudioParameterFloat>> (id, name, range, defaultDb,
                                                                         juce::AudioParameterFloatAttributes().withLabel ("dB"));
    }

    std::unique_ptr<juce::AudioParameterBool> switchParameter (const juce::String& id, const juce::String& name, bool defaultOn)
    {
        return std::make_unique<ShortTitled<juce::AudioParameterBool>> (id, name, defaultOn,
                                                                        juce::AudioParameterBoolAttributes());
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout VantorOrvanProcessor::createParameterLayout()
{
    // The order here is the parameter index order that hosts see.
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;
    params.push_back (switchParameter    (ParamIDs::essOn,      "Sibilance On", true));
    // Sibilance frequency runs from 2 to 12 kHz, with 5 kHz at the middle of the control's travel
    // and 6.5 kHz as the default.
    params.push_back (frequencyParameter (ParamIDs::essFreq,    "Sibilance Frequency", 2000.0f, 12000.0f, 5000.0f, 6500.0f));
    params.push_back (decibelParameter   (ParamIDs::essThresh,  "Sibilance Threshold", -60.0f, 0.0f, -30.0f));
    params.push_back (decibelParameter   (ParamIDs::essAmount,  "Sibilance Amount", 0.0f, 24.0f, 10.0f));
    params.push_back (switchParameter    (ParamIDs::essWide,    "Sibilance Wide", false));
    params.push_back (switchParameter    (ParamIDs::essListen,  "Sibilance Listen", false));
    params.push_back (switchParameter    (ParamIDs::popOn,      "Pops On", true));
    // Pops frequency runs from 40 to 300 Hz, with 110 Hz at the middle of the control's travel and
    // 120 Hz as the default.
    params.push_back (frequencyParameter (ParamIDs::popFreq,    "Pops Frequency", 40.0f, 300.0f, 110.0f, 120.0f));
    params.push_back (decibelParameter   (ParamIDs::popThresh,  "Pops Threshold", -60.0f, 0.0f, -26.0f));
    params.push_back (decibelParameter   (ParamIDs::popAmount,  "Pops Amount", 0.0f, 24.0f, 12.0f));
    params.push_back (switchParameter    (ParamIDs::popWide,    "Pops Wide", false));
    params.push_back (switchParameter    (ParamIDs::popListen,  "Pops Listen", false));
    // Output is the only parameter outside the two sections, from -24 to +12 dB.
    params.push_back (decibelParameter   (ParamIDs::outputTrim, "Output", -24.0f, 12.0f, 0.0f));
    params.push_back (switchParameter    (ParamIDs::bypass,     "Bypass", false));
    // The layout is built from the whole vector in push order, so the index order above is the one
    // hosts see.
    return { params.begin(), params.end() };
}
