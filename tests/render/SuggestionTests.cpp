// orvan-render --suggest: settings suggested from a recording. Voices made here, whose sibilance
// centre and stretches are known, then the two demonstration voices against the settings tuned
// for them by hand, then the recordings that are no voice at all, then the command line.
#include "RenderTestSupport.h"
#include "SyntheticVoice.h"

#include <Suggestion.h>

#include <OrvanProcessor.h>
#include <ParamIDs.h>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <random>

using namespace rendertest;

namespace
{
// Runs the renderer tool with --suggest on recordings and checks both what it prints and the state
// it saves. Voices from makeVoice have known sibilant, vowel and plosive stretches. Each is
// suggested on, rendered with the saved state, and measured in the third of an octave around its
// sibilance centre. The demonstration files are set against hand-tuned --set options. Recordings
// that are no voice must come out unchanged or leave the settings as they started. The
// command-line cases check what is printed, pasted and written. Each test works in its own Scratch
// directory, and saved states are read back through StateValues.
constexpr int wavFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
// 16-bit PCM, used for the silent takes, the clipped take and the three-channel file.
constexpr int wav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

// A substring test on the tool's printed output, so only the parts a case names must match and the
// wording around them may vary.
bool contains (const std::string& text, const std::string& part)
{
    return text.find (part) != std::string::npos;
}

// The parameters a state file holds, in their own units.
struct StateValues
{
    // A whole processor holds the loaded state, so each parameter comes back as its raw value in
    // its own units rather than normalised.
    VantorOrvanProcessor processor;

    explicit StateValues (const fs::path& state)
    {
        juce::MemoryBlock blob;
        // If the file cannot be loaded, the processor keeps its defaults, so a missing state reads
        // as default settings instead of failing here.
        if (juce::File (state.string()).loadFileAsData (blob))
            processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    }

    // Reads the current raw value of the parameter with this id.
    float operator[] (const juce::String& id) const { return processor.apvts.getRawParameterValue (id)->load(); }
};

// --suggest on the files, the suggestion saved as a state file.
RunResult suggest (const std::vector<fs::path>& inputs, const fs::path& state, std::vector<std::string> more = {})
{
    // The arguments come out as --suggest, the inputs in order, --save-state and its path, then
    // the extra options; e.g. input a.wav with more {--set, essAmount=6} gives --suggest a.wav
    // --save-state s.state --set essAmount=6.
    std::vector<std::string> arguments { "--suggest" };
    for (const auto& input : inputs)
        arguments.push_back (input.string());
    arguments.insert (arguments.end(), { "--save-state", state.string() });
    arguments.insert (arguments.end(), more.begin(), more.end());
    return runTool (arguments);
}

// The file rendered as floats with the given options (a state, --set options).
Sound render (const fs::path& input, const fs::path& output, std::vector<std::string> options)
{
    // The caller's options come first, then --float, -q, the input, and -o with the output.
    options.insert (options.end(), { "--float", "-q", input.string(), "-o", output.string() });
    const auto run = runTool (options);
    // EXPECT rather than ASSERT, since the function returns a value; on failure the output is
    // still read, and the caller's checks then fail on whatever was written.
    EXPECT_EQ (run.exitCode, 0) << run.output;
    return readSound (output);
}

// The sibilants' own band: the third of an octave around their centre.
double bandBottom (double centre) { return centre * std::exp2 (-1.0 / 6.0); }
// With bandBottom, the band runs from 2^(-1/6) to 2^(1/6) times the centre, a third of an octave
// in all: for a 6000 Hz centre, about 5345 to 6735 Hz.
double bandTop (double centre) { return centre * std::exp2 (1.0 / 6.0); }
} // namespace

// ---------------------------------------------------------------------------------------------
// Voices made here: where the sibilants are and how much the section takes from them.

struct VoiceCase
{
    const char* name;
    VoiceRecipe recipe;
    // The least loss in dB the sibilants must show in their band after rendering with the
    // suggestion: 4 dB for most cases, 1 dB where the sibilants sit under the vowels' third
    // formant.
    double leastSibilantLossDb;
};

// Lets gtest print a case by its name, instead of its bytes, in test names and failure messages.
void PrintTo (const VoiceCase& c, std::ostream* out) { *out << c.name; }

