#include "OrvanProcessor.h"
#include "ParamIDs.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace
{
#if defined(__SSE2__) || defined(_M_X64)
// Flushes denormals to zero for the block, as juce::ScopedNoDenormals does, but writes the
// control register only when the host has not set those flags already: most hosts do so on
// their audio threads, and a write to the register stalls the processor for a while.
class FlushDenormals
{
public:
    FlushDenormals() noexcept
    {
        if ((saved & flags) != flags)
            _mm_setcsr (saved | flags);
    }
    ~FlushDenormals()
    {
        if ((saved & flags) != flags)
            _mm_setcsr (saved);
    }
    FlushDenormals (const FlushDenormals&) = delete;
    FlushDenormals& operator= (const FlushDenormals&) = delete;

private:
    static constexpr unsigned int flags = 0x8040u;   // flush to zero, denormals are zero
    const unsigned int saved = _mm_getcsr();
};
#else
using FlushDenormals = juce::ScopedNoDenormals;
#endif

// The largest magnitude in the block, over every channel, as juce::AudioBuffer::getMagnitude gives
// it for finite samples (a NaN is passed over), with four running maxima so that the comparisons
// do not wait for one another.
float peakMagnitude (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    float peak = 0.0f;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const float* const x = buffer.getReadPointer (channel);
        int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
        // maxps gives its second operand where the first is a NaN.
        const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        __m128 m[4] = { _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps() };
        for (; i + 16 <= numSamples; i += 16)
            for (int k = 0; k < 4; ++k)
                m[k] = _mm_max_ps (_mm_and_ps (_mm_loadu_ps (x + i + 4 * k), magnitude), m[k]);
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, _mm_max_ps (_mm_max_ps (m[0], m[1]), _mm_max_ps (m[2], m[3])));
        for (const float lane : lanes)
            peak = std::max (peak, lane);
#endif
        for (; i < numSamples; ++i)
            peak = std::max (peak, std::abs (x[i]));
    }
    return peak;
}

// The trim while the mix stays at exactly 0: (g x) (1 - 0) + 0 dry is g x.
void applySteadyTrim (float* out0, float* out1, int len, float g) noexcept
{
    if (g == 1.0f)
        return;
    for (int k = 0; k < len; ++k)
        out0[k] = g * out0[k];
    if (out1 != nullptr)
        for (int k = 0; k < len; ++k)
            out1[k] = g * out1[k];
}
} // namespace

VantorOrvanProcessor::VantorOrvanProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput  ("Input",  juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, juce::Identifier ("PARAMETERS"), createParameterLayout()),
      sibilanceValues (findSectionValues (apvts, false)),
      popsValues (findSectionValues (apvts, true)),
      outputTrimValue (apvts.getRawParameterValue (ParamIDs::outputTrim)),
      bypassValue (apvts.getRawParameterValue (ParamIDs::bypass))
{
    jassert (outputTrimValue != nullptr && bypassValue != nullptr);
}

VantorOrvanProcessor::SectionValues VantorOrvanProcessor::findSectionValues (juce::AudioProcessorValueTreeState& state, bool pops)
{
    auto find = [&state] (const juce::String& id)
    {
        auto* value = state.getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    };
    if (pops)
        return { find (ParamIDs::popOn), find (ParamIDs::popFreq), find (ParamIDs::popThresh),
                 find (ParamIDs::popAmount), find (ParamIDs::popWide), find (ParamIDs::popListen) };
    return { find (ParamIDs::essOn), find (ParamIDs::essFreq), find (ParamIDs::essThresh),
             find (ParamIDs::essAmount), find (ParamIDs::essWide), find (ParamIDs::essListen) };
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

void VantorOrvanProcessor::prepareToPlay (double sampleRate, int)
{
    chain.sibilance.frequencyHz = sibilanceValues.frequency->load();
    chain.pops.frequencyHz = popsValues.frequency->load();
    chain.sibilance.prepare (sampleRate, false);
    chain.pops.prepare (sampleRate, true);

    outputGain.reset (sampleRate, 0.05);
    lastTrimDb = outputTrimValue->load();
    outputGain.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (lastTrimDb));

    bypassMix.reset (sampleRate, 0.02);
    bypassMix.setCurrentAndTargetValue (isOn (bypassValue->load()) ? 1.0f : 0.0f);

    historyFifo.reset();
}

