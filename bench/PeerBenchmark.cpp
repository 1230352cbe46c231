// Orvan next to two free plug-ins that do the same job, each loaded as a DAW loads it, through
// the framework's own plug-in hosting: Orvan from the built VST3 bundle and from the built LV2
// bundle (its stereo plug-in in the stereo table, its mono one in the mono table), Calf's Deesser
// (wide and split) and LSP's compressor with its side chain high-passed at 5 kHz from their LV2
// packages.
// A peer that is not installed is skipped. Beside them, a VST3 plug-in of this project's that does
// nothing shows what the framework's plug-in host and plug-in wrapper cost on their own. All run at
// 48 kHz on a recorded voice looped to 30 s, mono and stereo, in host blocks of 32, 128, 512 and
// 4096 samples.
//
// First, each plug-in's settings are shown to reduce on this voice: what its dynamics take off
// the energy above 4 kHz at every block size, next to the change of its output against the input.
// Then, in rounds, each plug-in in turn runs over the whole voice at every block size, the order
// rotating from round to round so that the machine's drift falls on all alike; only the
// processBlock calls are timed.
// Printed per channel count: the median cost per frame of each plug-in, each one's cost divided
// by that of Orvan with both sections on, Orvan's divided by the cheaper peer's, what Orvan's
// block of 32 costs next to its block of 512, and what a block of 32 costs beyond its frames, for
// Orvan and for the plug-in that does nothing.
//
//   orvan_bench_peers [--rounds N] [--seconds S]     (defaults: 15 rounds, 30 s of voice)
//   ORVAN_VST3=/path/to/other.vst3 orvan_bench_peers  (measures another Orvan bundle, e.g. an older build)
//   ORVAN_LV2=/path/to/other.lv2 orvan_bench_peers    (the same for the LV2 bundle)
//
// Needs no display; the machine should be idle.
#include "../tests/common/MessagePump.h"
#include "../tests/common/XErrorGuard.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr std::array<int, 4> blockSizes { 32, 128, 512, 4096 };
constexpr std::size_t referenceBlock = 2;   // blockSizes[2] = 512, the block the others are read against

// A plug-in "reduces" on the voice when it takes at least this much off the energy above 4 kHz.
constexpr double reducesByDb = -1.0;

