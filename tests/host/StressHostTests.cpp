// What a careless or hostile host may do to the built bundle: change the sample rate between
// preparations without releasing, send blocks of odd sizes (longer than announced, empty, one
// sample), and push parameter values that are not numbers or lie outside 0 to 1 in the middle of
// playback.
#include "../common/Layouts.h"
#include "AllocationWatch.h"
#include "Host.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <deque>
#include <thread>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> stereoInstance (double rate, int block)
{
    juce::String error;
    auto instance = createInstance (rate, block, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;
    ADD_FAILURE() << "no parameter " << name;
    return nullptr;
}

// A quiet 1 kHz tone: neither sibilance nor a pop, so the sections leave it alone.
juce::AudioBuffer<float> quietTone (double rate, int samples)
{
    juce::AudioBuffer<float> tone (2, samples);
    for (int i = 0; i < samples; ++i)
    {
        const auto s = 0.05f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate));
        tone.setSample (0, i, s);
        tone.setSample (1, i, s);
    }
    return tone;
}

// Runs the buffer through the instance in blocks whose sizes cycle through `sizes`.
void processInBlocks (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer, const std::vector<int>& sizes)
{
    juce::MidiBuffer midi;
    size_t which = 0;
    for (int start = 0; start < buffer.getNumSamples();)
    {
        const int n = std::min (sizes[which++ % sizes.size()], buffer.getNumSamples() - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        instance.processBlock (block, midi);
        start += n;
    }
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

// The plug-in's own parameter values, as its saved state (the component state a host keeps) holds
// them: the plain value of each parameter by ID.
std::map<juce::String, double> pluginValues (juce::AudioPluginInstance& instance)
{
    std::map<juce::String, double> values;
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    const auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
    if (host == nullptr || host->getChildByName ("IComponent") == nullptr)
        return values;
    juce::MemoryBlock component;
    component.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText());
    const auto state = juce::AudioProcessor::getXmlFromBinary (component.getData(), static_cast<int> (component.getSize()));
    if (state == nullptr)
        return values;
    for (auto* param : state->getChildIterator())
        values[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value", std::numeric_limits<double>::quiet_NaN());
    return values;
}

double rmsOf (const juce::AudioBuffer<float>& buffer, int from)
{
    double sum = 0.0;
    for (int i = from; i < buffer.getNumSamples(); ++i)
    {
        const auto x = static_cast<double> (buffer.getSample (0, i));
        sum += x * x;
    }
    return std::sqrt (sum / (buffer.getNumSamples() - from));
}
} // namespace

// Prepared again at another rate without a release in between, the plug-in keeps its settings
// and applies them at the new rate: the trim still turns the tone down by 6 dB, the frequencies
// keep their values, and bypass still passes the tone untouched.
TEST (HostStress, SampleRateChangesBetweenPreparationsWithoutARelease)
{
    auto instance = stereoInstance (44100.0, 512);
    ASSERT_NE (instance, nullptr);
    auto* trim = parameterNamed (*instance, "Output");
    auto* frequency = parameterNamed (*instance, "Sibilance Frequency");
    auto* bypass = parameterNamed (*instance, "Bypass");
    ASSERT_TRUE (trim != nullptr && frequency != nullptr && bypass != nullptr);
    trim->setValueNotifyingHost (18.0f / 36.0f);   // -6 dB on -24 to +12 dB
    frequency->setValueNotifyingHost (0.8f);
    const float frequencyValue = frequency->getValue();

    for (const double rate : { 44100.0, 96000.0, 22050.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        instance->setRateAndBufferSizeDetails (rate, 512);
        instance->prepareToPlay (rate, 512);

        bypass->setValueNotifyingHost (0.0f);
        const auto input = quietTone (rate, static_cast<int> (rate * 0.5));
        auto output = input;
        processInBlocks (*instance, output, { 512 });
        ASSERT_TRUE (allFinite (output));
        const int settled = static_cast<int> (rate * 0.25);   // past the trim's 50 ms ramp
        EXPECT_NEAR (rmsOf (output, settled) / rmsOf (input, settled), std::pow (10.0, -6.0 / 20.0), 0.01);
        EXPECT_NEAR (frequency->getValue(), frequencyValue, 1.0e-6f);

        bypass->setValueNotifyingHost (1.0f);
        auto bypassed = input;
        processInBlocks (*instance, bypassed, { 512 });
        for (int i = settled; i < bypassed.getNumSamples(); ++i)
            ASSERT_EQ (bypassed.getSample (0, i), input.getSample (0, i)) << "sample " << i;
    }
}

// Blocks longer than the size announced to prepareToPlay, empty blocks, single samples and sizes
// that change at every block give exactly what steady blocks of 512 give.
TEST (HostStress, OddBlockSizesGiveWhatSteadyBlocksGive)
{
    // A voice-like signal that makes both sections work: a low thump and a hiss, over and over.
    juce::AudioBuffer<float> input (2, 48000);
    juce::Random random (7);
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const double t = std::fmod (i / 48000.0, 0.25);
        float s = t < 0.03 ? 0.6f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 70.0 * t)) : 0.0f;
        if (t > 0.1 && t < 0.2)
            s += 0.3f * (random.nextFloat() * 2.0f - 1.0f);
        input.setSample (0, i, s);
        input.setSample (1, i, 0.8f * s);
    }

    auto render = [&] (const std::vector<int>& sizes)
    {
        auto instance = stereoInstance (48000.0, 512);
        auto output = input;
        if (instance == nullptr)
            return output;
        instance->setRateAndBufferSizeDetails (48000.0, 512);
        instance->prepareToPlay (48000.0, 512);
        processInBlocks (*instance, output, sizes);
        return output;
    };

    const auto steady = render ({ 512 });
    ASSERT_TRUE (allFinite (steady));
    for (const auto& sizes : std::vector<std::vector<int>> { { 2048 }, { 4096, 0, 1, 513, 7 }, { 1 }, { 0, 300, 0, 1000, 1, 3000 } })
    {
        const auto odd = render (sizes);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < steady.getNumSamples(); ++i)
                ASSERT_EQ (odd.getSample (c, i), steady.getSample (c, i)) << "pattern starting " << sizes[0] << ", channel " << c << ", sample " << i;
    }
}

