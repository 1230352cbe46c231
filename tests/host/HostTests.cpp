/*
 * Google Test checks of the built bundle from a host's side: the factory and class entries read
 * from the module binary, the moduleinfo.json in the bundle, the framework's scan, and then live
 * instances for parameters, layouts, saved state and audio. Every instance test builds its own
 * instances through createInstance at 48 kHz and 512 samples, so no state passes between tests.
 * The expected names, identifiers and normalised defaults are fixed here and must change with the
 * plug-in's.
 */
#include "../common/Layouts.h"
#include "Host.h"
#include "VstFactory.h"

#include <gtest/gtest.h>

namespace
{
    // Packs four characters into one word with the first character in the top byte, so
    // fourCC("ABCD") is 0x41424344. The array's fifth element, the terminating null, is ignored.
    // The cast through uint8_t stops a character with its top bit set from spreading into the
    // upper bits.
    constexpr uint32_t fourCC (const char (&code)[5])
    {
        return ((uint32_t) (uint8_t) code[0] << 24) | ((uint32_t) (uint8_t) code[1] << 16)
             | ((uint32_t) (uint8_t) code[2] << 8) | (uint32_t) (uint8_t) code[3];
    }

    // Reports a failed creation with EXPECT_NE because Google Test allows ASSERT macros only in
    // functions returning void; each caller then asserts non-null itself to stop the test.
    std::unique_ptr<juce::AudioPluginInstance> instanceOrFail()
    {
        juce::String error;
        auto instance = createInstance (48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    using testlayouts::layoutOf;
}

TEST (HostScan, FactoryAndClassesAsAHostReadsThem)
{
    const auto factory = readVstFactory (moduleUnderTest());
    ASSERT_TRUE (factory.loaded) << factory.error;

    EXPECT_EQ (factory.vendor, "Vantorix");
    EXPECT_EQ (factory.url, "https://www.vantorix.com");
    EXPECT_EQ (factory.email, "");
    EXPECT_EQ (factory.flags, 16);   // kUnicode

    // Only word2 differs between the classes; each identifier is built from the same first word
    // and the same two four-character codes.
    struct Expected { const char* category; const char* subCategories; uint32_t word2; };
    const Expected expected[] {
        { "Audio Module Class",         "Fx", 0x9182FAEB },
        { "Component Controller Class", "Fx", 0x1234ABCD },
        { "Plugin Compatibility Class", "",   0xC0DEF00D },
    };

    // Asserting the count first keeps the loop from indexing past the end of a shorter list.
    ASSERT_EQ (factory.classes.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (expected[i].category);
        const auto& c = factory.classes[i];
        EXPECT_EQ (c.category, expected[i].category);
        EXPECT_EQ (c.name, "Vantorix Orvan");
        EXPECT_EQ (c.subCategories, expected[i].subCategories);
        EXPECT_EQ (c.vendor, "Vantorix");
        EXPECT_EQ (c.version, "0.0.1");
        EXPECT_EQ (c.sdkVersion, "VST 3.7.12");
        EXPECT_EQ (c.classFlags, 0u);
        EXPECT_EQ (c.cardinality, 0x7FFFFFFF);
        EXPECT_EQ (hexOf (c.cid), hexOf (vstClassId (0xABCDEF01, expected[i].word2, fourCC ("Vtrx"), fourCC ("Orv1"))));
    }
}

TEST (HostScan, ModuleInfoCarriesTheClassIdentifiers)
{
    const auto moduleInfo = bundleUnderTest().getChildFile ("Contents/Resources/moduleinfo.json");
    ASSERT_TRUE (moduleInfo.existsAsFile()) << moduleInfo.getFullPathName();

    const auto json = juce::JSON::parse (moduleInfo);
    // A missing Classes entry yields a void value, which fails the array check instead of reaching
    // the loop.
    const auto classes = json.getProperty ("Classes", {});
    ASSERT_TRUE (classes.isArray());

    juce::StringArray cids;
    // A class without a CID entry adds an empty string, which matches neither expected identifier.
    for (const auto& c : *classes.getArray())
        cids.add (c.getProperty ("CID", {}).toString());

    // moduleinfo.json writes identifiers in the SDK's textual form, whatever the platform.
    EXPECT_TRUE (cids.contains ("ABCDEF019182FAEB567472784F727631")) << cids.joinIntoString (", ");
    EXPECT_TRUE (cids.contains ("ABCDEF011234ABCD567472784F727631")) << cids.joinIntoString (", ");
    EXPECT_EQ (json.getProperty ("Factory Info", {}).getProperty ("Vendor", {}).toString(), juce::String ("Vantorix"));
}

TEST (HostScan, ListsExactlyOneEffect)
{
    const auto found = scanBundle();
    // Asserting exactly one description also stops the test before found[0] is dereferenced on an
    // empty list.
    ASSERT_EQ (found.size(), 1);
    const auto& d = *found[0];
    EXPECT_EQ (d.name, juce::String ("Vantorix Orvan"));
    EXPECT_EQ (d.manufacturerName, juce::String ("Vantorix"));
    EXPECT_EQ (d.version, juce::String ("0.0.1"));
    EXPECT_EQ (d.category, juce::String ("Fx"));
    EXPECT_EQ (d.pluginFormatName, juce::String ("VST3"));
    EXPECT_FALSE (d.isInstrument);
}

TEST (HostInstance, FourteenParametersInOrderWithTheirDefaults)
{
    auto instance = instanceOrFail();
    ASSERT_NE (instance, nullptr);

    // A fresh instance is expected to sit at its defaults, so both getValue and getDefaultValue
    // are compared with the listed value within 1e-5.
    struct Row { const char* name; float normalisedDefault; };
    const Row rows[] {
        { "Sibilance On", 1.0f },        { "Sibilance Frequency", 0.6314641f },
        { "Sibilance Threshold", 0.5f }, { "Sibilance Amount", 0.4166667f },
        { "Sibilance Wide", 0.0f },      { "Sibilance Listen", 0.0f },
        { "Pops On", 1.0f },             { "Pops Frequency", 0.5365418f },
        { "Pops Threshold", 0.5666667f },{ "Pops Amount", 0.5f },
        { "Pops Wide", 0.0f },           { "Pops Listen", 0.0f },
        { "Output", 0.6666667f },        { "Bypass", 0.0f },
    };

    // VST3 requires every plug-in to export a host bypass switch. The product's own Bypass is an
    // ordinary parameter, so the framework's wrapper adds its switch after the fourteen.
    const auto& params = instance->getParameters();
    // Asserting fifteen makes params[14] a valid index for the bypass check below.
    ASSERT_EQ (params.size(), 15);
    EXPECT_EQ (instance->getBypassParameter(), params[14]);
    for (int i = 0; i < 14; ++i)
    {
        SCOPED_TRACE (rows[i].name);
        EXPECT_EQ (params[i]->getName (100), juce::String (rows[i].name));
        EXPECT_NEAR (params[i]->getValue(), rows[i].normalisedDefault, 1.0e-5f);
        EXPECT_NEAR (params[i]->getDefaultValue(), rows[i].normalisedDefault, 1.0e-5f);
        EXPECT_TRUE (params[i]->isAutomatable());
    }
}

TEST (HostInstance, LayoutsOfferedAndRefused)
{
    auto instance = instanceOrFail();
    ASSERT_NE (instance, nullptr);
    using Set = juce::AudioChannelSet;

    EXPECT_TRUE  (instance->checkBusesLayoutSupported (layoutOf (Set::mono(),   Set::mono())));
    EXPECT_TRUE  (instance->checkBusesLayoutSupported (layoutOf (Set::stereo(), Set::stereo())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layoutOf (Set::mono(),   Set::stereo())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layoutOf (Set::stereo(), Set::mono())));
    // A 5.1 pair with matching input and output is refused as well, so of the layouts tried only
    // mono/mono and stereo/stereo pass.
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layoutOf (Set::create5point1(), Set::create5point1())));

