// The command-line renderer and the built bundle in a host give the same samples: the tool runs
// the very audio path the plug-in carries.
#include "../common/Layouts.h"
#include "Host.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <vector>

namespace
{
// Sound files are read and written with libsndfile: a 16-bit sample s reads as exactly s / 2^15,
// and 32-bit float files hold the floats themselves.
juce::AudioBuffer<float> readWav (const juce::File& file, double& sampleRate)
{
    // If the file cannot be opened, the buffer comes back empty and sampleRate keeps its old
    // value.
    SF_INFO info {};
    SNDFILE* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (sf == nullptr)
        return {};
    // libsndfile returns frames interleaved: for two channels, sample i of channel c sits at index
    // i * 2 + c, and the loops below split them into the buffer's channels.
    std::vector<float> interleaved (static_cast<size_t> (info.frames * info.channels));
    sf_readf_float (sf, interleaved.data(), info.frames);
    sf_close (sf);

    juce::AudioBuffer<float> buffer (info.channels, static_cast<int> (info.frames));
    for (int c = 0; c < info.channels; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, interleaved[static_cast<size_t> (i * info.channels + c)]);
    sampleRate = info.samplerate;
    return buffer;
}

bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    SF_INFO info {};
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    info.channels = buffer.getNumChannels();
    // The rate is truncated to whole hertz, since libsndfile's samplerate field is an integer.
    info.samplerate = static_cast<int> (sampleRate);
    SNDFILE* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (sf == nullptr)
        return false;
    std::vector<float> interleaved (static_cast<size_t> (buffer.getNumSamples() * info.channels));
    for (int c = 0; c < info.channels; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            interleaved[static_cast<size_t> (i * info.channels + c)] = buffer.getSample (c, i);
    const auto written = sf_writef_float (sf, interleaved.data(), buffer.getNumSamples());
    sf_close (sf);
    // Success means every frame was written; a short write returns false even though the file was
    // created.
    return written == buffer.getNumSamples();
}

// The built bundle, restored from a component state as a host restores a session, then fed the
// input in blocks of blockSize, the last one shorter.
juce::AudioBuffer<float> renderThroughTheBundle (const juce::AudioBuffer<float>& input, double sampleRate, int blockSize,
                                                 const juce::MemoryBlock& componentState)
{
    juce::String error;
    auto instance = createInstance (sampleRate, blockSize, error);
    if (instance == nullptr)
    {
        // ADD_FAILURE records the failure without leaving the function, since an ASSERT cannot be
        // used where a value is returned; the caller then sees an empty buffer.
        ADD_FAILURE() << error;
        return {};
    }

    // What a host keeps of a VST3 plug-in: the component's state, as the plug-in wrote it.
    juce::XmlElement hostState ("VST3PluginState");
    // The component state goes in as Base64 text under an IComponent child, and copyXmlToBinary
    // turns the whole element into the binary form passed to the hosted instance's
    // setStateInformation.
    hostState.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (hostState, wrapped);
    instance->setStateInformation (wrapped.getData(), static_cast<int> (wrapped.getSize()));

    // The layout follows the input's channel count; with EXPECT_TRUE a refused layout is recorded
    // but the render still runs.
    EXPECT_TRUE (instance->setBusesLayout (testlayouts::sameInAndOut (input.getNumChannels())));
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, output.getNumSamples() - start);
        // The block refers to output's own channel memory from start for n samples, so processing
        // writes straight into output. For 1000 samples in blocks of 256 the sizes are 256, 256,
        // 256 and 232.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
        instance->processBlock (block, midi);
    }
    instance->releaseResources();
    return output;
}

// Returns the sample index of the first mismatch, scanning all of channel 0 before channel 1, so
// the index is the earliest one in the first channel that differs; returns -1 when every sample
// matches. b is read at a's sizes.
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return i;
    return -1;
}

struct ToolRun
{
    int exitCode = -1;
    juce::String output;
};