// Values that are not numbers, infinite, below 0 or above 1, sent through the parameters while
// audio runs, never reach the audio path: every parameter keeps a finite value between 0 and 1,
// and the output stays finite.
TEST (HostStress, HostileParameterValuesNeverReachTheAudio)
{
    auto instance = stereoInstance (48000.0, 256);
    ASSERT_NE (instance, nullptr);
    instance->setRateAndBufferSizeDetails (48000.0, 256);
    instance->prepareToPlay (48000.0, 256);

    // Each parameter's plain range, as the plug-in declares it.
    const std::map<juce::String, std::pair<double, double>> ranges {
        { "essOn", { 0, 1 } },  { "essFreq", { 2000, 12000 } }, { "essThresh", { -60, 0 } }, { "essAmount", { 0, 24 } },
        { "essWide", { 0, 1 } }, { "essListen", { 0, 1 } },      { "popOn", { 0, 1 } },        { "popFreq", { 40, 300 } },
        { "popThresh", { -60, 0 } }, { "popAmount", { 0, 24 } }, { "popWide", { 0, 1 } },     { "popListen", { 0, 1 } },
        { "outputTrim", { -24, 12 } }, { "bypass", { 0, 1 } },
    };
    const float hostile[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), -0.5f, 1.5f, 1.0e30f, -1.0e30f };
    juce::MidiBuffer midi;
    juce::Random random (3);
    for (auto* parameter : instance->getParameters())
        for (const float value : hostile)
        {
            SCOPED_TRACE (parameter->getName (100) + " = " + juce::String (value));
            parameter->setValue (value);
            juce::AudioBuffer<float> block (2, 256);
            for (int i = 0; i < 256; ++i)
            {
                const float s = 0.5f * (random.nextFloat() * 2.0f - 1.0f);
                block.setSample (0, i, s);
                block.setSample (1, i, s);
            }
            instance->processBlock (block, midi);
            ASSERT_TRUE (allFinite (block));

            const auto values = pluginValues (*instance);
            ASSERT_EQ (values.size(), ranges.size());
            for (const auto& [id, held] : values)
            {
                const auto& [lowest, highest] = ranges.at (id);
                ASSERT_TRUE (std::isfinite (held) && held >= lowest && held <= highest) << id << " holds " << held;
            }
        }
}

