/*
 * Locates the plug-in bundle under test, scans it with the framework's VST3 format and creates
 * instances from the first description found. The test files use these helpers, and main either
 * prints a scan report or runs the Google Test suite. Each helper resolves the bundle through
 * bundleUnderTest at call time, so a path exported to the environment before the first call
 * redirects all of them. The caller owns the scan results and instances.
 */
#include "Host.h"
#include "VstFactory.h"
#include "../common/XErrorGuard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

juce::File bundleUnderTest()
{
    // An empty or unset variable falls back to the bundle path fixed at build time.
    const auto fromEnv = juce::SystemStats::getEnvironmentVariable ("ORVAN_VST3", {});
    return juce::File (fromEnv.isNotEmpty() ? fromEnv : juce::String (ORVAN_VST3_BUNDLE));
}

juce::OwnedArray<juce::PluginDescription> scanBundle()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    // Fills found with one description per plug-in class the format lists for the bundle; if
    // nothing is found, the array stays empty.
    format.findAllTypesForFile (found, bundleUnderTest().getFullPathName());
    return found;
}

std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize, juce::String& error)
{
    // Rescans the bundle on each call, so every instance comes from a fresh description.
    auto found = scanBundle();
    if (found.isEmpty())
    {
        error = "no plug-in found in " + bundleUnderTest().getFullPathName();
        return {};
    }

    juce::VST3PluginFormat format;
    // Only the first description is used; on failure the format returns null and fills error.
    return format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
}

juce::File moduleUnderTest()
{
    // Searches Contents recursively for a binary matching any of the three patterns and takes the
    // first file listed; without a match the module path fixed at build time is used.
    const auto modules = bundleUnderTest().getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so;*.vst3;*.dll");
    return modules.isEmpty() ? juce::File (ORVAN_VST3_MODULE) : modules[0];
}

namespace
{

    // Prints what a host sees when it scans the bundle.
    int printScan()
    {
        const auto bundle = bundleUnderTest();
        std::cout << "Bundle: " << bundle.getFullPathName() << "\n";

        // The factory is read from the module binary, and the framework's scan follows, so the
        // report shows both views of the bundle.
        const auto factory = readVstFactory (moduleUnderTest());
        if (! factory.loaded)
        {
            std::cout << "Could not read the VST3 factory: " << factory.error << "\n";
            return 1;
        }

        std::cout << "Factory: vendor \"" << factory.vendor << "\", url \"" << factory.url << "\", e-mail \""
                  << factory.email << "\", flags " << factory.flags << "\n";
        // Cardinality prints in hex, and std::dec restores decimal for the flags and every later
        // number on the stream.
        for (const auto& c : factory.classes)
            std::cout << "  class \"" << c.category << "\": name \"" << c.name << "\", sub-categories \""
                      << c.subCategories << "\", vendor \"" << c.vendor << "\", version " << c.version
                      << ", sdk \"" << c.sdkVersion << "\", cid " << hexOf (c.cid)
                      << ", cardinality 0x" << std::hex << c.cardinality << std::dec
                      << ", flags " << c.classFlags << "\n";

        const auto found = scanBundle();
        std::cout << "Plug-ins listed: " << found.size() << "\n";
        for (auto* d : found)
            std::cout << "  \"" << d->name << "\" by \"" << d->manufacturerName << "\", version " << d->version
                      << ", category \"" << d->category << "\", " << (d->isInstrument ? "instrument" : "effect") << "\n";

        juce::String error;
        // A failed instance ends the report with exit code 1, as an unreadable factory does; a
        // complete report returns 0.
        auto instance = createInstance (48000.0, 512, error);
        if (instance == nullptr)
        {
            std::cout << "Could not create an instance: " << error << "\n";
            return 1;
        }

        // The scan's description carries no channel counts (the module's info file has none), so
        // they are read from the instance itself.
        std::cout << "Channels: " << instance->getTotalNumInputChannels() << " in / " << instance->getTotalNumOutputChannels()
                  << " out (" << instance->getChannelLayoutOfBus (true, 0).getDescription() << " to "
                  << instance->getChannelLayoutOfBus (false, 0).getDescription() << ")\n";
        std::cout << "Parameters:\n";
        for (auto* p : instance->getParameters())
            std::cout << "  " << p->getParameterIndex() << " \"" << p->getName (100) << "\" default "
                      << p->getText (p->getDefaultValue(), 32) << " " << p->getLabel()
                      << (p == instance->getBypassParameter() ? " (the host's bypass switch, added by the VST3 wrapper)" : "")
                      << "\n";

        // Each layout is one input bus and one output bus; only the main buses are probed.
        std::cout << "Layouts: mono/mono " << (instance->checkBusesLayoutSupported ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }) ? "accepted" : "refused")
                  << ", stereo/stereo " << (instance->checkBusesLayoutSupported ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } }) ? "accepted" : "refused")
                  << ", mono/stereo " << (instance->checkBusesLayoutSupported ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::stereo() } }) ? "accepted" : "refused")
                  << "\n";
        std::cout << "Latency " << instance->getLatencySamples() << " samples, tail "
                  << instance->getTailLengthSeconds() << " s, MIDI in " << instance->acceptsMidi()
                  << ", MIDI out " << instance->producesMidi() << ", editor " << instance->hasEditor() << "\n";
        return 0;
    }
}

int main (int argc, char** argv)
{
    ignoreXErrors();
    juce::ScopedJuceInitialiser_GUI framework;

    // With scan as the first argument the program prints the report instead of running tests; a
    // second argument, resolved against the working directory, overwrites the environment variable
    // so that every helper loads that bundle. For example, scan build/x.vst3 run in /work loads
    // /work/build/x.vst3.
    if (argc > 1 && juce::String (argv[1]) == "scan")
    {
        if (argc > 2)
            setenv ("ORVAN_VST3", juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]).getFullPathName().toRawUTF8(), 1);
        return printScan();
    }

    ::testing::InitGoogleTest (&argc, argv);
    // The exit code is nonzero when any test fails.
    return RUN_ALL_TESTS();
}