    EXPECT_TRUE (instance->setBusesLayout (layoutOf (Set::mono(), Set::mono())));
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 1);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 1);
    // A refused layout leaves the earlier mono/mono layout in place, which the next check
    // confirms.
    EXPECT_FALSE (instance->setBusesLayout (layoutOf (Set::mono(), Set::stereo())));
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 1);

    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
}

TEST (HostInstance, StateTravelsThroughTheHostAndInstancesStayApart)
{
    auto first = instanceOrFail();
    auto second = instanceOrFail();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    auto& firstParams = first->getParameters();
    firstParams[2]->setValueNotifyingHost (0.25f);   // Sibilance Threshold
    firstParams[13]->setValueNotifyingHost (1.0f);   // Bypass
    firstParams[7]->setValueNotifyingHost (0.9f);    // Pops Frequency

    // Two instances in one project do not share parameters.
    EXPECT_NEAR (second->getParameters()[2]->getValue(), 0.5f, 1.0e-6f);
    EXPECT_NEAR (second->getParameters()[13]->getValue(), 0.0f, 1.0e-6f);

    juce::MemoryBlock state;
    // The state is taken after all three changes; an empty block fails the test before anything is
    // restored.
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    second->setStateInformation (state.getData(), (int) state.getSize());
    // All fourteen plug-in parameters are compared within 1e-4; the wrapper's bypass switch at
    // index 14 is left out.
    for (int i = 0; i < 14; ++i)
        EXPECT_NEAR (second->getParameters()[i]->getValue(), firstParams[i]->getValue(), 1.0e-4f) << i;

    // The restored instance saves the same values again.
    juce::MemoryBlock again;
    second->getStateInformation (again);
    // A third instance restored from the second's state shows the values survive a second save:
    // the threshold of 0.25 comes back.
    auto third = instanceOrFail();
    ASSERT_NE (third, nullptr);
    third->setStateInformation (again.getData(), (int) again.getSize());
    EXPECT_NEAR (third->getParameters()[2]->getValue(), 0.25f, 1.0e-4f);
}

TEST (HostInstance, ProcessesAudioThroughTheHost)
{
    auto instance = instanceOrFail();
    ASSERT_NE (instance, nullptr);
    instance->setRateAndBufferSizeDetails (48000.0, 512);
    instance->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    // Forty blocks of 512 samples give 20480 samples, about 0.43 s at 48 kHz.
    for (int block = 0; block < 40; ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            // Time comes from the absolute sample index, so the sine runs on across block
            // boundaries without a phase jump.
            const auto t = (float) (block * 512 + i) / 48000.0f;
            const auto s = 0.25f * std::sin (juce::MathConstants<float>::twoPi * 440.0f * t);
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, s);
        }
        instance->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
        // Each block overwrites the peak, so only the last block is measured, after the processing
        // has had most of the run to settle.
        peak = buffer.getMagnitude (0, 512);
    }
    // A quiet 440 Hz tone is neither sibilance nor a pop: it leaves at the level it came in.
    EXPECT_NEAR (peak, 0.25f, 0.01f);
    instance->releaseResources();
}
