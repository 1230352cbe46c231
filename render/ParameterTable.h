#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <string>
#include <vector>

// The plug-in's parameters as the command line shows and sets them: plain values in each
// parameter's own units, switches as 0 or 1.
struct ParameterInfo
{
    juce::String id;
    juce::String name;
    juce::String unit;          // "Hz", "dB", or empty for a switch
    float start = 0.0f;
    float end = 1.0f;
    float defaultValue = 0.0f;
    bool isSwitch = false;
};

struct ParameterSetting
{
    juce::String id;
    float value = 0.0f;         // plain value, inside the parameter's range
};

// Every parameter of the processor, in the order hosts see them.
std::vector<ParameterInfo> describeParameters (const juce::AudioProcessor&);

// A table of the parameters for --help: ID, range, unit, default and name.
std::string parameterHelp (const std::vector<ParameterInfo>&);

// Reads "ID=VALUE". Switches also take on/off and true/false. On failure returns nothing and
// sets error to a message naming what is wrong (an unknown ID lists the valid ones; a value
// outside the range names the range).
std::optional<ParameterSetting> parseSetting (const std::string& text, const std::vector<ParameterInfo>&,
                                              std::string& error);

// Moves each parameter to its plain value as a host would, through the parameter itself.
void applySettings (juce::AudioProcessor&, const std::vector<ParameterSetting>&);

// The plain value a parameter holds now.
float plainValueOf (const juce::AudioProcessor&, const juce::String& id);

// A value as the help and the report print it: no trailing zeros, at most two decimals.
std::string formatPlain (float value);
