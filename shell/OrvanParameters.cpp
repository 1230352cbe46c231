#include "OrvanProcessor.h"
#include "ParamIDs.h"

#include <cmath>

float VantorOrvanProcessor::skewForCentre (float start, float end, float centre)
{
    // Single precision on purpose: hosts and saved projects see exactly these skews.
    return std::log (0.5f) / std::log ((centre - start) / (end - start));
}

namespace
{
    std::unique_ptr<juce::AudioParameterFloat> frequencyParameter (const juce::String& id, const juce::String& name,
                                                                   float start, float end, float centre, float defaultHz)
    {
        const juce::NormalisableRange<float> range { start, end, 1.0f,
                                                     VantorOrvanProcessor::skewForCentre (start, end, centre) };
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, defaultHz,
                                                            juce::AudioParameterFloatAttributes().withLabel ("Hz"));
    }

    std::unique_ptr<juce::AudioParameterFloat> decibelParameter (const juce::String& id, const juce::String& name,
                                                                 float start, float end, float defaultDb)
    {
        const juce::NormalisableRange<float> range { start, end, 0.1f, 1.0f };
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, defaultDb,
                                                            juce::AudioParameterFloatAttributes().withLabel ("dB"));
    }

    std::unique_ptr<juce::AudioParameterBool> switchParameter (const juce::String& id, const juce::String& name, bool defaultOn)
    {
        return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultOn,
                                                           juce::AudioParameterBoolAttributes());
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout VantorOrvanProcessor::createParameterLayout()
{
    // The order here is the parameter index order that hosts see.
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;
    params.push_back (switchParameter    (ParamIDs::essOn,      "Sibilance On", true));
    params.push_back (frequencyParameter (ParamIDs::essFreq,    "Sibilance Frequency", 2000.0f, 12000.0f, 5000.0f, 6500.0f));
    params.push_back (decibelParameter   (ParamIDs::essThresh,  "Sibilance Threshold", -60.0f, 0.0f, -30.0f));
    params.push_back (decibelParameter   (ParamIDs::essAmount,  "Sibilance Amount", 0.0f, 24.0f, 10.0f));
    params.push_back (switchParameter    (ParamIDs::essWide,    "Sibilance Wide", false));
    params.push_back (switchParameter    (ParamIDs::essListen,  "Sibilance Listen", false));
    params.push_back (switchParameter    (ParamIDs::popOn,      "Pops On", true));
    params.push_back (frequencyParameter (ParamIDs::popFreq,    "Pops Frequency", 40.0f, 300.0f, 110.0f, 120.0f));
    params.push_back (decibelParameter   (ParamIDs::popThresh,  "Pops Threshold", -60.0f, 0.0f, -26.0f));
    params.push_back (decibelParameter   (ParamIDs::popAmount,  "Pops Amount", 0.0f, 24.0f, 12.0f));
    params.push_back (switchParameter    (ParamIDs::popWide,    "Pops Wide", false));
    params.push_back (switchParameter    (ParamIDs::popListen,  "Pops Listen", false));
    params.push_back (decibelParameter   (ParamIDs::outputTrim, "Output", -24.0f, 12.0f, 0.0f));
    params.push_back (switchParameter    (ParamIDs::bypass,     "Bypass", false));
    return { params.begin(), params.end() };
}