float gainOfDb (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

// One parameter, set from its plain value: the normalised value a host sends is worked out from
// the parameter's plain range, linear for every parameter set here.
struct Setting
{
    juce::String parameter;   // its ID, or its name where the ID is a number (as under VST3)
    float plain, lowest, highest;
    bool isGain = false;      // a linear gain, also shown in dB
};

// Each plug-in is set twice: as measured, and "at rest", its thresholds at the top of their
// range so that it never acts on this voice. The second gives the reference for what the
// dynamics take off, apart from any fixed colouring.

// Orvan's parameters, as its processor declares them; the rest stay at their defaults.
std::vector<Setting> orvan (float thresholdDb, bool popsOn)
{
    return { { "Sibilance Threshold", thresholdDb, -60.0f, 0.0f },
             { "Pops Threshold", thresholdDb, -60.0f, 0.0f },
             { "Pops On", popsOn ? 1.0f : 0.0f, 0.0f, 1.0f } };
}

// The peers' control ports, their ranges from the packages' .ttl files; thresholds there are
// linear gains. The other settings stay at the plug-ins' defaults (Calf: RMS detection, ratio 3,
// laxity 15, peak 4.5 kHz +12 dB in the detector; LSP: ratio 4, knee -6 dB, attack 20 ms, release
// 100 ms, RMS side chain on the middle, no lookahead). Each threshold was lowered until the
// plug-in takes clearly more than 1 dB off above 4 kHz.
const juce::String calfDeesserUri = "http://calf.sourceforge.net/plugins/Deesser";
const juce::String lspCompressorStereoUri = "http://lsp-plug.in/plugins/lv2/compressor_stereo";
const juce::String lspCompressorMonoUri = "http://lsp-plug.in/plugins/lv2/compressor_mono";
const juce::String orvanLv2StereoUri = "https://www.vantorix.com/plugins/orvan";
const juce::String orvanLv2MonoUri = "https://www.vantorix.com/plugins/orvan#mono";

// Calf, wide mode: threshold -30 dB. Split mode: threshold -30 dB with the split at 3 kHz
// rather than the default 6 kHz. With the split at 4 kHz or above, the band from 4 kHz up to the
// split is left alone and the dip that split mode makes around its split frequency fills in as
// it reduces, so the energy above 4 kHz does not fall at any threshold. With the split at 3 kHz
// it falls most near -30 dB; lower thresholds take less off.
constexpr float calfWideDb = -30.0f, calfSplitDb = -30.0f, calfSplitHz = 3000.0f;

// LSP: the side chain high-passed at 5 kHz, 24 dB/oct; threshold -40 dB.
constexpr float lspDb = -40.0f;

std::vector<Setting> calfDeesser (bool split, float thresholdDb)
{
    std::vector<Setting> settings { { "sym:mode", split ? 1.0f : 0.0f, 0.0f, 1.0f },
                                    { "sym:threshold", gainOfDb (thresholdDb), 0.000976563f, 1.0f, true } };
    if (split)
        settings.push_back ({ "sym:f1_freq", calfSplitHz, 10.0f, 18000.0f });
    return settings;
}

std::vector<Setting> lspCompressor (float thresholdDb)
{
    return { { "sym:shpm", 2.0f, 0.0f, 3.0f },   // side chain high-pass, 24 dB/oct
             { "sym:shpf", 5000.0f, 10.0f, 20000.0f },
             { "sym:al", gainOfDb (thresholdDb), 0.001f, 1.0f, true } };
}

// What one row of the tables is.
struct Entry
{
    juce::String name, shortName;
    enum class Format { vst3Orvan, vst3Empty, lv2Orvan, lv2 } format;
    juce::String uri;             // LV2 only
    std::vector<Setting> settings, atRest;
    bool isPeer;
};

struct Contender
{
    juce::String name, shortName;
    bool isPeer = false;
    bool isEmpty = false;                                       // the plug-in that does nothing
    bool isOrvanLv2 = false;                                    // Orvan's LV2, beside its VST3
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::vector<Setting> settings, atRest;
    int channels = 2;                                           // what it is fed
    std::array<double, blockSizes.size()> reductionDb {};       // above 4 kHz, against itself at rest
    std::array<std::vector<double>, blockSizes.size()> nsPerFrame;   // one figure a round
};

juce::AudioProcessor::BusesLayout layoutOf (int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return layout;
}

std::unique_ptr<juce::AudioPluginInstance> loadVst3 (juce::VST3PluginFormat& format, const juce::String& bundle, int channels,
                                                     juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle);
    if (found.isEmpty())
    {
        error = "no plug-in found in " + bundle;
        return {};
    }
    auto plugin = format.createInstanceFromDescription (*found[0], rate, blockSizes[referenceBlock], error);
    if (plugin != nullptr && ! plugin->setBusesLayout (layoutOf (channels)))
    {
        error = "the plug-in refuses the layout";
        return {};
    }
    return plugin;
}

std::unique_ptr<juce::AudioPluginInstance> loadOrvan (juce::VST3PluginFormat& format, int channels, juce::String& error)
{
    // The built bundle, unless ORVAN_VST3 names another (an older build, to compare).
    const auto other = juce::SystemStats::getEnvironmentVariable ("ORVAN_VST3", {});
    return loadVst3 (format, juce::File (other.isNotEmpty() ? other : juce::String (ORVAN_VST3_BUNDLE)).getFullPathName(),
                     channels, error);
}

// An LV2 plug-in in the layout it declares: the mono table's Calf Deesser, which has only a
// stereo form, is fed the stereo take.
std::unique_ptr<juce::AudioPluginInstance> loadLv2 (juce::LV2PluginFormat& format, const juce::String& uri, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, uri);
    if (found.isEmpty())
    {
        error = "not installed (" + uri + ")";
        return {};
    }
    return format.createInstanceFromDescription (*found[0], rate, blockSizes[referenceBlock], error);
}