void VantorOrvanProcessor::releaseResources()
{
    // Nothing to free: a later processBlock keeps working on the last preparation.
}

void VantorOrvanProcessor::readParameters() noexcept
{
    auto readSection = [] (DynamicsSection& section, bool& listen, const SectionValues& values)
    {
        section.on          = isOn (values.on->load (std::memory_order_relaxed));
        section.frequencyHz = values.frequency->load (std::memory_order_relaxed);
        section.thresholdDb = values.threshold->load (std::memory_order_relaxed);
        section.amountDb    = values.amount->load (std::memory_order_relaxed);
        section.wide        = isOn (values.wide->load (std::memory_order_relaxed));
        listen              = isOn (values.listen->load (std::memory_order_relaxed));
    };

    readSection (chain.sibilance, chain.essListen, sibilanceValues);
    readSection (chain.pops, chain.popListen, popsValues);

    // The trim's gain is worked out again only when the trim moves.
    const float trimDb = outputTrimValue->load (std::memory_order_relaxed);
    if (trimDb != lastTrimDb)
    {
        lastTrimDb = trimDb;
        outputGain.setTargetValue (juce::Decibels::decibelsToGain (trimDb));
    }
    bypassMix.setTargetValue (isOn (bypassValue->load (std::memory_order_relaxed)) ? 1.0f : 0.0f);
}

void VantorOrvanProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const FlushDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numSamples <= 0 || numChannels < 1)
        return;

    float* channel0 = buffer.getWritePointer (0);
    float* channel1 = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;

    readParameters();

    // While neither the trim nor the bypass moves and the mix stays at the processed signal (the
    // usual case), the chain takes the block whole, which lets it overlap the sections' work, and
    // the trim follows; the history gets a frame per chunk of 128 as below.
    if (! outputGain.isSmoothing() && ! bypassMix.isSmoothing() && bypassMix.getTargetValue() == 0.0f)
    {
        constexpr int most = SectionChain::maxChunk * SectionChain::maxBlockChunks;
        std::array<SectionChain::ChunkReadings, SectionChain::maxBlockChunks> readings;
        const float g = outputGain.getTargetValue();
        for (int start = 0; start < numSamples; start += most)
        {
            const int len = std::min (most, numSamples - start);
            float* const out0 = channel0 + start;
            float* const out1 = channel1 != nullptr ? channel1 + start : nullptr;
            chain.processBlock (out0, out1, len, readings.data());
            applySteadyTrim (out0, out1, len, g);
            pushHistoryFrames (readings.data(), (len + SectionChain::maxChunk - 1) / SectionChain::maxChunk);
        }
        outputLevelDb.store (juce::Decibels::gainToDecibels (peakMagnitude (buffer, numSamples)));
        return;
    }

    // Chunks of 128 bound the dry copy on the stack and give the history its time grain.
    std::array<float, SectionChain::maxChunk> dry0, dry1;

    for (int start = 0; start < numSamples; start += SectionChain::maxChunk)
    {
        const int len = std::min (SectionChain::maxChunk, numSamples - start);
        float* const out0 = channel0 + start;
        float* const out1 = channel1 != nullptr ? channel1 + start : nullptr;

        // The untouched input is kept for the bypass crossfade, which needs it unless the mix
        // stays at the processed signal for the whole chunk.
        const bool steady = ! outputGain.isSmoothing() && ! bypassMix.isSmoothing();
        const bool needsDry = ! steady || bypassMix.getTargetValue() != 0.0f;
        if (needsDry)
        {
            std::copy (out0, out0 + len, dry0.begin());
            if (out1 != nullptr)
                std::copy (out1, out1 + len, dry1.begin());
        }

        chain.process (out0, out1, len);

        // Trim, then crossfade with the untouched input; one smoother step per frame,
        // shared by both channels. While neither moves, every step gives the same value, and
        // the same formula over the whole chunk runs in vector code.
        if (steady && ! needsDry)
            applySteadyTrim (out0, out1, len, outputGain.getTargetValue());
        else if (steady)
        {
            const float g = outputGain.getTargetValue();
            const float b = bypassMix.getTargetValue();
            for (int k = 0; k < len; ++k)
                out0[k] = g * out0[k] * (1.0f - b) + b * dry0[(size_t) k];
            if (out1 != nullptr)
                for (int k = 0; k < len; ++k)
                    out1[k] = g * out1[k] * (1.0f - b) + b * dry1[(size_t) k];
        }
        else
        {
            for (int k = 0; k < len; ++k)
            {
                const float g = outputGain.getNextValue();
                const float b = bypassMix.getNextValue();
                const auto uk = (size_t) k;
                out0[k] = g * out0[k] * (1.0f - b) + b * dry0[uk];
                if (out1 != nullptr)
                    out1[k] = g * out1[k] * (1.0f - b) + b * dry1[uk];
            }
        }

        const auto chunkReadings = chain.currentReadings();
        pushHistoryFrames (&chunkReadings, 1);
    }

    outputLevelDb.store (juce::Decibels::gainToDecibels (peakMagnitude (buffer, numSamples)));
}

