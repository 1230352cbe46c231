#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// One instance of the plug-in as the host sees it: buses, parameters, saved state and the
// audio callbacks. Everything the audio thread shares with the editor is the parameter tree's
// atomic values, outputLevelDb and the history queue.
class VantorOrvanProcessor final : public juce::AudioProcessor
{
public:
    VantorOrvanProcessor();
    ~VantorOrvanProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // The skew that puts `centre` at the middle of the normalised range [start, end].
    static float skewForCentre (float start, float end, float centre);

    juce::AudioProcessorValueTreeState apvts;

    // Peak of the last processed block in dBFS, -100 meaning silence.
    std::atomic<float> outputLevelDb { -100.0f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorOrvanProcessor)
};