// Orvan's LV2 bundle: the built one, unless ORVAN_LV2 names another.
juce::File orvanLv2Bundle()
{
    const auto other = juce::SystemStats::getEnvironmentVariable ("ORVAN_LV2", {});
    return juce::File (other.isNotEmpty() ? other : juce::String (ORVAN_LV2_BUNDLE));
}

// An Orvan LV2 bundle where the framework's hosting looks by itself, which it has read before the
// bundle given here: of two bundles naming the same plug-in, the first read is the one loaded.
juce::File installedOrvanLv2 (juce::LV2PluginFormat& format)
{
    const auto places = format.getDefaultLocationsToSearch();
    for (int i = 0; i < places.getNumPaths(); ++i)
        if (const auto bundle = places[i].getChildFile ("vantorix-orvan.lv2");
            bundle.getChildFile ("manifest.ttl").existsAsFile() && bundle != orvanLv2Bundle())
            return bundle;
    return {};
}

std::unique_ptr<juce::AudioPluginInstance> loadOrvanLv2 (juce::LV2PluginFormat& format, const juce::String& uri, juce::String& error)
{
    if (const auto installed = installedOrvanLv2 (format); installed != juce::File())
    {
        error = "an installed copy in " + installed.getFullPathName() + " would be measured in place of "
              + orvanLv2Bundle().getFullPathName() + " (remove it to measure this one)";
        return {};
    }
    // The bundle's folder is read, once, as one more place to look; the URI then picks the plug-in.
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, uri);
    if (found.isEmpty())
        format.searchPathsForPlugins (juce::FileSearchPath (orvanLv2Bundle().getParentDirectory().getFullPathName()), false);
    return loadLv2 (format, uri, error);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& key)
{
    for (int i = 0; i < plugin.getParameters().size(); ++i)
        if (auto* parameter = plugin.getHostedParameter (i); parameter->getParameterID() == key || parameter->getName (100) == key)
            return parameter;
    return nullptr;
}

// Sets each parameter and gives how the plug-in reads them back, e.g. "Threshold = 0.0316228 (-30.0 dB)".
bool applySettings (juce::AudioPluginInstance& plugin, const std::vector<Setting>& settings, juce::String& readBack,
                    juce::String& error)
{
    for (const auto& setting : settings)
    {
        auto* parameter = findParameter (plugin, setting.parameter);
        if (parameter == nullptr)
        {
            error = "no parameter " + setting.parameter;
            return false;
        }
        const float normalised = (setting.plain - setting.lowest) / (setting.highest - setting.lowest);
        parameter->setValueNotifyingHost (normalised);
        if (std::abs (parameter->getValue() - normalised) > 1.0e-4f)
        {
            error = "parameter " + setting.parameter + " did not take the value " + juce::String (setting.plain);
            return false;
        }
        readBack << (readBack.isEmpty() ? "" : ", ") << parameter->getName (40) << " = "
                 << parameter->getText (parameter->getValue(), 40);
        if (parameter->getLabel().isNotEmpty())
            readBack << " " << parameter->getLabel();
        if (setting.isGain)
            readBack << " (" << juce::String (juce::Decibels::gainToDecibels (setting.plain), 1) << " dB)";
    }
    return true;
}

// The voice looped to the length asked for; the stereo take carries it in both channels, the
// right one 0.9 as loud.
bool loadVoice (double seconds, juce::AudioBuffer<float>& mono, juce::AudioBuffer<float>& stereo, juce::String& error)
{
    const auto file = juce::File (ORVAN_TEST_AUDIO_DIR).getChildFile ("sibilants.wav");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr || reader->lengthInSamples <= 0)
    {
        error = "cannot read " + file.getFullPathName();
        return false;
    }
    if (! juce::exactlyEqual (reader->sampleRate, rate))
    {
        error = file.getFullPathName() + " is not at 48 kHz";
        return false;
    }

    const auto length = static_cast<int> (reader->lengthInSamples);
    juce::AudioBuffer<float> voice (1, length);
    reader->read (&voice, 0, length, 0, true, false);

    const auto total = static_cast<int> (std::lround (seconds * rate));
    mono.setSize (1, total);
    stereo.setSize (2, total);
    for (int i = 0; i < total; ++i)
    {
        const float x = voice.getSample (0, i % length);
        mono.setSample (0, i, x);
        stereo.setSample (0, i, x);
        stereo.setSample (1, i, 0.9f * x);
    }
    return true;
}

