#pragma once

#include "Biquad.h"

// The chunk functions' loops in the processor's 256-bit lanes (AVX2), eight floats or four doubles
// at a time. Each lane does exactly what the four-lane code and the scalar functions do (the same
// operations in the same order, no fused multiply-adds), so a frame comes out bit for bit the same
// whichever code took it. Only called once the processor has been seen to have AVX2.
namespace chunkmath::wide
{
// Whether this processor and its operating system run AVX2 code.
bool usable() noexcept;

// Each takes whole groups of eight from the start and returns how many frames it has done; the
// caller finishes the rest. decibelsBetween marks groups of four as the four-lane code does.
int decibelsBetween (float* values, int n, float quietBelow, float loudAbove) noexcept;
int reductionGains (const float* reductionDb, float* gains, int n) noexcept;
// decibelsBetween, and each frame's target from its level: the level over the threshold, held
// between 0 and the amount. anyTarget tells whether a target it wrote is not 0.
int decibelsAndTargets (float* values, float* targets, int n, float quietBelow, float loudAbove, float thresholdDb,
                        float amountDb, bool& anyTarget) noexcept;
int pow10Double (double* values, int n) noexcept;

// Biquad::lowShelfDesigns() four designs at a time, from the start, for whole groups of four;
// returns how many it did.
int lowShelfDesigns (const Biquad::Angle* angles, const double* amplitudes, Biquad::Design* designs, int count) noexcept;
} // namespace chunkmath::wide
