#pragma once

// Reads 16-bit PCM WAV files (mono or stereo) for the real-voice tests.

#include <string>
#include <vector>

namespace orvantest
{
struct WavFile
{
    double sampleRate = 0.0;
    std::vector<std::vector<float>> channels; // one vector per channel, samples in [-1, 1)
    std::string error;                         // empty when the file was read
};

WavFile readWav16 (const std::string& path);
} // namespace orvantest