class SuggestionOnMadeVoices : public ::testing::TestWithParam<VoiceCase> {};

TEST_P (SuggestionOnMadeVoices, FindsTheSibilanceCentreAndTakesTheSibilantsDownButNotTheVowels)
{
    const auto& c = GetParam();
    const auto voice = makeVoice (c.recipe);
    Scratch scratch;
    ASSERT_TRUE (writeSound (scratch / "voice.wav", voice.sound));

    const auto run = suggest ({ scratch / "voice.wav" }, scratch / "voice.state");
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const StateValues suggested (scratch / "voice.state");

    const double centre = c.recipe.sibilanceCentreHz;
    EXPECT_EQ (suggested[ParamIDs::essOn], 1.0f) << run.output;
    // essFreq must lie within 10% of the centre the voice was built with: 3600 to 4400 Hz for the
    // 4000 Hz voice.
    EXPECT_NEAR (suggested[ParamIDs::essFreq], centre, 0.1 * centre) << run.output;
    EXPECT_EQ (suggested[ParamIDs::essWide], 0.0f);

    // The change is measured over the known stretches, in the band around the built centre rather
    // than around the suggested essFreq, so a frequency that is off shows up as too little
    // sibilant loss.
    const auto output = render (scratch / "voice.wav", scratch / "out.wav", { "--state", (scratch / "voice.state").string() });
    const auto change = measureChange (voice.sound, output, voice.sibilants, voice.vowels, bandBottom (centre), bandTop (centre));
    EXPECT_GE (change.sibilantLossDb, c.leastSibilantLossDb) << run.output;
    // The vowels may move by no more than 0.3 dB either way.
    EXPECT_LE (std::abs (change.vowelChangeDb), 0.3) << run.output;

    // The thumps are heard, and the pops section takes them down. It cannot look ahead, so a
    // thump's first cycle passes before it reacts: that is a third of a 100 ms thump's energy.
    EXPECT_EQ (suggested[ParamIDs::popOn], 1.0f) << run.output;
    const double cutoff = suggested[ParamIDs::popFreq];
    // The burst loss compares energy between 20 and 200 Hz inside the plosive stretches, before
    // and after rendering; energy halved gives 10·log10(2) ≈ 3.01 dB, just over the 3 dB floor.
    const double burstLossDb = 10.0 * std::log10 (bandEnergy (voice.sound, voice.plosives, 20.0, 200.0)
                                                  / bandEnergy (output, voice.plosives, 20.0, 200.0));
    EXPECT_GE (burstLossDb, 3.0) << run.output;

    // The figures are printed for reading the run; no check depends on them.
    std::printf ("[ figures  ] %s: essFreq %.0f Hz (centre %.0f), sibilants %.1f dB down in their band, vowels %+.3f dB; "
                 "popFreq %.0f Hz, bursts %.1f dB down below 200 Hz\n",
                 c.name, static_cast<double> (suggested[ParamIDs::essFreq]), centre, change.sibilantLossDb, change.vowelChangeDb,
                 cutoff, burstLossDb);
}

// A sibilant centred at 2.5 kHz lies under the vowels' third formant: it is found, and the vowels
// are left alone rather than the sibilant taken down far.
INSTANTIATE_TEST_SUITE_P (Table, SuggestionOnMadeVoices, ::testing::Values (
    VoiceCase { "Centre4000", { 4000.0, true, 120.0, 48000, 1, 6.0, 7 }, 4.0 },
    VoiceCase { "Centre6500Stereo44k", { 6500.0, true, 210.0, 44100, 2, 6.0, 11 }, 4.0 },
    VoiceCase { "Centre9000", { 9000.0, true, 110.0, 48000, 1, 6.0, 13 }, 4.0 },
    VoiceCase { "Centre9000At96k", { 9000.0, true, 160.0, 96000, 1, 5.0, 17 }, 4.0 },
    VoiceCase { "Centre2500UnderTheVowels", { 2500.0, true, 130.0, 48000, 1, 6.0, 19 }, 1.0 }),
    [] (const auto& param) { return std::string (param.param.name); });

