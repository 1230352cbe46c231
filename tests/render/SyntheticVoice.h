#pragma once

#include "RenderTestSupport.h"

#include <cstdint>
#include <vector>

namespace rendertest
{
// A stretch of a recording, in frames.
struct Span
{
    std::int64_t start = 0, end = 0;
};

// A voice made here, whose answer is known: vowels on a gliding pitch shaped by formants, sibilants
// of noise centred on a chosen frequency, plosive thumps below 100 Hz, with pauses between.
struct VoiceRecipe
{
    double sibilanceCentreHz = 6500.0;   // 0: no sibilants
    bool plosives = true;
    double pitchHz = 120.0;
    int sampleRate = 48000;
    int channels = 1;
    double seconds = 6.0;
    unsigned seed = 7;
};

struct SyntheticVoice
{
    Sound sound;                          // float WAV
    std::vector<Span> vowels, sibilants, plosives;
};

SyntheticVoice makeVoice (const VoiceRecipe&);

// A steady low voiced sound: a sawtooth at pitchHz with its harmonics up to 3 kHz only, peaking
// at peakDbfs, with no pause.
Sound makeSteadySawtooth (double pitchHz, double peakDbfs, double seconds, int sampleRate);

// What a setting did to a voice, measured from the input and the output and the known stretches:
// the sibilants' loss in a band (energy in [lowHz, highHz] over the sibilant stretches) and the
// vowels' change over the whole spectrum, in dB.
struct VoiceChange
{
    double sibilantLossDb = 0.0;
    double vowelChangeDb = 0.0;
};

VoiceChange measureChange (const Sound& input, const Sound& output, const std::vector<Span>& sibilants,
                           const std::vector<Span>& vowels, double lowHz, double highHz);

// Energy in [lowHz, highHz] over the given stretches (channels mixed), from a windowed spectrum.
double bandEnergy (const Sound&, const std::vector<Span>&, double lowHz, double highHz);

// Stretches of a recording told apart without the suggestion's help: 10 ms frames by their zero
// crossings and level. Sibilants cross zero often (more than 15 % of the samples) within 30 dB of
// the loudest frame; vowels seldom (under 12 %) within 25 dB of it and 30 ms or more away from a
// sibilant.
struct Labels
{
    std::vector<Span> sibilants, vowels;
};

Labels labelByZeroCrossings (const Sound&);

// The peak of the sibilant stretches' spectrum, smoothed over a third of an octave, 2 to 12 kHz.
double spectralPeakHz (const Sound&, const std::vector<Span>& sibilants);
} // namespace rendertest
