#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using orvantest::setPlain;

namespace
{
    juce::MemoryBlock saveState (VantorOrvanProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void loadState (VantorOrvanProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    float plain (VantorOrvanProcessor& processor, const juce::String& id)
    {
        return processor.apvts.getRawParameterValue (id)->load();
    }

    std::vector<float> allValues (VantorOrvanProcessor& processor)
    {
        std::vector<float> values;
        for (auto* p : processor.getParameters())
            values.push_back (p->getValue());
        return values;
    }

    // A blob with the framework's header: magic, 32-bit length, then the given bytes.
    juce::MemoryBlock blobWith (uint32_t magic, int32_t length, const std::string& payload)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) magic);
        out.writeInt (length);
        out.write (payload.data(), payload.size());
        return out.getMemoryBlock();
    }

    void setSomethingOtherThanDefaults (VantorOrvanProcessor& processor)
    {
        setPlain (processor, ParamIDs::essOn, 0.0f);
        setPlain (processor, ParamIDs::essFreq, 8000.0f);
        setPlain (processor, ParamIDs::essThresh, -41.5f);
        setPlain (processor, ParamIDs::essAmount, 3.2f);
        setPlain (processor, ParamIDs::essWide, 1.0f);
        setPlain (processor, ParamIDs::essListen, 1.0f);
        setPlain (processor, ParamIDs::popOn, 0.0f);
        setPlain (processor, ParamIDs::popFreq, 77.0f);
        setPlain (processor, ParamIDs::popThresh, -12.3f);
        setPlain (processor, ParamIDs::popAmount, 20.0f);
        setPlain (processor, ParamIDs::popWide, 1.0f);
        setPlain (processor, ParamIDs::popListen, 1.0f);
        setPlain (processor, ParamIDs::outputTrim, -7.5f);
        setPlain (processor, ParamIDs::bypass, 1.0f);
    }
}

TEST (SavedState, LayoutOfAFreshInstance)
{
    VantorOrvanProcessor processor;
    const auto block = saveState (processor);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    const auto size = block.getSize();

    ASSERT_GT (size, 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);

    const uint32_t length = (uint32_t) bytes[4] | ((uint32_t) bytes[5] << 8)
                          | ((uint32_t) bytes[6] << 16) | ((uint32_t) bytes[7] << 24);
    EXPECT_EQ (length, size - 9);
    EXPECT_EQ (bytes[size - 1], 0);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) length);
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), juce::String ("PARAMETERS"));
    EXPECT_EQ (xml->getNumChildElements(), 14);

    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), juce::String ("PARAM"));
        EXPECT_TRUE (child->hasAttribute ("value"));
        ids.add (child->getStringAttribute ("id"));
    }
    for (auto* p : processor.getParameters())
        EXPECT_TRUE (ids.contains (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID()));

    // Values are stored in the parameters' own units.
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "essFreq")->getDoubleAttribute ("value"), 6500.0);
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "popThresh")->getDoubleAttribute ("value"), -26.0);
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "essOn")->getDoubleAttribute ("value"), 1.0);
}

TEST (SavedState, RoundTripBringsBackEveryValue)
{
    VantorOrvanProcessor source;
    setSomethingOtherThanDefaults (source);
    const auto block = saveState (source);

    VantorOrvanProcessor restored;
    loadState (restored, block);

    EXPECT_EQ (allValues (restored), allValues (source));
    EXPECT_FLOAT_EQ (plain (restored, ParamIDs::essFreq), 8000.0f);
    EXPECT_FLOAT_EQ (plain (restored, ParamIDs::popThresh), -12.3f);
    EXPECT_FLOAT_EQ (plain (restored, ParamIDs::outputTrim), -7.5f);
    EXPECT_FLOAT_EQ (plain (restored, ParamIDs::bypass), 1.0f);

    // Saved, loaded and saved again: the same bytes.
    EXPECT_EQ (saveState (restored), block);
}

// States saved and restored on the message thread while another thread plays audio through the
// same instance (a host saving its session during playback): the audio stays finite, and once the
// audio stops the instance holds the last state restored. The thread sanitizer build runs this
// to find races between the two.
TEST (SavedState, SavedAndRestoredWhileAnotherThreadPlays)
{
    VantorOrvanProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    VantorOrvanProcessor tuned;
    setSomethingOtherThanDefaults (tuned);
    const auto tunedState = saveState (tuned);
    VantorOrvanProcessor fresh;
    const auto defaultState = saveState (fresh);

    std::atomic<bool> stop { false }, allFinite { true };
    std::thread audio ([&]
    {
        const auto input = orvantest::voiceLike (48000.0, 256 * 64);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (size_t start = 0; ! stop.load(); start = (start + 256) % input.size())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, input[start + (size_t) i]);
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        allFinite = false;
        }
    });

    for (int round = 0; round < 200; ++round)
    {
        loadState (processor, round % 2 == 0 ? tunedState : defaultState);
        const auto saved = saveState (processor);
        EXPECT_FALSE (saved.isEmpty());
    }
    loadState (processor, tunedState);
    stop = true;
    audio.join();

    EXPECT_TRUE (allFinite.load());
    EXPECT_EQ (allValues (processor), allValues (tuned));
    processor.releaseResources();
}