TEST (Suggestion, TellsTheStretchesOfAMadeVoiceApart)
{
    const auto voice = makeVoice ({ 6500.0, true, 120.0, 48000, 1, 6.0, 7 });
    // A one-channel view over the voice's samples at 48 kHz, matching the recipe's rate and
    // channel count, passed to classifyHops directly rather than through the command line.
    const RecordingView view { "voice", voice.sound.samples.data(), 1, voice.sound.frames(), 48000.0 };
    const auto kinds = classifyHops (view);
    const auto hop = hopFrames (48000.0);

    // The share of the whole hops inside each kind of stretch that are heard as that kind.
    auto heardAs = [&] (const std::vector<Span>& spans, HopKind kind)
    {
        int inside = 0, right = 0;
        for (const auto& span : spans)
            for (auto h = (span.start + hop - 1) / hop; (h + 1) * hop <= span.end && h < static_cast<std::int64_t> (kinds.size()); ++h)
            {
                ++inside;
                right += kinds[static_cast<size_t> (h)] == kind ? 1 : 0;
            }
        // A list with no whole hops gives 0, which fails the 0.85 floor instead of dividing by
        // zero.
        return inside > 0 ? static_cast<double> (right) / inside : 0.0;
    };
    EXPECT_GE (heardAs (voice.sibilants, HopKind::sibilant), 0.85);
    EXPECT_GE (heardAs (voice.vowels, HopKind::vowel), 0.85);

    // Each thump is heard as a burst near its start, and nothing else is.
    std::vector<std::int64_t> bursts;
    // A burst is counted at the first plosive hop of each run, so a thump heard over several hops
    // in a row counts once; its frame is the hop index times the hop length.
    for (size_t h = 0; h < kinds.size(); ++h)
        if (kinds[h] == HopKind::plosive && (h == 0 || kinds[h - 1] != HopKind::plosive))
            bursts.push_back (static_cast<std::int64_t> (h) * hop);
    // Equal counts mean no thump is missed and nothing else is heard as a burst.
    ASSERT_EQ (bursts.size(), voice.plosives.size());
    for (size_t i = 0; i < bursts.size(); ++i)
        EXPECT_NEAR (static_cast<double> (bursts[i]), static_cast<double> (voice.plosives[i].start), 0.03 * 48000.0) << i;
}

// ---------------------------------------------------------------------------------------------
// The two demonstration voices: the suggestion against the settings the demonstration used to
// tune by hand. Their stretches are told apart here by zero crossings, and the sibilants' band is
// the third of an octave around the peak of their spectrum, both without the suggestion's help.

struct DemoCase
{
    const char* file;
    // --set options passed straight to the renderer in place of a state.
    std::vector<std::string> handTuned;
};

void PrintTo (const DemoCase& c, std::ostream* out) { *out << c.file; }

class SuggestionOnDemoVoices : public ::testing::TestWithParam<DemoCase> {};

TEST_P (SuggestionOnDemoVoices, DoesAtLeastAsWellAsTheHandTunedSettings)
{
    const auto& c = GetParam();
    // The demonstration file is read from ORVAN_TEST_AUDIO_DIR.
    const auto input = fs::path (ORVAN_TEST_AUDIO_DIR) / c.file;
    const auto voice = readSound (input);
    // An empty or unreadable file stops the case here rather than giving figures from nothing.
    ASSERT_GT (voice.frames(), 0) << input;
    Scratch scratch;

    const auto run = suggest ({ input }, scratch / "suggested.state");
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto suggested = render (input, scratch / "suggested.wav", { "--state", (scratch / "suggested.state").string() });
    const auto hand = render (input, scratch / "hand.wav", c.handTuned);

    // The stretches and the band come from the input alone, so both renders are measured against
    // the same yardstick.
    const auto labels = labelByZeroCrossings (voice);
    ASSERT_FALSE (labels.sibilants.empty());
    ASSERT_FALSE (labels.vowels.empty());
    const double centre = spectralPeakHz (voice, labels.sibilants);
    const auto bySuggestion = measureChange (voice, suggested, labels.sibilants, labels.vowels, bandBottom (centre), bandTop (centre));
    const auto byHand = measureChange (voice, hand, labels.sibilants, labels.vowels, bandBottom (centre), bandTop (centre));

    std::printf ("[ figures  ] %s, sibilants' band around %.0f Hz:\n"
                 "[ figures  ]   suggested:  sibilants %.2f dB down, vowels %+.3f dB\n"
                 "[ figures  ]   hand-tuned: sibilants %.2f dB down, vowels %+.3f dB\n",
                 c.file, centre, bySuggestion.sibilantLossDb, bySuggestion.vowelChangeDb, byHand.sibilantLossDb, byHand.vowelChangeDb);

    // The suggestion must take at least as much off the sibilants as the hand settings, with its
    // vowels within 0.3 dB; the hand settings' vowel change is only printed.
    EXPECT_GE (bySuggestion.sibilantLossDb, byHand.sibilantLossDb) << run.output;
    EXPECT_LE (std::abs (bySuggestion.vowelChangeDb), 0.3) << run.output;
}

