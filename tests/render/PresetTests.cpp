// The factory presets through the renderer (`--preset NAME`, `--list-presets`), and each on the
// kind of voice it is for, made here so that its sibilants, vowels and thumps are known: what it
// takes from the esses and the thumps, and what it leaves of the vowels.
#include "RenderTestSupport.h"
#include "SyntheticVoice.h"

#include <OrvanPresets.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace
{
using namespace rendertest;

bool contains (const std::string& text, const std::string& part)
{
    return text.find (part) != std::string::npos;
}

TEST (Presets, TheRendererListsEveryPresetWithWhatItIsForAndRefusesAnUnknownName)
{
    const auto listed = runTool ({ "--list-presets" });
    ASSERT_EQ (listed.exitCode, 0) << listed.output;
    for (const auto& preset : factoryPresets())
    {
        EXPECT_TRUE (contains (listed.output, std::string (preset.name) + "\n    " + std::string (preset.descriptionEn)))
            << preset.name << "\n" << listed.output;
        // The names pass through a shell and into file names unquoted by the manual's examples.
        EXPECT_EQ (std::string (preset.name).find_first_of ("/\\\"'$:*?<>|"), std::string::npos) << preset.name;
    }

    Scratch scratch;
    ASSERT_TRUE (writeSound (scratch / "take.wav", makeVoice ({ 6500.0, true, 120.0, 48000, 1, 1.0, 3 }).sound));
    ASSERT_EQ (runTool ({ "--save-state", (scratch / "saved.state").string() }).exitCode, 0);
    for (const std::vector<std::string>& refused : {
             std::vector<std::string> { "--preset", "Spoken voice - low" },    // names are exact
             std::vector<std::string> { "--preset", "Default" },               // the program is not a preset
             std::vector<std::string> { "--preset", "Sung Voice", "--state", (scratch / "saved.state").string() } })
    {
        auto arguments = refused;
        arguments.insert (arguments.end(), { (scratch / "take.wav").string(), "-o", (scratch / "out.wav").string() });
        const auto run = runTool (arguments);
        EXPECT_EQ (run.exitCode, 2) << run.output;
        EXPECT_FALSE (fs::exists (scratch / "out.wav"));
    }
}

TEST (Presets, SetOptionsApplyOnTopOfAPreset)
{
    Scratch scratch;
    const auto* preset = findFactoryPreset ("Strong Repair");
    ASSERT_NE (preset, nullptr);
    ASSERT_EQ (runTool ({ "--preset", "Strong Repair", "--set", "outputTrim=-3", "--save-state", (scratch / "s.state").string() }).exitCode, 0);
    juce::MemoryBlock blob;
    ASSERT_TRUE (juce::File ((scratch / "s.state").string()).loadFileAsData (blob));
    const std::string saved (static_cast<const char*> (blob.getData()), blob.getSize());
    EXPECT_TRUE (contains (saved, "id=\"outputTrim\" value=\"-3.0\"")) << saved;
    EXPECT_TRUE (contains (saved, "id=\"essThresh\" value=\"" + juce::String (preset->essThresh, 1).toStdString() + "\"")) << saved;
}

// One preset on its kind of voice, and what it must do there at the least.
struct PresetCase
{
    const char* preset;
    VoiceRecipe voice;
    double leastSibilantLossDb;   // in the third of an octave around the voice's sibilance centre
    double leastBurstLossDb;      // below 200 Hz over the thumps; 0: the pops are not its business
};

void PrintTo (const PresetCase& c, std::ostream* out) { *out << c.preset; }

class PresetOnItsVoice : public ::testing::TestWithParam<PresetCase> {};

TEST_P (PresetOnItsVoice, TakesTheEssesAndThumpsDownAndLeavesTheVowels)
{
    const auto& c = GetParam();
    ASSERT_NE (findFactoryPreset (c.preset), nullptr);
    const auto voice = makeVoice (c.voice);
    Scratch scratch;
    ASSERT_TRUE (writeSound (scratch / "voice.wav", voice.sound));
    const auto run = runTool ({ "--preset", c.preset, "-q", "--float", (scratch / "voice.wav").string(), "-o", (scratch / "out.wav").string() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto output = readSound (scratch / "out.wav");

    // With no sibilants, the vowels' change alone (over the whole spectrum).
    const double centre = c.voice.sibilanceCentreHz > 0.0 ? c.voice.sibilanceCentreHz : 6500.0;
    const auto change = measureChange (voice.sound, output, voice.sibilants, voice.vowels, centre * std::exp2 (-1.0 / 6.0),
                                       centre * std::exp2 (1.0 / 6.0));
    const double burstLossDb = voice.plosives.empty() ? 0.0
                                                      : 10.0 * std::log10 (bandEnergy (voice.sound, voice.plosives, 20.0, 200.0)
                                                                           / bandEnergy (output, voice.plosives, 20.0, 200.0));
    std::printf ("[ figures  ] %s (pitch %.0f Hz, esses at %.0f Hz): sibilants %.1f dB down, vowels %+.3f dB, thumps %.1f dB down\n",
                 c.preset, c.voice.pitchHz, c.voice.sibilanceCentreHz, voice.sibilants.empty() ? 0.0 : change.sibilantLossDb,
                 change.vowelChangeDb, burstLossDb);

    if (! voice.sibilants.empty())
        EXPECT_GE (change.sibilantLossDb, c.leastSibilantLossDb);
    EXPECT_LE (std::abs (change.vowelChangeDb), 0.3);
    EXPECT_GE (burstLossDb, c.leastBurstLossDb);
}

INSTANTIATE_TEST_SUITE_P (Table, PresetOnItsVoice, ::testing::Values (
    PresetCase { "Spoken Voice - Low", { 5000.0, true, 105.0, 48000, 1, 6.0, 41 }, 6.0, 2.5 },
    PresetCase { "Spoken Voice - High", { 7500.0, true, 210.0, 48000, 1, 6.0, 43 }, 6.0, 3.0 },
    PresetCase { "Sung Voice", { 7000.0, false, 262.0, 48000, 2, 6.0, 47 }, 5.0, 0.0 },
    PresetCase { "Close Mic Pops", { 6500.0, true, 120.0, 48000, 1, 6.0, 53 }, 6.0, 3.5 },
    PresetCase { "Broadcast Polish", { 6500.0, true, 150.0, 48000, 2, 6.0, 59 }, 3.0, 1.5 },
    PresetCase { "Strong Repair", { 6000.0, true, 130.0, 44100, 1, 6.0, 61 }, 10.0, 4.0 },
    PresetCase { "Esses Only", { 6500.0, false, 140.0, 48000, 1, 6.0, 67 }, 7.0, 0.0 },
    PresetCase { "Pops Only", { 0.0, true, 120.0, 48000, 1, 6.0, 71 }, 0.0, 2.5 }),
    [] (const auto& param)
    {
        std::string name;
        for (const char ch : std::string (param.param.preset))
            if (std::isalnum (static_cast<unsigned char> (ch)))
                name += ch;
        return name;
    });

} // namespace
