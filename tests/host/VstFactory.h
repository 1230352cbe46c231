#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What a VST3 host reads from a module's factory before it creates anything.
struct VstClass
{
    std::string category, name, subCategories, vendor, version, sdkVersion;
    std::array<uint8_t, 16> cid {};
    int32_t cardinality = 0;
    uint32_t classFlags = 0;
};

struct VstFactoryInfo
{
    bool loaded = false;
    std::string error;
    std::string vendor, url, email;
    int32_t flags = 0;
    std::vector<VstClass> classes;
};

// Opens the module file, calls its entry point and reads the factory and every class.
VstFactoryInfo readVstFactory (const juce::File& moduleFile);

// The 16 identifier bytes that the VST3 SDK lays out for four 32-bit words on this platform.
std::array<uint8_t, 16> vstClassId (uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4);

std::string hexOf (const std::array<uint8_t, 16>& bytes);