// Each case is named by its file's stem, e.g. Side_Left.
INSTANTIATE_TEST_SUITE_P (Table, SuggestionOnDemoVoices, ::testing::Values (
    DemoCase { "Side_Left.wav", { "--set", "essThresh=-36", "--set", "essAmount=6" } },
    DemoCase { "sibilants.wav", { "--set", "essThresh=-22", "--set", "popOn=0" } }),
    [] (const auto& param) { return fs::path (param.param.file).stem().string(); });


// ---------------------------------------------------------------------------------------------
// Recordings with nothing to tune on, or only part of it: a clear statement, and settings that do
// no harm, checked by rendering the recording with them.

namespace
{
SyntheticVoice voice (double centre, bool plosives)
{
    // A 5 s mono voice at 48 kHz with the given centre, with or without thumps; NoSibilants passes
    // centre 0.
    return makeVoice ({ centre, plosives, 120.0, 48000, 1, 5.0, 23 });
}

SyntheticVoice notAVoice (Sound sound)
{
    // A sound with no stretches attached: the sibilant, vowel and plosive lists stay as a default
    // SyntheticVoice has them.
    SyntheticVoice v;
    v.sound = std::move (sound);
    return v;
}

Sound whiteNoise (double seconds, double rmsDb)
{
    Sound s;
    s.format = wavFloat;
    // The length uses the Sound's own default sample rate, since only the format is set.
    s.samples.resize (static_cast<size_t> (seconds * s.sampleRate));
    std::mt19937 random (5);
    // The spread is the RMS level turned into amplitude, so -20 dB gives 0.1; the fixed seed 5
    // makes each run the same noise.
    std::normal_distribution<float> noise (0.0f, static_cast<float> (std::pow (10.0, rmsDb / 20.0)));
    for (auto& x : s.samples)
        x = noise (random);
    return s;
}

// The low voiced sound cut into syllables of 250 ms, 150 ms apart, each at its own level.
SyntheticVoice lowVoicedSyllables()
{
    auto s = makeSteadySawtooth (130.0, -12.0, 4.0, 48000);
    SyntheticVoice v;
    constexpr double levels[] = { 0.0, -4.0, -1.5, -7.0, -2.5, -5.0 };
    for (size_t i = 0; i < s.samples.size(); ++i)
    {
        const auto t = static_cast<double> (i) / 48000.0;
        // Each syllable takes 0.4 s: 0.25 s of sound, then 0.15 s of silence, with the six levels
        // repeating.
        const auto syllable = static_cast<size_t> (t / 0.4);
        const double phase = t - 0.4 * static_cast<double> (syllable);
        // The fade ramps over 10 ms at both ends of the sound: at a phase of 5 ms, or of 245 ms,
        // it is 0.5. In the silent part, the phase test below sets the sample to zero.
        const double fade = std::clamp (std::min (phase, 0.25 - phase) / 0.01, 0.0, 1.0);
        s.samples[i] *= static_cast<float> (phase < 0.25 ? fade * std::pow (10.0, levels[syllable % 6] / 20.0) : 0.0);
    }
    v.sound = s;
    return v;
}

// How each edge case is judged, once its printed parts and saved values have been checked.
enum class Harm
{
    none,          // the output is the input, sample for sample
    settingsKept,  // nothing was suggested: the state is the one it started from
    vowelsKept     // the vowels change by no more than 0.3 dB
};
} // namespace