void VantorOrvanProcessor::pushHistoryFrames (const SectionChain::ChunkReadings* readings, int count) noexcept
{
    // A full queue drops the newest frames; the older ones stay for the editor.
    const auto scope = historyFifo.write (count);
    const auto put = [this, readings] (int start, int size, int from)
    {
        for (int k = 0; k < size; ++k)
        {
            const auto& r = readings[from + k];
            historyFrames[(size_t) (start + k)] = { r.sibilanceLevelDb, r.sibilanceReductionDb, r.popsLevelDb, r.popsReductionDb };
        }
    };
    put (scope.startIndex1, scope.blockSize1, 0);
    put (scope.startIndex2, scope.blockSize2, scope.blockSize1);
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
// The one program has a name: hosts list it as a preset, and an unnamed one shows blank.
const juce::String VantorOrvanProcessor::getProgramName (int index)       { return index == 0 ? "Default" : juce::String(); }
void VantorOrvanProcessor::changeProgramName (int, const juce::String&)   {}

void VantorOrvanProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The saved state is the parameter tree and nothing else, with exactly one entry per
    // parameter carrying the value the parameter holds (on its legal steps). The tree itself may
    // lack values or repeat entries after restoring a state that did (the framework leaves such
    // entries as they came), and a save must carry every value and give the same bytes however the
    // same values were reached.
    auto state = apvts.copyState();
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto id = ranged->getParameterID();
        juce::ValueTree entry;
        for (int i = 0; i < state.getNumChildren(); ++i)
        {
            if (state.getChild (i).getProperty ("id").toString() != id)
                continue;
            if (entry.isValid())
                state.removeChild (i--, nullptr);
            else
                entry = state.getChild (i);
        }
        if (! entry.isValid())
        {
            entry = juce::ValueTree ("PARAM");
            entry.setProperty ("id", id, nullptr);
            state.appendChild (entry, nullptr);
        }
        entry.setProperty ("value", static_cast<double> (ranged->convertFrom0to1 (ranged->getValue())), nullptr);
    }

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

