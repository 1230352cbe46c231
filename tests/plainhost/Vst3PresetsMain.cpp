// Writes the factory presets as VST3 preset files, one "<name>.vstpreset" per preset, from the
// built module itself: each preset's values are set through the edit controller of a fresh
// instance, as a host sets them, and the file holds what the component then writes through
// IComponent::getState, with the audio module's class ID. Every value is read back from that
// state by its parameter ID before a file is written, so a file never says other than the table.
//
//   orvan_vst3_presets MODULE.so FOLDER
//
// The file format is the SDK's documented preset file, all numbers little-endian:
//   header      'VST3', version (int32, 1), class ID (32 ASCII hex characters), offset of the
//               chunk list (int64)
//   data        the component's state (the 'Comp' chunk)
//   chunk list  'List', number of entries (int32), then per entry its ID (4 characters), offset
//               and size (int64 each)
#include "PlainHost.h"

#include "OrvanPresets.h"


#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

using namespace Steinberg;
namespace fs = std::filesystem;

namespace
{

template <typename Int>
void appendLittleEndian (std::string& out, Int value)
{
    for (std::size_t i = 0; i < sizeof (Int); ++i)
        out += static_cast<char> (static_cast<std::uint64_t> (value) >> (8 * i));
}

// The class ID as the preset file spells it: the identifier's 16 bytes, most significant first,
// as upper-case hexadecimal. On Linux a TUID holds exactly those bytes in that order.
std::string classIdText (const TUID id)
{
    std::string text;
    char two[3];
    for (int i = 0; i < 16; ++i)
    {
        std::snprintf (two, sizeof two, "%02X", static_cast<unsigned> (static_cast<std::uint8_t> (id[i])));
        text += two;
    }
    return text;
}

std::string presetFile (const std::string& classId, const std::vector<std::uint8_t>& componentState)
{
    constexpr std::int64_t headerSize = 4 + 4 + 32 + 8;
    std::string out = "VST3";
    appendLittleEndian<std::int32_t> (out, 1);
    out += classId;
    appendLittleEndian<std::int64_t> (out, headerSize + static_cast<std::int64_t> (componentState.size()));
    out.append (componentState.begin(), componentState.end());
    out += "List";
    appendLittleEndian<std::int32_t> (out, 1);
    out += "Comp";
    appendLittleEndian<std::int64_t> (out, headerSize);
    appendLittleEndian<std::int64_t> (out, static_cast<std::int64_t> (componentState.size()));
    return out;
}

// The value the saved state's XML gives the parameter with this ID, or NaN.
float savedValue (const std::vector<std::uint8_t>& state, std::string_view id)
{
    const std::string text (state.begin(), state.end());
    const auto at = text.find ("id=\"" + std::string (id) + "\"");
    if (at == std::string::npos)
        return NAN;
    const auto end = text.find ('>', at);
    const auto value = text.find ("value=\"", at);
    if (value == std::string::npos || value > end)
        return NAN;
    return std::strtof (text.c_str() + value + 7, nullptr);
}

int fail (const std::string& message)
{
    std::cerr << "orvan_vst3_presets: " << message << "\n";
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: orvan_vst3_presets MODULE.so FOLDER\n";
        return 2;
    }
    plainhost::RunLoop loop;
    plainhost::HostContext context { loop };
    plainhost::Module module (argv[1], &context);
    TUID audioClass {};
    if (module.factory() == nullptr || ! module.findAudioClass (audioClass))
        return fail (std::string (argv[1]) + ": " + (module.error().empty() ? "no audio module class" : module.error()));
    const auto classId = classIdText (audioClass);

    const fs::path folder = argv[2];
    std::error_code error;
    fs::create_directories (folder, error);
    if (error)
        return fail ("cannot create " + folder.string() + ": " + error.message());

    for (const auto& preset : factoryPresets())
    {
        plainhost::Instance instance (module, &context);
        if (! instance.ok())
            return fail ("the module made no instance");
        auto* controller = instance.controller;

        // The controller lists the parameters in the order the processor creates them, the order
        // of presetValues; the state read back below checks each one by its ID.
        const auto values = presetValues (preset);
        if (controller->getParameterCount() < static_cast<int32> (values.size()))
            return fail ("the controller has fewer parameters than a preset sets");
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            Vst::ParameterInfo info {};
            controller->getParameterInfo (static_cast<int32> (i), info);
            controller->setParamNormalized (info.id, controller->plainParamToNormalized (info.id, values[i].value));
        }

        plainhost::WriteStream state;
        if (instance.component->getState (&state) != kResultOk || state.data.empty())
            return fail (std::string (preset.name) + ": the component wrote no state");
        for (const auto& [id, value] : values)
        {
            const auto saved = savedValue (state.data, id);
            if (! (std::abs (saved - value) <= 1.0e-4f * std::max (1.0f, std::abs (value))))
                return fail (std::string (preset.name) + ": " + std::string (id) + " is saved as " + std::to_string (saved)
                             + ", not " + std::to_string (value));
        }

        // Written beside and renamed, so that a folder never holds half a preset.
        const auto target = folder / (std::string (preset.name) + ".vstpreset");
        const auto partial = fs::path (target.string() + ".part");
        const auto bytes = presetFile (classId, state.data);
        {
            std::ofstream out (partial, std::ios::binary | std::ios::trunc);
            out.write (bytes.data(), static_cast<std::streamsize> (bytes.size()));
            if (! out.flush())
                return fail ("cannot write " + partial.string());
        }
        fs::rename (partial, target, error);
        if (error)
            return fail ("cannot write " + target.string() + ": " + error.message());
    }
    return 0;
}