struct EdgeCase
{
    const char* name;
    std::function<SyntheticVoice()> make;
    std::vector<std::string> said;      // parts of what --suggest prints
    std::vector<std::pair<juce::String, float>> values;   // in the saved state
    Harm harm;
};

void PrintTo (const EdgeCase& c, std::ostream* out) { *out << c.name; }

class SuggestionEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P (SuggestionEdges, SaysWhatItHeardAndSuggestsNothingHarmful)
{
    const auto& c = GetParam();
    Scratch scratch;
    const auto made = c.make();
    ASSERT_TRUE (writeSound (scratch / "take.wav", made.sound));
    // The take is read back after writing, so comparisons use the samples as stored (rounded to 16
    // bits for the wav16 takes) rather than the samples made.
    const auto input = readSound (scratch / "take.wav");

    const auto run = suggest ({ scratch / "take.wav" }, scratch / "take.state");
    ASSERT_EQ (run.exitCode, 0) << run.output;
    for (const auto& part : c.said)
        EXPECT_TRUE (contains (run.output, part)) << "expected \"" << part << "\" in:\n" << run.output;
    const StateValues suggested (scratch / "take.state");
    // Exact comparison; the values listed are the on/off switches, 0 or 1.
    for (const auto& [id, v] : c.values)
        EXPECT_EQ (suggested[id], v) << id << "\n" << run.output;

    switch (c.harm)
    {
        case Harm::none:
        {
            const auto output = render (scratch / "take.wav", scratch / "out.wav", { "--state", (scratch / "take.state").string() });
            // With nothing that acts on this sound, the render must pass each sample through
            // unchanged.
            EXPECT_EQ (output.samples, input.samples) << run.output;
            break;
        }
        case Harm::settingsKept:
        {
            // A processor made here holds the defaults, the state --suggest started from, since no
            // --state was given; each of its parameters must equal the saved one.
            VantorOrvanProcessor fresh;
            for (auto* p : fresh.getParameters())
            {
                const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID();
                EXPECT_EQ (suggested[id], fresh.apvts.getRawParameterValue (id)->load()) << id;
            }
            break;
        }
        case Harm::vowelsKept:
        {
            const auto output = render (scratch / "take.wav", scratch / "out.wav", { "--state", (scratch / "take.state").string() });
            // Only the vowel change is checked; every vowelsKept case uses the same band, 2 to 12
            // kHz.
            const auto change = measureChange (input, output, made.sibilants, made.vowels, 2000.0, 12000.0);
            EXPECT_LE (std::abs (change.vowelChangeDb), 0.3) << run.output;
            break;
        }
    }
}

// VeryShort cuts a voice to 14400 frames, 0.3 s at 48 kHz, which must be printed as 0.30 s.
// WhiteNoise and LowVoicedSyllables must end with both sections off and pass unchanged.
// NoSibilants and NoPlosives turn off only the section with nothing to work on. Silence is 2 s of
// 16-bit zeros.
INSTANTIATE_TEST_SUITE_P (Table, SuggestionEdges, ::testing::Values (
    EdgeCase { "Silence", [] { Sound s; s.format = wav16; s.samples.assign (2 * 48000, 0.0f); return notAVoice (s); },
               { "take.wav: silent", "Nothing to set: every setting stays as it is." }, {}, Harm::settingsKept },
    EdgeCase { "VeryShort", [] { auto v = voice (6500.0, true); v.sound.samples.resize (48000 * 3 / 10); return notAVoice (v.sound); },
               { "take.wav: too short to judge (0.30 s", "Nothing to set" }, {}, Harm::settingsKept },
    EdgeCase { "WhiteNoise", [] { return notAVoice (whiteNoise (3.0, -20.0)); },
               { "take.wav: does not sound like a voice", "pitched like a voice", "both sections off" },
               { { ParamIDs::essOn, 0.0f }, { ParamIDs::popOn, 0.0f } }, Harm::none },
    EdgeCase { "LowVoicedSyllables", lowVoicedSyllables,
               { "take.wav: a voice", "--set essOn=0", "no sibilants", "--set popOn=0", "no plosive bursts" },
               { { ParamIDs::essOn, 0.0f }, { ParamIDs::popOn, 0.0f } }, Harm::none },
    EdgeCase { "NoSibilants", [] { return voice (0.0, true); },
               { "0.00 s of sibilants", "--set essOn=0", "no sibilants", "--set popOn=1" },
               { { ParamIDs::essOn, 0.0f }, { ParamIDs::popOn, 1.0f } }, Harm::vowelsKept },
    EdgeCase { "NoPlosives", [] { return voice (6500.0, false); },
               { "0 plosive bursts", "--set essOn=1", "--set popOn=0", "no plosive bursts" },
               { { ParamIDs::essOn, 1.0f }, { ParamIDs::popOn, 0.0f } }, Harm::vowelsKept },
    EdgeCase { "Clipped", [] {
                   // Five times the gain, clamped to ±1 and stored as 16-bit PCM, flattens the
                   // voice's peaks. The sibilance section must still come on, and the tool must
                   // print that no setting brings the clipped parts back.
                   auto v = voice (6500.0, true);
                   v.sound.format = wav16;
                   for (auto& x : v.sound.samples)
                       x = std::clamp (x * 5.0f, -1.0f, 1.0f);
                   return v; },
               { "take.wav: a voice", "clipped: ", "No setting brings them back", "--set essOn=1" },
               { { ParamIDs::essOn, 1.0f } }, Harm::vowelsKept }),
    [] (const auto& param) { return std::string (param.param.name); });

