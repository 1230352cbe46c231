// A small VST3 host for Windows that loads Orvan's module the way a Windows DAW does (LoadLibrary,
// InitDll, GetPluginFactory, component and controller connected) and uses nothing but the VST3
// interfaces. The Linux side runs it under Wine:
//
//   orvan-wine-host check  <module.vst3>
//       the factory, the three classes with their identifiers, the fourteen parameters and their
//       defaults, the layouts offered and refused, a state saved and restored into a new instance,
//       and audio through it; one line per check, exit code 0 when all pass;
//   orvan-wine-host render <module.vst3> <in.wav> <out.wav> <block> [ID=VALUE ...]
//       the file through the plug-in in blocks of <block> frames, with parameters typed in as a
//       user does (plain values: "essThresh=-40"), written as 32-bit float;
//   orvan-wine-host window <module.vst3> <seconds>
//       the editor in a window of its own at the top left of the screen; prints "window W H" once
//       it is shown, then keeps it on screen for <seconds>.

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// This file defines the interface identifiers it uses.
#define INIT_CLASS_IID
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#undef INIT_CLASS_IID

#include "FloatWav.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
// Counts of PASS and FAIL lines printed by check; runCheck turns the failure count into the exit
// code, so a single failing check makes the run exit with 1.
int passed = 0, failed = 0;

// Prints one PASS or FAIL line and bumps the matching counter; flushing after each line means
// every result already printed stays in the output, even if a later call into the plug-in ends the
// process.
void check (bool ok, const std::string& what)
{
    std::printf ("%s: %s\n", ok ? "PASS" : "FAIL", what.c_str());
    std::fflush (stdout);
    (ok ? passed : failed)++;
}

// Turns a null-terminated VST3 UTF-16 string into ASCII, one character per code unit, so titles
// and units can be compared with the plain strings in parameterRows; any code unit of 128 or more
// becomes '?', so a non-ASCII title never matches a row.
std::string narrow (const TChar* s)
{
    std::string r;
    for (; *s != 0; ++s)
        r += *s < 128 ? static_cast<char> (*s) : '?';
    return r;
}

// The VST3 interfaces are COM-style: their objects are never deleted through them.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// A host-side object that offers one interface; the host owns it, so counting references is moot.
template <typename Interface>
class HostObject : public Interface
{
public:
    virtual ~HostObject() = default;

    // Answers only for the one interface the object implements and for FUnknown; any other query
    // gets kNoInterface and a null out-pointer, which tells the plug-in that the host does not
    // offer it.
    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (queried, Interface::iid) || FUnknownPrivate::iidEqual (queried, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // Both counts stay at 1 and nothing is ever deleted; these objects live on the host's stack
    // (the MemoryStream in saveState and checkState, the Frame in runWindow) and must outlive
    // every call the plug-in makes on them.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// An in-memory IBStream, as hosts keep a plug-in's state in their projects.
class MemoryStream : public HostObject<IBStream>
{
public:
    // The stream's bytes; checkState fills this directly with a saved blob and then rewinds pos to
    // replay it a second time.
    std::vector<char> data;
    // The shared read/write position used by read, write, seek and tell.
    int64 pos = 0;

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // Copies at most what lies between pos and the end: with 100 bytes and pos 90, a request
        // for 16 yields 10, and a read at or past the end yields 0 but still returns kResultOk, so
        // a caller sees the end only through numBytesRead.
        const auto n = static_cast<int32> (std::max<int64> (0, std::min<int64> (numBytes, static_cast<int64> (data.size()) - pos)));
        std::memcpy (buffer, data.data() + pos, static_cast<size_t> (n));
        pos += n;
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return kResultOk;
    }
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        // Writing past the current end grows the buffer first; a seek beyond the end followed by a
        // write leaves the gap filled with zero bytes, since resize value-initialises.
        if (pos + numBytes > static_cast<int64> (data.size()))
            data.resize (static_cast<size_t> (pos + numBytes));
        std::memcpy (data.data() + pos, buffer, static_cast<size_t> (numBytes));
        pos += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }
    tresult PLUGIN_API seek (int64 to, int32 mode, int64* result) override
    {
        // kIBSeekSet is absolute, kIBSeekCur is relative to pos, and any other mode is relative to
        // the end of data; the result is not clamped, because read limits itself to the bytes
        // actually there.
        pos = mode == kIBSeekSet ? to : mode == kIBSeekCur ? pos + to : static_cast<int64> (data.size()) + to;
        if (result != nullptr)
            *result = pos;
        return kResultOk;
    }
    tresult PLUGIN_API tell (int64* p) override
    {
        *p = pos;
        return kResultOk;
    }
};