// Energy of the whole signal and of its part above 4 kHz (a fourth-order Butterworth high-pass),
// all channels together.
struct Energy
{
    double whole = 0.0, high = 0.0;
};

Energy energyOf (const juce::AudioBuffer<float>& audio)
{
    Energy energy;
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        juce::IIRFilter first, second;
        first.setCoefficients (juce::IIRCoefficients::makeHighPass (rate, 4000.0, 0.5412));
        second.setCoefficients (juce::IIRCoefficients::makeHighPass (rate, 4000.0, 1.3066));
        const float* x = audio.getReadPointer (c);
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto high = static_cast<double> (second.processSingleSampleRaw (first.processSingleSampleRaw (x[i])));
            energy.whole += static_cast<double> (x[i]) * static_cast<double> (x[i]);
            energy.high += high * high;
        }
    }
    return energy;
}

double changeDb (double after, double before)
{
    return 10.0 * std::log10 (std::max (after, 1.0e-30) / std::max (before, 1.0e-30));
}

// Readies every plug-in for host blocks of blockSize, as a host does when its buffer size changes,
// and gives it its settings (or those at rest) afterwards: the framework's LV2 hosting makes a new
// instance of the plug-in on preparing it, restored from its control ports, which a parameter
// set since the last processBlock has not reached yet.
void prepareAll (std::vector<Contender>& table, int blockSize, bool atRest = false)
{
    for (auto& c : table)
    {
        c.plugin->releaseResources();
        c.plugin->setRateAndBufferSizeDetails (rate, blockSize);
        c.plugin->prepareToPlay (rate, blockSize);
        juce::String unused;
        applySettings (*c.plugin, atRest ? c.atRest : c.settings, unused, unused);
    }
    testpump::deliverPending();
}

