// Cost of the whole audio callback (parameter reads, dry copy, chain, trim, bypass, history,
// output level) at 48 kHz with host blocks of 32, 128, 512 and 4096 samples, mono and stereo,
// next to the chain alone on the same input, so the block driver's own share can be read off:
//     driver share = (processBlock time - chain time) / chain time.

#include "OrvanProcessor.h"
#include "SpeechLike.h"

#include "FrameworkMain.h"

#include <benchmark/benchmark.h>

namespace
{
using orvanbench::sampleRate;

void benchmarkProcessBlock (benchmark::State& state, int numChannels)
{
    const auto blockSize = static_cast<int> (state.range (0));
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
        const auto step = static_cast<std::size_t> (blockSize);
        position = (position + 2 * step <= sourceLeft.size()) ? position + step : 0;

        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        frames += blockSize;

        // An editor drains the queue every 33 ms: keep it from filling up so the measured push
        // is the usual one.
        if (++blocks % std::max (1, 1536 / blockSize) == 0)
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

BENCHMARK (ProcessBlockMono)->Arg (32)->Arg (128)->Arg (512)->Arg (4096)->Unit (benchmark::kMicrosecond);
BENCHMARK (ProcessBlockStereo)->Arg (32)->Arg (128)->Arg (512)->Arg (4096)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    return orvanbench::runWithFramework (argc, argv);
}