// The loaded module and its factory.
struct Module
{
    // Stays null when LoadLibraryW fails; the destructor frees the library only when it is set.
    HMODULE handle = nullptr;
    // Set only when InitDll exists and returns true and GetPluginFactory exists; every run mode
    // tests this before going further.
    IPluginFactory* factory = nullptr;
    // Kept so ExitDll is called once: runCheck calls it itself to check the result and then nulls
    // it, so the destructor does not call it a second time.
    bool (PLUGIN_API* exitDll)() = nullptr;

    explicit Module (const std::string& path)
    {
        // Widens each byte to one wide character, so the path is taken as ASCII.
        std::wstring wide (path.begin(), path.end());
        handle = LoadLibraryW (wide.c_str());
        if (handle == nullptr)
            return;
        using Entry = bool (PLUGIN_API*)();
        // The casts through void* convert the FARPROC that GetProcAddress returns into the
        // entry-point types; a missing export gives null.
        auto initDll = reinterpret_cast<Entry> (reinterpret_cast<void*> (GetProcAddress (handle, "InitDll")));
        exitDll = reinterpret_cast<Entry> (reinterpret_cast<void*> (GetProcAddress (handle, "ExitDll")));
        auto getFactory = reinterpret_cast<GetFactoryProc> (reinterpret_cast<void*> (GetProcAddress (handle, "GetPluginFactory")));
        // InitDll must succeed before the factory is requested, so a module whose InitDll fails
        // leaves factory null and counts as not loaded.
        if (initDll != nullptr && initDll() && getFactory != nullptr)
            factory = getFactory();
    }
    // Tears down in reverse order of loading: the factory is released and ExitDll runs while the
    // library is still mapped, and only then is it freed.
    ~Module()
    {
        if (factory != nullptr)
            factory->release();
        if (exitDll != nullptr)
            exitDll();
        if (handle != nullptr)
            FreeLibrary (handle);
    }
};

// One plug-in instance: its component, audio processor and controller, connected as hosts do.
struct Instance
{
    // Each pointer stays null until its step in the constructor succeeds; the destructor acts only
    // on those that are set.
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    IConnectionPoint* componentPoint = nullptr;
    IConnectionPoint* controllerPoint = nullptr;

