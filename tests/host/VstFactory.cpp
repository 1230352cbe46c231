/*
 * Loads a VST3 module as a native library and reads what its plugin factory reports, without
 * creating any plugin. readVstFactory opens the library once, runs the platform's entry export if
 * there is one, then gets the factory through GetPluginFactory. It copies the vendor data, and the
 * details of every class it can read, into plain structs. Failures come back in the error text
 * with loaded left false. vstClassId and hexOf turn four 32-bit words into SDK class-id bytes and
 * then into hex text, so tests can match them against copied cids.
 */
#include "VstFactory.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <cstring>

namespace
{
    template <size_t N>
    std::string fromChars (const char (&text)[N])
    {
        // The SDK's fixed-size char fields need not end in a null, so strnlen stops at N and never
        // reads past the array.
        return std::string (text, strnlen (text, N));
    }
}

std::array<uint8_t, 16> vstClassId (uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4)
{
    // INLINE_UID orders the words' bytes the way the SDK does on this platform, so the result
    // compares directly with cid bytes copied from getClassInfo2.
    const Steinberg::TUID tuid = INLINE_UID (l1, l2, l3, l4);
    std::array<uint8_t, 16> bytes {};
    std::memcpy (bytes.data(), tuid, 16);
    return bytes;
}

std::string hexOf (const std::array<uint8_t, 16>& bytes)
{
    juce::String s;
    // Each byte becomes exactly two uppercase digits, so 0x0A gives "0A" and 16 bytes always give
    // 32 characters.
    for (auto b : bytes)
        s << juce::String::toHexString ((int) b).paddedLeft ('0', 2).toUpperCase();
    return s.toStdString();
}

VstFactoryInfo readVstFactory (const juce::File& moduleFile)
{
    VstFactoryInfo info;
    static juce::DynamicLibrary library;   // kept open: the module may not like being unloaded mid-run

    // Opening happens only while there is no handle, so later calls reuse the library that is
    // already open.
    if (library.getNativeHandle() == nullptr && ! library.open (moduleFile.getFullPathName()))
    {
        info.error = "cannot open " + moduleFile.getFullPathName().toStdString();
        return info;
    }

   #if JUCE_LINUX || JUCE_BSD
    using EntryFn = bool (*) (void*);
    // The entry export is optional: it is called only if present, and its bool result is ignored.
    if (auto entry = reinterpret_cast<EntryFn> (library.getFunction ("ModuleEntry")))
        entry (library.getNativeHandle());
   #elif JUCE_WINDOWS
    using InitFn = bool (*)();
    if (auto init = reinterpret_cast<InitFn> (library.getFunction ("InitDll")))
        init();
   #endif

    using FactoryFn = Steinberg::IPluginFactory* (*)();
    auto getFactory = reinterpret_cast<FactoryFn> (library.getFunction ("GetPluginFactory"));
    if (getFactory == nullptr)
    {
        info.error = "no GetPluginFactory export";
        return info;
    }

    auto* factory = getFactory();
    if (factory == nullptr)
    {
        info.error = "GetPluginFactory returned null";
        return info;
    }

    Steinberg::PFactoryInfo factoryInfo;
    factory->getFactoryInfo (&factoryInfo);
    info.vendor = fromChars (factoryInfo.vendor);
    info.url = fromChars (factoryInfo.url);
    info.email = fromChars (factoryInfo.email);
    info.flags = factoryInfo.flags;

    Steinberg::IPluginFactory2* factory2 = nullptr;
    // A successful queryInterface adds its own reference, which is why factory2 and factory are
    // released separately below.
    if (factory->queryInterface (Steinberg::IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)) != Steinberg::kResultOk
        || factory2 == nullptr)
    {
        info.error = "factory does not offer IPluginFactory2";
        factory->release();
        return info;
    }

    for (Steinberg::int32 i = 0; i < factory2->countClasses(); ++i)
    {
        Steinberg::PClassInfo2 ci;
        // A class whose info cannot be read is skipped, so classes may hold fewer entries than
        // countClasses reports.
        if (factory2->getClassInfo2 (i, &ci) != Steinberg::kResultOk)
            continue;

        VstClass c;
        c.category = fromChars (ci.category);
        c.name = fromChars (ci.name);
        c.subCategories = fromChars (ci.subCategories);
        c.vendor = fromChars (ci.vendor);
        c.version = fromChars (ci.version);
        c.sdkVersion = fromChars (ci.sdkVersion);
        c.cardinality = ci.cardinality;
        c.classFlags = ci.classFlags;
        std::memcpy (c.cid.data(), ci.cid, 16);
        info.classes.push_back (c);
    }

    factory2->release();
    factory->release();
    // Set only after every step has succeeded, so a loaded result always has an empty error.
    info.loaded = true;
    return info;
}
