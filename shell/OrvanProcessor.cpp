#include "OrvanProcessor.h"
#include "ParamIDs.h"

#include <cmath>

VantorOrvanProcessor::VantorOrvanProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput  ("Input",  juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, juce::Identifier ("PARAMETERS"), createParameterLayout())
{
}

VantorOrvanProcessor::~VantorOrvanProcessor() = default;

const juce::String VantorOrvanProcessor::getName() const
{
    return "Vantorix Orvan";
}

namespace
{
    constexpr bool isOn (float switchValue) noexcept { return switchValue > 0.5f; }
}

float VantorOrvanProcessor::readParameter (const juce::String& id) const noexcept
{
    return apvts.getRawParameterValue (id)->load();
}

void VantorOrvanProcessor::prepareToPlay (double sampleRate, int)
{
    chain.sibilance.frequencyHz = readParameter (ParamIDs::essFreq);
    chain.pops.frequencyHz = readParameter (ParamIDs::popFreq);
    chain.sibilance.prepare (sampleRate, false);
    chain.pops.prepare (sampleRate, true);

    outputGain.reset (sampleRate, 0.05);
    outputGain.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (readParameter (ParamIDs::outputTrim)));

    bypassMix.reset (sampleRate, 0.02);
    bypassMix.setCurrentAndTargetValue (isOn (readParameter (ParamIDs::bypass)) ? 1.0f : 0.0f);

    historyFifo.reset();
}

void VantorOrvanProcessor::releaseResources()
{
    // Nothing to free: a later processBlock keeps working on the last preparation.
}

namespace
{
    struct SectionParameterIDs
    {
        const juce::String& on;
        const juce::String& frequency;
        const juce::String& threshold;
        const juce::String& amount;
        const juce::String& wide;
        const juce::String& listen;
    };

    const SectionParameterIDs sibilanceIDs { ParamIDs::essOn, ParamIDs::essFreq, ParamIDs::essThresh,
                                             ParamIDs::essAmount, ParamIDs::essWide, ParamIDs::essListen };
    const SectionParameterIDs popsIDs { ParamIDs::popOn, ParamIDs::popFreq, ParamIDs::popThresh,
                                        ParamIDs::popAmount, ParamIDs::popWide, ParamIDs::popListen };
}

void VantorOrvanProcessor::readParameters() noexcept
{
    auto readSection = [this] (DynamicsSection& section, bool& listen, const SectionParameterIDs& ids)
    {
        section.on          = isOn (readParameter (ids.on));
        section.frequencyHz = readParameter (ids.frequency);
        section.thresholdDb = readParameter (ids.threshold);
        section.amountDb    = readParameter (ids.amount);
        section.wide        = isOn (readParameter (ids.wide));
        listen              = isOn (readParameter (ids.listen));
    };

    readSection (chain.sibilance, chain.essListen, sibilanceIDs);
    readSection (chain.pops, chain.popListen, popsIDs);

    outputGain.setTargetValue (juce::Decibels::decibelsToGain (readParameter (ParamIDs::outputTrim)));
    bypassMix.setTargetValue (isOn (readParameter (ParamIDs::bypass)) ? 1.0f : 0.0f);
}

void VantorOrvanProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numSamples <= 0 || numChannels < 1)
        return;

    float* channel0 = buffer.getWritePointer (0);
    float* channel1 = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;

    readParameters();

    // Chunks of 128 bound the dry copy on the stack and give the history its time grain.
    std::array<float, SectionChain::maxChunk> dry0, dry1;

    for (int start = 0; start < numSamples; start += SectionChain::maxChunk)
    {
        const int len = std::min (SectionChain::maxChunk, numSamples - start);
        float* const out0 = channel0 + start;
        float* const out1 = channel1 != nullptr ? channel1 + start : nullptr;

        std::copy (out0, out0 + len, dry0.begin());
        if (out1 != nullptr)
            std::copy (out1, out1 + len, dry1.begin());

        chain.process (out0, out1, len);

        // Trim, then crossfade with the untouched input; one smoother step per frame,
        // shared by both channels.
        for (int k = 0; k < len; ++k)
        {
            const float g = outputGain.getNextValue();
            const float b = bypassMix.getNextValue();
            const auto uk = (size_t) k;
            out0[k] = g * out0[k] * (1.0f - b) + b * dry0[uk];
            if (out1 != nullptr)
                out1[k] = g * out1[k] * (1.0f - b) + b * dry1[uk];
        }

        pushHistoryFrame();
    }

    outputLevelDb.store (juce::Decibels::gainToDecibels (buffer.getMagnitude (0, numSamples)));
}

void VantorOrvanProcessor::pushHistoryFrame() noexcept
{
    // A full queue drops the newest frame; the older ones stay for the editor.
    const auto scope = historyFifo.write (1);
    if (scope.blockSize1 > 0)
        historyFrames[(size_t) scope.startIndex1] = { chain.sibilance.levelDb, chain.sibilance.reductionDb,
                                                      chain.pops.levelDb, chain.pops.reductionDb };
}

int VantorOrvanProcessor::pullHistory (HistoryFrame* dest)
{
    const int wanted = std::min (historyFifo.getNumReady(), historyPullLimit);
    if (wanted <= 0)
        return 0;

    const auto scope = historyFifo.read (wanted);
    const auto* frames = historyFrames.data();
    std::copy (frames + scope.startIndex1, frames + scope.startIndex1 + scope.blockSize1, dest);
    std::copy (frames + scope.startIndex2, frames + scope.startIndex2 + scope.blockSize2, dest + scope.blockSize1);
    return scope.blockSize1 + scope.blockSize2;
}

double VantorOrvanProcessor::getTailLengthSeconds() const { return 0.0; }
bool VantorOrvanProcessor::acceptsMidi() const            { return false; }
bool VantorOrvanProcessor::producesMidi() const           { return false; }

// createEditor is defined beside the window (editor/), so the processor never includes it.

bool VantorOrvanProcessor::hasEditor() const { return true; }

// Hosts cope badly with zero programs, so the plug-in reports one with an empty name.
int VantorOrvanProcessor::getNumPrograms()                                { return 1; }
int VantorOrvanProcessor::getCurrentProgram()                             { return 0; }
void VantorOrvanProcessor::setCurrentProgram (int)                        {}
const juce::String VantorOrvanProcessor::getProgramName (int)             { return {}; }
void VantorOrvanProcessor::changeProgramName (int, const juce::String&)   {}

void VantorOrvanProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The saved state is the parameter tree and nothing else.
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void VantorOrvanProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A blob that is too short, carries another header or does not parse is ignored.
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;

    // A value that is not a number would pass straight through the parameter's range into the
    // audio path; such a value is dropped and that parameter keeps the value it has.
    auto tree = juce::ValueTree::fromXml (*xml);
    for (auto child : tree)
    {
        if (! (child.hasProperty ("value") && std::isnan ((double) child.getProperty ("value"))))
            continue;

        if (auto* current = apvts.getRawParameterValue (child.getProperty ("id").toString()))
            child.setProperty ("value", current->load(), nullptr);
        else
            child.removeProperty ("value", nullptr);
    }

    apvts.replaceState (tree);
}

bool VantorOrvanProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto out = layout.getMainOutputChannelSet();
    const auto in  = layout.getMainInputChannelSet();

    if (out != juce::AudioChannelSet::stereo() && out != juce::AudioChannelSet::mono())
        return false;

    return in == out;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VantorOrvanProcessor();
}