    // Creates and initialises the component with no host context, takes its audio processor from
    // the same object, then creates the controller from the class id the component names and
    // connects the two connection points; a failure at any step leaves the later pointers null and
    // ok() false.
    Instance (IPluginFactory& factory, const TUID audioClass)
    {
        if (factory.createInstance (audioClass, IComponent::iid, reinterpret_cast<void**> (&component)) != kResultOk
            || component == nullptr || component->initialize (nullptr) != kResultOk)
            return;
        component->queryInterface (IAudioProcessor::iid, reinterpret_cast<void**> (&processor));
        TUID controllerClass {};
        if (component->getControllerClassId (controllerClass) == kResultOk
            && factory.createInstance (controllerClass, IEditController::iid, reinterpret_cast<void**> (&controller)) == kResultOk
            && controller != nullptr)
        {
            controller->initialize (nullptr);
            component->queryInterface (IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint));
            controller->queryInterface (IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint));
            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                // Connected in both directions, since each side reaches the other only through the
                // point it was given.
                componentPoint->connect (controllerPoint);
                controllerPoint->connect (componentPoint);
            }
        }
    }
    // Undoes the constructor in reverse: disconnect both ways first, release the connection
    // points, then terminate and release the controller before the component.
    ~Instance()
    {
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        // The connection points came from queryInterface and hold references of their own, so they
        // are released apart from the controller and component.
        for (FUnknown* p : { static_cast<FUnknown*> (componentPoint), static_cast<FUnknown*> (controllerPoint) })
            if (p != nullptr)
                p->release();
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (processor != nullptr)
            processor->release();
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }
    // The connection points are not required here; an instance without them still counts as ready.
    bool ok() const { return component != nullptr && processor != nullptr && controller != nullptr; }

    // The controller's parameter id for a title, as a host finds it in its parameter list.
    ParamID idOf (const std::string& title) const
    {
        // Walks the controller's parameter list and compares ASCII-narrowed titles; the first
        // match wins, and no match gives kNoParamId, which setPlain treats as a failure.
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            ParameterInfo info {};
            controller->getParameterInfo (i, info);
            if (narrow (info.title) == title)
                return info.id;
        }
        return kNoParamId;
    }

    // Follows the VST3 start-up order (bus layout, setup, bus activation, setActive,
    // setProcessing), and && stops at the first step that fails; one channel means mono and any
    // other count stereo, for both input and output.
    bool prepare (int channels, double sampleRate, int block)
    {
        SpeakerArrangement arrangement = channels == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
        // The fields in order are process mode, sample size, the largest block and the sample
        // rate; process never passes more than block samples, matching what is declared here.
        ProcessSetup setup { kRealtime, kSample32, block, sampleRate };
        return processor->setBusArrangements (&arrangement, 1, &arrangement, 1) == kResultTrue
               && processor->setupProcessing (setup) == kResultOk
               && component->activateBus (kAudio, kInput, 0, true) == kResultOk
               && component->activateBus (kAudio, kOutput, 0, true) == kResultOk
               && component->setActive (true) == kResultOk
               && processor->setProcessing (true) == kResultOk;
    }

    // Processes interleaved frames in blocks of at most `block`, in place.
    bool process (std::vector<float>& frames, int channels, int block)
    {
        // Frames are interleaved, so the frame count is the sample count divided by channels; a
        // trailing partial frame is left untouched.
        const auto total = static_cast<int> (frames.size() / static_cast<size_t> (channels));
        // One block-sized buffer per channel for input and one for output, allocated once and
        // reused for every block; the pointer arrays stay valid because these vectors are never
        // resized afterwards.
        std::vector<std::vector<float>> in (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (block)));
        auto out = in;
        std::vector<float*> inPtrs, outPtrs;
        for (int c = 0; c < channels; ++c)
        {
            inPtrs.push_back (in[static_cast<size_t> (c)].data());
            outPtrs.push_back (out[static_cast<size_t> (c)].data());
        }
        for (int start = 0; start < total; start += block)
        {
            // The last block may be short: 4800 frames in blocks of 256 give 18 full blocks (4608
            // frames) and a final block of 192.
            const int n = std::min (block, total - start);
            // De-interleaves: sample i of channel c sits at (start + i) * channels + c, so in
            // stereo the right sample of frame 3 is at index 7.
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    in[static_cast<size_t> (c)][static_cast<size_t> (i)] = frames[static_cast<size_t> ((start + i) * channels + c)];
            AudioBusBuffers inBus {}, outBus {};
            inBus.numChannels = outBus.numChannels = channels;
            inBus.channelBuffers32 = inPtrs.data();
            outBus.channelBuffers32 = outPtrs.data();
            // A fresh ProcessData for each block carries only audio, with no parameter changes,
            // events or process context.
            ProcessData data {};
            data.processMode = kRealtime;
            data.symbolicSampleSize = kSample32;
            data.numSamples = n;
            data.numInputs = data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;
            // Stops at the first block the processor rejects, leaving the frames before it
            // processed and the rest as they were.
            if (processor->process (data) != kResultOk)
                return false;
            // Re-interleaves the output into the same slots it was read from, so the vector ends
            // fully processed in place.
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    frames[static_cast<size_t> ((start + i) * channels + c)] = out[static_cast<size_t> (c)][static_cast<size_t> (i)];
        }
        return true;
    }

    // Reverses the last two steps of prepare, in reverse order; the bus activation and setup are
    // left in place.
    void stop()
    {
        processor->setProcessing (false);
        component->setActive (false);
    }
};

// Finds the audio module class, or fails the run.
bool findAudioClass (IPluginFactory& factory, TUID cid)
{
    // Takes the first class whose category is the audio-effect category, skipping the controller
    // and any other class; with none found, the callers stop the run.
    for (int32 i = 0; i < factory.countClasses(); ++i)
    {
        PClassInfo info {};
        if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            std::memcpy (cid, info.cid, sizeof (TUID));
            return true;
        }
    }
    return false;
}

