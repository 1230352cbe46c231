#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "HistoryFrame.h"
#include "SectionChain.h"

#include <array>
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

    // The document inside a saved-state blob, or nullptr when the blob is too short, carries
    // another header, is not well-formed UTF-8, declares a document type or does not parse.
    // Whatever the bytes, it returns, and reads nothing outside them.
    static std::unique_ptr<juce::XmlElement> readSavedState (const void* data, int sizeInBytes);

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // The skew that puts `centre` at the middle of the normalised range [start, end].
    static float skewForCentre (float start, float end, float centre);

    // The title of at most 8 characters a host or control surface shows for a parameter, each
    // different; empty for an ID that is not a parameter's.
    static juce::String shortTitleFor (const juce::String& parameterId);

    // Copies up to historyPullLimit of the oldest queued history frames into dest (which must
    // have room for that many), removes them from the queue and returns how many it copied.
    // Message thread only: the editor is the queue's single consumer.
    int pullHistory (HistoryFrame* dest);

    static constexpr int historyPullLimit = 256;
    static constexpr int historyCapacity = 4096;   // the queue holds one frame less

    juce::AudioProcessorValueTreeState apvts;

    // Peak of the last processed block in dBFS, -100 meaning silence.
    std::atomic<float> outputLevelDb { -100.0f };

private:
    void readParameters() noexcept;
    void pushHistoryFrames (const SectionChain::ChunkReadings* readings, int count) noexcept;

    // The parameters' values, found once when the processor is built: the audio thread reads
    // them at every block without looking anything up by name.
    struct SectionValues
    {
        std::atomic<float>* on;
        std::atomic<float>* frequency;
        std::atomic<float>* threshold;
        std::atomic<float>* amount;
        std::atomic<float>* wide;
        std::atomic<float>* listen;
    };
    static SectionValues findSectionValues (juce::AudioProcessorValueTreeState&, bool pops);

    const SectionValues sibilanceValues;
    const SectionValues popsValues;
    std::atomic<float>* const outputTrimValue;
    std::atomic<float>* const bypassValue;

    SectionChain chain;
    juce::SmoothedValue<float> outputGain { 0.0f };   // output trim, linear
    float lastTrimDb = 0.0f;                          // the trim outputGain is heading for, in dB
    juce::SmoothedValue<float> bypassMix { 0.0f };    // 0 = processed signal, 1 = untouched input

    juce::AbstractFifo historyFifo { historyCapacity };
    std::array<HistoryFrame, historyCapacity> historyFrames {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorOrvanProcessor)
};
