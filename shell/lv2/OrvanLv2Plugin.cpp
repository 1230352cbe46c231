#include "OrvanLv2Instance.h"

#include <lv2/atom/atom.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace
{
const void* findFeature (const LV2_Feature* const* features, const char* uri) noexcept
{
    if (features == nullptr)
        return nullptr;
    for (auto* const* f = features; *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

// The processor's buffers hold at most 2 channels; its maximum block size is not used, so any
// block the host sends is taken whole.
constexpr int nominalBlockSize = 4096;

std::unique_ptr<VantorOrvanProcessor> makeProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    auto processor = std::make_unique<VantorOrvanProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}
} // namespace

OrvanLv2Instance::OrvanLv2Instance (double rate, int channels, const LV2_Feature* const* features)
    : processor (makeProcessor()), numChannels (channels), sampleRate (rate)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor->setBusesLayout (layout);
    jassert (processor->getTotalNumInputChannels() == numChannels);

    const auto& all = processor->getParameters();
    jassert (all.size() == static_cast<int> (OrvanLv2::numParameterPorts));
    for (std::uint32_t i = 0; i < OrvanLv2::numParameterPorts; ++i)
        parameters[i] = dynamic_cast<juce::RangedAudioParameter*> (all[static_cast<int> (i)]);

    applied.fill (std::numeric_limits<float>::quiet_NaN());
    for (auto& value : portsAtRestore)
        value.store (std::numeric_limits<float>::quiet_NaN());

    if (const auto* map = static_cast<const LV2_URID_Map*> (findFeature (features, LV2_URID__map)))
    {
        stateKey = map->map (map->handle, OrvanLv2::stateKeyUri);
        chunkType = map->map (map->handle, LV2_ATOM__Chunk);
    }

    dry.setSize (numChannels, fadeSlice);
    activate();
}

OrvanLv2Instance::~OrvanLv2Instance() = default;

void OrvanLv2Instance::connectPort (std::uint32_t port, void* data) noexcept
{
    if (port < OrvanLv2::numParameterPorts)
        controlPorts[port] = static_cast<const float*> (data);
    else if (port == OrvanLv2::enabledPort)
        enabledPortData = static_cast<const float*> (data);
    else
        for (int c = 0; c < numChannels; ++c)
        {
            if (port == OrvanLv2::audioInputPort (numChannels, c))
                inputs[static_cast<std::size_t> (c)] = static_cast<const float*> (data);
            else if (port == OrvanLv2::audioOutputPort (numChannels, c))
                outputs[static_cast<std::size_t> (c)] = static_cast<float*> (data);
        }
}

void OrvanLv2Instance::activate()
{
    // The audio path starts again from silence, as it does when a VST3 host activates it, from
    // the values the host has put on the ports by now.
    applyPorts();
    starting = true;
    processor->setRateAndBufferSizeDetails (sampleRate, nominalBlockSize);
    processor->prepareToPlay (sampleRate, nominalBlockSize);
    enabledMix.reset (sampleRate, OrvanLv2::enabledFadeSeconds);
    enabledMix.setCurrentAndTargetValue (enabledPortData == nullptr || *enabledPortData > 0.5f ? 1.0f : 0.0f);
}

bool OrvanLv2Instance::applyPorts() noexcept
{
    bool moved = restored.exchange (false, std::memory_order_acquire);
    if (moved)
        for (std::size_t i = 0; i < applied.size(); ++i)
            applied[i] = portsAtRestore[i].load (std::memory_order_relaxed);

    for (std::size_t i = 0; i < controlPorts.size(); ++i)
    {
        if (controlPorts[i] == nullptr)
            continue;
        const float value = *controlPorts[i];
        // A value that is not a number never reaches the parameter; the one before stands.
        if (! std::isfinite (value) || value == applied[i])
            continue;
        applied[i] = value;

        auto& parameter = *parameters[i];
        const float normalised = parameter.convertTo0to1 (value);
        if (normalised != parameter.getValue())
        {
            parameter.setValueNotifyingHost (normalised);
            moved = true;
        }
    }
    return moved;
}

void OrvanLv2Instance::run (std::uint32_t numFrames) noexcept
{
    if (numFrames == 0)
        return;
    for (int c = 0; c < numChannels; ++c)
        if (inputs[static_cast<std::size_t> (c)] == nullptr || outputs[static_cast<std::size_t> (c)] == nullptr)
            return;

    const bool moved = applyPorts();

    const bool enabled = enabledPortData == nullptr || *enabledPortData > 0.5f;
    // The first block after activation starts from the values on the ports, however late the
    // host set or connected them (ffmpeg connects its ports only when it runs): the trim, both
    // bypasses and the detectors' frequencies start there instead of gliding from the defaults,
    // as they do in a VST3 host that restores its values before it activates the plug-in.
    // Nothing has been processed since the preparation, so preparing again loses nothing; hosts
    // that set their ports before activating never need it.
    if (std::exchange (starting, false))
    {
        if (moved)
            processor->prepareToPlay (sampleRate, nominalBlockSize);
        enabledMix.setCurrentAndTargetValue (enabled ? 1.0f : 0.0f);
    }
    enabledMix.setTargetValue (enabled ? 1.0f : 0.0f);
    if (enabledMix.isSmoothing() || enabledMix.getTargetValue() != 1.0f)
    {
        runFading (numFrames);
        return;
    }

    // The usual case: the processor takes the host's block whole, in the output buffers (an
    // in-place host hands the same buffers for both).
    std::array<float*, 2> channels {};
    for (std::size_t c = 0; c < static_cast<std::size_t> (numChannels); ++c)
    {
        if (outputs[c] != inputs[c])
            std::copy_n (inputs[c], numFrames, outputs[c]);
        channels[c] = outputs[c];
    }
    juce::AudioBuffer<float> buffer (channels.data(), numChannels, static_cast<int> (numFrames));
    processor->processBlock (buffer, midi);
}