// One expected parameter: the id typed on the render command line, the title the controller must
// report and that is used to find it, its units, normalised default and step count (1 for the
// on/off switches, 0 for continuous ones).
struct ParameterRow
{
    const char* id;
    const char* title;
    const char* units;
    double normalisedDefault;
    int32 stepCount;
};

// In the order the controller must report them, since checkParameters compares controller index i
// with row i.
const ParameterRow parameterRows[] {
    { "essOn", "Sibilance On", "", 1.0, 1 },
    { "essFreq", "Sibilance Frequency", "Hz", 0.6314641, 0 },
    { "essThresh", "Sibilance Threshold", "dB", 0.5, 0 },
    { "essAmount", "Sibilance Amount", "dB", 0.4166667, 0 },
    { "essWide", "Sibilance Wide", "", 0.0, 1 },
    { "essListen", "Sibilance Listen", "", 0.0, 1 },
    { "popOn", "Pops On", "", 1.0, 1 },
    { "popFreq", "Pops Frequency", "Hz", 0.5365418, 0 },
    { "popThresh", "Pops Threshold", "dB", 0.5666667, 0 },
    { "popAmount", "Pops Amount", "dB", 0.5, 0 },
    { "popWide", "Pops Wide", "", 0.0, 1 },
    { "popListen", "Pops Listen", "", 0.0, 1 },
    { "outputTrim", "Output", "dB", 0.6666667, 0 },
    { "bypass", "Bypass", "", 0.0, 1 },
};

// Maps a command-line id to its title, or null for an id not in the table.
const char* titleOf (const std::string& id)
{
    for (const auto& row : parameterRows)
        if (id == row.id)
            return row.title;
    return nullptr;
}

// Types a plain value into a parameter as a user does in a host's parameter list.
bool setPlain (Instance& instance, const std::string& id, const std::string& text)
{
    const char* title = titleOf (id);
    if (title == nullptr)
        return false;
    // The tag is looked up through its title every time, so the host needs none of the plug-in's
    // own ids.
    const ParamID tag = instance.idOf (title);
    // Each byte becomes one UTF-16 unit, which keeps ASCII text such as "-40" exact, and the
    // pushed 0 ends the string the controller parses.
    std::u16string wide (text.begin(), text.end());
    std::vector<TChar> buffer (wide.begin(), wide.end());
    buffer.push_back (0);
    ParamValue normalised = 0;
    // The controller turns the plain text into a normalised value, which is then set on the
    // controller; an unknown id, a title not found or text the controller refuses all give false.
    return tag != kNoParamId && instance.controller->getParamValueByString (tag, buffer.data(), normalised) == kResultOk
           && instance.controller->setParamNormalized (tag, normalised) == kResultOk;
}

