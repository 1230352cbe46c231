// The factory presets as hosts meet them: the VST3 preset files read by the VST3 SDK's own
// preset reader and loaded into the built module through the VST3 interfaces alone, and the LV2
// presets as lilv finds them in the bundle and applies them. Each must give exactly its values
// from the presets' table, and the sound of `orvan-render --preset` with the same name.
#include "Lv2Host.h"

#include "../plainhost/PlainHost.h"

#include "OrvanPresets.h"

#include <public.sdk/source/vst/vstpresetfile.h>

#include <lilv/lilv.h>
#include <lv2/presets/presets.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>

using namespace Steinberg;

namespace
{
using namespace lv2host;
namespace fs = std::filesystem;

// How close a restored value must be to the table's: the parameters keep their values as floats.
float tolerance (float value)
{
    return 1.0e-4f * std::max (1.0f, std::abs (value));
}

fs::path vst3PresetFile (const OrvanPreset& preset)
{
    return fs::path (ORVAN_VST3_PRESETS_DIR) / (std::string (preset.name) + ".vstpreset");
}

// The component's state as the preset file holds it: the processor's saved blob, with whatever
// the framework's wrapper appends after it cut off, so that its PARAMs can be read.
std::vector<std::uint8_t> processorBlob (std::vector<std::uint8_t> state)
{
    if (state.size() < 9)
        return {};
    const std::size_t length = state[4] | (state[5] << 8) | (state[6] << 16) | (static_cast<std::size_t> (state[7]) << 24);
    state.resize (std::min (state.size(), 8 + length + 1));
    return state;
}


class Vst3PresetFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        module = std::make_unique<plainhost::Module> (ORVAN_VST3_MODULE, &context);
        ASSERT_NE (module->factory(), nullptr) << module->error();
        ASSERT_TRUE (module->findAudioClass (audioClass));
    }

    // The component's state after the SDK's reader has loaded the file into a fresh instance, as
    // a host loads a preset; the controller's plain values by parameter title into *titled.
    std::vector<std::uint8_t> loadThroughSdk (const fs::path& file, std::map<std::string, double>* titled)
    {
        plainhost::Instance instance (*module, &context);
        EXPECT_TRUE (instance.ok());
        if (! instance.ok())
            return {};

        IPtr<IBStream> stream = owned (Vst::FileStream::open (file.c_str(), "rb"));
        EXPECT_NE (stream, nullptr) << file;
        if (stream == nullptr)
            return {};
        Vst::PresetFile reader (stream);
        EXPECT_TRUE (reader.readChunkList()) << file;
        EXPECT_TRUE (reader.getClassID() == FUID::fromTUID (audioClass)) << file << ": not the audio module's class ID";
        EXPECT_TRUE (reader.contains (Vst::kComponentState)) << file;
        stream->seek (0, IBStream::kIBSeekSet, nullptr);
        EXPECT_TRUE (Vst::PresetFile::loadPreset (stream, FUID::fromTUID (audioClass), instance.component, instance.controller))
            << file << ": the SDK's reader did not load it";

        auto* controller = instance.controller;
        for (int32 i = 0; titled != nullptr && i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            controller->getParameterInfo (i, info);
            (*titled)[plainhost::narrow (info.title)] = controller->normalizedParamToPlain (info.id, controller->getParamNormalized (info.id));
        }
        plainhost::WriteStream state;
        EXPECT_EQ (instance.component->getState (&state), kResultOk);
        return state.data;
    }

    plainhost::RunLoop loop;
    plainhost::HostContext context { loop };
    std::unique_ptr<plainhost::Module> module;
    TUID audioClass {};
};

TEST_F (Vst3PresetFiles, OneFilePerPresetAndNoOther)
{
    std::set<std::string> expected, found;
    for (const auto& preset : factoryPresets())
        expected.insert (vst3PresetFile (preset).filename().string());
    for (const auto& entry : fs::directory_iterator (ORVAN_VST3_PRESETS_DIR))
        found.insert (entry.path().filename().string());
    EXPECT_EQ (found, expected);
    EXPECT_GE (expected.size(), 6u);
    EXPECT_LE (expected.size(), 10u);
}

TEST_F (Vst3PresetFiles, TheSdksReaderRestoresEveryValueInTheModule)
{
    for (const auto& preset : factoryPresets())
    {
        SCOPED_TRACE (preset.name);
        std::map<std::string, double> controllerValues;
        const auto state = loadThroughSdk (vst3PresetFile (preset), &controllerValues);
        const auto saved = valuesInBlob (processorBlob (state));
        ASSERT_EQ (saved.size(), numParameterPorts) << "the restored component saves no parameters";

        for (const auto& [id, value] : presetValues (preset))
        {
            const std::string key (id);
            ASSERT_EQ (saved.count (key), 1u) << key;
            EXPECT_NEAR (saved.at (key), value, tolerance (value)) << key << " in the component";
            const auto& title = parameters[static_cast<std::size_t> (portOf (key))].name;
            ASSERT_EQ (controllerValues.count (title), 1u) << title;
            EXPECT_NEAR (controllerValues.at (title), value, tolerance (value)) << title << " in the controller";
        }
    }
}