// The steady low voiced sound: at the defaults both sections turn it down nearly all the time.
// The suggestion says by how much, as the renderer's own report measures it, and switches both
// off, so that it passes untouched.
TEST (Suggestion, SeesThatTheDefaultsWouldTurnASteadyLowVoicedSoundDown)
{
    Scratch scratch;
    ASSERT_TRUE (writeSound (scratch / "low.wav", makeSteadySawtooth (130.0, -12.0, 3.0, 48000)));

    // The render at default settings writes a JSON report, read below as files[0].sections.
    const auto atDefaults = runTool ({ (scratch / "low.wav").string(), "-o", (scratch / "defaults.wav").string(), "--report",
                                       (scratch / "report.json").string(), "-q" });
    ASSERT_EQ (atDefaults.exitCode, 0) << atDefaults.output;
    const auto sections = juce::JSON::parse (juce::File ((scratch / "report.json").string()).loadFileAsString())["files"][0]["sections"];
    const double essMost = sections["sibilance"]["maxReductionDb"], popMost = sections["pops"]["maxReductionDb"];
    // Each section must cut by more than 3 dB at most and act more than 90% of the time, so
    // defaults that would act on this sound are shown before the suggestion is asked.
    ASSERT_GT (essMost, 3.0);
    ASSERT_GT (popMost, 3.0);
    EXPECT_GT (static_cast<double> (sections["sibilance"]["reducingPercent"]), 90.0);
    EXPECT_GT (static_cast<double> (sections["pops"]["reducingPercent"]), 90.0);

    const auto run = suggest ({ scratch / "low.wav" }, scratch / "low.state");
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (contains (run.output, "low.wav: does not sound like a voice")) << run.output;
    EXPECT_TRUE (contains (run.output, "one steady sound")) << run.output;

    // "the sibilance section would turn this sound down by up to X dB": X as the report says.
    auto saidMost = [&] (const std::string& section)
    {
        const std::string lead = "the " + section + " section would turn this sound down by up to ";
        const auto at = run.output.find (lead);
        // The number right after the lead is read with atof; a missing lead gives -1, which fails
        // the 0.5 dB nearness check against a report figure above 3 dB.
        return at == std::string::npos ? -1.0 : std::atof (run.output.c_str() + at + lead.size());
    };
    EXPECT_NEAR (saidMost ("sibilance"), essMost, 0.5) << run.output;
    EXPECT_NEAR (saidMost ("pops"), popMost, 0.5) << run.output;

    const StateValues suggested (scratch / "low.state");
    EXPECT_EQ (suggested[ParamIDs::essOn], 0.0f);
    EXPECT_EQ (suggested[ParamIDs::popOn], 0.0f);
    const auto output = render (scratch / "low.wav", scratch / "out.wav", { "--state", (scratch / "low.state").string() });
    // Rendered with the suggested state, the sound must equal the input sample for sample.
    EXPECT_EQ (output.samples, readSound (scratch / "low.wav").samples);
}