namespace
{
    // The document with bytes added to the end of its root element's name, as a saved-state blob.
    juce::MemoryBlock withInRootName (std::string xml, const std::string& bytes)
    {
        const auto at = xml.find ("<PARAMETERS") + std::string ("<PARAMETERS").size();
        xml.insert (at, bytes);
        return blobWith (0x21324356u, static_cast<int32_t> (xml.size() + 1), xml + '\0');
    }
}

TEST (SavedState, MalformedBlobsChangeNothing)
{
    VantorOrvanProcessor reference;
    setSomethingOtherThanDefaults (reference);
    const auto valid = saveState (reference);
    const std::string validXml (static_cast<const char*> (valid.getData()) + 8, valid.getSize() - 9);

    juce::MemoryBlock truncated (valid.getData(), valid.getSize() / 2);  // its length now overruns the data
    juce::MemoryBlock wrongMagic (valid);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    struct Case { const char* what; juce::MemoryBlock blob; };
    const Case cases[] {
        { "empty",                  {} },
        { "8 bytes",                juce::MemoryBlock (valid.getData(), 8) },
        { "wrong magic",            wrongMagic },
        { "zero length",            blobWith (0x21324356u, 0, validXml) },
        { "negative length",        blobWith (0x21324356u, -5, validXml) },
        { "length beyond the data", truncated },
        { "not XML",                blobWith (0x21324356u, 12, "hello, world") },
        { "random bytes",           blobWith (0x12345678u, 1000, std::string (200, '\xff')) },
        // Byte sequences that are not UTF-8 although each lead byte has its continuation bytes,
        // in the root's name, where the reader would otherwise take them for another root.
        { "overlong UTF-8",         withInRootName (validXml, "\xc1\x87") },
        { "overlong 3-byte UTF-8",  withInRootName (validXml, "\xe0\x81\x87") },
        { "UTF-16 surrogate",       withInRootName (validXml, "\xed\xa0\x80") },
        { "beyond U+10FFFF",        withInRootName (validXml, "\xf4\x90\x80\x80") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VantorOrvanProcessor processor;
        setPlain (processor, ParamIDs::essThresh, -50.0f);
        const auto before = allValues (processor);
        const auto stateBefore = saveState (processor);

        processor.setStateInformation (c.blob.getData(), (int) c.blob.getSize());

        EXPECT_EQ (allValues (processor), before);
        EXPECT_EQ (saveState (processor), stateBefore);
    }
}

// Well-formed characters of two, three and four bytes are read as any other text.
TEST (SavedState, WellFormedNonAsciiTextIsRead)
{
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>"
                            "<PARAM id=\"essThresh\" value=\"-12.0\" note=\"\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e\"/>"
                            "</PARAMETERS>";
    VantorOrvanProcessor processor;
    loadState (processor, blobWith (0x21324356u, static_cast<int32_t> (xml.size() + 1), xml + '\0'));
    EXPECT_FLOAT_EQ (plain (processor, ParamIDs::essThresh), -12.0f);
}

TEST (SavedState, ATreeWithAnotherRootReplacesTheState)
{
    VantorOrvanProcessor processor;
    juce::XmlElement other ("SOMETHING_ELSE");
    auto* param = other.createNewChildElement ("PARAM");
    param->setAttribute ("id", "essThresh");
    param->setAttribute ("value", -12.0);

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (other, blob);
    loadState (processor, blob);

    EXPECT_FLOAT_EQ (plain (processor, ParamIDs::essThresh), -12.0f);
    EXPECT_EQ (processor.apvts.state.getType().toString(), juce::String ("SOMETHING_ELSE"));
    // Parameters the tree does not mention keep their values.
    EXPECT_FLOAT_EQ (plain (processor, ParamIDs::essFreq), 6500.0f);
}

// A tree that leaves parameters out, names attributes twice in an entry (the first counts) and gives
// one a value between its steps: the parameters it leaves out take their defaults, and the next
// save carries every value, one entry per parameter, so that a new instance restored from it
// holds exactly the same values, and saving again gives the same bytes.
TEST (SavedState, ATreeThatLeavesParametersOutIsSavedWithEveryValue)
{
    VantorOrvanProcessor processor;
    setSomethingOtherThanDefaults (processor);
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS><PARAM id="bypass" value="0.0"/>)"
                            R"(<PARAM id="essAmount" value="10.0"/><PARAM id="essFreq" value="6500.0" id="outputTrim" value="0.0"/>)"
                            R"(<PARAM id="popFreq" value="120.0000076293945"/><PARAM id="outputTrim" value="-3.0"/></PARAMETERS>)";
    const auto parsed = juce::parseXML (xml);
    ASSERT_NE (parsed, nullptr);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*parsed, blob);
    loadState (processor, blob);

    EXPECT_FLOAT_EQ (plain (processor, ParamIDs::essAmount), 10.0f);
    EXPECT_FLOAT_EQ (plain (processor, ParamIDs::popFreq), 120.0f);
    EXPECT_FLOAT_EQ (plain (processor, ParamIDs::essThresh), -30.0f) << "left out: its default";
    EXPECT_FLOAT_EQ (plain (processor, ParamIDs::essFreq), 6500.0f) << "the first id and value of its entry count";
    EXPECT_FLOAT_EQ (plain (processor, ParamIDs::outputTrim), -3.0f);

    const auto saved = saveState (processor);
    VantorOrvanProcessor restored;
    loadState (restored, saved);
    EXPECT_EQ (allValues (restored), allValues (processor));
    EXPECT_EQ (saveState (restored), saved);
    loadState (processor, saved);
    EXPECT_EQ (saveState (processor), saved);

    const auto tree = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (tree, nullptr);
    EXPECT_EQ (tree->getNumChildElements(), 14);
    for (auto* entry : tree->getChildIterator())
        EXPECT_TRUE (entry->hasAttribute ("value")) << entry->getStringAttribute ("id");
}

