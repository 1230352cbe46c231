// Prints what a host sees when it scans Orvan's bundle and loads it, through nothing but the VST3
// interfaces, as a DAW's scanner does: the factory and its classes, the buses, the parameters as the
// edit controller describes them, the layouts the processor accepts, latency, tail and editor.
//
//   orvan_plain_scan <path to "Vantorix Orvan.vst3">
#include "PlainHost.h"

#include <pluginterfaces/vst/ivstunits.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

using namespace Steinberg;
using namespace std::chrono_literals;

namespace
{
using plainhost::narrow;

// Spells the 16 bytes of a class ID as 32 upper-case hex characters, first byte first; a byte 0x0A
// becomes "0A".
std::string hex (const TUID id)
{
    std::string s;
    // Two hex digits plus the terminating null that snprintf writes.
    char byte[3];
    for (int i = 0; i < 16; ++i)
    {
        // The cast to unsigned char keeps each byte in 0..255, so it always prints as exactly two
        // digits.
        std::snprintf (byte, sizeof byte, "%02X", static_cast<unsigned char> (id[i]));
        s += byte;
    }
    return s;
}

// The module inside a bundle: Contents/x86_64-linux/<name>.so.
std::string moduleIn (const std::filesystem::path& bundle)
{
    // With the error_code overload, a bundle that lacks this folder gives an empty loop instead of
    // an exception, and the function returns an empty string.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator (bundle / "Contents" / "x86_64-linux", ec))
        if (entry.path().extension() == ".so")
            return entry.path().string();
    // An empty path tells main that no module was found. When there are several .so files, the
    // first one the directory listing yields is used.
    return {};
}

// Any arrangement other than plain mono or stereo is reported as "other".
const char* channelsName (Vst::SpeakerArrangement a)
{
    if (a == Vst::SpeakerArr::kMono)
        return "mono";
    if (a == Vst::SpeakerArr::kStereo)
        return "stereo";
    return "other";
}

void printFactory (IPluginFactory& factory)
{
    // Zero-initialised, so every string field is terminated even if the call fills nothing in.
    PFactoryInfo info {};
    factory.getFactoryInfo (&info);
    std::cout << "Factory: vendor \"" << info.vendor << "\", url \"" << info.url << "\", e-mail \"" << info.email
              << "\", flags " << info.flags << "\n";

    IPluginFactory2* factory2 = nullptr;
    // On success, queryInterface hands back a counted reference, which is released after the loop.
    factory.queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2));
    for (int32 i = 0; i < factory.countClasses(); ++i)
    {
        PClassInfo2 c {};
        // Falls back to the basic PClassInfo when the factory lacks IPluginFactory2 or
        // getClassInfo2 fails for this index.
        if (factory2 != nullptr && factory2->getClassInfo2 (i, &c) == kResultOk)
        {
            std::cout << "  class \"" << c.category << "\": name \"" << c.name << "\", sub-categories \"" << c.subCategories
                      << "\", vendor \"" << c.vendor << "\", version " << c.version << ", sdk \"" << c.sdkVersion
                      << "\", cid " << hex (c.cid) << "\n";
            continue;
        }
        PClassInfo basic {};
        if (factory.getClassInfo (i, &basic) == kResultOk)
            std::cout << "  class \"" << basic.category << "\": name \"" << basic.name << "\", cid " << hex (basic.cid) << "\n";
    }
    if (factory2 != nullptr)
        factory2->release();
}

void printBuses (Vst::IComponent& component)
{
    // Lists all the input buses first, then all the output buses.
    for (auto direction : { Vst::kInput, Vst::kOutput })
    {
        for (int32 i = 0; i < component.getBusCount (Vst::kAudio, direction); ++i)
        {
            Vst::BusInfo bus {};
            // The result is not checked, so a failed call prints the zeroed BusInfo.
            component.getBusInfo (Vst::kAudio, direction, i, bus);
            std::cout << (direction == Vst::kInput ? "Input" : "Output") << " bus " << i << ": \"" << narrow (bus.name)
                      << "\", " << bus.channelCount << " channels"
                      << (bus.busType == Vst::kMain ? ", main" : ", auxiliary")
                      << ((bus.flags & Vst::BusInfo::kDefaultActive) != 0 ? ", active by default" : "") << "\n";
        }
    }
}

void printParameters (Vst::IEditController& controller)
{
    std::cout << "Parameters (title, short title, default, flags):\n";
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo p {};
        // Skips an index whose info cannot be read, so the printed numbers stay the controller's
        // own indices.
        if (controller.getParameterInfo (i, p) != kResultOk)
            continue;
        Vst::String128 text {};
        // The default is shown as the controller's own text for its normalised default value, not
        // as a raw number.
        controller.getParamStringByValue (p.id, p.defaultNormalizedValue, text);
        std::string units = narrow (p.units);
        std::cout << "  " << i << " \"" << narrow (p.title) << "\" \"" << narrow (p.shortTitle) << "\" default "
                  << narrow (text) << (units.empty() ? "" : " " + units)
                  << ((p.flags & Vst::ParameterInfo::kCanAutomate) != 0 ? ", automatable" : "")
                  << ((p.flags & Vst::ParameterInfo::kIsBypass) != 0 ? ", the host's bypass switch" : "")
                  << ((p.flags & Vst::ParameterInfo::kIsProgramChange) != 0 ? ", program change" : "") << "\n";
    }
}

