// Cost of the whole audio callback (parameter reads, dry copy, chain, trim, bypass, history,
// output level) at 48 kHz with 512-sample host blocks, mono and stereo, next to the chain
// alone on the same input, so the block driver's own share can be read off:
//     driver share = (processBlock time - chain time) / chain time.

#include "OrvanProcessor.h"
#include "SpeechLike.h"

#include <benchmark/benchmark.h>

namespace
{
using orvanbench::blockSize;
using orvanbench::sampleRate;

// Processors need the framework's message manager to exist.
const juce::ScopedJuceInitialiser_GUI framework;

void benchmarkProcessBlock (benchmark::State& state, int numChannels)
{
    static const auto sourceLeft = orvanbench::speechLike (7, 170.0);
    static const auto sourceRight = orvanbench::speechLike (99, 200.0);

    VantorOrvanProcessor processor;
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    processor.setBusesLayout ({ { set }, { set } });
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    std::array<HistoryFrame, VantorOrvanProcessor::historyPullLimit> history;

    std::size_t position = 0;
    std::int64_t frames = 0;
    int blocks = 0;
    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, sourceLeft.data() + position, blockSize);
        if (numChannels > 1)
            buffer.copyFrom (1, 0, sourceRight.data() + position, blockSize);
        position = (position + 2 * blockSize <= sourceLeft.size()) ? position + blockSize : 0;

        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        frames += blockSize;

        // An editor drains the queue every 33 ms, about every third block: keep it from
        // filling up so the measured push is the usual one.
        if (++blocks % 3 == 0)
        {
            state.PauseTiming();
            while (processor.pullHistory (history.data()) == VantorOrvanProcessor::historyPullLimit) {}
            state.ResumeTiming();
        }
    }

    state.SetItemsProcessed (frames);
    state.counters["time_per_frame"] = benchmark::Counter (static_cast<double> (frames),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (static_cast<double> (frames) / sampleRate,
                                                            benchmark::Counter::kIsRate);
}

void ProcessBlockMono (benchmark::State& state)   { benchmarkProcessBlock (state, 1); }
void ProcessBlockStereo (benchmark::State& state) { benchmarkProcessBlock (state, 2); }
} // namespace

BENCHMARK (ProcessBlockMono)->Unit (benchmark::kMicrosecond);
BENCHMARK (ProcessBlockStereo)->Unit (benchmark::kMicrosecond);
