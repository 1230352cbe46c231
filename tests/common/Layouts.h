#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The bus layouts the tests ask for.
namespace testlayouts
{
inline juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

// Mono in and out for one channel, stereo in and out for two.
inline juce::AudioProcessor::BusesLayout sameInAndOut (int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    return layoutOf (set, set);
}
} // namespace testlayouts
