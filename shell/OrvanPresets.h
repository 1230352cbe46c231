#pragma once

#include <array>
#include <span>
#include <string_view>

// The factory presets: named starting points for kinds of voice. Every one sets all fourteen
// parameters (LISTEN off, bypass off), so loading one never keeps a value from the settings
// before it. Hosts list them by name, and the renderer takes the same names; the files hosts
// read (VST3 preset files, the LV2 bundle's presets) are written from this table at build time.
// The plug-in's one program, "Default", is not among them and stays the parameters' defaults.
struct OrvanPreset
{
    std::string_view name;            // as hosts list it, and as the preset file is named
    std::string_view descriptionEn;   // one sentence: what voice it is for and what it does
    std::string_view descriptionEs;

    bool essOn;
    float essFreq, essThresh, essAmount;
    bool essWide;
    bool popOn;
    float popFreq, popThresh, popAmount;
    bool popWide;
    float outputTrim;
};

// In the order hosts and the manual list them.
std::span<const OrvanPreset> factoryPresets();

// The preset of that name (exactly as listed), or nullptr.
const OrvanPreset* findFactoryPreset (std::string_view name);

// One parameter's value in a preset: its ID (as ParamIDs spells it) and its plain value in the
// parameter's own units (Hz, dB, 0 or 1).
struct OrvanPresetValue
{
    std::string_view id;
    float value;
};

// All fourteen values of a preset, in the order the processor creates its parameters (the order
// hosts see them), the LISTEN switches and bypass off: what a preset file stores and what loading
// it sets, whatever the format.
std::array<OrvanPresetValue, 14> presetValues (const OrvanPreset&);
