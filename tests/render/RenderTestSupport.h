#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rendertest
{
namespace fs = std::filesystem;

// A fresh folder for one test, removed afterwards.
struct Scratch
{
    Scratch();
    ~Scratch();
    Scratch (const Scratch&) = delete;
    Scratch& operator= (const Scratch&) = delete;

    fs::path operator/ (const std::string& name) const { return folder / name; }

    // Every file in the folder and below, by name relative to it.
    std::vector<std::string> listing() const;

    fs::path folder;
};

// Sound written and read as exact integers for PCM (so a round trip can be checked bit for bit)
// and as floats for float formats. Samples are interleaved.
struct Sound
{
    int format = 0;      // libsndfile major | subtype
    int sampleRate = 48000;
    int channels = 1;
    std::vector<float> samples;    // float formats, or PCM scaled to [-1, 1)
    std::vector<std::int32_t> ints; // PCM only: left-justified 32-bit, as libsndfile hands them over

    std::int64_t frames() const { return static_cast<std::int64_t> (samples.size()) / channels; }
};

bool writeSound (const fs::path&, const Sound&);
Sound readSound (const fs::path&);   // format 0 when the file cannot be read

// A test signal: speech-like noise bursts with sibilant and plosive parts, deterministic.
Sound makeVoiceLike (int sampleRate, int channels, double seconds, int format);

// The demo voice fetched at set-up (mono, 48 kHz, 16-bit), as a Sound.
Sound realVoice();
fs::path realVoicePath();

struct RunResult
{
    int exitCode = -1;
    std::string output;   // stdout and stderr together
};

// Runs orvan-render with the given arguments and waits for it.
RunResult runTool (const std::vector<std::string>& arguments);
} // namespace rendertest