// One pass over the whole take in host blocks, in place in `work`. Only the loop of processBlock
// calls is timed (each block a view into `work`, no copy); the messages a plug-in posts to the
// message thread are delivered afterwards, as a host's message loop would. Returns nanoseconds
// per frame.
double runPass (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& take, juce::AudioBuffer<float>& work,
                int blockSize)
{
    work.makeCopyOf (take, true);
    juce::MidiBuffer midi;
    const int frames = work.getNumSamples();
    float* const* channels = work.getArrayOfWritePointers();

    // The framework's own player flushes denormals on its audio thread; so does this one.
    const juce::ScopedNoDenormals noDenormals;
    const auto start = std::chrono::steady_clock::now();
    for (int offset = 0; offset < frames; offset += blockSize)
    {
        juce::AudioBuffer<float> block (channels, work.getNumChannels(), offset, std::min (blockSize, frames - offset));
        plugin.processBlock (block, midi);
        midi.clear();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;

    testpump::deliverPending();
    return std::chrono::duration<double, std::nano> (elapsed).count() / frames;
}

double quantile (std::vector<double> values, double q)
{
    std::sort (values.begin(), values.end());
    const double at = q * static_cast<double> (values.size() - 1);
    const auto below = static_cast<std::size_t> (at);
    const auto above = std::min (below + 1, values.size() - 1);
    return values[below] + (at - static_cast<double> (below)) * (values[above] - values[below]);
}

double median (const std::vector<double>& values)
{
    return quantile (values, 0.5);
}

std::string padded (const juce::String& text, int width)
{
    return (text + juce::String::repeatedString (" ", std::max (0, width - text.length()))).toStdString();
}

constexpr int nameWidth = 42;

void printBlockHeader (const char* title)
{
    std::printf ("%s", padded (title, nameWidth).c_str());
    for (const int b : blockSizes)
        std::printf ("%11d", b);
    std::printf ("\n");
}

const char* channelWord (int channels)
{
    return channels == 1 ? "mono" : "stereo";
}

juce::String rowName (const Contender& c, int tableChannels)
{
    return c.channels != tableChannels ? c.name + " (fed stereo)" : c.name;
}

// Loads one table's plug-ins and sets them; prints what was loaded and how it reads its settings.
std::vector<Contender> lineUp (const std::vector<Entry>& entries, int channels, juce::VST3PluginFormat& vst3,
                               juce::LV2PluginFormat& lv2, bool& orvanMissing)
{
    std::vector<Contender> table;
    std::printf ("\n%s plug-ins:\n", channels == 1 ? "Mono" : "Stereo");
    for (const auto& entry : entries)
    {
        const auto uri = channels == 1 && entry.uri == lspCompressorStereoUri ? lspCompressorMonoUri
                       : channels == 1 && entry.uri == orvanLv2StereoUri    ? orvanLv2MonoUri
                                                                             : entry.uri;
        juce::String error;
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        switch (entry.format)
        {
            case Entry::Format::vst3Orvan: plugin = loadOrvan (vst3, channels, error); break;
            case Entry::Format::vst3Empty:
                plugin = loadVst3 (vst3, juce::File (ORVAN_EMPTY_VST3_BUNDLE).getFullPathName(), channels, error);
                break;
            case Entry::Format::lv2Orvan: plugin = loadOrvanLv2 (lv2, uri, error); break;
            case Entry::Format::lv2: plugin = loadLv2 (lv2, uri, error); break;
        }
        juce::String readBack;
        if (plugin != nullptr && ! applySettings (*plugin, entry.settings, readBack, error))
            plugin.reset();
        if (plugin == nullptr)
        {
            std::printf ("  %s: skipped, %s\n", entry.name.toRawUTF8(), error.toRawUTF8());
            orvanMissing = orvanMissing || entry.format == Entry::Format::vst3Orvan;
            continue;
        }

        Contender c;
        c.name = entry.name;
        c.shortName = entry.shortName;
        c.isPeer = entry.isPeer;
        c.isEmpty = entry.format == Entry::Format::vst3Empty;
        c.isOrvanLv2 = entry.format == Entry::Format::lv2Orvan;
        c.settings = entry.settings;
        c.atRest = entry.atRest;
        c.channels = plugin->getTotalNumInputChannels();
        if (c.channels < 1 || c.channels > 2 || plugin->getTotalNumOutputChannels() != c.channels)
        {
            std::printf ("  %s: skipped, %d in / %d out channels\n", entry.name.toRawUTF8(), c.channels,
                         plugin->getTotalNumOutputChannels());
            continue;
        }
        const auto description = plugin->getPluginDescription();
        const auto version = description.version.isNotEmpty() ? " " + description.version : juce::String();
        std::printf ("  %s: \"%s\"%s (%s), %s; %s\n", c.name.toRawUTF8(), description.name.toRawUTF8(),
                     version.toRawUTF8(), description.pluginFormatName.toRawUTF8(), channelWord (c.channels),
                     readBack.toRawUTF8());
        c.plugin = std::move (plugin);
        table.push_back (std::move (c));
    }
    return table;
}

// Shows that each plug-in reduces on the voice: the change of its output's energy against the
// input's, above 4 kHz and in all, and what its dynamics take off above 4 kHz at each block size,
// measured against its own output at rest (block 512) so that a fixed colouring is left out:
// Calf's split mode, for one, dips the band above its split frequency even when it does not act.
bool checkReduction (std::vector<Contender>& table, const juce::AudioBuffer<float>& mono, const juce::AudioBuffer<float>& stereo,
                     int tableChannels)
{
    const Energy inMono = energyOf (mono), inStereo = energyOf (stereo);
    juce::AudioBuffer<float> work;
    const auto takeOf = [&] (const Contender& c) -> const juce::AudioBuffer<float>& { return c.channels == 1 ? mono : stereo; };

    std::vector<Energy> atRest, asSet;
    prepareAll (table, blockSizes[referenceBlock], true);
    for (auto& c : table)
    {
        runPass (*c.plugin, takeOf (c), work, blockSizes[referenceBlock]);
        atRest.push_back (energyOf (work));
    }

    for (std::size_t b = 0; b < blockSizes.size(); ++b)
    {
        prepareAll (table, blockSizes[b]);
        for (std::size_t i = 0; i < table.size(); ++i)
        {
            runPass (*table[i].plugin, takeOf (table[i]), work, blockSizes[b]);
            const Energy out = energyOf (work);
            table[i].reductionDb[b] = changeDb (out.high, atRest[i].high);
            if (b == referenceBlock)
                asSet.push_back (out);
        }
    }

    std::printf ("\n%s: does each reduce on this voice? Energy changes in dB: the output against the input at\n"
                 "block 512, above 4 kHz and in all; then what the dynamics take off above 4 kHz, the output\n"
                 "against the same plug-in's at rest (thresholds at the top), at each block size.\n",
                 tableChannels == 1 ? "Mono" : "Stereo");
    std::printf ("%s%8s%8s  ", padded ("", nameWidth).c_str(), "HF", "all");
    for (const int b : blockSizes)
        std::printf ("%11s", ("dyn " + std::to_string (b)).c_str());
    std::printf ("\n");

    bool allReduce = true;
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        const auto& c = table[i];
        const auto& in = c.channels == 1 ? inMono : inStereo;
        std::printf ("%s%8.2f%8.2f  ", padded (rowName (c, tableChannels), nameWidth).c_str(), changeDb (asSet[i].high, in.high),
                     changeDb (asSet[i].whole, in.whole));
        bool reduces = true;
        for (const double db : c.reductionDb)
        {
            std::printf ("%11.2f", db);
            reduces = reduces && db <= reducesByDb;
        }
        if (c.isEmpty)
        {
            std::printf ("  (does nothing, as it should)\n");
            continue;
        }
        std::printf ("  %s\n", reduces ? "reduces" : "DOES NOT REDUCE");
        allReduce = allReduce && reduces;
    }
    return allReduce;
}

