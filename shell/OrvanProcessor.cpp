#include "OrvanProcessor.h"
#include "ParamIDs.h"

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

void VantorOrvanProcessor::prepareToPlay (double, int)
{
}

void VantorOrvanProcessor::releaseResources()
{
    // Nothing to free: a later processBlock keeps working on the last preparation.
}

void VantorOrvanProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (buffer.getNumSamples() <= 0 || buffer.getNumChannels() < 1)
        return;

    // The audio path is not wired in yet: the audio passes through untouched.
}

double VantorOrvanProcessor::getTailLengthSeconds() const { return 0.0; }
bool VantorOrvanProcessor::acceptsMidi() const            { return false; }
bool VantorOrvanProcessor::producesMidi() const           { return false; }

juce::AudioProcessorEditor* VantorOrvanProcessor::createEditor()
{
    // Until the product's own window exists, hosts get the framework's generic parameter
    // editor: some hosts misbehave when a plug-in that claims an editor returns none.
    return new juce::GenericAudioProcessorEditor (*this);
}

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
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        apvts.replaceState (juce::ValueTree::fromXml (*xml));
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