// ---------------------------------------------------------------------------------------------
// The command line.

namespace
{
std::string fileBytes (const fs::path& path)
{
    juce::MemoryBlock data;
    juce::File (path.string()).loadFileAsData (data);
    // The whole file as a byte string for exact comparison; an unreadable file gives an empty
    // string.
    return { static_cast<const char*> (data.getData()), data.getSize() };
}

// The options on the line after "ready to paste:".
std::vector<std::string> pasteLine (const std::string& output)
{
    const std::string lead = "ready to paste:\n";
    const auto at = output.find (lead);
    if (at == std::string::npos)
        return {};
    // If no newline follows, find gives npos and substr takes the rest of the output.
    const auto end = output.find ('\n', at + lead.size());
    juce::StringArray words;
    // Split on spaces with empty words dropped: "  --set essOn=1 --set essFreq=6500" gives four
    // words. No lead gives an empty list.
    words.addTokens (juce::String (output.substr (at + lead.size(), end - at - lead.size())), " ", "");
    words.removeEmptyStrings();
    std::vector<std::string> options;
    for (const auto& w : words)
        options.push_back (w.toStdString());
    return options;
}
} // namespace

TEST (SuggestionCommand, PrintsEachSettingWithItsReasonReadyToPasteAndNeverTouchesTheRecording)
{
    Scratch scratch;
    ASSERT_TRUE (writeSound (scratch / "take.wav", makeVoice ({ 6500.0, true, 120.0, 48000, 1, 5.0, 29 }).sound));
    const auto before = fileBytes (scratch / "take.wav");

    const auto run = suggest ({ scratch / "take.wav" }, scratch / "take.state");
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // The recording's bytes are unchanged, and the directory holds only the input and the saved
    // state, so no rendered file was written.
    EXPECT_EQ (fileBytes (scratch / "take.wav"), before);
    EXPECT_EQ (scratch.listing(), (std::vector<std::string> { "take.state", "take.wav" }));

    // One line per setting: the option, then its reason.
    for (const char* id : { "essOn", "essFreq", "essThresh", "essAmount", "essWide", "popOn", "popFreq", "popThresh", "popAmount", "popWide" })
    {
        // Each of the ten settings must start a line as "  --set id="; the line is taken from
        // after its leading newline up to the next one.
        const auto at = run.output.find (std::string ("\n  --set ") + id + "=");
        ASSERT_NE (at, std::string::npos) << id << "\n" << run.output;
        const auto line = run.output.substr (at + 1, run.output.find ('\n', at + 1) - at - 1);
        // More than 40 characters means text follows the option.
        EXPECT_GT (line.size(), 40u) << "no reason given: " << line;
    }

    // Pasted, the options give the very state --save-state wrote.
    auto pasted = pasteLine (run.output);
    // Ten settings, each as --set and its value, make 20 words.
    ASSERT_EQ (pasted.size(), 20u) << run.output;
    pasted.insert (pasted.end(), { "--save-state", (scratch / "pasted.state").string() });
    // The pasted words are run with no --suggest and no input, only saving a state, which must
    // match the one --suggest saved byte for byte.
    ASSERT_EQ (runTool (pasted).exitCode, 0);
    EXPECT_EQ (fileBytes (scratch / "pasted.state"), fileBytes (scratch / "take.state"));
}