// Interleaved rounds: in every round each plug-in runs once at every block size, the first of the
// round moving on by one each time, so that the machine's drift falls on all plug-ins and all
// block sizes alike (the ratio of a block of 32 to a block of 512 compares passes of the same
// rounds). Each plug-in is prepared once for the largest block, as a host prepares for the most it
// will pass, and then given blocks of every size.
void timeRounds (std::vector<Contender>& table, const juce::AudioBuffer<float>& mono, const juce::AudioBuffer<float>& stereo,
                 int rounds, int tableChannels)
{
    juce::AudioBuffer<float> work;
    const auto n = table.size();
    prepareAll (table, blockSizes.back());
    for (const int blockSize : blockSizes)   // untimed, to warm caches and settle the plug-ins
        for (auto& c : table)
            runPass (*c.plugin, c.channels == 1 ? mono : stereo, work, blockSize);

    for (int round = 0; round < rounds; ++round)
    {
        std::fprintf (stderr, "\r%s: round %d of %d   ", channelWord (tableChannels), round + 1, rounds);
        for (std::size_t b = 0; b < blockSizes.size(); ++b)
            for (std::size_t k = 0; k < n; ++k)
            {
                auto& c = table[(k + static_cast<std::size_t> (round)) % n];
                c.nsPerFrame[b].push_back (runPass (*c.plugin, c.channels == 1 ? mono : stereo, work, blockSizes[b]));
            }
    }
    std::fprintf (stderr, "\r%60s\r", "");
}