void checkFactory (IPluginFactory& factory)
{
    PFactoryInfo info {};
    const bool described = factory.getFactoryInfo (&info) == kResultOk;
    // The vendor, the address, an empty e-mail field and flags of exactly kUnicode must all match;
    // the message carries what was found, so a failure can be read straight from the output.
    check (described && std::string (info.vendor) == "Vantorix"
               && std::string (info.url) == "https://www.vantorix.com" && info.email[0] == 0 && info.flags == PFactoryInfo::kUnicode,
           "factory: vendor Vantorix, the maker's address, no e-mail, flags kUnicode (got vendor '"
               + std::string (info.vendor) + "', url '" + info.url + "', flags " + std::to_string (info.flags) + ")");

    // The identifiers in the byte order Windows keeps them (COM): the first word and the two
    // halves of the second little-endian, the manufacturer and plug-in codes as written.
    struct ClassRow { const char* category; const char* subCategories; unsigned char cid[16]; };
    // Expected in the order the factory must list its classes: the audio component, the
    // controller, then one more; each row holds category, subcategories and the 16 identifier
    // bytes.
    const ClassRow rows[] {
        { kVstAudioEffectClass, "Fx", { 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA, 'V', 't', 'r', 'x', 'O', 'r', 'v', '1' } },
        { kVstComponentControllerClass, "Fx", { 0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB, 'V', 't', 'r', 'x', 'O', 'r', 'v', '1' } },
        { "Plugin Compatibility Class", "", { 0x01, 0xEF, 0xCD, 0xAB, 0xDE, 0xC0, 0x0D, 0xF0, 'V', 't', 'r', 'x', 'O', 'r', 'v', '1' } },
    };
    // PClassInfo2 is reachable only through IPluginFactory2; without it a failure is recorded and
    // the per-class checks are skipped.
    IPluginFactory2* factory2 = nullptr;
    factory.queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2));
    check (factory.countClasses() == 3 && factory2 != nullptr, "factory: three classes, PClassInfo2 offered");
    if (factory2 == nullptr)
        return;
    // Bounded by both the three rows and the real class count, so neither the factory nor rows is
    // read past its end.
    for (int32 i = 0; i < 3 && i < factory.countClasses(); ++i)
    {
        PClassInfo2 c {};
        const auto& row = rows[i];
        const bool got = factory2->getClassInfo2 (i, &c) == kResultOk;
        // Each class must report the same name, vendor, version and SDK string, no class flags,
        // and many-instances cardinality.
        check (got && std::string (c.category) == row.category && std::string (c.name) == "Vantorix Orvan"
                   && std::string (c.subCategories) == row.subCategories && std::string (c.vendor) == "Vantorix"
                   && std::string (c.version) == "0.0.1" && std::string (c.sdkVersion) == "VST 3.7.12"
                   && c.classFlags == 0 && c.cardinality == PClassInfo::kManyInstances,
               "class " + std::to_string (i) + ": '" + c.category + "' '" + c.name + "' sub '" + c.subCategories + "' vendor '"
                   + c.vendor + "' version '" + c.version + "' sdk '" + c.sdkVersion + "'");
        // 32 hex digits and a terminator; each snprintf writes two digits and a NUL that the next
        // pass overwrites.
        char hex[33] {};
        for (int b = 0; b < 16; ++b)
            std::snprintf (hex + 2 * b, 3, "%02X", static_cast<unsigned char> (c.cid[b]));
        // Compares the raw 16 bytes, so the byte order is checked along with the value.
        check (std::memcmp (c.cid, row.cid, 16) == 0, "class " + std::to_string (i) + " identifier in COM byte order: " + hex);
    }
    factory2->release();
}

void checkParameters (Instance& instance)
{
    // The fourteen in order, then the host bypass switch the framework adds for VST3.
    const int32 count = instance.controller->getParameterCount();
    // Expected: fourteen parameters from parameterRows plus one more at the end.
    check (count == 15, "15 parameters: the fourteen and the framework's host bypass (got " + std::to_string (count) + ")");
    // Bounded by count too, so a shorter list is never read past its end.
    for (int32 i = 0; i < 14 && i < count; ++i)
    {
        const auto& row = parameterRows[i];
        ParameterInfo info {};
        instance.controller->getParameterInfo (i, info);
        // On a fresh instance nothing has been set yet, so the current value must equal the
        // default as well.
        const double now = instance.controller->getParamNormalized (info.id);
        // Each of the fourteen must match its row within 1e-6, be automatable and not carry the
        // bypass flag.
        check (narrow (info.title) == row.title && narrow (info.units) == row.units && info.stepCount == row.stepCount
                   && std::fabs (info.defaultNormalizedValue - row.normalisedDefault) < 1.0e-6
                   && std::fabs (now - row.normalisedDefault) < 1.0e-6 && (info.flags & ParameterInfo::kCanAutomate) != 0
                   && (info.flags & ParameterInfo::kIsBypass) == 0,
               std::string ("parameter ") + row.id + ": '" + narrow (info.title) + "' '" + narrow (info.units) + "' default "
                   + std::to_string (info.defaultNormalizedValue) + " now " + std::to_string (now));
    }
    if (count == 15)
    {
        ParameterInfo info {};
        instance.controller->getParameterInfo (14, info);
        // The fifteenth, at index 14, must carry kIsBypass.
        check ((info.flags & ParameterInfo::kIsBypass) != 0, "parameter 14 is the host's bypass switch");
    }
}

