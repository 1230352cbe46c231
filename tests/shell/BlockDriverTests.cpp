/*
 * Tests the plug-in's block driver through VantorOrvanProcessor: bypass and trim ramps, host block
 * sizes, the output meter and the queue of per-chunk section readings. Each test builds a fresh
 * processor, sets plain parameter values, prepares it, then feeds input with run in host blocks of
 * a chosen size. It then checks the output samples, outputLevelDb or the drained history frames.
 * Many checks compare exact values or bits, so they rely on processing being deterministic for a
 * given input, parameter set and block cutting.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace orvantest;

namespace
{
    // Both sections off and settled: the chain passes its input exactly, so what leaves the
    // plug-in shows the trim and the bypass alone.
    void sectionsOff (VantorOrvanProcessor& processor)
    {
        setPlain (processor, ParamIDs::essOn, 0.0f);
        setPlain (processor, ParamIDs::popOn, 0.0f);
    }

    std::vector<float> constant (float value, int numSamples)
    {
        return std::vector<float> ((size_t) numSamples, value);
    }

    // Compares the bit patterns, so −0 and +0 differ and identical NaNs match, unlike ==.
    bool sameBits (float a, float b)
    {
        return std::memcmp (&a, &b, sizeof (float)) == 0;
    }
}

TEST (BlockDriver, BypassedFromTheStartOutputsTheInputBitForBit)
{
    VantorOrvanProcessor processor;
    // Bypass is set before prepare, so no crossfade is expected, and the −12 dB trim must not
    // reach the output at all.
    setPlain (processor, ParamIDs::bypass, 1.0f);
    setPlain (processor, ParamIDs::outputTrim, -12.0f);
    prepare (processor, 48000.0, 512);

    const auto input = voiceLike (48000.0, 24000, 0.9f);
    std::vector<float> right;
    const auto left = run (processor, input, 512, 2, &right);
    for (size_t i = 0; i < input.size(); ++i)
    {
        ASSERT_TRUE (sameBits (left[i], input[i])) << i;
        // The right channel is checked against 0.8 of the input, the same ratio the bare-chain
        // test below builds for its right channel.
        ASSERT_TRUE (sameBits (right[i], input[i] * 0.8f)) << i;
    }
}

TEST (BlockDriver, BypassCrossfadesOverTwentyMilliseconds)
{
    // 20 ms is 882 frames at 44.1 kHz and 960 at 48 kHz.
    for (const auto& [rate, expectedLength] : { std::pair { 44100.0, 882 }, std::pair { 48000.0, 960 } })
    {
        SCOPED_TRACE (rate);
        VantorOrvanProcessor processor;
        sectionsOff (processor);
        setPlain (processor, ParamIDs::outputTrim, -6.0f);
        prepare (processor, rate, 256);

        const float x = 0.5f;
        // The trim is set before prepare, so the first run is already settled; its output is
        // discarded.
        run (processor, constant (x, 4096), 256);     // settled, processed: x · trim
        setPlain (processor, ParamIDs::bypass, 1.0f);
        const auto out = run (processor, constant (x, 4096), 256);

        // Linear from the trimmed signal to the input; exactly the input from the last step on.
        const float trimmed = x * juce::Decibels::decibelsToGain (-6.0f);
        int firstExact = -1;
        for (int i = 0; i < (int) out.size() && firstExact < 0; ++i)
            if (out[(size_t) i] == x)
                firstExact = i;
        // An L-step crossfade first reaches the input at sample L−1. Sample 0 sits one step of (x
        // − trimmed)/L above trimmed: at 48 kHz, trimmed ≈ 0.2506 and the step is about 0.00026.
        EXPECT_EQ (firstExact, expectedLength - 1);
        EXPECT_NEAR (out[0], trimmed + (x - trimmed) / (float) expectedLength, 1.0e-5f);
        // Sample L/2−1 is step L/2 of L, so it sits halfway between the two levels.
        EXPECT_NEAR (out[(size_t) expectedLength / 2 - 1], 0.5f * (trimmed + x), 1.0e-4f);
        for (size_t i = (size_t) expectedLength; i < out.size(); ++i)
            ASSERT_EQ (out[i], x);
    }
}

TEST (BlockDriver, TrimRampsOverFiftyMilliseconds)
{
    // 50 ms is 2205 frames at 44.1 kHz and 2400 at 48 kHz.
    for (const auto& [rate, expectedLength] : { std::pair { 44100.0, 2205 }, std::pair { 48000.0, 2400 } })
    {
        SCOPED_TRACE (rate);
        VantorOrvanProcessor processor;
        sectionsOff (processor);
        prepare (processor, rate, 128);

        const float x = 0.5f;
        // With no trim and both sections off, the settled output equals x exactly.
        const auto before = run (processor, constant (x, 1024), 128);
        EXPECT_EQ (before.back(), x);

        setPlain (processor, ParamIDs::outputTrim, -6.0f);
        const auto out = run (processor, constant (x, 4096), 128);
        const float target = x * juce::Decibels::decibelsToGain (-6.0f);

        int firstAtTarget = -1;
        for (int i = 0; i < (int) out.size() && firstAtTarget < 0; ++i)
            if (std::abs (out[(size_t) i] - target) < 1.0e-7f)
                firstAtTarget = i;
        // An L-step ramp first comes within 1e-7 of the target at sample L−1.
        EXPECT_EQ (firstAtTarget, expectedLength - 1);

        // Linear: equal steps until the last, which lands exactly on the target.
        const float step = out[1] - out[0];
        EXPECT_LT (step, 0.0f);
        // The loop ends before the last step, which may differ so that it lands exactly on the
        // target.
        for (int i = 1; i < expectedLength - 2; ++i)
            ASSERT_NEAR (out[(size_t) i + 1] - out[(size_t) i], step, 1.0e-6f) << i;
    }
}

TEST (BlockDriver, OneHistoryFramePerChunk)
{
    struct Case { int blockSize, blocks, expectedFrames; };
    // Each expected count equals blocks × ceil(blockSize / 128). For example, 300 gives 3 per
    // block (128, 128, 44) and 100 gives 1, so a chunk never spans two host blocks.
    const Case cases[] { { 512, 3, 12 }, { 300, 2, 6 }, { 100, 5, 5 }, { 64, 4, 4 }, { 128, 2, 2 }, { 1, 10, 10 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.blockSize);
        VantorOrvanProcessor processor;
        prepare (processor, 48000.0, c.blockSize);
        run (processor, voiceLike (48000.0, c.blockSize * c.blocks), c.blockSize);
        EXPECT_EQ (drainHistory (processor), c.expectedFrames);
    }
}

TEST (BlockDriver, HistoryFramesAreTheSectionsAfterEachChunk)
{
    // The same input through a bare chain, cut as the driver cuts a 300-sample block:
    // 128, 128 and 44 frames; the frames must hold the sections as they stood after each.
    const auto input = voiceLike (48000.0, 300, 0.8f);

    VantorOrvanProcessor processor;
    prepare (processor, 48000.0, 300);
    run (processor, input, 300);
    std::vector<HistoryFrame> frames;
    // One 300-sample block yields three frames, one per chunk.
    ASSERT_EQ (drainHistory (processor, &frames), 3);

    // Reads the processor's current parameter values so the bare chain runs with the same
    // settings.
    auto value = [&] (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); };
    SectionChain chain;
    chain.sibilance.frequencyHz = value (ParamIDs::essFreq);
    chain.pops.frequencyHz = value (ParamIDs::popFreq);
    chain.sibilance.prepare (48000.0, false);
    chain.pops.prepare (48000.0, true);
    chain.sibilance.thresholdDb = value (ParamIDs::essThresh);
    chain.sibilance.amountDb = value (ParamIDs::essAmount);
    chain.pops.thresholdDb = value (ParamIDs::popThresh);
    chain.pops.amountDb = value (ParamIDs::popAmount);

    std::vector<float> left (input), right (input);
    for (auto& s : right)
        s *= 0.8f;
    const int lengths[] { 128, 128, 44 };
    int start = 0;
    // Flushing denormals changes results at very low levels, so it must match the callback for
    // exact equality.
    juce::ScopedNoDenormals noDenormals;   // as in the audio callback
    for (int i = 0; i < 3; ++i)
    {
        chain.process (left.data() + start, right.data() + start, lengths[i]);
        start += lengths[i];
        // Exact equality: the frame must hold the section's readings as they stood after this
        // chunk.
        EXPECT_EQ (frames[(size_t) i].essLevelDb, chain.sibilance.levelDb) << i;
        EXPECT_EQ (frames[(size_t) i].essReductionDb, chain.sibilance.reductionDb) << i;
        EXPECT_EQ (frames[(size_t) i].popLevelDb, chain.pops.levelDb) << i;
        EXPECT_EQ (frames[(size_t) i].popReductionDb, chain.pops.reductionDb) << i;
    }
    // The last, 44-frame chunk still registers the voice, above the −120 dB quiet reading.
    EXPECT_GT (frames[2].essLevelDb, -120.0f);
}

TEST (BlockDriver, EmptyBlocksDoNothing)
{
    VantorOrvanProcessor processor;
    prepare (processor, 48000.0, 512);
    // Leaves a meter reading near the 0.5 input, about −6 dB.
    run (processor, constant (0.5f, 512), 512);
    drainHistory (processor);
    const float level = processor.outputLevelDb.load();
    EXPECT_NEAR (level, juce::Decibels::gainToDecibels (0.5f), 0.5f);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> noSamples (2, 0);
    // A zero-length block and a zero-channel block must leave both the meter and the history
    // untouched.
    processor.processBlock (noSamples, midi);
    juce::AudioBuffer<float> noChannels (0, 64);
    processor.processBlock (noChannels, midi);

    EXPECT_EQ (processor.outputLevelDb.load(), level);
    EXPECT_EQ (drainHistory (processor), 0);
}

TEST (BlockDriver, MidiPassesUntouched)
{
    VantorOrvanProcessor processor;
    prepare (processor, 48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    // A note-on at sample 3 that must survive processBlock unchanged.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
    processor.processBlock (buffer, midi);
    ASSERT_EQ (midi.getNumEvents(), 1);
    EXPECT_TRUE ((*midi.begin()).getMessage().isNoteOn());
}

TEST (BlockDriver, KeepsWorkingAfterReleaseResources)
{
    VantorOrvanProcessor processor;
    prepare (processor, 48000.0, 256);
    const auto input = voiceLike (48000.0, 4096);
    const auto first = run (processor, input, 256);
    // Runs again without another prepare; the output must still be finite and not silent.
    processor.releaseResources();
    const auto second = run (processor, input, 256);
    float peak = 0.0f;
    for (auto s : second)
    {
        ASSERT_TRUE (std::isfinite (s));
        peak = std::max (peak, std::abs (s));
    }
    EXPECT_GT (peak, 0.05f);
}

TEST (BlockDriver, OutputDoesNotDependOnTheHostBlockSize)
{
    // Parameters fixed, so only the cutting into blocks differs between runs.
    const auto input = voiceLike (48000.0, 48000, 0.7f);
    std::vector<float> reference;
    // The first size sets the reference. Every other cutting, including single samples and sizes
    // that don't divide 128, must match it bit for bit. The −40 dB threshold sets essThresh for
    // every run.
    for (const int blockSize : { 4096, 1, 7, 64, 128, 300, 512 })
    {
        SCOPED_TRACE (blockSize);
        VantorOrvanProcessor processor;
        setPlain (processor, ParamIDs::essThresh, -40.0f);
        prepare (processor, 48000.0, blockSize);
        const auto out = run (processor, input, blockSize);
        if (reference.empty())
        {
            reference = out;
            continue;
        }
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_TRUE (sameBits (out[i], reference[i])) << "sample " << i;
    }
}

// The peak is the loudest sample of the block wherever it lies: in either channel, in the body of
// the block or in its last samples.
TEST (OutputLevel, TheLoudestSampleOfAnyChannelAndPlace)
{
    VantorOrvanProcessor processor;
    setPlain (processor, ParamIDs::bypass, 1.0f);   // the output is the input exactly
    prepare (processor, 48000.0, 256);
    juce::MidiBuffer midi;
    for (const int channel : { 0, 1 })
        for (const int at : { 0, 6, 17, 100, 241, 255 })
        {
            juce::AudioBuffer<float> block (2, 256);
            block.clear();
            // Besides the −0.75 sample, both channels hold quieter ±0.25 samples. The reading must
            // be 20·log10 0.75 ≈ −2.50 dB for every placement.
            block.setSample (0, 3, 0.25f);
            block.setSample (1, 200, -0.25f);
            block.setSample (channel, at, -0.75f);
            processor.processBlock (block, midi);
            EXPECT_NEAR (processor.outputLevelDb.load(), juce::Decibels::gainToDecibels (0.75f), 1.0e-4f)
                << "channel " << channel << ", sample " << at;
        }
}

TEST (OutputLevel, PeakOfTheLastBlockInDecibels)
{
    struct Case { float peak; float expectedDb; };
    // Peaks of 0 and 1e-6 (−120 dB) both read −100 dB, and 2.0 reads +6.02, so readings above 0 dB
    // are not clamped.
    const Case cases[] { { 0.0f, -100.0f }, { 1.0f, 0.0f }, { 2.0f, 6.0206f }, { 1.0e-6f, -100.0f }, { 0.5f, -6.0206f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.peak);
        VantorOrvanProcessor processor;
        setPlain (processor, ParamIDs::bypass, 1.0f);   // the output is the input exactly
        prepare (processor, 48000.0, 256);
        auto block = constant (0.0f, 256);
        // The sample is negative, so the meter must use magnitudes.
        block[100] = -c.peak;
        run (processor, block, 256);
        EXPECT_NEAR (processor.outputLevelDb.load(), c.expectedDb, 1.0e-3f);
    }
}

TEST (HistoryQueue, AFullQueueDropsTheNewestAndDrainsInPullsOf256)
{
    VantorOrvanProcessor processor;
    prepare (processor, 48000.0, 128);

    // 4095 quiet chunks fill the queue; a loud chunk after them is dropped.
    run (processor, constant (0.0f, 128 * 4100), 128);
    run (processor, voiceLike (48000.0, 128, 1.0f), 128);

    std::array<HistoryFrame, VantorOrvanProcessor::historyPullLimit> chunk;
    std::vector<int> pulls;
    float loudest = -200.0f;
    for (;;)
    {
        // Each call copies at most historyPullLimit frames, which these assertions fix at 256.
        const int n = processor.pullHistory (chunk.data());
        pulls.push_back (n);
        for (int i = 0; i < n; ++i)
            loudest = std::max (loudest, chunk[(size_t) i].essLevelDb);
        if (n < VantorOrvanProcessor::historyPullLimit)
            break;
    }

    ASSERT_EQ (pulls.size(), 16u);
    for (size_t i = 0; i < 15; ++i)
        EXPECT_EQ (pulls[i], 256);
    // Fifteen full pulls and a last one of 255 make 4095; the short pull ends the loop.
    EXPECT_EQ (pulls[15], 4095 - 15 * 256);
    // Quiet chunks read exactly −120 dB, so anything louder would mean the loud chunk got in.
    EXPECT_EQ (loudest, -120.0f);

    // Room again: the next chunk is queued.
    run (processor, voiceLike (48000.0, 128, 1.0f), 128);
    EXPECT_EQ (processor.pullHistory (chunk.data()), 1);
    EXPECT_GT (chunk[0].essLevelDb, -120.0f);
}

// Blocks of several chunks queue their frames in one go: in chunk order, across the end of the
// queue's storage, and, once it is full, the newest dropped, exactly as blocks of one chunk queue
// them one at a time.
TEST (HistoryQueue, BlocksOfSeveralChunksQueueAsChunksOneAtATime)
{
    // 4200 chunks of 128 samples each.
    const auto input = voiceLike (48000.0, 128 * 4200, 0.8f);
    std::vector<std::vector<HistoryFrame>> pulled;
    for (const int blockSize : { 128, 512 })
    {
        VantorOrvanProcessor processor;
        prepare (processor, 48000.0, blockSize);
        std::array<HistoryFrame, VantorOrvanProcessor::historyPullLimit> chunk;
        // Two frames in and out first, so that the blocks of four chunks meet the end of the storage
        // in the middle of a write (the one that also fills the queue).
        run (processor, std::vector<float> (input.begin(), input.begin() + 256), 128);
        // Two one-chunk blocks queue two frames, which are pulled at once, leaving the queue empty
        // but moved two places on.
        ASSERT_EQ (processor.pullHistory (chunk.data()), 2);

        // The remaining 4198 chunks arrive in blocks of one or four chunks; only 4095 frames fit.
        run (processor, std::vector<float> (input.begin() + 256, input.end()), blockSize);
        auto& frames = pulled.emplace_back();
        for (int n = processor.pullHistory (chunk.data()); n > 0; n = processor.pullHistory (chunk.data()))
            frames.insert (frames.end(), chunk.begin(), chunk.begin() + n);
    }
    ASSERT_EQ (pulled[0].size(), 4095u) << "the queue fills up";
    ASSERT_EQ (pulled[1].size(), pulled[0].size());
    for (std::size_t i = 0; i < pulled[0].size(); ++i)
    {
        const auto& one = pulled[0][i];
        const auto& several = pulled[1][i];
        ASSERT_EQ (one.essLevelDb, several.essLevelDb) << "frame " << i;
        ASSERT_EQ (one.essReductionDb, several.essReductionDb) << "frame " << i;
        ASSERT_EQ (one.popLevelDb, several.popLevelDb) << "frame " << i;
        ASSERT_EQ (one.popReductionDb, several.popReductionDb) << "frame " << i;
    }
}

TEST (HistoryQueue, PrepareEmptiesIt)
{
    VantorOrvanProcessor processor;
    prepare (processor, 48000.0, 512);
    run (processor, voiceLike (48000.0, 2048), 512);
    // Preparing again at another rate drops the frames queued before.
    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (drainHistory (processor), 0);
}
