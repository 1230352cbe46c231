// orvan-render as a user meets it: errors, batches, formats, settings, the report and the picture.
#include "../common/Layouts.h"
#include "RenderTestSupport.h"

#include <OrvanProcessor.h>
#include <ParamIDs.h>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <sndfile.h>

#include <cmath>
#include <functional>

using namespace rendertest;

namespace
{
// 16-bit PCM WAV and 32-bit float WAV, the two formats most tests write.
constexpr int wav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int wavFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

// The same file through the processor in this process, blocks of 512, as floats.
std::vector<float> renderInProcess (const Sound& input, const std::function<void (VantorOrvanProcessor&)>& configure = {})
{
    // A fresh processor on each call, so no state carries over between renders. configure runs
    // before the layout is set and prepareToPlay is called, so any settings it makes are in place
    // from the first block.
    VantorOrvanProcessor processor;
    if (configure)
        configure (processor);
    processor.setBusesLayout (testlayouts::sameInAndOut (input.channels));
    processor.prepareToPlay (input.sampleRate, 512);

    // out starts as a copy of the input. Each block is copied from the interleaved vector into
    // channel buffers, processed, and written back over the same frames.
    std::vector<float> out (input.samples);
    const auto ch = static_cast<size_t> (input.channels);
    juce::MidiBuffer midi;
    for (std::int64_t start = 0; start < input.frames(); start += 512)
    {
        // The last block is short when the length is not a multiple of 512. For example, 0.5 s at
        // 48000 Hz is 24000 frames: 46 full blocks and one of 448.
        const int n = static_cast<int> (std::min<std::int64_t> (512, input.frames() - start));
        juce::AudioBuffer<float> buffer (input.channels, n);
        for (int c = 0; c < input.channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, out[(static_cast<size_t> (start) + static_cast<size_t> (i)) * ch + static_cast<size_t> (c)]);
        processor.processBlock (buffer, midi);
        for (int c = 0; c < input.channels; ++c)
            for (int i = 0; i < n; ++i)
                out[(static_cast<size_t> (start) + static_cast<size_t> (i)) * ch + static_cast<size_t> (c)] = buffer.getSample (c, i);
    }
    return out;
}

bool contains (const std::string& text, const std::string& part)
{
    return text.find (part) != std::string::npos;
}

juce::var readJson (const fs::path& path)
{
    // Parses the whole file; JUCE gives a void var when the text is not valid JSON.
    return juce::JSON::parse (juce::File (path.string()).loadFileAsString());
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Bad input: a clear message, a non-zero exit and nothing written.

struct ErrorCase
{
    const char* name;
    // Built from the test's own Scratch, because the paths exist only once that folder does.
    std::function<std::vector<std::string> (const Scratch&)> arguments;
    std::vector<std::string> expected;   // parts of the message
};

class RenderToolErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P (RenderToolErrors, SaysWhatIsWrongAndWritesNothing)
{
    const auto& c = GetParam();
    Scratch scratch;
    // Every file that any case may name is made before each run, whichever case it is, so each
    // case starts from the same folder.
    ASSERT_TRUE (writeSound (scratch / "in.wav", makeVoiceLike (48000, 1, 0.5, wav16)));
    ASSERT_TRUE (writeSound (scratch / "other.wav", makeVoiceLike (48000, 2, 0.5, wav16)));
    juce::File ((scratch / "junk.wav").string()).replaceWithText ("this is not audio");
    juce::File ((scratch / "existing.txt").string()).replaceWithText ("keep me");
    // Three channels, which the tool refuses as neither mono nor stereo.
    ASSERT_TRUE (writeSound (scratch / "three.wav", makeVoiceLike (48000, 3, 0.5, wav16)));
    // 8000 Hz, below the lowest rate the tool accepts.
    ASSERT_TRUE (writeSound (scratch / "slow.wav", makeVoiceLike (8000, 1, 0.5, wav16)));
    {
        // A state whose document declares an entity that the XML reader would expand forever.
        const std::string text = "<?xml version=\"1.0\"?><!DOCTYPE PARAMETERS [<!ENTITY a \"ab;&\">]>"
                                 "<PARAMETERS><PARAM id=\"essThresh\" value=\"-12\" note=\"&a;\"/></PARAMETERS>";
        juce::MemoryOutputStream blob;
        // The blob holds a header word, then the text's length counting its terminating nul, then
        // the text and the nul.
        blob.writeInt (0x21324356);
        blob.writeInt (static_cast<int> (text.size() + 1));
        blob.write (text.c_str(), text.size() + 1);
        ASSERT_TRUE (juce::File ((scratch / "entities.state").string()).replaceWithData (blob.getData(), blob.getDataSize()));
    }
    // The reference listing: any file the run creates or deletes, temporaries included, makes the
    // later comparison fail.
    const auto before = scratch.listing();

    const auto run = runTool (c.arguments (scratch));

    // Any non-zero code passes; these cases do not fix which one.
    EXPECT_NE (run.exitCode, 0);
    for (const auto& part : c.expected)
        EXPECT_TRUE (contains (run.output, part)) << "expected \"" << part << "\" in:\n" << run.output;
    EXPECT_EQ (scratch.listing(), before) << run.output;
    // existing.txt is also the output target in SeveralInputsIntoAFile, and its content must
    // survive that refusal.
    EXPECT_EQ (juce::File ((scratch / "existing.txt").string()).loadFileAsString(), "keep me");
}

// Each expected entry is a substring of the combined output, and all of them must appear. In
// OutputFolderHoldsAnInput the output folder is the scratch folder itself, where in.wav already
// lies.
INSTANTIATE_TEST_SUITE_P (Table, RenderToolErrors, ::testing::Values (
    ErrorCase { "UnknownId", [] (const Scratch& s) { return std::vector<std::string> { "--set", "essThreshold=-40", (s / "in.wav").string(), "-o", (s / "out.wav").string() }; },
                { "unknown parameter 'essThreshold'", "essOn, essFreq, essThresh, essAmount", "outputTrim, bypass" } },
    ErrorCase { "ValueOutsideItsRange", [] (const Scratch& s) { return std::vector<std::string> { "--set", "essThresh=-70", (s / "in.wav").string(), "-o", (s / "out.wav").string() }; },
                { "essThresh=-70 is outside its range, -60 to 0 dB" } },
    ErrorCase { "FrequencyOutsideItsRange", [] (const Scratch& s) { return std::vector<std::string> { "--set", "popFreq=301", (s / "in.wav").string(), "-o", (s / "out.wav").string() }; },
                { "popFreq=301 is outside its range, 40 to 300 Hz" } },
    ErrorCase { "NotANumber", [] (const Scratch& s) { return std::vector<std::string> { "--set", "essFreq=loud", (s / "in.wav").string(), "-o", (s / "out.wav").string() }; },
                { "essFreq=loud is not a number" } },
    ErrorCase { "NanIsNotANumber", [] (const Scratch& s) { return std::vector<std::string> { "--set", "outputTrim=nan", (s / "in.wav").string(), "-o", (s / "out.wav").string() }; },
                { "outputTrim=nan is not a number" } },
    ErrorCase { "SwitchTakesZeroOrOne", [] (const Scratch& s) { return std::vector<std::string> { "--set", "popOn=2", (s / "in.wav").string(), "-o", (s / "out.wav").string() }; },
                { "popOn is a switch" } },
    ErrorCase { "SettingWithoutValue", [] (const Scratch& s) { return std::vector<std::string> { "--set", "essThresh", (s / "in.wav").string(), "-o", (s / "out.wav").string() }; },
                { "--set wants ID=VALUE" } },
    ErrorCase { "MissingInput", [] (const Scratch& s) { return std::vector<std::string> { (s / "nothere.wav").string(), "-o", (s / "out.wav").string() }; },
                { "nothere.wav: no such file" } },
    ErrorCase { "NotASoundFile", [] (const Scratch& s) { return std::vector<std::string> { (s / "junk.wav").string(), "-o", (s / "out.wav").string() }; },
                { "junk.wav: not a sound file that can be read" } },
    ErrorCase { "ThreeChannels", [] (const Scratch& s) { return std::vector<std::string> { (s / "three.wav").string(), "-o", (s / "out.wav").string() }; },
                { "three.wav: has 3 channels; the plug-in takes mono or stereo" } },
    ErrorCase { "RateTooLow", [] (const Scratch& s) { return std::vector<std::string> { (s / "slow.wav").string(), "-o", (s / "out.wav").string() }; },
                { "slow.wav: is at 8000 Hz; rates from 22050 to 192000 Hz" } },
    ErrorCase { "OutputIsTheInput", [] (const Scratch& s) { return std::vector<std::string> { (s / "in.wav").string(), "-o", (s / "in.wav").string() }; },
                { "would overwrite an input" } },
    ErrorCase { "OutputFolderHoldsAnInput", [] (const Scratch& s) { return std::vector<std::string> { (s / "in.wav").string(), "-o", s.folder.string() }; },
                { "would overwrite an input" } },
    ErrorCase { "StateFileIsNotAState", [] (const Scratch& s) { return std::vector<std::string> { "--state", (s / "junk.wav").string(), (s / "in.wav").string(), "-o", (s / "out.wav").string() }; },
                { "not a saved state of this plug-in" } },
    ErrorCase { "StateDeclaresEntities", [] (const Scratch& s) { return std::vector<std::string> { "--state", (s / "entities.state").string(), (s / "in.wav").string(), "-o", (s / "out.wav").string() }; },
                { "not a saved state of this plug-in" } },
    ErrorCase { "SeveralInputsIntoAFile", [] (const Scratch& s) { return std::vector<std::string> { (s / "in.wav").string(), (s / "other.wav").string(), "-o", (s / "existing.txt").string() }; },
                { "is a file; with several inputs it must name a folder" } },
    ErrorCase { "FloatIntoFlac", [] (const Scratch& s) { return std::vector<std::string> { "--float", (s / "in.wav").string(), "-o", (s / "out.flac").string() }; },
                { "cannot write", "no 32-bit float" } },
    ErrorCase { "BlockOfZero", [] (const Scratch& s) { return std::vector<std::string> { "--block", "0", (s / "in.wav").string(), "-o", (s / "out.wav").string() }; },
                { "--block" } },
    ErrorCase { "NoOutput", [] (const Scratch& s) { return std::vector<std::string> { (s / "in.wav").string() }; },
                { "no output given" } }),
    [] (const auto& param) { return std::string (param.param.name); });

TEST (RenderTool, OneBrokenFileInABatchFailsAloneAndTheExitCodeSaysSo)
{
    Scratch scratch;
    ASSERT_TRUE (writeSound (scratch / "a.wav", makeVoiceLike (48000, 1, 0.6, wav16)));
    juce::File ((scratch / "broken.wav").string()).replaceWithText ("RIFF but not really");
    ASSERT_TRUE (writeSound (scratch / "c.wav", makeVoiceLike (44100, 2, 0.6, wav16)));

    // The broken file sits between two good ones with two jobs, so the failure must not stop or
    // spoil the parallel renders around it.
    const auto run = runTool ({ (scratch / "a.wav").string(), (scratch / "broken.wav").string(), (scratch / "c.wav").string(),
                                "-o", (scratch / "out").string(), "--jobs", "2" });

    // Exit 1 marks a batch in which some files failed; the preset tests expect 2 for arguments
    // refused outright.
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (contains (run.output, "broken.wav: not a sound file that can be read")) << run.output;
    // Length is kept: 0.6 s at 48000 Hz is 28800 frames.
    EXPECT_EQ (readSound (scratch / "out" / "a.wav").frames(), makeVoiceLike (48000, 1, 0.6, wav16).frames());
    EXPECT_EQ (readSound (scratch / "out" / "c.wav").channels, 2);
    EXPECT_FALSE (fs::exists (scratch / "out" / "broken.wav"));
    // Nothing else: no temporary file left behind.
    EXPECT_EQ (scratch.listing(), (std::vector<std::string> { "a.wav", "broken.wav", "c.wav", "out/a.wav", "out/c.wav" }));
}

// ---------------------------------------------------------------------------------------------
// Formats: with nothing reduced (bypass) every format comes back bit for bit.

struct FormatCase
{
    const char* name;
    const char* file;
    int format;
};

class RenderToolFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P (RenderToolFormats, BypassedRenderKeepsTheFormatAndEverySample)
{
    const auto& c = GetParam();
    Scratch scratch;
    // 0.7 s of stereo at 48000 Hz in the case's format.
    auto sound = makeVoiceLike (48000, 2, 0.7, c.format);
    sound.samples[10] = -1.0f;          // both ends of the integer range
    // At 16 bits, 0.99999 × 32768 = 32767.67, which rounds to 32768 and is clamped to 32767, the
    // top step.
    sound.samples[11] = 0.99999f;
    ASSERT_TRUE (writeSound (scratch / c.file, sound));
    // The comparison uses what was read back, not the floats written, since writing PCM quantises
    // them.
    const auto input = readSound (scratch / c.file);

    // bypass=1 leaves the audio unchanged, so any difference can come only from reading and
    // writing the file.
    const auto run = runTool ({ "--set", "bypass=1", (scratch / c.file).string(), "-o", (scratch / "out" / c.file).string(), "-q" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto output = readSound (scratch / "out" / c.file);
    EXPECT_EQ (output.format, input.format);
    EXPECT_EQ (output.sampleRate, 48000);
    EXPECT_EQ (output.channels, 2);
    // For PCM the integers must match exactly. For float both ints vectors are empty, and the
    // samples carry the check.
    EXPECT_EQ (output.ints, input.ints);
    EXPECT_EQ (output.samples, input.samples);
}

INSTANTIATE_TEST_SUITE_P (Table, RenderToolFormats, ::testing::Values (
    FormatCase { "Wav16", "v.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16 },
    FormatCase { "Wav24", "v.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24 },
    FormatCase { "WavFloat", "v.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT },
    FormatCase { "Aiff24", "v.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24 },
    FormatCase { "Flac16", "v.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16 },
    FormatCase { "Flac24", "v.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24 }),
    [] (const auto& param) { return std::string (param.param.name); });

TEST (RenderTool, FloatWritesThirtyTwoBitFloatAndPcmOutputRoundsToTheNearestStep)
{
    Scratch scratch;
    // 24-bit input, so the plain render writes 24-bit PCM while --float writes float.
    ASSERT_TRUE (writeSound (scratch / "in.wav", makeVoiceLike (48000, 1, 0.8, SF_FORMAT_WAV | SF_FORMAT_PCM_24)));

    ASSERT_EQ (runTool ({ "--float", (scratch / "in.wav").string(), "-o", (scratch / "f.wav").string(), "-q" }).exitCode, 0);
    ASSERT_EQ (runTool ({ (scratch / "in.wav").string(), "-o", (scratch / "p.wav").string(), "-q" }).exitCode, 0);

    const auto asFloat = readSound (scratch / "f.wav");
    const auto asPcm = readSound (scratch / "p.wav");
    EXPECT_EQ (asFloat.format, wavFloat);
    EXPECT_EQ (asPcm.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    ASSERT_EQ (asFloat.samples.size(), asPcm.samples.size());

    // The 24-bit output is the float output rounded to the nearest of 2^23 steps.
    for (size_t i = 0; i < asFloat.samples.size(); ++i)
        ASSERT_EQ (asPcm.ints[i] >> 8, static_cast<std::int32_t> (std::nearbyint (static_cast<double> (asFloat.samples[i]) * 8388608.0))) << i;
}

// ---------------------------------------------------------------------------------------------
// The audio: the plug-in's own processor, at every rate and channel count, whatever the block.

struct LayoutCase
{
    int sampleRate;
    int channels;
};

class RenderToolAudio : public ::testing::TestWithParam<LayoutCase> {};

TEST_P (RenderToolAudio, MatchesTheProcessorRunInProcess)
{
    const auto [rate, channels] = GetParam();
    Scratch scratch;
    // Float input, so the comparison with the in-process render is float against float.
    ASSERT_TRUE (writeSound (scratch / "in.wav", makeVoiceLike (rate, channels, 1.5, wavFloat)));
    const auto input = readSound (scratch / "in.wav");

    const auto run = runTool ({ "--float", (scratch / "in.wav").string(), "-o", (scratch / "out.wav").string(), "-q" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto output = readSound (scratch / "out.wav");

    EXPECT_EQ (output.sampleRate, rate);
    EXPECT_EQ (output.channels, channels);
    // Bit-exact equality with a fresh processor run at default settings in blocks of 512.
    EXPECT_EQ (output.samples, renderInProcess (input));
    // Without this, the equality above would also hold if neither render changed anything.
    EXPECT_NE (output.samples, input.samples) << "the default settings should reduce this signal";
}

// 22050 and 192000 Hz are the ends of the accepted rate range given in the RateTooLow message.
INSTANTIATE_TEST_SUITE_P (RatesAndChannels, RenderToolAudio, ::testing::Values (
    LayoutCase { 44100, 1 }, LayoutCase { 44100, 2 }, LayoutCase { 48000, 1 }, LayoutCase { 48000, 2 },
    LayoutCase { 96000, 1 }, LayoutCase { 96000, 2 }, LayoutCase { 22050, 2 }, LayoutCase { 192000, 1 }),
    [] (const auto& param) { return std::to_string (param.param.sampleRate) + "Hz" + (param.param.channels == 1 ? "Mono" : "Stereo"); });

TEST (RenderTool, OutputDoesNotDependOnTheBlockSize)
{
    Scratch scratch;
    std::vector<float> first;
    // Block 1 is the extreme case, one sample per processBlock call.
    for (const char* block : { "1", "64", "512", "4096" })
    {
        const auto out = scratch / (std::string ("b") + block + ".wav");
        // Both thresholds lie below the defaults (-30 and -26 dB), so both sections act on the
        // recorded voice and the block size has work to affect.
        const auto run = runTool ({ "--float", "--block", block, "--set", "essThresh=-45", "--set", "popThresh=-40",
                                    realVoicePath().string(), "-o", out.string(), "-q" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto samples = readSound (out).samples;
        // The first render is the reference; every later block size must match it bit for bit.
        if (first.empty())
            first = samples;
        else
            EXPECT_EQ (samples, first) << "block " << block;
    }
    // The rendered length equals the recorded voice's sample count.
    EXPECT_EQ (first.size(), realVoice().samples.size());
}

TEST (RenderTool, FilesRenderedInParallelComeOutAsRenderedOneByOne)
{
    Scratch scratch;
    // Three files with different rates, channel counts and lengths, so parallel jobs run on
    // different layouts at once.
    const std::vector<std::pair<std::string, Sound>> inputs {
        { "a.wav", makeVoiceLike (48000, 2, 1.2, wavFloat) },
        { "b.wav", makeVoiceLike (44100, 1, 0.9, wavFloat) },
        { "c.wav", makeVoiceLike (96000, 2, 0.7, wavFloat) },
    };
    std::vector<std::string> names;
    for (const auto& [name, sound] : inputs)
    {
        ASSERT_TRUE (writeSound (scratch / name, sound));
        names.push_back ((scratch / name).string());
    }

    // One job, then three, into the separate folders jobs1 and jobs3.
    for (const char* jobs : { "1", "3" })
    {
        auto arguments = names;
        arguments.insert (arguments.end(), { "--jobs", jobs, "--float", "-q", "-o", (scratch / (std::string ("jobs") + jobs)).string() });
        const auto run = runTool (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;
    }
    for (const auto& [name, sound] : inputs)
    {
        const auto serial = readSound (scratch / "jobs1" / name);
        // The serial render is checked against the processor, and the parallel render against the
        // serial one, so both agree with the processor.
        EXPECT_EQ (serial.samples, renderInProcess (readSound (scratch / name))) << name;
        EXPECT_EQ (readSound (scratch / "jobs3" / name).samples, serial.samples) << name;
    }
}

TEST (RenderTool, SavedStateGivesTheSameRenderAsTheSettingsThatMadeIt)
{
    Scratch scratch;
    const auto state = scratch / "settings.state";
    // popOn=off is accepted as a switch value, while popOn=2 is refused in the error table.
    const std::vector<std::string> sets { "--set", "essThresh=-42.5", "--set", "popOn=off", "--set", "essWide=1", "--set", "outputTrim=-3" };

    auto saving = sets;
    saving.insert (saving.end(), { "--save-state", state.string() });
    // This run has no input or output; it only writes the state file.
    ASSERT_EQ (runTool (saving).exitCode, 0);

    // The file is exactly what a host would save: the processor reads it back.
    juce::MemoryBlock blob;
    ASSERT_TRUE (juce::File (state.string()).loadFileAsData (blob));
    VantorOrvanProcessor processor;
    // The state is loaded into a processor in this process, as a host would load it.
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (ParamIDs::essThresh)->load(), -42.5f);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (ParamIDs::popOn)->load(), 0.0f);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (ParamIDs::essWide)->load(), 1.0f);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (ParamIDs::outputTrim)->load(), -3.0f);
    // essAmount was never set, yet the state still carries it, at 10.
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (ParamIDs::essAmount)->load(), 10.0f);

    auto direct = sets;
    direct.insert (direct.end(), { "--float", realVoicePath().string(), "-o", (scratch / "a.wav").string(), "-q" });
    ASSERT_EQ (runTool (direct).exitCode, 0);
    ASSERT_EQ (runTool ({ "--state", state.string(), "--float", realVoicePath().string(), "-o", (scratch / "b.wav").string(), "-q" }).exitCode, 0);
    // The same settings, given directly or through the state, must give bit-identical floats.
    EXPECT_EQ (readSound (scratch / "a.wav").samples, readSound (scratch / "b.wav").samples);

    // A --set after --state wins over the state.
    ASSERT_EQ (runTool ({ "--state", state.string(), "--set", "essThresh=-30", "--save-state", (scratch / "c.state").string() }).exitCode, 0);
    juce::MemoryBlock changed;
    ASSERT_TRUE (juce::File ((scratch / "c.state").string()).loadFileAsData (changed));
    // The same processor is reused: loading c.state replaces the earlier values. outputTrim's -3
    // comes only from the first state.
    processor.setStateInformation (changed.getData(), static_cast<int> (changed.getSize()));
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (ParamIDs::essThresh)->load(), -30.0f);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (ParamIDs::outputTrim)->load(), -3.0f);
}

TEST (RenderTool, HelpListsEveryParameterWithItsRangeUnitAndDefault)
{
    const auto run = runTool ({ "--help" });
    EXPECT_EQ (run.exitCode, 0);
    VantorOrvanProcessor processor;
    // Every parameter ID the processor has must appear, so this test fails for a parameter that
    // has no help line.
    for (auto* p : processor.getParameters())
        EXPECT_TRUE (contains (run.output, dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID().toStdString()));
    // These rows pin the exact column layout: range, default and name, with their spacing.
    EXPECT_TRUE (contains (run.output, "2000 to 12000 Hz      6500 Hz   Sibilance Frequency")) << run.output;
    EXPECT_TRUE (contains (run.output, "-60 to 0 dB           -26 dB    Pops Threshold")) << run.output;
    EXPECT_TRUE (contains (run.output, "0 (off) or 1 (on)     0         Bypass")) << run.output;
}

// ---------------------------------------------------------------------------------------------
// The report and the picture, on a signal whose answer is known: a 6.5 kHz tone at -10 dBFS for
// exactly one second between two seconds of silence. The sibilance band-pass sits on the tone,
// 20 dB above the -30 dB threshold, so the section holds its full 10 dB from the attack until
// the release; the pops section's low-pass never hears it.

namespace
{
Sound burst()
{
    Sound s;
    s.format = wavFloat;
    s.sampleRate = 48000;
    s.channels = 1;
    // Three seconds of zeros at 48000 Hz: 144000 frames.
    s.samples.assign (3 * 48000, 0.0f);
    // 10^(-10/20) ≈ 0.316, a peak of -10 dBFS.
    const double amplitude = std::pow (10.0, -10.0 / 20.0);
    // The tone fills samples 48000 to 95999, exactly the second from 1 s to 2 s.
    for (int i = 48000; i < 2 * 48000; ++i)
        s.samples[static_cast<size_t> (i)] = static_cast<float> (amplitude * std::sin (2.0 * 3.14159265358979323846 * 6500.0 * i / 48000.0));
    return s;
}
} // namespace

TEST (RenderTool, ReportGivesTheKnownFiguresOfABurst)
{
    Scratch scratch;
    ASSERT_TRUE (writeSound (scratch / "burst.wav", burst()));
    const auto run = runTool ({ (scratch / "burst.wav").string(), "-o", (scratch / "out.wav").string(), "--report",
                                (scratch / "report.json").string(), "-q" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto report = readJson (scratch / "report.json");
    // No --block was given, and the report gives 512.
    EXPECT_EQ (static_cast<int> (report["blockSize"]), 512);
    // -30 dB is essThresh when nothing sets it.
    EXPECT_DOUBLE_EQ (static_cast<double> (report["settings"]["essThresh"]), -30.0);
    ASSERT_EQ (report["files"].size(), 1);
    const auto file = report["files"][0];
    EXPECT_TRUE (static_cast<bool> (file["ok"]));
    // 144000 frames / 48000 Hz.
    EXPECT_DOUBLE_EQ (static_cast<double> (file["seconds"]), 3.0);

    // The tone's one second plus the release of the last 10 dB to 0.05 dB (a 28 ms time constant:
    // about 150 ms); the attack is a fraction of a millisecond.
    const auto ess = file["sections"]["sibilance"];
    const double reducing = ess["reducingSeconds"];
    // The bounds bracket the expected ~1.15 s.
    EXPECT_GT (reducing, 1.0);
    EXPECT_LT (reducing, 1.2);
    // The steady tone drives the reduction all the way to the section's amount.
    EXPECT_NEAR (static_cast<double> (ess["maxReductionDb"]), 10.0, 0.01);
    // While reducing: 10 dB for the second and for the 9.2 ms the detector's 8 ms release takes to
    // fall 10 dB, back under the amount (8 ms x ln 10^(10/20)); then the release from 10 dB with its
    // 28 ms time constant, whose area is 10 dB x 28 ms. Reduction x time: about 10.37 dB s.
    const double mean = ess["meanReductionDb"];
    // 10 × 1.0092 + 10 × 0.028 = 10.372 dB s, with 0.06 of slack.
    EXPECT_NEAR (mean * reducing, 10.0 * (1.0 + 0.0092) + 10.0 * 0.028, 0.06);
    // The release tail, below 10 dB, is averaged in, so the mean stays under the peak.
    EXPECT_LT (mean, 10.0);
    // A share of the whole file's 3 s: for example, 1.15 s is 38.3 %.
    EXPECT_NEAR (static_cast<double> (ess["reducingPercent"]), 100.0 * reducing / 3.0, 0.01);

    const auto pops = file["sections"]["pops"];
    EXPECT_EQ (static_cast<double> (pops["reducingSeconds"]), 0.0);
    EXPECT_LT (static_cast<double> (pops["maxReductionDb"]), 0.05);

    // The amplitude set in burst gives exactly this peak.
    EXPECT_NEAR (static_cast<double> (file["inputPeakDbfs"]), -10.0, 0.01);
    // The band is 10 dB down while the section holds: the loudness falls by those 10 dB.
    EXPECT_NEAR (static_cast<double> (file["loudnessChangeDb"]), -10.0, 0.3);
    // The change must equal the difference of the two loudness figures to within 0.002 dB.
    EXPECT_NEAR (static_cast<double> (file["outputLoudnessLufs"]) - static_cast<double> (file["inputLoudnessLufs"]),
                 static_cast<double> (file["loudnessChangeDb"]), 0.002);
    EXPECT_EQ (static_cast<int> (file["clippedSamples"]), 0);
}

TEST (RenderTool, ReportKeepsFailedFilesAndNullsWhatCannotBeMeasured)
{
    Scratch scratch;
    // A default Sound is 48000 Hz mono, so 4800 frames is 0.1 s of silence.
    Sound silence;
    silence.format = wav16;
    silence.samples.assign (4800, 0.0f);
    ASSERT_TRUE (writeSound (scratch / "silence.wav", silence));
    const auto run = runTool ({ (scratch / "silence.wav").string(), (scratch / "missing.wav").string(), "-o",
                                (scratch / "out").string(), "--report", (scratch / "report.json").string(), "-q" });
    // The missing second file makes the run exit 1 even though the first succeeded.
    EXPECT_EQ (run.exitCode, 1);

    const auto files = readJson (scratch / "report.json")["files"];
    ASSERT_EQ (files.size(), 2);
    EXPECT_TRUE (static_cast<bool> (files[0]["ok"]));
    // Silence has no peak or loudness in dB. The report writes these as null, which JUCE reads
    // back as a void var.
    EXPECT_TRUE (files[0]["inputPeakDbfs"].isVoid());
    EXPECT_TRUE (files[0]["loudnessChangeDb"].isVoid());
    EXPECT_FALSE (static_cast<bool> (files[1]["ok"]));
    // The failed file keeps its place in input order. Its error holds only the reason, without the
    // file name the console message begins with.
    EXPECT_EQ (files[1]["error"].toString(), "no such file");
}

TEST (RenderTool, PictureDrawsTheReductionWhereTheBurstWas)
{
    Scratch scratch;
    ASSERT_TRUE (writeSound (scratch / "burst.wav", burst()));
    const auto run = runTool ({ (scratch / "burst.wav").string(), "-o", (scratch / "out.wav").string(), "--picture",
                                (scratch / "burst.png").string(), "-q" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto image = juce::ImageFileFormat::loadFrom (juce::File ((scratch / "burst.png").string()));
    ASSERT_TRUE (image.isValid());
    // 3 s at block 512 is 1125 history frames, one column each, beside 58 px of margins and scale.
    EXPECT_EQ (image.getWidth(), 1125 - 1 + 58);
    // The height stays 500 whatever the length.
    EXPECT_EQ (image.getHeight(), 500);

    // The upper plot's bars hang from its 0 dB line at y = 22; 10 dB reaches 39 px down.
    auto isRed = [] (juce::Colour c) { return c.getRed() > 150 && c.getGreen() < 110 && c.getBlue() < 100; };
    const int traceLeft = 46;
    // 128 samples per column: 1.5 s is column 562, so x = 608.
    auto xAt = [&] (double seconds) { return traceLeft + static_cast<int> (seconds * 48000.0 / 128.0); };
    // Row 40 lies inside a 10 dB bar, which spans rows 22 to 61, while the tone plays.
    EXPECT_TRUE (isRed (image.getPixelAt (xAt (1.5), 40))) << image.getPixelAt (xAt (1.5), 40).toString();
    // 1.1 s is inside the tone, which runs from 1 to 2 s.
    EXPECT_TRUE (isRed (image.getPixelAt (xAt (1.1), 30)));
    // 0.5 s is silence before the tone, so no bar.
    EXPECT_FALSE (isRed (image.getPixelAt (xAt (0.5), 30)));
    // 2.6 s is well past the roughly 150 ms release after the tone ends at 2 s.
    EXPECT_FALSE (isRed (image.getPixelAt (xAt (2.6), 30)));
    EXPECT_FALSE (isRed (image.getPixelAt (xAt (1.5), 70))) << "a 10 dB bar stops at row 61";
}
