#pragma once

#include "OrvanLv2.h"
#include "OrvanProcessor.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <memory>

// One instance of an Orvan LV2 plug-in: the same processor the VST3 carries, driven from LV2's
// ports. The host owns the control ports: each run applies the ports whose value moved since
// the last applied one to the parameters, so automation, a generic host panel and a command
// line all set the processor as the VST3's host does. The window (through instance access)
// changes the parameters itself and tells the host, which writes the ports back.
class OrvanLv2Instance
{
public:
    OrvanLv2Instance (double sampleRate, int numChannels, const LV2_Feature* const* features);
    ~OrvanLv2Instance();

    void connectPort (std::uint32_t port, void* data) noexcept;
    void activate();
    void run (std::uint32_t numFrames) noexcept;

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    VantorOrvanProcessor& getProcessor() noexcept { return *processor; }
    int getNumChannels() const noexcept { return numChannels; }

    // The parameter behind control port `port` (0 to 13).
    juce::RangedAudioParameter& getParameter (std::uint32_t port) const noexcept { return *parameters[port]; }

private:
    bool applyPorts() noexcept;   // true when a parameter moved, by a port or a restore
    void runFading (std::uint32_t numFrames) noexcept;

    static constexpr int fadeSlice = 256;

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<VantorOrvanProcessor> processor;
    const int numChannels;
    const double sampleRate;
    std::array<juce::RangedAudioParameter*, OrvanLv2::numParameterPorts> parameters {};

    std::array<const float*, OrvanLv2::numParameterPorts> controlPorts {};
    const float* enabledPortData = nullptr;
    std::array<const float*, 2> inputs {};
    std::array<float*, 2> outputs {};

    // The port values the parameters were last set from; NaN until the first run.
    std::array<float, OrvanLv2::numParameterPorts> applied {};

    // After a restore the saved values stand until the host moves a port: the ports as they
    // were when it was restored count as applied.
    std::array<std::atomic<float>, OrvanLv2::numParameterPorts> portsAtRestore {};
    std::atomic<bool> restored { false };

    juce::SmoothedValue<float> enabledMix { 1.0f };   // 1 = processed, 0 = the input untouched
    bool starting = true;   // no block has run since the last activation
    juce::AudioBuffer<float> dry;
    juce::MidiBuffer midi;

    LV2_URID stateKey = 0;
    LV2_URID chunkType = 0;

    JUCE_DECLARE_NON_COPYABLE (OrvanLv2Instance)
};
