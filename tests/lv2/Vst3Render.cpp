// The VST3 module on the same audio, through the VST3 interfaces alone (the plain host of
// tests/plainhost): restored from a component state, then fed the host's blocks.
#include "Lv2Host.h"

#include "../plainhost/PlainHost.h"

#include <pluginterfaces/base/ibstream.h>

#include <algorithm>
#include <cstring>

using namespace Steinberg;

namespace Steinberg
{
// Interfaces.cpp defines the identifiers of the headers it includes, and ibstream.h is not among
// them, so IBStream's identifier is defined here for the queryInterface below.
DEF_CLASS_IID (IBStream)
}

namespace
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// A saved state to read, as a host hands it to the component.
class ReadStream final : public IBStream
{
public:
    // Keeps a reference to the caller's bytes, not a copy, so the vector must outlive the stream;
    // in renderWithVst3 the state argument outlives it.
    explicit ReadStream (const std::vector<std::uint8_t>& d) : data (d) {}

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // Reads what is left after position, at most numBytes, and a negative numBytes counts as
        // zero: with 10 bytes, position 8 and numBytes 4, n is 2. A read at the end succeeds with
        // 0 bytes.
        const auto n = static_cast<std::size_t> (std::clamp<int64> (static_cast<int64> (data.size()) - position, 0, std::max (numBytes, 0)));
        std::memcpy (buffer, data.data() + position, n);
        position += static_cast<int64> (n);
        if (numBytesRead != nullptr)
            *numBytesRead = static_cast<int32> (n);
        return kResultOk;
    }
    tresult PLUGIN_API write (void*, int32, int32*) override { return kNotImplemented; }
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // kIBSeekSet counts from 0 and kIBSeekCur from the position; any other mode counts from
        // the end.
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : static_cast<int64> (data.size());
        // Positions outside the data are held at its ends: seeking to -5 from the start gives 0,
        // and seeking 3 past the end gives the size.
        position = std::clamp<int64> (base + pos, 0, static_cast<int64> (data.size()));
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;
        return kResultOk;
    }
    // Answers only for IBStream and FUnknown, handing out this object without counting a
    // reference.
    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (queried, IBStream::iid) || FUnknownPrivate::iidEqual (queried, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // No counting: the stream lives on the caller's stack and is never deleted through its
    // interfaces.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    const std::vector<std::uint8_t>& data;
    int64 position = 0;
};
#pragma GCC diagnostic pop
} // namespace

namespace lv2host
{
// Loads the module, restores the given component state into both component and controller, then
// processes the input in blocks of at most block frames. On any refusal it sets error and returns
// an empty Audio.
Audio renderWithVst3 (const Audio& input, int block, const std::vector<std::uint8_t>& componentState, std::string& error)
{
    plainhost::RunLoop loop;
    plainhost::HostContext context { loop };
    // The module's instance must be destroyed before the module, which the declaration order here
    // ensures.
    plainhost::Module module (ORVAN_VST3_MODULE, &context);
    if (module.factory() == nullptr)
    {
        error = module.error();
        return {};
    }
    plainhost::Instance instance (module, &context);
    if (! instance.ok() || instance.processor == nullptr)
    {
        error = "no component, processor or controller";
        return {};
    }

    ReadStream state (componentState);
    if (instance.component->setState (&state) != kResultOk)
    {
        error = "the component refused the state";
        return {};
    }
    // setState has consumed the stream, so it is rewound for the controller to read the same bytes
    // from the start.
    state.seek (0, IBStream::kIBSeekSet, nullptr);
    instance.controller->setComponentState (&state);

    // One channel gives mono and any other count stereo; the same arrangement serves the single
    // input bus and the single output bus.
    Vst::SpeakerArrangement arrangement = input.numChannels() == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
    if (instance.processor->setBusArrangements (&arrangement, 1, &arrangement, 1) != kResultTrue)
    {
        error = "the layout was refused";
        return {};
    }
    instance.component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    instance.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    // block is the largest count passed to any process call; the last call may pass fewer.
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, block, input.rate };
    instance.processor->setupProcessing (setup);
    instance.component->setActive (true);
    instance.processor->setProcessing (true);

    // Starting from a copy of the input gives the output the same channels, length and rate; each
    // block then overwrites its own span.
    Audio output = input;
    const auto channels = static_cast<std::size_t> (input.numChannels());
    // The buffers are allocated once and reused for every block.
    std::vector<std::vector<float>> in (channels, std::vector<float> (static_cast<std::size_t> (block)));
    std::vector<std::vector<float>> out (channels, std::vector<float> (static_cast<std::size_t> (block)));
    // Two entries at most; for mono the second is null and the bus reports one channel.
    float* inPointers[2] = { in[0].data(), channels > 1 ? in[1].data() : nullptr };
    float* outPointers[2] = { out[0].data(), channels > 1 ? out[1].data() : nullptr };

    for (int start = 0; start < input.numFrames(); start += block)
    {
        // The last block is shortened: 1000 frames in blocks of 256 start at 0, 256, 512 and 768,
        // and the last has n = 232.
        const int n = std::min (block, input.numFrames() - start);
        for (std::size_t c = 0; c < channels; ++c)
            std::copy_n (input.channels[c].begin() + start, n, in[c].begin());

        // Value initialisation leaves the silence flags at zero for every block.
        Vst::AudioBusBuffers inBus {}, outBus {};
        inBus.numChannels = outBus.numChannels = static_cast<int32> (channels);
        inBus.channelBuffers32 = inPointers;
        outBus.channelBuffers32 = outPointers;
        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = n;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        if (instance.processor->process (data) != kResultTrue)
        {
            error = "process failed";
            return {};
        }
        // Only the first n samples of each output buffer are valid for this block.
        for (std::size_t c = 0; c < channels; ++c)
            std::copy_n (out[c].begin(), n, output.channels[c].begin() + start);
    }
    // Processing stops and the component deactivates in the reverse order of their start.
    instance.processor->setProcessing (false);
    instance.component->setActive (false);
    return output;
}
} // namespace lv2host