// A host that turns a control while its transport rolls and saves straight away, before its next
// audio block, gets a state holding the value it has just set; a fresh instance restored from that
// state holds it too. (The framework's wrapper leaves a value set on the controller side during
// playback to the audio thread's parameter changes, and a save in between used to keep the one
// before.)
TEST (HostStress, StateSavedWhileRollingCarriesTheNewestValue)
{
    struct Rolling final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (true);
            info.setBpm (120.0);
            info.setTimeInSamples (0);
            return info;
        }
    } rolling;

    auto instance = stereoInstance (48000.0, 256);
    ASSERT_NE (instance, nullptr);
    instance->setPlayHead (&rolling);
    instance->setRateAndBufferSizeDetails (48000.0, 256);
    instance->prepareToPlay (48000.0, 256);
    auto* trim = parameterNamed (*instance, "Output");
    ASSERT_NE (trim, nullptr);

    juce::MidiBuffer midi;
    const auto playABlock = [&]
    {
        auto block = quietTone (48000.0, 256);
        instance->processBlock (block, midi);
    };
    playABlock();

    for (const float normalised : { 0.25f, 0.5f, 0.75f, 0.5f })
    {
        SCOPED_TRACE (normalised);
        trim->setValueNotifyingHost (normalised);
        EXPECT_NEAR (pluginValues (*instance).at ("outputTrim"), -24.0 + 36.0 * static_cast<double> (normalised), 1.0e-3);
        playABlock();
        EXPECT_NEAR (pluginValues (*instance).at ("outputTrim"), -24.0 + 36.0 * static_cast<double> (normalised), 1.0e-3);
    }

    trim->setValueNotifyingHost (0.75f);
    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    auto restored = stereoInstance (48000.0, 256);
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_NEAR (pluginValues (*restored).at ("outputTrim"), 3.0, 1.0e-3);
    EXPECT_NEAR (parameterNamed (*restored, "Output")->getValue(), 0.75f, 1.0e-4f);

    // After the save the audio thread delivers the same value, and a later one wins as usual.
    playABlock();
    trim->setValueNotifyingHost (0.25f);
    playABlock();
    EXPECT_NEAR (pluginValues (*instance).at ("outputTrim"), -15.0, 1.0e-3);
    instance->releaseResources();
}

// Every parameter moved to a random value at every block, on a real voice, at every rate and at
// block sizes from 1 to 4096, mono and stereo: no sample that is not a number, infinite or
// subnormal, none more than 12 dB above the input's peak times the largest trim of the last
// 100 ms (or above the input's peak, which a bypass passes untouched), and no heap use inside the
// audio callbacks. The values are set from the audio thread, as a host's automation is, and two
// cases play at once on their own threads. ORVAN_STORM_SECONDS sets how much voice each case
// plays (default a quarter second; the deep check plays a minute).
namespace
{
struct StormCase
{
    double rate;
    int block, channels;
};

void playStorm (juce::AudioPluginInstance& instance, const StormCase& c, const juce::AudioBuffer<float>& voice,
                float inputPeak, double seconds, juce::int64 seed)
{
    SCOPED_TRACE (juce::String (c.rate) + " Hz, blocks of " + juce::String (c.block) + ", " + juce::String (c.channels) + " channel(s)");
    juce::Random random (seed);
    juce::MidiBuffer midi;
    const auto parameters = instance.getParameters();
    auto* trim = parameterNamed (instance, "Output");
    ASSERT_NE (trim, nullptr);

    // The largest trim of the last 100 ms of blocks, kept as a queue of (block, gain) whose gains
    // fall from front to back; before the first block, the trim it was prepared at (0 dB).
    const auto blocksIn100ms = static_cast<long> (std::ceil (0.1 * c.rate / c.block)) + 1;
    std::deque<std::pair<long, float>> largestTrims { { -1, 1.0f } };
    long blockNumber = 0;

    std::size_t heapUse = 0;   // allocations and releases inside the audio callbacks
    const auto total = static_cast<int> (seconds * c.rate);
    juce::AudioBuffer<float> buffer (c.channels, c.block);
    for (int done = 0, position = 0; done < total; done += c.block)
    {
        for (auto* p : parameters)
            p->setValueNotifyingHost (random.nextFloat());
        const float trimGain = juce::Decibels::decibelsToGain (-24.0f + 36.0f * trim->getValue());
        while (! largestTrims.empty() && largestTrims.back().second <= trimGain)
            largestTrims.pop_back();
        largestTrims.emplace_back (blockNumber, trimGain);
        while (largestTrims.front().first <= blockNumber - blocksIn100ms)
            largestTrims.pop_front();
        ++blockNumber;
        const float largestTrim = largestTrims.front().second;

        for (int i = 0; i < c.block; ++i, position = (position + 1) % voice.getNumSamples())
        {
            const float x = voice.getSample (0, position);
            buffer.getWritePointer (0)[i] = x;
            if (c.channels == 2)
                buffer.getWritePointer (1)[i] = 0.7f * x;
        }
        {
            const allocations::Watch watch;
            instance.processBlock (buffer, midi);
            // The first callback on a thread is left out: in it the C library sets up, once per
            // thread, the thread-local block of the module (which a module loaded at run time
            // gets lazily); a plug-in cannot avoid that without risking failing to load at all.
            if (done > 0)
                heapUse += watch.seen();
        }

        // +12 dB over the peak times the trim; a bypass (the plug-in's own, or the one the host
        // adds) passes the input untouched, without the trim.
        const float limit = inputPeak * std::max (1.0f, largestTrim * 4.0f);
        for (int ch = 0; ch < c.channels; ++ch)
        {
            const float* y = buffer.getReadPointer (ch);
            for (int i = 0; i < c.block; ++i)
            {
                if (std::isfinite (y[i]) && std::fpclassify (y[i]) != FP_SUBNORMAL && std::abs (y[i]) <= limit)
                    continue;
                ASSERT_TRUE (std::isfinite (y[i])) << "at sample " << done + i;
                ASSERT_NE (std::fpclassify (y[i]), FP_SUBNORMAL) << "at sample " << done + i;
                ASSERT_LE (std::abs (y[i]), limit) << "at sample " << done + i;
            }
        }
    }
    if (allocations::countsAllocations)
    {
        EXPECT_EQ (heapUse, 0u) << "heap allocations or releases inside the audio callbacks";
    }
}
} // namespace

