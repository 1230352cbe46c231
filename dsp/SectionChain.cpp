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