TEST (SuggestionCommand, TheUsersOwnSettingsWinAndTheStateUnderneathIsKept)
{
    Scratch scratch;
    ASSERT_TRUE (writeSound (scratch / "take.wav", makeVoice ({ 6500.0, false, 120.0, 48000, 1, 5.0, 29 }).sound));
    // The starting state sets outputTrim to -3, a parameter outside the ten suggested ones, so its
    // survival shows the state underneath was kept.
    ASSERT_EQ (runTool ({ "--set", "outputTrim=-3", "--save-state", (scratch / "start.state").string() }).exitCode, 0);

    const auto run = suggest ({ scratch / "take.wav" }, scratch / "take.state",
                              { "--state", (scratch / "start.state").string(), "--set", "essAmount=6" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (contains (run.output, "Your --set essAmount=6 replaces the suggested ")) << run.output;
    const auto pasted = pasteLine (run.output);
    // The hand-set value must be named as replacing the suggestion, appear on the paste line and
    // reach the saved state.
    EXPECT_NE (std::find (pasted.begin(), pasted.end(), "essAmount=6"), pasted.end()) << run.output;

    const StateValues saved (scratch / "take.state");
    EXPECT_EQ (saved[ParamIDs::essAmount], 6.0f);
    EXPECT_EQ (saved[ParamIDs::outputTrim], -3.0f);
    // This voice has no thumps, so the suggestion turns pops off and sibilance on.
    EXPECT_EQ (saved[ParamIDs::essOn], 1.0f);
    EXPECT_EQ (saved[ParamIDs::popOn], 0.0f);
}

TEST (SuggestionCommand, SeveralTakesOfOneVoiceMakeOneSuggestionAndSilenceIsNotMeasured)
{
    Scratch scratch;
    ASSERT_TRUE (writeSound (scratch / "a.wav", makeVoice ({ 9000.0, true, 110.0, 48000, 1, 4.0, 31 }).sound));
    ASSERT_TRUE (writeSound (scratch / "b.wav", makeVoice ({ 9000.0, true, 110.0, 44100, 2, 4.0, 37 }).sound));
    Sound silence;
    silence.format = wav16;
    // One second of 16-bit silence alongside two voices with the same centre at different rates
    // and channel counts.
    silence.samples.assign (48000, 0.0f);
    ASSERT_TRUE (writeSound (scratch / "c.wav", silence));

    const auto run = suggest ({ scratch / "a.wav", scratch / "b.wav", scratch / "c.wav" }, scratch / "takes.state");
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (contains (run.output, "Listening to 3 recordings:")) << run.output;
    EXPECT_TRUE (contains (run.output, "a.wav: a voice (4.00 s, mono, 48000 Hz)")) << run.output;
    EXPECT_TRUE (contains (run.output, "b.wav: a voice (4.00 s, stereo, 44100 Hz)")) << run.output;
    EXPECT_TRUE (contains (run.output, "c.wav: silent")) << run.output;
    const StateValues saved (scratch / "takes.state");
    // One essFreq is saved for all three takes, and it must land within 900 Hz of 9000 Hz.
    EXPECT_NEAR (saved[ParamIDs::essFreq], 9000.0f, 900.0f) << run.output;
}

TEST (SuggestionCommand, RefusesWhatItCannotDoAndWritesNothing)
{
    Scratch scratch;
    ASSERT_TRUE (writeSound (scratch / "take.wav", makeVoice ({ 6500.0, true, 120.0, 48000, 1, 2.0, 29 }).sound));
    // 14400 zero samples over 3 channels; a channel count the tool refuses.
    ASSERT_TRUE (writeSound (scratch / "three.wav", [] { Sound s; s.format = wav16; s.channels = 3; s.samples.assign (3 * 4800, 0.0f); return s; }()));
    const auto before = scratch.listing();

    // Each case pairs arguments with a part of the message they must print; each run must exit
    // with 2.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases {
        { { "--suggest", (scratch / "take.wav").string(), "-o", (scratch / "out.wav").string() }, "--suggest only listens and renders nothing" },
        { { "--suggest", (scratch / "take.wav").string(), "--report", (scratch / "r.json").string() }, "--suggest only listens" },
        { { "--suggest", "--save-state", (scratch / "s.state").string() }, "--suggest needs the recordings to listen to" },
        { { "--suggest", (scratch / "missing.wav").string(), "--save-state", (scratch / "s.state").string() }, "missing.wav: no such file" },
        { { "--suggest", (scratch / "three.wav").string() }, "three.wav: has 3 channels" },
    };
    for (const auto& [arguments, message] : cases)
    {
        const auto run = runTool (arguments);
        EXPECT_EQ (run.exitCode, 2) << run.output;
        EXPECT_TRUE (contains (run.output, message)) << "expected \"" << message << "\" in:\n" << run.output;
    }
    // The listing must equal the one taken before, so no case wrote out.wav, r.json or s.state.
    EXPECT_EQ (scratch.listing(), before);
}