void printLayouts (Vst::IAudioProcessor& processor)
{
    struct Layout
    {
        const char* name;
        Vst::SpeakerArrangement in, out;
    };
    std::cout << "Layouts:";
    const char* separator = " ";
    for (auto layout : { Layout { "mono/mono", Vst::SpeakerArr::kMono, Vst::SpeakerArr::kMono },
                         Layout { "stereo/stereo", Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo },
                         Layout { "mono/stereo", Vst::SpeakerArr::kMono, Vst::SpeakerArr::kStereo } })
    {
        // Only kResultTrue counts as accepted; any other result is reported as refused.
        const bool accepted = processor.setBusArrangements (&layout.in, 1, &layout.out, 1) == kResultTrue;
        // After each attempt, the code reads back the arrangement the processor actually holds, so
        // a refusal shows what it kept.
        Vst::SpeakerArrangement in = 0, out = 0;
        processor.getBusArrangement (Vst::kInput, 0, in);
        processor.getBusArrangement (Vst::kOutput, 0, out);
        accepted ? std::cout << separator << layout.name << " accepted"
                 : std::cout << separator << layout.name << " refused (it keeps " << channelsName (in) << "/" << channelsName (out) << ")";
        // With this, the first entry is preceded by a space and each later one by a comma.
        separator = ", ";
    }
    // The last layout tried, mono/stereo, may have been accepted. Resetting to stereo/stereo means
    // the latency and tail queries in main see that layout.
    auto stereo = Vst::SpeakerArr::kStereo;
    processor.setBusArrangements (&stereo, 1, &stereo, 1);
    std::cout << "\n";
}
} // namespace

int main (int argc, char** argv)
{
    // Returns exit code 2 for wrong usage and 1 for any failure to open or create the plug-in.
    if (argc != 2)
    {
        std::cerr << "usage: orvan_plain_scan <path to a .vst3 bundle>\n";
        return 2;
    }
    // The path is made absolute, so the printed bundle path is a full path.
    const auto bundle = std::filesystem::absolute (argv[1]);
    std::cout << "Bundle: " << bundle.string() << "\n";
    const auto modulePath = moduleIn (bundle);
    if (modulePath.empty())
    {
        std::cout << "No Linux module in the bundle (Contents/x86_64-linux/*.so)\n";
        return 1;
    }
    std::cout << "Module: " << modulePath << "\n";

    plainhost::RunLoop loop;
    // The context refers to the loop, and both outlive the module and the instance made with them.
    plainhost::HostContext context { loop };
    plainhost::Module module (modulePath, &context);
    if (module.factory() == nullptr)
    {
        std::cout << "Could not open the module: " << module.error() << "\n";
        return 1;
    }
    printFactory (*module.factory());

    {
        // Inside this block, the instance is destroyed before main returns, while the module,
        // context and loop still exist.
        plainhost::Instance instance (module, &context);
        if (! instance.ok() || instance.processor == nullptr)
        {
            std::cout << "Could not create the component, its processor and its edit controller\n";
            return 1;
        }
        // Gives the run loop 50 ms to serve whatever the new instance registered on it, before any
        // query is made.
        loop.pump (50ms);
        printBuses (*instance.component);
        printParameters (*instance.controller);
        printLayouts (*instance.processor);

        int32 programLists = 0;
        Vst::IUnitInfo* units = nullptr;
        // IUnitInfo is optional, so program lists are printed only when the controller offers it.
        if (instance.controller->queryInterface (Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)) == kResultOk && units != nullptr)
        {
            programLists = units->getProgramListCount();
            for (int32 i = 0; i < programLists; ++i)
            {
                Vst::ProgramListInfo list {};
                // If this call fails, the list stays zeroed and its programCount of 0 prints no
                // programs.
                units->getProgramListInfo (i, list);
                for (int32 p = 0; p < list.programCount; ++p)
                {
                    Vst::String128 name {};
                    units->getProgramName (list.id, p, name);
                    std::cout << "Program list \"" << narrow (list.name) << "\", program " << p << ": \"" << narrow (name) << "\"\n";
                }
            }
            units->release();
        }

        // A null view means the plug-in has no editor, which is printed as "no".
        IPlugView* view = instance.controller->createView (Vst::ViewType::kEditor);
        std::cout << "Latency " << instance.processor->getLatencySamples() << " samples, tail "
                  << instance.processor->getTailSamples() << " samples, editor "
                  << (view != nullptr ? (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) == kResultTrue ? "yes (X11)" : "yes") : "no")
                  << "\n";
        if (view != nullptr)
            view->release();
        // Serves the loop once more after the view is released, so anything queued by the release
        // is handled before the instance is destroyed.
        loop.pump (50ms);
    }
    return 0;
}
