// How much each switch and each knob adds to the waveform at the moment it moves: a real voice is
// rendered at default settings twice, once untouched and once with one parameter moved in one step
// at a block start where a section is reducing. The difference between the two is zero up to that
// sample; the step it takes there is the discontinuity the change adds (a click), printed relative
// to the voice's peak, beside the largest difference in the 5 ms after (how far the change moves
// the sound, which a ramp spreads out but does not make smaller). A report for a person to read,
// not a test.
//
//   orvan_switch_clicks <voice.wav>
#include <OrvanProcessor.h>
#include <ParamIDs.h>

#include "../tests/dsp/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int blockSize = 512;

struct Change
{
    const char* what;
    const juce::String& id;
    float to;   // plain value
};

void setPlain (VantorOrvanProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Renders the voice; when change is given, moves that parameter just before block changeBlock.
// Returns the output, and for the untouched render each section's reduction after each block.
std::vector<std::vector<float>> render (const std::vector<std::vector<float>>& voice, double rate, const Change* change,
                                        int changeBlock, std::vector<float>* reductionPerBlock,
                                        std::vector<float>* popReductionPerBlock = nullptr, float popThresholdDb = -26.0f)
{
    VantorOrvanProcessor processor;
    const auto channels = static_cast<int> (voice.size());
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    processor.setBusesLayout ({ { set }, { set } });
    processor.prepareToPlay (rate, blockSize);
    setPlain (processor, ParamIDs::popThresh, popThresholdDb);

    auto out = voice;
    const auto length = static_cast<int> (voice[0].size());
    juce::MidiBuffer midi;
    std::array<HistoryFrame, VantorOrvanProcessor::historyPullLimit> history {};
    for (int start = 0, block = 0; start < length; start += blockSize, ++block)
    {
        if (change != nullptr && block == changeBlock)
            setPlain (processor, change->id, change->to);
        const int n = std::min (blockSize, length - start);
        juce::AudioBuffer<float> buffer (channels, n);
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, out[static_cast<size_t> (c)].data() + start, n);
        processor.processBlock (buffer, midi);
        for (int c = 0; c < channels; ++c)
            std::copy_n (buffer.getReadPointer (c), n, out[static_cast<size_t> (c)].data() + start);

        float reduction = 0.0f, popReduction = 0.0f;
        for (int got; (got = processor.pullHistory (history.data())) > 0;)
        {
            reduction = history[static_cast<size_t> (got - 1)].essReductionDb;
            popReduction = history[static_cast<size_t> (got - 1)].popReductionDb;
        }
        if (reductionPerBlock != nullptr)
            reductionPerBlock->push_back (reduction);
        if (popReductionPerBlock != nullptr)
            popReductionPerBlock->push_back (popReduction);
    }
    return out;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: orvan_switch_clicks <voice.wav>\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI framework;

    const auto wav = orvantest::readWav16 (argv[1]);
    if (! wav.error.empty())
    {
        std::fprintf (stderr, "%s\n", wav.error.c_str());
        return 1;
    }
    const auto& voice = wav.channels;
    float peak = 0.0f;
    for (const auto& channel : voice)
        for (float x : channel)
            peak = std::max (peak, std::abs (x));

    // The untouched render, and for each section the block where it reduces the most: a change to
    // a section lands at the start of that section's busiest block (bypass and trim at the
    // sibilance section's).
    std::vector<float> reductions, popReductions;
    const auto untouched = render (voice, wav.sampleRate, nullptr, 0, &reductions, &popReductions);
    const auto busiest = static_cast<int> (std::max_element (reductions.begin(), reductions.end()) - reductions.begin());

    // A voice without pops leaves the pops section idle at its default threshold; its changes are
    // then measured against a render with the threshold lowered until the section reduces.
    float popBase = -26.0f;
    auto untouchedPops = untouched;
    for (const float lower : { -36.0f, -46.0f, -56.0f })
    {
        if (*std::max_element (popReductions.begin(), popReductions.end()) >= 3.0f)
            break;
        popBase = lower;
        popReductions.clear();
        untouchedPops = render (voice, wav.sampleRate, nullptr, 0, nullptr, &popReductions, popBase);
    }
    const auto busiestPops = static_cast<int> (std::max_element (popReductions.begin(), popReductions.end()) - popReductions.begin());
    const auto popThresholdRow = "pops threshold " + std::to_string (static_cast<int> (popBase)) + " to "
                               + std::to_string (static_cast<int> (popBase) - 14) + " dB";

    const Change changes[] {
        { "sibilance ON off", ParamIDs::essOn, 0.0f },      { "sibilance WIDE on", ParamIDs::essWide, 1.0f },
        { "sibilance LISTEN on", ParamIDs::essListen, 1.0f }, { "pops ON off", ParamIDs::popOn, 0.0f },
        { "pops WIDE on", ParamIDs::popWide, 1.0f },        { "pops LISTEN on", ParamIDs::popListen, 1.0f },
        { "bypass on", ParamIDs::bypass, 1.0f },            { "sibilance threshold -30 to -20 dB", ParamIDs::essThresh, -20.0f },
        { "sibilance threshold -30 to -45 dB", ParamIDs::essThresh, -45.0f },
        { "sibilance amount 10 to 20 dB", ParamIDs::essAmount, 20.0f }, { "sibilance amount 10 to 3 dB", ParamIDs::essAmount, 3.0f },
        { "sibilance frequency 6500 to 4000 Hz", ParamIDs::essFreq, 4000.0f },
        { popThresholdRow.c_str(), ParamIDs::popThresh, popBase - 14.0f }, { "pops amount 12 to 24 dB", ParamIDs::popAmount, 24.0f },
        { "pops frequency 120 to 250 Hz", ParamIDs::popFreq, 250.0f }, { "output trim 0 to -12 dB", ParamIDs::outputTrim, -12.0f },
    };

    std::printf ("%s, %.0f Hz, %zu channel(s), peak %.1f dBFS; blocks of %d samples.\n"
                 "Sibilance changes at %.3f s (reducing %.1f dB there), pops changes at %.3f s (reducing %.1f dB there,\n"
                 "with the pops threshold at %.0f dB)\n\n",
                 argv[1], wav.sampleRate, voice.size(), 20.0 * std::log10 (static_cast<double> (peak)), blockSize,
                 busiest * blockSize / wav.sampleRate, static_cast<double> (reductions[static_cast<size_t> (busiest)]),
                 busiestPops * blockSize / wav.sampleRate, static_cast<double> (popReductions[static_cast<size_t> (busiestPops)]),
                 static_cast<double> (popBase));
    std::printf ("%-40s %14s %18s\n", "change, in one step", "step at change", "largest in 5 ms");
    const auto window = static_cast<size_t> (0.005 * wav.sampleRate);
    auto toDb = [peak] (float v) { return v > 0.0f ? 20.0 * std::log10 (static_cast<double> (v / peak)) : -999.0; };
    for (const auto& change : changes)
    {
        const bool popsChange = change.id.startsWith ("pop");
        const int changeBlock = popsChange ? busiestPops : busiest;
        const auto changeSample = static_cast<size_t> (changeBlock * blockSize);
        const auto changed = render (voice, wav.sampleRate, &change, changeBlock, nullptr, nullptr, popsChange ? popBase : -26.0f);
        const auto& reference = popsChange ? untouchedPops : untouched;
        float step = 0.0f, largest = 0.0f;
        for (size_t c = 0; c < voice.size(); ++c)
        {
            // Nothing differs before the change; the first changed sample's difference is the step.
            step = std::max (step, std::abs (changed[c][changeSample] - reference[c][changeSample]));
            for (size_t n = changeSample; n < std::min (changeSample + window, voice[c].size()); ++n)
                largest = std::max (largest, std::abs (changed[c][n] - reference[c][n]));
        }
        std::printf ("%-40s %11.1f dB %15.1f dB%s\n", change.what, toDb (step), toDb (largest),
                     toDb (step) > -40.0 ? "   audible click" : "");
    }
    return 0;
}