namespace
{
    // True when the bytes are well-formed UTF-8: every lead byte followed by exactly the
    // continuation bytes it announces, and no character written longer than it needs (an overlong
    // form), no UTF-16 surrogate and nothing beyond U+10FFFF. The framework's strings read such
    // forms in more than one way, so a document holding one came back different from each save.
    bool isWellFormedUtf8 (const char* text, int length)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*> (text);
        for (int i = 0; i < length;)
        {
            const unsigned char lead = bytes[i];
            // How many continuation bytes follow, and the range the first of them must lie in.
            int extra = 0;
            unsigned char low = 0x80, high = 0xbf;
            if (lead < 0x80)
                extra = 0;
            else if (lead >= 0xc2 && lead <= 0xdf)
                extra = 1;
            else if (lead >= 0xe0 && lead <= 0xef)
            {
                extra = 2;
                low = lead == 0xe0 ? 0xa0 : 0x80;    // E0 80..9F would be overlong
                high = lead == 0xed ? 0x9f : 0xbf;   // ED A0..BF would be a surrogate
            }
            else if (lead >= 0xf0 && lead <= 0xf4)
            {
                extra = 3;
                low = lead == 0xf0 ? 0x90 : 0x80;    // F0 80..8F would be overlong
                high = lead == 0xf4 ? 0x8f : 0xbf;   // F4 90.. would lie beyond U+10FFFF
            }
            else
                return false;   // a continuation byte without a lead, C0, C1 or F5 to FF

            if (i + extra >= length)
                return false;
            for (int k = 1; k <= extra; ++k)
            {
                const unsigned char next = bytes[i + k];
                if (k == 1 ? (next < low || next > high) : (next & 0xc0) != 0x80)
                    return false;
            }
            i += 1 + extra;
        }
        return true;
    }

    juce::ValueTree withUniqueProperties (const juce::ValueTree& source)
    {
        juce::ValueTree clean (source.getType());
        for (int i = 0; i < source.getNumProperties(); ++i)
        {
            const auto name = source.getPropertyName (i);
            if (! clean.hasProperty (name))
                clean.setProperty (name, source.getProperty (name), nullptr);
        }
        for (const auto& child : source)
            clean.appendChild (withUniqueProperties (child), nullptr);
        return clean;
    }
}

std::unique_ptr<juce::XmlElement> VantorOrvanProcessor::readSavedState (const void* data, int sizeInBytes)
{
    // The blob is the framework's binary XML (a magic number, the text's length, the text), read
    // here rather than by the framework's own reader so that the text is checked first: it must
    // be valid UTF-8 (a multi-byte sequence cut short at the end made the XML reader look past the
    // end of the text), and it is followed by whitespace, which ends every document the same way,
    // so that a document that stops in the middle of a construct cannot lead the reader beyond it
    // either.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return nullptr;
    const auto declared = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    const auto* text = static_cast<const char*> (data) + 8;
    // The text ends at its first zero byte, as the framework's strings do.
    const auto length = static_cast<int> (std::find (text, text + juce::jmax (0, juce::jmin (sizeInBytes - 8, declared)), '\0') - text);
    if (length <= 0 || ! isWellFormedUtf8 (text, length))
        return nullptr;
    // A saved state never declares a document type. The XML reader expands the entities such a
    // declaration defines, and an entity whose text holds a stray '&' or names itself sends that
    // expansion into a loop that never ends or a recursion that overflows the stack.
    const auto document = juce::String::fromUTF8 (text, length);
    if (document.containsIgnoreCase ("<!DOCTYPE"))
        return nullptr;
    return juce::parseXML (document + juce::String::repeatedString (" ", 16));
}

void VantorOrvanProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A blob that readSavedState refuses is ignored.
    auto xml = readSavedState (data, sizeInBytes);
    if (xml == nullptr)
        return;

    // A value that is not a number would pass straight through the parameter's range into the
    // audio path; such a value is dropped and that parameter keeps the value it has. An entry that
    // names an attribute twice counts its first, as the XML reader does.
    auto tree = withUniqueProperties (juce::ValueTree::fromXml (*xml));
    for (auto child : tree)
    {
        if (! (child.hasProperty ("value") && std::isnan ((double) child.getProperty ("value"))))
            continue;

        if (auto* current = apvts.getRawParameterValue (child.getProperty ("id").toString()))
            child.setProperty ("value", static_cast<double> (current->load()), nullptr);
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
