/*
 * Shared helpers for the processor tests: deterministic voice-like input, bus and rate setup,
 * pushing a sample vector through processBlock block by block, setting parameters in their own
 * units, and emptying the processor's history queue. Tests call prepare before run, so
 * processBlock sees the chosen rate and layout. setPlain and voiceLike need no prepared processor.
 */
#pragma once

#include "OrvanProcessor.h"
#include "ParamIDs.h"

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace orvantest
{
    // The id must name a parameter of the tree, since the pointer is used unchecked. The plain
    // value goes through that parameter's own range to 0..1, so outputTrim −6 dB becomes 0.5 of
    // −24..12.
    inline void setPlain (VantorOrvanProcessor& processor, const juce::String& id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // Voice-like test material: a vowel-ish harmonic tone with bursts of bright noise (esses)
    // and low thumps (pops), fixed seed.
    inline std::vector<float> voiceLike (double sampleRate, int numSamples, float level = 0.3f, uint32_t seed = 7)
    {
        std::vector<float> out ((size_t) numSamples);
        // The fixed seed makes every call with the same arguments return identical samples.
        std::mt19937 rng (seed);
        std::normal_distribution<float> noise (0.0f, 1.0f);
        // hp and prev carry the high-pass state across samples: hp = 0.5·(hp + n − prev) cancels
        // the slow part of the noise and keeps its fast changes.
        float hp = 0.0f, prev = 0.0f;
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / sampleRate;
            const double phase = 2.0 * std::numbers::pi * 150.0 * t;
            // A 150 Hz fundamental with its 3rd and 7th harmonics, whose amplitudes sum to at most
            // 0.87 before level is applied.
            float vowel = (float) (0.5 * std::sin (phase) + 0.25 * std::sin (3 * phase) + 0.12 * std::sin (7 * phase));
            const float n = noise (rng);
            hp = 0.5f * (hp + n - prev);   // crude high-pass: bright noise
            prev = n;
            // The events repeat every 0.4 s. A 70 Hz thump decays with an 8 ms time constant over
            // the first 30 ms. A noise burst runs from 0.2 to 0.3 s, with the vowel dropped to 0.2
            // meanwhile. At 48 kHz a cycle is 19200 samples and the burst spans samples 9600 to
            // 14400 of it.
            const double cycle = std::fmod (t, 0.4);
            const float ess = cycle > 0.2 && cycle < 0.3 ? 1.5f * hp : 0.0f;
            const float pop = cycle < 0.03 ? (float) (1.5 * std::exp (-cycle / 0.008) * std::sin (2.0 * std::numbers::pi * 70.0 * cycle)) : 0.0f;
            out[(size_t) i] = level * (vowel * (cycle > 0.2 && cycle < 0.3 ? 0.2f : 1.0f) + ess + pop);
        }
        return out;
    }

    // Runs `input` (one channel, or the same signal on both when stereo) through a prepared
    // processor in blocks of blockSize; returns the output of channel 0 (and 1 in `right`).
    inline std::vector<float> run (VantorOrvanProcessor& processor, const std::vector<float>& input, int blockSize,
                                   int numChannels = 2, std::vector<float>* right = nullptr)
    {
        std::vector<float> out (input.size());
        if (right != nullptr)
            right->resize (input.size());
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;
        for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
        {
            // The last block may be short: 1000 samples in blocks of 300 go through as 300, 300,
            // 300 and 100.
            const int n = (int) std::min ((size_t) blockSize, input.size() - start);
            // The last flag avoids reallocating, so a short final block reuses the storage created
            // at blockSize. The old content is not kept, since every sample is rewritten below.
            buffer.setSize (numChannels, n, false, false, true);
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, input[start + (size_t) i] * (ch == 1 ? 0.8f : 1.0f));
            processor.processBlock (buffer, midi);
            for (int i = 0; i < n; ++i)
            {
                out[start + (size_t) i] = buffer.getSample (0, i);
                // With a single channel, right is only resized and never written.
                if (right != nullptr && numChannels > 1)
                    (*right)[start + (size_t) i] = buffer.getSample (1, i);
            }
        }
        return out;
    }

    inline void prepare (VantorOrvanProcessor& processor, double sampleRate, int blockSize, int numChannels = 2)
    {
        // Input and output use the same set: mono for one channel, stereo otherwise. Rate and
        // block size are stored before prepareToPlay, so getSampleRate and getBlockSize already
        // return them during preparation.
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor.setBusesLayout (layout);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    // Pulls chunks of at most historyPullLimit frames until one comes back short, appending them
    // to frames when given, and returns the total. With a limit L and 2L+3 queued frames the pulls
    // return L, L, 3. With exactly 2L the loop ends on a third pull returning 0.
    inline int drainHistory (VantorOrvanProcessor& processor, std::vector<HistoryFrame>* frames = nullptr)
    {
        std::array<HistoryFrame, VantorOrvanProcessor::historyPullLimit> chunk;
        int total = 0;
        for (;;)
        {
            const int n = processor.pullHistory (chunk.data());
            if (frames != nullptr)
                frames->insert (frames->end(), chunk.begin(), chunk.begin() + n);
            total += n;
            if (n < VantorOrvanProcessor::historyPullLimit)
                return total;
        }
    }
}
