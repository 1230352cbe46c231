#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The built bundle, unless ORVAN_VST3 in the environment names another one.
juce::File bundleUnderTest();

// The module file inside that bundle.
juce::File moduleUnderTest();

// What JUCE's VST3 scanner lists for the bundle.
juce::OwnedArray<juce::PluginDescription> scanBundle();

// A fresh instance created the way a host creates one; null with `error` set on failure.
std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize, juce::String& error);