void checkLayouts (Instance& instance)
{
    struct Case { SpeakerArrangement in, out; bool accepted; const char* name; };
    const Case cases[] {
        { SpeakerArr::kMono, SpeakerArr::kMono, true, "mono in, mono out" },
        { SpeakerArr::kStereo, SpeakerArr::kStereo, true, "stereo in, stereo out" },
        { SpeakerArr::kMono, SpeakerArr::kStereo, false, "mono in, stereo out" },
        { SpeakerArr::kStereo, SpeakerArr::kMono, false, "stereo in, mono out" },
        { SpeakerArr::k51, SpeakerArr::k51, false, "5.1 in, 5.1 out" },
    };
    for (const auto& c : cases)
    {
        auto in = c.in, out = c.out;
        // Each layout is offered as one input bus and one output bus.
        const bool accepted = instance.processor->setBusArrangements (&in, 1, &out, 1) == kResultTrue;
        SpeakerArrangement nowIn = 0, nowOut = 0;
        instance.processor->getBusArrangement (kInput, 0, nowIn);
        instance.processor->getBusArrangement (kOutput, 0, nowOut);
        // An accepted layout must then be reported back exactly by getBusArrangement; for a
        // refused one only the refusal is checked, not what the buses hold afterwards.
        check (accepted == c.accepted && (! accepted || (nowIn == c.in && nowOut == c.out)),
               std::string ("layout ") + c.name + (c.accepted ? " accepted" : " refused"));
    }
}

// Returns whatever bytes the component wrote; the getState result is not checked, so a failure
// shows up later as a blob that fails the format check.
std::vector<char> saveState (Instance& instance)
{
    MemoryStream stream;
    instance.component->getState (&stream);
    return stream.data;
}

void checkState (IPluginFactory& factory, const TUID audioClass, Instance& first)
{
    // Plain values as a user types them; the map applies them in key order, not in the order
    // written.
    const std::map<std::string, std::string> changes { { "essThresh", "-41.5" }, { "essWide", "1" }, { "popFreq", "85" },
                                                       { "popOn", "0" }, { "outputTrim", "-3.2" } };
    bool typed = true;
    // setPlain comes before && so every change is tried even after an earlier one failed.
    for (const auto& [id, text] : changes)
        typed = setPlain (first, id, text) && typed;
    check (typed, "five parameters typed in through the controller");

    const auto blob = saveState (first);
    const std::string text (blob.begin(), blob.end());
    // The blob must be longer than nine bytes, begin with the four marker bytes and contain
    // "<PARAMETERS>" somewhere in its raw bytes.
    check (blob.size() > 9 && std::memcmp (blob.data(), "VC2!", 4) == 0 && text.find ("<PARAMETERS>") != std::string::npos,
           "saved state starts with VC2! and holds the PARAMETERS tree (" + std::to_string (blob.size()) + " bytes)");

    // A second instance from the same factory receives the blob, as when a project is reopened.
    Instance second (factory, audioClass);
    MemoryStream stream;
    stream.data = blob;
    // The component reads the state first, then the controller reads the same bytes; the rewind to
    // 0 is needed, since otherwise the controller would start where the component stopped.
    const bool restored = second.ok() && second.component->setState (&stream) == kResultOk;
    stream.pos = 0;
    const bool told = restored && second.controller->setComponentState (&stream) == kResultOk;
    check (restored && told, "a new instance takes the state (component and controller)");
    if (! told)
        return;
    bool same = true;
    // All fourteen rows are compared, and each mismatch is printed with both values before the
    // single check.
    for (const auto& row : parameterRows)
    {
        const double a = first.controller->getParamNormalized (first.idOf (row.title));
        const double b = second.controller->getParamNormalized (second.idOf (row.title));
        if (std::fabs (a - b) > 1.0e-7)
        {
            std::printf ("  %s: %f saved, %f restored\n", row.id, a, b);
            same = false;
        }
    }
    check (same, "every parameter comes back in the new instance");
    // Worked example: the typed -41.5 gives (60 - 41.5) / 60 = 18.5 / 60, about 0.308333, as the
    // expected normalised value.
    const double restoredThreshold = second.controller->getParamNormalized (second.idOf ("Sibilance Threshold"));
    check (std::fabs (restoredThreshold - (60.0 - 41.5) / 60.0) < 1.0e-6,
           "the new instance's sibilance threshold is the typed -41.5 dB (" + std::to_string (restoredThreshold) + ")");
    // A restored instance saving byte-identical output shows the state round-trips without drift.
    check (saveState (second) == blob, "the new instance saves the same bytes");
}