TEST_F (Vst3PresetFiles, AFileSoundsAsTheRenderersPresetOfTheSameName)
{
    TemporaryFolder folder;
    const auto input = testVoice (48000, 1);
    std::set<std::vector<float>> distinct;
    for (const auto& preset : factoryPresets())
    {
        SCOPED_TRACE (preset.name);
        std::vector<std::uint8_t> componentState;
        {
            IPtr<IBStream> stream = owned (Vst::FileStream::open (vst3PresetFile (preset).c_str(), "rb"));
            ASSERT_NE (stream, nullptr);
            Vst::PresetFile reader (stream);
            ASSERT_TRUE (reader.readChunkList());
            ASSERT_TRUE (reader.seekToComponentState());
            componentState.resize (static_cast<std::size_t> (reader.getEntry (Vst::kComponentState)->size));
            int32 read = 0;
            stream->read (componentState.data(), static_cast<int32> (componentState.size()), &read);
            ASSERT_EQ (static_cast<std::size_t> (read), componentState.size());
        }
        std::string error;
        const auto fromFile = renderWithVst3 (input, 512, componentState, error);
        ASSERT_TRUE (error.empty()) << error;
        const auto fromTool = renderWithTool (folder, input, {}, 512, nullptr, std::string (preset.name));
        ASSERT_EQ (fromTool.channels.size(), 1u);
        EXPECT_EQ (firstDifference (fromFile, fromTool), -1);
        distinct.insert (fromTool.channels[0]);
    }
    // Every preset does something of its own to this voice.
    EXPECT_EQ (distinct.size(), factoryPresets().size());
}

class Lv2Presets : public ::testing::Test
{
protected:
    World world;
};

TEST_F (Lv2Presets, TheHostFindsAndAppliesEveryPresetInBothPlugins)
{
    TemporaryFolder folder;
    const LilvNode* presetClass = world.node (LV2_PRESETS__Preset);
    const LilvNode* label = world.node ("http://www.w3.org/2000/01/rdf-schema#label");
    for (const char* uri : { monoUri, stereoUri })
    {
        SCOPED_TRACE (uri);
        const int channels = uri == monoUri ? 1 : 2;
        const auto* plugin = world.plugin (uri);
        ASSERT_NE (plugin, nullptr);

        // What a host lists: every preset related to the plug-in, by its label.
        std::map<std::string, const LilvNode*> found;
        LilvNodes* related = lilv_plugin_get_related (plugin, presetClass);
        LILV_FOREACH (nodes, i, related)
        {
            const LilvNode* preset = lilv_nodes_get (related, i);
            lilv_world_load_resource (world.get(), preset);
            LilvNodes* labels = lilv_world_find_nodes (world.get(), preset, label, nullptr);
            ASSERT_EQ (lilv_nodes_size (labels), 1u) << lilv_node_as_uri (preset);
            found[lilv_node_as_string (lilv_nodes_get_first (labels))] = preset;
            lilv_nodes_free (labels);
        }
        std::set<std::string> names, expected;
        for (const auto& [name, node] : found)
            names.insert (name);
        for (const auto& preset : factoryPresets())
            expected.insert (std::string (preset.name));
        EXPECT_EQ (names, expected);

        const auto input = testVoice (48000, channels);
        for (const auto& preset : factoryPresets())
        {
            SCOPED_TRACE (preset.name);
            const auto it = found.find (std::string (preset.name));
            ASSERT_NE (it, found.end());

            // Applied as hosts apply a preset: lilv's state from the world, restored into a running
            // instance with its port values, on top of other settings that it must all replace.
            Instance instance (world, uri, 48000, { { "essOn", preset.essOn ? 0.0f : 1.0f }, { "essListen", 1.0f }, { "bypass", 1.0f } });
            ASSERT_TRUE (instance.ok());
            LilvState* state = lilv_state_new_from_world (world.get(), &instance.urids().mapFeatureData, it->second);
            ASSERT_NE (state, nullptr);
            instance.restoreFrom (state, true);
            lilv_state_free (state);
            for (const auto& [id, value] : presetValues (preset))
                EXPECT_NEAR (instance.port (std::string (id)), value, tolerance (value)) << id;

            // ... and sounding as the renderer's preset of that name.
            const auto fromTool = renderWithTool (folder, input, {}, 512, nullptr, std::string (preset.name));
            EXPECT_EQ (firstDifference (instance.process (input, 512), fromTool), -1);
        }
        lilv_nodes_free (related);
    }
}

} // namespace
