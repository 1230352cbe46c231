#pragma once

#include "DynamicsSection.h"

// The audio path inside the plug-in: the sibilance section, then the pops section on its
// output, then the two LISTEN switches choosing what is written back.
struct SectionChain
{
    // The most frames one process() call takes; the block driver cuts blocks into chunks
    // of this size.
    static constexpr int maxChunk = DynamicsSection::maxChunk;

    DynamicsSection sibilance;  // prepared with isPops false
    DynamicsSection pops;       // prepared with isPops true
    bool essListen = false;     // output what the sibilance section removes
    bool popListen = false;     // output what the pops section removes

    // Processes numSamples (at most maxChunk) frames in place; channel1 is null for mono.
    // A section whose state a NaN or infinite input has broken is cleared after the call,
    // so the output is finite again from the next call on.
    void process (float* channel0, float* channel1, int numSamples) noexcept;

    // What the history shows of a chunk: each section's level and reduction after its last frame.
    struct ChunkReadings
    {
        float sibilanceLevelDb, sibilanceReductionDb, popsLevelDb, popsReductionDb;
    };

    // The readings as they stand after the last frame processed.
    ChunkReadings currentReadings() const noexcept
    {
        return { sibilance.levelDb, sibilance.reductionDb, pops.levelDb, pops.reductionDb };
    }

    // The most chunks one processBlock() call takes.
    static constexpr int maxBlockChunks = 16;

    // Processes a host block of numSamples frames (at most maxChunk * maxBlockChunks) in place, as
    // process() on each chunk of maxChunk frames in turn does, the output the same bit for bit, and
    // writes each chunk's readings to readings[chunk], as read after that chunk's process() call.
    // In mono without LISTEN, the sibilance section runs a chunk ahead of the pops section and the
    // pops section's shelf a chunk behind the rest of it, so that recursions that do not wait for
    // each other overlap: the pops section's chunk and the sibilance section's next one are worked
    // out side by side, and the shelf of the pops section's chunk before beside their smoothings.
    void processBlock (float* channel0, float* channel1, int numSamples, ChunkReadings* readings) noexcept;
};
