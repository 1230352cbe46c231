#include "SectionChain.h"

#include <algorithm>
#include <cassert>

void SectionChain::process (float* channel0, float* channel1, int numSamples) noexcept
{
    assert (numSamples <= maxChunk);
    if (numSamples <= 0)
        return;

    const bool stereo = channel1 != nullptr;

    // x: the input, u: after the sibilance section; the pops section writes w in place. The
    // input needs a copy of its own only when a LISTEN plays what a section takes away from it.
    const bool listening = essListen || popListen;
    float x0[maxChunk];
    float x1[maxChunk];
    float u0[maxChunk];
    float u1[maxChunk];
    if (listening)
    {
        std::copy_n (channel0, numSamples, x0);
        if (stereo)
            std::copy_n (channel1, numSamples, x1);
    }
    const float* const in0 = listening ? x0 : channel0;
    const float* const in1 = ! stereo ? nullptr : (listening ? x1 : channel1);

    // The sections do not share state, so running the sibilance section over the whole
    // chunk before the pops section gives what running both frame by frame gives.
    sibilance.processChunk (in0, in1, u0, stereo ? u1 : nullptr, numSamples);
    pops.processChunk (u0, stereo ? u1 : nullptr, channel0, channel1, numSamples);

    // LISTEN plays what the listened sections take away instead of what they leave.
    if (listening)
    {
        const float* before0 = popListen && ! essListen ? u0 : x0;
        const float* before1 = popListen && ! essListen ? u1 : x1;
        const float* after0 = popListen ? channel0 : u0;
        const float* after1 = popListen ? channel1 : u1;
        for (int i = 0; i < numSamples; ++i)
        {
            channel0[i] = before0[i] - after0[i];
            if (stereo)
                channel1[i] = before1[i] - after1[i];
        }
    }

    // A single NaN would otherwise stay in the filter state for ever (0 * NaN is NaN).
    sibilance.recoverIfNonFinite();
    pops.recoverIfNonFinite();
}

void SectionChain::processBlock (float* channel0, float* channel1, int numSamples, ChunkReadings* readings) noexcept
{
    assert (numSamples <= maxChunk * maxBlockChunks);
    if (numSamples <= 0)
        return;

    const int chunks = (numSamples + maxChunk - 1) / maxChunk;
    const auto length = [numSamples] (int chunk) { return std::min (maxChunk, numSamples - chunk * maxChunk); };

    if (channel1 != nullptr || essListen || popListen || chunks == 1)
    {
        for (int c = 0; c < chunks; ++c)
        {
            const int start = c * maxChunk;
            process (channel0 + start, channel1 != nullptr ? channel1 + start : nullptr, length (c));
            readings[c] = currentReadings();
        }
        return;
    }

    // Mono without LISTEN: each section works in place, the pops section on what the sibilance
    // section has left in the channel. The sibilance section runs a chunk ahead, and the pops
    // section's shelf a chunk behind the rest of the pops section, so that each step overlaps
    // recursions that do not wait for each other. The sections share no state, each takes its
    // chunks in order, and a section is checked for a broken state after each of its own chunks,
    // so nothing either computes changes.
    const auto at = [channel0] (int chunk) { return channel0 + chunk * maxChunk; };
    DynamicsSection::Work sibilanceWork, popsWork[2];
    {
        // The first chunk (whole: a block of more than one chunk), which nothing can run beside, in
        // halves: the second half's detection beside the first half's smoothing. The stages give
        // the same over halves as over the chunk.
        assert (length (0) == maxChunk);
        constexpr int half = maxChunk / 2;
        auto& first = popsWork[0];
        auto& second = popsWork[1];
        float* const x = at (0);
        sibilance.detect (first, x, nullptr, half);
        sibilance.findTargets (first, half);
        sibilance.detectBesideSmoothing (second, x + half, half, first);
        sibilance.findTargets (second, half);
        sibilance.smooth (second, half);
        sibilance.finish (first, x, nullptr, x, nullptr, half);
        sibilance.finish (second, x + half, nullptr, x + half, nullptr, half);
    }
    sibilance.recoverIfNonFinite();
    readings[0].sibilanceLevelDb = sibilance.levelDb;
    readings[0].sibilanceReductionDb = sibilance.reductionDb;

    int behind = -1;   // the pops section's chunk whose shelf is still to run, if any
    const auto finishBehind = [&]
    {
        if (behind >= 0)
            pops.writeOutput (popsWork[behind & 1], at (behind), nullptr, at (behind), nullptr, length (behind));
        behind = -1;
    };
    for (int c = 0; c < chunks; ++c)
    {
        const bool ahead = c + 1 < chunks;
        auto& work = popsWork[c & 1];
        // The shelf of the pops section's last chunk, if it is still to run.
        const int last = std::max (behind, 0);
        const DynamicsSection::ShelfJob job { &pops, &popsWork[last & 1], at (last), at (last) };
        if (ahead && length (c + 1) == maxChunk)
        {
            // The sibilance section's next chunk and the pops section's chunk, stage by stage, the
            // recursions of the two side by side, the shelf of the pops section's last chunk beside
            // their smoothings.
            DynamicsSection::detectSideBySide (sibilance, sibilanceWork, at (c + 1), pops, work, at (c), maxChunk);
            sibilance.findTargets (sibilanceWork, maxChunk);
            pops.findTargets (work, maxChunk);
            DynamicsSection::smoothSideBySide (sibilance, sibilanceWork, pops, work, maxChunk, behind >= 0 ? &job : nullptr);
            finishBehind();
            sibilance.finish (sibilanceWork, at (c + 1), nullptr, at (c + 1), nullptr, maxChunk);
        }
        else
        {
            if (ahead)
                sibilance.processChunk (at (c + 1), nullptr, at (c + 1), nullptr, length (c + 1));
            pops.detect (work, at (c), nullptr, length (c));
            pops.findTargets (work, length (c));
            // The shelf of the pops section's last chunk beside its smoothing, where their frames
            // line up.
            if (behind < 0 || ! DynamicsSection::smoothBesideWholeShelf (pops, work, nullptr, nullptr, length (c), job))
                pops.smooth (work, length (c));
            finishBehind();
        }
        pops.planOutput (work, length (c));
        behind = c;

        // A shelf breaks only on input that breaks the detectors too, so the rest of the state
        // tells whether the section must be cleared after this chunk; if so, its shelf runs first.
        if (! pops.isFinite())
        {
            finishBehind();
            pops.recoverIfNonFinite();
        }
        readings[c].popsLevelDb = pops.levelDb;
        readings[c].popsReductionDb = pops.reductionDb;
        if (ahead)
        {
            sibilance.recoverIfNonFinite();
            readings[c + 1].sibilanceLevelDb = sibilance.levelDb;
            readings[c + 1].sibilanceReductionDb = sibilance.reductionDb;
        }
    }
    finishBehind();
}