ToolRun runTool (const juce::StringArray& arguments)
{
    juce::StringArray command { ORVAN_RENDER_TOOL };
    command.addArray (arguments);
    juce::ChildProcess process;
    ToolRun run;
    if (process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        // Standard output and error are collected together, so a failed run shows the tool's
        // messages in the assertion.
        run.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        run.exitCode = static_cast<int> (process.getExitCode());
    }
    return run;
}
} // namespace

TEST (RenderToolInAHost, RendersTheSameSamplesAsTheBundleInAHost)
{
    // The temporary file's name serves as a fresh folder path; the folder is created below.
    const juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());

    // The demo voice in mono, and a stereo version made from it (the right channel later and softer).
    double rate = 0.0;
    const auto voice = readWav (juce::File (ORVAN_TEST_AUDIO_DIR).getChildFile ("Side_Left.wav"), rate);
    ASSERT_GT (voice.getNumSamples(), 48000);
    juce::AudioBuffer<float> stereo (2, voice.getNumSamples());
    stereo.copyFrom (0, 0, voice, 0, 0, voice.getNumSamples());
    // The right channel starts 37 samples late: zeros first, then the voice shifted by 37 and
    // scaled by 0.7.
    stereo.clear (1, 0, 37);
    stereo.copyFrom (1, 37, voice, 0, 0, voice.getNumSamples() - 37);
    stereo.applyGain (1, 37, voice.getNumSamples() - 37, 0.7f);
    ASSERT_TRUE (writeFloatWav (folder.getChildFile ("stereo.wav"), stereo, rate));

    struct Case
    {
        juce::File input;
        int block;
        juce::StringArray settings;
    };
    // There are three cases. The mono voice runs in blocks of 256 with four settings, the stereo
    // file in blocks of 512 with three, and the stereo file in blocks of 37 at the defaults.
    const Case cases[] {
        { juce::File (ORVAN_TEST_AUDIO_DIR).getChildFile ("Side_Left.wav"), 256,
          { "--set", "essThresh=-42", "--set", "popThresh=-35", "--set", "essWide=1", "--set", "outputTrim=-2.5" } },
        { folder.getChildFile ("stereo.wav"), 512, { "--set", "essFreq=5200", "--set", "popAmount=18", "--set", "popThresh=-40" } },
        { folder.getChildFile ("stereo.wav"), 37, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input.getFileName() + " block " + juce::String (c.block));
        const auto state = folder.getChildFile ("settings.state");
        const auto rendered = folder.getChildFile ("rendered.wav");

        auto arguments = c.settings;
        // The tool gets the same block size as the host render below, so both see the same block
        // boundaries. It saves its component state to settings.state and writes float samples, so
        // no rounding comes between the two outputs.
        arguments.addArray ({ "--save-state", state.getFullPathName(), "--float", "--block", juce::String (c.block),
                              c.input.getFullPathName(), "-o", rendered.getFullPathName(), "-q" });
        const auto run = runTool (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        juce::MemoryBlock componentState;
        ASSERT_TRUE (state.loadFileAsData (componentState));

        double inputRate = 0.0, outputRate = 0.0;
        const auto input = readWav (c.input, inputRate);
        const auto fromTool = readWav (rendered, outputRate);
        ASSERT_EQ (outputRate, inputRate);
        ASSERT_EQ (fromTool.getNumChannels(), input.getNumChannels());
        ASSERT_EQ (fromTool.getNumSamples(), input.getNumSamples());

        // The host render starts from the tool's saved state, so both run with the same settings.
        const auto fromHost = renderThroughTheBundle (input, inputRate, c.block, componentState);
        EXPECT_EQ (firstDifference (fromTool, fromHost), -1) << "the first sample that differs";
        // Even the case at the defaults must change some sample, or the comparison above would
        // also pass with a plug-in that does nothing.
        EXPECT_GE (firstDifference (fromTool, input), 0) << "the settings should change the sound";
    }
}