// Every blob the state fuzzer keeps (real saved states, the inputs that once made the XML reader
// read past the end of its text, documents whose declared entities once sent the reader into an
// endless loop or an endless recursion, one whose processing instruction inside an element once
// held the reader in an endless loop, and one whose overlong UTF-8 once changed at every save)
// either restores a state whose save restores to the
// same bytes, or is ignored; either way every parameter holds a value inside its range. Under the
// fuzzer's address checks the regression inputs read past nothing.
TEST (SavedState, TheFuzzersCorpusRestoresCleanly)
{
    const auto files = juce::File (ORVAN_STATE_CORPUS).findChildFiles (juce::File::findFiles, false, "*.state");
    ASSERT_GE (files.size(), 10);
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        juce::MemoryBlock blob;
        ASSERT_TRUE (file.loadFileAsData (blob));
        VantorOrvanProcessor processor;
        loadState (processor, blob);
        for (auto* p : processor.getParameters())
            EXPECT_TRUE (p->getValue() >= 0.0f && p->getValue() <= 1.0f) << p->getName (30);
        const auto saved = saveState (processor);
        loadState (processor, saved);
        EXPECT_EQ (saveState (processor), saved);
        if (file.getFileName().startsWith ("regression-"))
        {
            EXPECT_EQ (saved, saveState (*std::make_unique<VantorOrvanProcessor>())) << "a malformed blob changes nothing";
        }
    }
}

TEST (SavedState, InstancesDoNotShareParameters)
{
    VantorOrvanProcessor a, b;
    setPlain (a, ParamIDs::popAmount, 3.0f);
    EXPECT_FLOAT_EQ (plain (a, ParamIDs::popAmount), 3.0f);
    EXPECT_FLOAT_EQ (plain (b, ParamIDs::popAmount), 12.0f);
}

TEST (SavedState, NonFiniteOrOutOfRangeValuesNeverReachTheAudio)
{
    struct Case { const char* value; float expectedThreshold; };
    const Case cases[] {
        { "nan",   -50.0f },   // not a number: the parameter keeps its value
        { "inf",   0.0f },     // beyond the range: clamped to its end
        { "-inf",  -60.0f },
        { "1e9",   0.0f },
        { "-1e9",  -60.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        VantorOrvanProcessor processor;
        setPlain (processor, ParamIDs::essThresh, -50.0f);

        juce::XmlElement xml ("PARAMETERS");
        auto* param = xml.createNewChildElement ("PARAM");
        param->setAttribute ("id", "essThresh");
        param->setAttribute ("value", c.value);
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (xml, blob);
        loadState (processor, blob);

        const float threshold = plain (processor, ParamIDs::essThresh);
        EXPECT_TRUE (std::isfinite (threshold));
        EXPECT_FLOAT_EQ (threshold, c.expectedThreshold);
    }
}