void OrvanLv2Instance::runFading (std::uint32_t numFrames) noexcept
{
    // The processor keeps running under the host's bypass, so that it comes back without a
    // jump, and its output is faded against the input kept aside.
    for (std::uint32_t start = 0; start < numFrames; start += fadeSlice)
    {
        const int len = static_cast<int> (std::min<std::uint32_t> (fadeSlice, numFrames - start));
        std::array<float*, 2> channels {};
        for (std::size_t c = 0; c < static_cast<std::size_t> (numChannels); ++c)
        {
            const float* in = inputs[c] + start;
            float* out = outputs[c] + start;
            std::copy_n (in, len, dry.getWritePointer (static_cast<int> (c)));
            if (out != in)
                std::copy_n (in, len, out);
            channels[c] = out;
        }
        juce::AudioBuffer<float> buffer (channels.data(), numChannels, len);
        processor->processBlock (buffer, midi);

        for (int k = 0; k < len; ++k)
        {
            const float mix = enabledMix.getNextValue();
            for (int c = 0; c < numChannels; ++c)
            {
                const float d = dry.getSample (c, k);
                float& y = channels[static_cast<std::size_t> (c)][k];
                // Exact at both ends: the input itself once faded out, the processed sound
                // itself once faded in (d + mix * (y - d) rounds away from y at mix = 1).
                y = mix * y + (1.0f - mix) * d;
            }
        }
    }
}

LV2_State_Status OrvanLv2Instance::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    return store (handle, stateKey, blob.getData(), blob.getSize(), chunkType,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status OrvanLv2Instance::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    std::size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    const void* data = retrieve (handle, stateKey, &size, &type, &flags);
    if (data == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;
    if (type != chunkType)
        return LV2_STATE_ERR_BAD_TYPE;

    // The blob is checked as the VST3's is: one that is damaged changes nothing, neither the
    // values nor which of the host's ports count as applied (those it set before still apply).
    if (size > static_cast<std::size_t> (std::numeric_limits<int>::max())
        || VantorOrvanProcessor::readSavedState (data, static_cast<int> (size)) == nullptr)
        return LV2_STATE_SUCCESS;
    processor->setStateInformation (data, static_cast<int> (size));

    for (std::size_t i = 0; i < controlPorts.size(); ++i)
        portsAtRestore[i].store (controlPorts[i] != nullptr ? *controlPorts[i] : std::numeric_limits<float>::quiet_NaN(),
                                 std::memory_order_relaxed);
    restored.store (true, std::memory_order_release);
    return LV2_STATE_SUCCESS;
}

//==============================================================================
namespace
{
OrvanLv2Instance* self (LV2_Handle handle) noexcept { return static_cast<OrvanLv2Instance*> (handle); }

LV2_Handle instantiate (const LV2_Descriptor* descriptor, double rate, const char*, const LV2_Feature* const* features)
{
    if (! (rate >= 8000.0 && rate <= 768000.0))
        return nullptr;
    const int channels = std::strcmp (descriptor->URI, OrvanLv2::monoUri) == 0 ? 1 : 2;
    return new OrvanLv2Instance (rate, channels, features);
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state {
        [] (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, std::uint32_t, const LV2_Feature* const*)
        { return self (h)->save (store, handle); },
        [] (LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, std::uint32_t, const LV2_Feature* const*)
        { return self (h)->restore (retrieve, handle); }
    };
    return std::strcmp (uri, LV2_STATE__interface) == 0 ? &state : nullptr;
}

LV2_Descriptor makeDescriptor (const char* uri)
{
    return {
        uri,
        instantiate,
        [] (LV2_Handle h, std::uint32_t port, void* data) { self (h)->connectPort (port, data); },
        [] (LV2_Handle h) { self (h)->activate(); },
        [] (LV2_Handle h, std::uint32_t frames) { self (h)->run (frames); },
        [] (LV2_Handle) {},
        [] (LV2_Handle h) { delete self (h); },
        extensionData
    };
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (std::uint32_t index)
{
    static const LV2_Descriptor stereo = makeDescriptor (OrvanLv2::stereoUri);
    static const LV2_Descriptor mono = makeDescriptor (OrvanLv2::monoUri);
    switch (index)
    {
        case 0:  return &stereo;
        case 1:  return &mono;
        default: return nullptr;
    }
}