void printTimes (const std::vector<Contender>& table, int tableChannels, int rounds, double seconds)
{
    double widestSpread = 0.0;
    for (const auto& c : table)
        for (const auto& figures : c.nsPerFrame)
            widestSpread = std::max (widestSpread, (quantile (figures, 0.75) - quantile (figures, 0.25)) / median (figures));

    std::printf ("\n%s, %.0f s of voice at 48 kHz: ns per frame, median of %d rounds "
                 "(largest interquartile range %.1f %% of its median)\n",
                 tableChannels == 1 ? "MONO" : "STEREO", seconds, rounds, 100.0 * widestSpread);
    printBlockHeader ("block size");
    for (const auto& c : table)
    {
        std::printf ("%s", padded (rowName (c, tableChannels), nameWidth).c_str());
        for (const auto& figures : c.nsPerFrame)
            std::printf ("%11.2f", median (figures));
        std::printf ("\n");
    }

    const Contender& orvan = table.front();
    std::printf ("\nEach one's cost divided by that of %s\n", orvan.name.toRawUTF8());
    for (std::size_t i = 1; i < table.size(); ++i)
    {
        std::printf ("%s", padded (rowName (table[i], tableChannels), nameWidth).c_str());
        for (std::size_t b = 0; b < blockSizes.size(); ++b)
            std::printf ("%11.2f", median (table[i].nsPerFrame[b]) / median (orvan.nsPerFrame[b]));
        std::printf ("\n");
    }

    // Against the cheaper peer of those run with this table's channel count.
    juce::StringArray leftOut;
    bool anyPeer = false;
    std::array<double, blockSizes.size()> cheapest {};
    std::array<juce::String, blockSizes.size()> cheapestName;
    for (const auto& c : table)
    {
        if (c.isPeer && c.channels != tableChannels)
            leftOut.addIfNotAlreadyThere (c.name.upToFirstOccurrenceOf (",", false, false));
        if (! c.isPeer || c.channels != tableChannels)
            continue;
        for (std::size_t b = 0; b < blockSizes.size(); ++b)
        {
            const double cost = median (c.nsPerFrame[b]);
            if (! anyPeer || cost < cheapest[b])
            {
                cheapest[b] = cost;
                cheapestName[b] = c.shortName;
            }
        }
        anyPeer = true;
    }
    if (anyPeer)
    {
        std::printf ("\n%s", padded (orvan.name + " / the cheaper peer", nameWidth).c_str());
        for (std::size_t b = 0; b < blockSizes.size(); ++b)
            std::printf ("%11.2f", median (orvan.nsPerFrame[b]) / cheapest[b]);
        std::printf ("\n%s", padded ("  the cheaper peer", nameWidth).c_str());
        for (std::size_t b = 0; b < blockSizes.size(); ++b)
            std::printf ("%11s", cheapestName[b].toRawUTF8());
        std::printf ("\n");
        if (! leftOut.isEmpty())
            std::printf ("  (among the peers run %s; left out, as fed stereo: %s)\n", channelWord (tableChannels),
                         leftOut.joinIntoString (", ").toRawUTF8());
    }
    else
    {
        std::printf ("\nNo peer ran %s: nothing to set Orvan against.\n", channelWord (tableChannels));
    }

    std::printf ("%s: a block of 32 costs %.2f times a block of 512, per frame\n", orvan.name.toRawUTF8(),
                 median (orvan.nsPerFrame[0]) / median (orvan.nsPerFrame[referenceBlock]));

    // What a block of 32 costs beyond 32 frames at the block-512 rate: the part of the cost that
    // comes with each block, whatever its length.
    const auto perBlock = [] (const Contender& c)
    { return (median (c.nsPerFrame[0]) - median (c.nsPerFrame[referenceBlock])) * blockSizes[0]; };
    for (const auto& c : table)
        if (c.isEmpty)
            std::printf ("Cost of a block of 32 beyond 32 frames at the block-512 rate: %s %.0f ns, %s %.0f ns\n"
                         "(%s costs %.2f ns per frame at block 512)\n",
                         orvan.name.toRawUTF8(), perBlock (orvan), c.name.toRawUTF8(), perBlock (c), c.name.toRawUTF8(),
                         median (c.nsPerFrame[referenceBlock]));

    // The same processor through its two wrappers and the framework's two hostings.
    for (const auto& c : table)
        if (c.isOrvanLv2)
            std::printf ("LV2 against VST3, both sections, at block 512: %.2f ns per frame against %.2f (%.2f times); "
                         "a block of 32 beyond 32 frames: %.0f ns against %.0f\n",
                         median (c.nsPerFrame[referenceBlock]), median (orvan.nsPerFrame[referenceBlock]),
                         median (c.nsPerFrame[referenceBlock]) / median (orvan.nsPerFrame[referenceBlock]), perBlock (c),
                         perBlock (orvan));
}

