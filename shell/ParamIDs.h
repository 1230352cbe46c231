#pragma once

#include <juce_core/juce_core.h>

// The fourteen parameter IDs. Hosts identify parameters by a number derived from these
// strings, so saved projects and automation depend on them staying exactly as they are.
namespace ParamIDs
{
    inline const juce::String essOn      { "essOn" };
    inline const juce::String essFreq    { "essFreq" };
    inline const juce::String essThresh  { "essThresh" };
    inline const juce::String essAmount  { "essAmount" };
    inline const juce::String essWide    { "essWide" };
    inline const juce::String essListen  { "essListen" };
    inline const juce::String popOn      { "popOn" };
    inline const juce::String popFreq    { "popFreq" };
    inline const juce::String popThresh  { "popThresh" };
    inline const juce::String popAmount  { "popAmount" };
    inline const juce::String popWide    { "popWide" };
    inline const juce::String popListen  { "popListen" };
    inline const juce::String outputTrim { "outputTrim" };
    inline const juce::String bypass     { "bypass" };
}
