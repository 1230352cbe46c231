// Saved state as LV2 hosts keep it: one property holding the VST3's own blob, saved and
// restored through the state interface and through lilv's snapshots, damaged blobs refused,
// and the restored values standing against ports the host has not moved.
#include "Lv2Host.h"

#include <lv2/atom/atom.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace
{
using namespace lv2host;

// Every parameter away from its default, the host's bypass left alone so the sound is heard.
const Settings moved { { "essOn", 1.0f },      { "essFreq", 5200.0f }, { "essThresh", -42.0f }, { "essAmount", 16.5f },
                       { "essWide", 1.0f },    { "essListen", 0.0f },  { "popOn", 1.0f },       { "popFreq", 90.0f },
                       { "popThresh", -35.0f }, { "popAmount", 18.0f }, { "popWide", 1.0f },     { "popListen", 0.0f },
                       { "outputTrim", -2.5f }, { "bypass", 0.0f } };
// The same with the switches flipped too, for what is saved (the sound does not matter there).
const Settings allMoved { { "essOn", 0.0f },      { "essFreq", 5200.0f }, { "essThresh", -42.0f }, { "essAmount", 16.5f },
                          { "essWide", 1.0f },    { "essListen", 1.0f },  { "popOn", 0.0f },       { "popFreq", 90.0f },
                          { "popThresh", -35.0f }, { "popAmount", 18.0f }, { "popWide", 1.0f },     { "popListen", 1.0f },
                          { "outputTrim", -2.5f }, { "bypass", 1.0f } };

class State : public ::testing::Test
{
protected:
    // An instance whose ports are at `settings` and have been applied by a run.
    std::unique_ptr<Instance> instanceAt (const Settings& settings, const char* uri = monoUri)
    {
        auto instance = std::make_unique<Instance> (world, uri, 48000, settings);
        instance->process (silence (uri == monoUri ? 1 : 2), 64);
        return instance;
    }

    static Audio silence (int channels)
    {
        Audio a;
        a.rate = 48000;
        a.channels.assign (static_cast<std::size_t> (channels), std::vector<float> (64));
        return a;
    }

    World world;
    TemporaryFolder folder;
};

TEST_F (State, ASavedStateIsTheVst3sBlobWithTheFourteenValues)
{
    const Settings defaults;
    for (const Settings* settings : { &defaults, &allMoved })
    {
        auto instance = instanceAt (*settings);
        const auto saved = instance->save();
        ASSERT_EQ (saved.status, LV2_STATE_SUCCESS);
        EXPECT_EQ (saved.numStored, 1) << "one property";
        EXPECT_STREQ (instance->urids().unmap (saved.key), stateKey);
        EXPECT_STREQ (instance->urids().unmap (saved.type), LV2_ATOM__Chunk);
        EXPECT_TRUE ((saved.flags & LV2_STATE_IS_POD) != 0 && (saved.flags & LV2_STATE_IS_PORTABLE) != 0);
        ASSERT_GE (saved.value.size(), 9u);
        EXPECT_EQ (std::string (saved.value.begin(), saved.value.begin() + 4), "VC2!");

        const auto values = valuesInBlob (saved.value);
        ASSERT_EQ (values.size(), numParameterPorts) << "the blob's header, length or PARAMs are not as the VST3 writes them";
        for (const auto& p : parameters)
        {
            float expected = p.defaultValue;
            for (const auto& [id, value] : *settings)
                if (id == p.id)
                    expected = value;
            ASSERT_EQ (values.count (p.id), 1u) << p.id;
            EXPECT_FLOAT_EQ (values.at (p.id), expected) << p.id;
        }

        // Byte for byte what the VST3 saves at the same settings, so a session moves between
        // the two formats as it is.
        std::vector<std::uint8_t> vst3State;
        renderWithTool (folder, testVoice (48000, 1), *settings, 512, &vst3State);
        EXPECT_EQ (saved.value, vst3State);
    }

    // A host without urid:map cannot name the property: saving and restoring say so.
    Instance unmapped (world, monoUri, 48000, {}, false);
    ASSERT_TRUE (unmapped.ok());
    EXPECT_NE (unmapped.save().status, LV2_STATE_SUCCESS);
}

TEST_F (State, ASnapshotRestoredIntoANewInstanceBringsEveryValueBack)
{
    auto original = instanceAt (moved);
    LilvState* snapshot = original->snapshot();
    ASSERT_NE (snapshot, nullptr);
    std::map<std::string, float> portValues;
    lilv_state_emit_port_values (snapshot, [] (const char* symbol, void* user, const void* value, std::uint32_t size, std::uint32_t)
    {
        if (size == sizeof (float))
            std::memcpy (&(*static_cast<std::map<std::string, float>*> (user))[symbol], value, sizeof (float));
    }, &portValues);
    for (const auto& [id, value] : moved)
        EXPECT_EQ (portValues.count (id) != 0 ? portValues[id] : -1000.0f, value) << id;
    EXPECT_EQ (portValues.count ("enabled"), 1u);

    // Through text, as a host saves a session, and read back with another host's URIDs.
    char* text = lilv_state_to_string (world.get(), &original->urids().mapFeatureData, &original->urids().unmapFeatureData,
                                       snapshot, "urn:orvan:test:session", nullptr);
    ASSERT_NE (text, nullptr);
    lilv_state_free (snapshot);
    original.reset();

    const auto input = testVoice (48000, 1);
    const auto expected = renderWithTool (folder, input, moved);
    ASSERT_NE (firstDifference (expected, renderWithTool (folder, input, {})), -1);

    for (const bool portsToo : { false, true })
    {
        SCOPED_TRACE (portsToo ? "ports restored too" : "ports left at their defaults");
        // Restored while inactive, as a host loading a session does; the audio path then starts
        // from the restored values.
        Instance restored (world, monoUri, 48000);
        LilvState* loaded = lilv_state_new_from_string (world.get(), &restored.urids().mapFeatureData, text);
        ASSERT_NE (loaded, nullptr);
        restored.deactivate();
        restored.restoreFrom (loaded, portsToo);
        restored.activate();
        lilv_state_free (loaded);
        if (portsToo)
        {
            for (const auto& [id, value] : moved)
                EXPECT_EQ (restored.port (id), value) << id;
        }

        EXPECT_EQ (firstDifference (restored.process (input, 512), expected), -1) << "not the sound of the saved settings";
        const auto values = valuesInBlob (restored.save().value);
        for (const auto& [id, value] : moved)
            EXPECT_FLOAT_EQ (values.count (id) != 0 ? values.at (id) : -1000.0f, value) << id;
    }
    std::free (text);
}

TEST_F (State, ADamagedBlobChangesNothing)
{
    auto donor = instanceAt (allMoved);
    const auto good = donor->save().value;
    ASSERT_FALSE (good.empty());

    const auto withText = [] (const std::string& xml)
    {
        const auto length = static_cast<std::uint32_t> (xml.size() + 1);
        std::string bytes = "VC2!";
        for (int b = 0; b < 4; ++b)
            bytes.push_back (static_cast<char> ((length >> (8 * b)) & 0xff));
        bytes += xml;
        bytes.push_back (0);
        return std::vector<std::uint8_t> (bytes.begin(), bytes.end());
    };
    auto wrongHeader = good;
    wrongHeader[2] = '3';
    auto cut = good;
    cut.resize (good.size() / 2);
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> blob;
    };
    const Case cases[] {
        { "empty", {} },
        { "too short", { 'V', 'C', '2' } },
        { "the header alone", { 'V', 'C', '2', '!', 0, 0, 0, 0 } },
        { "a wrong header", wrongHeader },
        { "cut in the middle of the XML", cut },
        { "not XML", withText ("this is no saved state") },
        { "XML cut short", withText ("<?xml version=\"1.0\"?><PARAMETERS><PARAM id=\"essThresh\" value=\"-12") },
        { "not UTF-8", withText ("<PARAMETERS><PARAM id=\"essThresh\" value=\"-12\"/>\xff\xfe</PARAMETERS>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto instance = instanceAt (moved);
        const auto before = instance->save().value;
        instance->restore (c.blob);
        EXPECT_EQ (instance->save().value, before) << "the damaged blob changed the values";
    }

    // Nothing was restored, so the ports the host set before are applied as usual: the host
    // sets them on an active instance, restores a damaged blob, then runs.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.what) + ", ports set just before");
        Instance fresh (world, monoUri, 48000);
        fresh.set (moved);
        fresh.restore (c.blob);
        fresh.process (silence (1), 64);
        EXPECT_EQ (fresh.save().value, instanceAt (moved)->save().value) << "the ports were not applied";
    }

    // A good blob of another type than the one saved is refused as such.
    auto instance = instanceAt (moved);
    const auto before = instance->save().value;
    EXPECT_EQ (instance->restore (good, instance->urids().map (LV2_ATOM__String)), LV2_STATE_ERR_BAD_TYPE);
    EXPECT_EQ (instance->save().value, before);
    // And the good one itself is taken.
    EXPECT_EQ (instance->restore (good), LV2_STATE_SUCCESS);
    EXPECT_EQ (instance->save().value, good);
}

TEST_F (State, RestoredValuesStandUntilTheHostMovesAPort)
{
    const auto blob = instanceAt (moved)->save().value;
    const auto input = testVoice (48000, 1);
    const int block = 512, later = 60 * block;

    // The host's ports stay at their defaults; the state says otherwise. Then the host moves
    // one port: that one follows, the rest of the restored values stand.
    Instance restored (world, monoUri, input.rate);
    restored.deactivate();
    ASSERT_EQ (restored.restore (blob), LV2_STATE_SUCCESS);
    restored.activate();
    const auto afterRestore = restored.process (input, block, [&] (int frame)
    {
        if (frame == later)
            restored.port ("outputTrim") = -8.0f;
    });

    Instance reference (world, monoUri, input.rate, moved);
    const auto expected = reference.process (input, block, [&] (int frame)
    {
        if (frame == later)
            reference.port ("outputTrim") = -8.0f;
    });
    ASSERT_NE (firstDifference (expected, renderWithTool (folder, input, moved)), -1) << "the moved port should be heard";
    EXPECT_EQ (firstDifference (afterRestore, expected), -1);

    // A restore between runs takes effect at the next run, as the same values on the ports would.
    Instance midway (world, monoUri, input.rate);
    const auto restoredMidway = midway.process (input, block, [&] (int frame)
    {
        if (frame == later)
            midway.restore (blob);
    });
    Instance portsMidway (world, monoUri, input.rate);
    const auto setMidway = portsMidway.process (input, block, [&] (int frame)
    {
        if (frame == later)
            portsMidway.set (moved);
    });
    EXPECT_GE (firstDifference (restoredMidway, renderWithTool (folder, input, {})), later);
    EXPECT_EQ (firstDifference (restoredMidway, setMidway), -1);
}
} // namespace
