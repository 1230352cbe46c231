#include "SectionChain.h"

#include <cassert>

void SectionChain::process (float* channel0, float* channel1, int numSamples) noexcept
{
    assert (numSamples <= maxChunk);

    const bool stereo = channel1 != nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        sibilance.advanceGlide();
        pops.advanceGlide();

        const float x0 = channel0[i];
        const float x1 = stereo ? channel1[i] : 0.0f;

        const auto u = sibilance.processSample (x0, x1, stereo);
        const auto w = pops.processSample (u.y0, u.y1, stereo);

        // LISTEN plays what the listened sections take away instead of what they leave.
        if (essListen)
        {
            channel0[i] = popListen ? x0 - w.y0 : x0 - u.y0;
            if (stereo)
                channel1[i] = popListen ? x1 - w.y1 : x1 - u.y1;
        }
        else
        {
            channel0[i] = popListen ? u.y0 - w.y0 : w.y0;
            if (stereo)
                channel1[i] = popListen ? u.y1 - w.y1 : w.y1;
        }
    }

    // A single NaN would otherwise stay in the filter state for ever (0 * NaN is NaN).
    sibilance.recoverIfNonFinite();
    pops.recoverIfNonFinite();
}