TEST (HostStress, ParameterStormAtEveryRateAndBlockSize)
{
    const auto voiceFile = juce::File (ORVAN_TEST_AUDIO_DIR).getChildFile ("Side_Left.wav");
    SF_INFO info {};
    SNDFILE* file = sf_open (voiceFile.getFullPathName().toRawUTF8(), SFM_READ, &info);
    ASSERT_NE (file, nullptr);
    ASSERT_EQ (info.channels, 1);
    juce::AudioBuffer<float> voice (1, static_cast<int> (info.frames));
    sf_readf_float (file, voice.getWritePointer (0), info.frames);
    sf_close (file);
    const float inputPeak = voice.getMagnitude (0, 0, voice.getNumSamples());
    const auto seconds = juce::SystemStats::getEnvironmentVariable ("ORVAN_STORM_SECONDS", "0.25").getDoubleValue();

    std::vector<StormCase> cases;
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const int block : { 1, 7, 64, 512, 4096 })
            for (const int channels : { 1, 2 })
                cases.push_back ({ rate, block, channels });

    // Instances are made, prepared and destroyed here, on the message thread, as a host does;
    // each plays on an audio thread of its own, two at a time.
    struct Playing
    {
        std::unique_ptr<juce::AudioPluginInstance> instance;
        std::thread audio;
    };
    std::deque<Playing> playing;
    const auto finishOldest = [&]
    {
        playing.front().audio.join();
        playing.front().instance->releaseResources();
        playing.pop_front();
    };

    juce::int64 seed = 11;
    for (const auto& c : cases)
    {
        juce::String error;
        auto instance = createInstance (c.rate, c.block, error);
        ASSERT_NE (instance, nullptr) << error;
        ASSERT_TRUE (instance->setBusesLayout (testlayouts::sameInAndOut (c.channels)));
        instance->setRateAndBufferSizeDetails (c.rate, c.block);
        instance->prepareToPlay (c.rate, c.block);

        if (allocations::countsAllocations)
        {
            // The watch sees what the plug-in's module allocates: saving a state does.
            const allocations::Watch watch;
            juce::MemoryBlock state;
            instance->getStateInformation (state);
            ASSERT_GT (watch.seen(), 0u);
        }

        if (playing.size() == 2)
            finishOldest();
        auto* raw = instance.get();
        playing.push_back ({ std::move (instance),
                             std::thread ([raw, c, &voice, inputPeak, seconds, s = seed++] { playStorm (*raw, c, voice, inputPeak, seconds, s); }) });
    }
    while (! playing.empty())
        finishOldest();
}