struct Options
{
    int rounds = 15;
    double seconds = 30.0;
};

bool parseOptions (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--rounds" && hasValue)
            options.rounds = std::atoi (argv[++i]);
        else if (arg == "--seconds" && hasValue)
            options.seconds = std::atof (argv[++i]);
        else
            return false;
    }
    return options.rounds >= 1 && options.seconds >= 1.0 && options.seconds <= 600.0;
}

int run (const Options& options)
{
    juce::AudioBuffer<float> mono, stereo;
    juce::String error;
    if (! loadVoice (options.seconds, mono, stereo, error))
    {
        std::printf ("%s\n", error.toRawUTF8());
        return 1;
    }

    std::printf ("CPU: %s, %d cores at %d MHz\n", juce::SystemStats::getCpuModel().toRawUTF8(), juce::SystemStats::getNumCpus(),
                 juce::SystemStats::getCpuSpeedInMegahertz());
    std::printf ("Voice: sibilants.wav looped to %.0f s; stereo has it in both channels, the right at 0.9\n", options.seconds);

    // Orvan with both sections comes first: it is the row the others are read against.
    const std::vector<Entry> entries {
        { "Orvan VST3, both sections", "Orvan", Entry::Format::vst3Orvan, {}, orvan (-40.0f, true), orvan (0.0f, true), false },
        { "Orvan VST3, sibilance only", "Orvan sib.", Entry::Format::vst3Orvan, {}, orvan (-40.0f, false), orvan (0.0f, false),
          false },
        // The same processor behind the project's own LV2 wrapper; its ports carry the parameters' names.
        { "Orvan LV2, both sections", "Orvan LV2", Entry::Format::lv2Orvan, orvanLv2StereoUri, orvan (-40.0f, true),
          orvan (0.0f, true), false },
        { "Calf Deesser, wide", "Calf wide", Entry::Format::lv2, calfDeesserUri, calfDeesser (false, calfWideDb),
          calfDeesser (false, 0.0f), true },
        { "Calf Deesser, split", "Calf split", Entry::Format::lv2, calfDeesserUri, calfDeesser (true, calfSplitDb),
          calfDeesser (true, 0.0f), true },
        { "LSP Compressor, SC HPF 5 kHz", "LSP", Entry::Format::lv2, lspCompressorStereoUri, lspCompressor (lspDb),
          lspCompressor (0.0f), true },
        { "The host path alone (empty VST3)", "empty", Entry::Format::vst3Empty, {}, {}, {}, false },
    };

    // The formats outlive the instances made from them.
    juce::VST3PluginFormat vst3;
    juce::LV2PluginFormat lv2;
    bool allReduce = true;
    for (const int channels : { 2, 1 })
    {
        bool orvanMissing = false;
        auto table = lineUp (entries, channels, vst3, lv2, orvanMissing);
        if (orvanMissing)
        {
            std::printf ("Orvan could not be loaded\n");
            return 1;
        }
        allReduce = checkReduction (table, mono, stereo, channels) && allReduce;
        timeRounds (table, mono, stereo, options.rounds, channels);
        printTimes (table, channels, options.rounds, options.seconds);
        // The table's instances go here, before the next table's are made.
    }

    if (! allReduce)
        std::printf ("\nA plug-in did not reduce on the voice at some block size: its figures are not a fair comparison\n");
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    const bool help = argc == 2 && (std::string (argv[1]) == "--help" || std::string (argv[1]) == "-h");
    if (help || ! parseOptions (argc, argv, options))
    {
        std::printf ("usage: orvan_bench_peers [--rounds N (default 15)] [--seconds S (1 to 600, default 30)]\n");
        return help ? 0 : 2;
    }

    // Nothing here opens a window, but the framework still connects to a display, to the first
    // one when none is set, and a display that goes away while it runs would end it: it is given
    // a display name that connects nowhere.
    setenv ("DISPLAY", "orvan-bench-peers-uses-no-display:0", 1);
    ignoreXErrors();
    juce::ScopedJuceInitialiser_GUI framework;
    return run (options);   // every plug-in instance and format is gone before the framework shuts down
}