void checkAudio (Instance& instance)
{
    // A 1 kHz tone through the defaults, stereo: finite, of about the input's level, not silent.
    constexpr int frames = 4800;
    // 4800 interleaved stereo frames at 48 kHz, 0.1 s, with both channels equal.
    std::vector<float> audio (2 * frames);
    for (int i = 0; i < frames; ++i)
        audio[static_cast<size_t> (2 * i)] = audio[static_cast<size_t> (2 * i + 1)] = 0.25f * static_cast<float> (std::sin (2.0 * 3.141592653589793 * 1000.0 * i / 48000.0));
    const bool prepared = instance.prepare (2, 48000.0, 256);
    check (prepared, "stereo at 48 kHz in blocks of 256 prepared and activated");
    if (! prepared)
        return;
    const bool processed = instance.process (audio, 2, 256);
    float peak = 0;
    bool finite = true;
    for (const float f : audio)
    {
        finite = finite && std::isfinite (f);
        peak = std::max (peak, std::fabs (f));
    }
    check (processed && finite && peak > 0.15f && peak < 0.35f, "a 1 kHz tone passes at about its level (peak " + std::to_string (peak) + ")");
    // Deactivates, so checkState later works on an instance that is not processing.
    instance.stop();
}

// Runs in a fixed order on one instance: parameters are checked at their defaults before
// checkState types changes, and the layout checks run before prepare, which sets stereo again.
int runCheck (const std::string& path)
{
    Module module (path);
    check (module.handle != nullptr, "LoadLibrary of " + path);
    check (module.factory != nullptr, "InitDll and GetPluginFactory");
    if (module.factory == nullptr)
        return 1;
    checkFactory (*module.factory);
    TUID audioClass {};
    if (! findAudioClass (*module.factory, audioClass))
        return 1;
    {
        // Scoped so the instance is terminated and released before the factory is released and
        // ExitDll is called.
        Instance instance (*module.factory, audioClass);
        check (instance.ok(), "component, processor and controller created and connected");
        if (! instance.ok())
            return 1;
        checkParameters (instance);
        checkLayouts (instance);
        checkAudio (instance);
        checkState (*module.factory, audioClass, instance);
    }
    // Released and nulled by hand, as exitDll is after its call, so Module's destructor neither
    // releases twice nor calls ExitDll again; it still frees the library.
    module.factory->release();
    module.factory = nullptr;
    check (module.exitDll != nullptr && module.exitDll(), "ExitDll");
    module.exitDll = nullptr;
    std::printf ("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

int runRender (const std::string& path, const std::string& inPath, const std::string& outPath, int block,
               const std::vector<std::string>& settings)
{
    auto sound = orvanwav::read (inPath);
    // Accepts only mono or stereo files and a block of at least one frame; a reader error is
    // printed in place of the usage text.
    if (! sound.error.empty() || sound.channels < 1 || sound.channels > 2 || block < 1)
    {
        std::fprintf (stderr, "render: %s\n", sound.error.empty() ? "needs a mono or stereo file and a block size" : sound.error.c_str());
        return 1;
    }
    Module module (path);
    TUID audioClass {};
    if (module.factory == nullptr || ! findAudioClass (*module.factory, audioClass))
    {
        std::fprintf (stderr, "render: cannot load %s\n", path.c_str());
        return 1;
    }
    Instance instance (*module.factory, audioClass);
    for (const auto& s : settings)
    {
        const auto eq = s.find ('=');
        // Splits at the first '=': "essThresh=-40" gives id essThresh and text -40, and any later
        // '=' stays in the value.
        if (eq == std::string::npos || ! setPlain (instance, s.substr (0, eq), s.substr (eq + 1)))
        {
            std::fprintf (stderr, "render: cannot set %s\n", s.c_str());
            return 1;
        }
    }
    // The file's own channel count and sample rate set up the processor; the frames are processed
    // in place and then written.
    if (! instance.ok() || ! instance.prepare (sound.channels, sound.sampleRate, block) || ! instance.process (sound.frames, sound.channels, block))
    {
        std::fprintf (stderr, "render: processing failed\n");
        return 1;
    }
    instance.stop();
    // Exit code 1 when the output file cannot be written.
    return orvanwav::writeFloat (outPath, sound) ? 0 : 1;
}

// Keeps the window's size in step with what the editor asks for.
class Frame : public HostObject<IPlugFrame>
{
public:
    HWND window = nullptr;

    // Resizes the window first, keeping its position and z-order, then tells the view through
    // onSize and returns its answer.
    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* r) override
    {
        SetWindowPos (window, nullptr, 0, 0, r->getWidth(), r->getHeight(), SWP_NOMOVE | SWP_NOZORDER);
        return view->onSize (r);
    }
};

// Dispatches this thread's messages for at least the given time, checking every 10 ms, so the
// editor can paint and run its timers while the host waits.
void pumpMessages (DWORD milliseconds)
{
    const DWORD end = GetTickCount() + milliseconds;
    while (GetTickCount() < end)
    {
        MSG msg;
        while (PeekMessageW (&msg, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&msg);
            DispatchMessageW (&msg);
        }
        Sleep (10);
    }
}

int runWindow (const std::string& path, int seconds)
{
    Module module (path);
    TUID audioClass {};
    if (module.factory == nullptr || ! findAudioClass (*module.factory, audioClass))
        return 1;
    Instance instance (*module.factory, audioClass);
    // Prepared and active before the editor opens, at stereo 48 kHz in blocks of 512.
    if (! instance.ok() || ! instance.prepare (2, 48000.0, 512))
        return 1;
    IPlugView* view = instance.controller->createView (ViewType::kEditor);
    if (view == nullptr || view->isPlatformTypeSupported (kPlatformTypeHWND) != kResultTrue)
    {
        std::fprintf (stderr, "window: no editor view for HWND\n");
        return 1;
    }
    ViewRect size {};
    // The editor's preferred size sets the window's initial size.
    view->getSize (&size);

    WNDCLASSW windowClass {};
    // The window draws nothing itself; all drawing is left to the editor attached to it.
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW (nullptr);
    windowClass.lpszClassName = L"OrvanWineHost";
    RegisterClassW (&windowClass);
    // A borderless window at the screen's top left, so the editor's pixels are the window's.
    HWND window = CreateWindowExW (0, windowClass.lpszClassName, L"Vantorix Orvan", WS_POPUP | WS_VISIBLE, 0, 0,
                                   size.getWidth(), size.getHeight(), nullptr, nullptr, windowClass.hInstance, nullptr);
    Frame frame;
    frame.window = window;
    // The frame is set before attaching, so a resize the editor requests while attaching already
    // reaches the window.
    view->setFrame (&frame);
    if (view->attached (window, kPlatformTypeHWND) != kResultOk)
    {
        std::fprintf (stderr, "window: the editor did not attach\n");
        return 1;
    }
    // Waits 1.5 s before measuring, so any resize the editor asks for after attaching has been
    // applied.
    pumpMessages (1500);
    RECT client {};
    GetClientRect (window, &client);
    // With no border, the client area is the whole window, so this is the editor's size in pixels.
    std::printf ("window %ld %ld\n", client.right - client.left, client.bottom - client.top);
    std::fflush (stdout);
    pumpMessages (static_cast<DWORD> (seconds) * 1000);
    // Detaches the view, clears the frame it holds and releases it before the window it drew into
    // is destroyed and processing stops.
    view->removed();
    view->setFrame (nullptr);
    view->release();
    DestroyWindow (window);
    instance.stop();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // The exact argument counts pick a mode; render passes everything after the block size on as
    // settings.
    const std::vector<std::string> args (argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "check")
        return runCheck (args[1]);
    if (args.size() >= 5 && args[0] == "render")
        return runRender (args[1], args[2], args[3], std::atoi (args[4].c_str()), { args.begin() + 5, args.end() });
    if (args.size() == 3 && args[0] == "window")
        return runWindow (args[1], std::atoi (args[2].c_str()));
    std::fprintf (stderr, "usage: orvan-wine-host check|render|window <module.vst3> ...\n");
    // Exit code 2 marks a usage error, apart from 1 for a failed run.
    return 2;
}
