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
};
