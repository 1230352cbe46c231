#pragma once

#include "SoundFile.h"

#include <HistoryFrame.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// What one section did over a whole file.
struct SectionFigures
{
    double reducingSeconds = 0.0;   // time the section turned the signal down by 0.05 dB or more
    double maxReductionDb = 0.0;    // the largest reduction
    double meanReductionDb = 0.0;   // the mean reduction while reducing, 0 when it never did
};

struct RenderResult
{
    std::filesystem::path input, output;
    bool ok = false;
    std::string error;                   // why the file failed, when it did

    int sampleRate = 0;
    int channels = 0;
    std::int64_t frames = 0;
    std::string inputFormat, outputFormat;
    double renderSeconds = 0.0;          // wall-clock time of the render, file reading and writing included

    SectionFigures sibilance, pops;
    double inputPeakDb = -std::numeric_limits<double>::infinity();      // sample peak, dBFS
    double outputPeakDb = -std::numeric_limits<double>::infinity();
    std::optional<double> inputLoudness, outputLoudness;   // integrated, LUFS; none when all gated out
    std::int64_t clippedSamples = 0;

    // The history as the window would have received it, kept only when a picture was asked for:
    // one frame per 128-sample chunk (or shorter at the end of a block), and each frame's length.
    std::vector<HistoryFrame> history;
    std::vector<std::uint16_t> historyLengths;
};

struct RenderRequest
{
    std::filesystem::path input, output;
    juce::MemoryBlock state;             // the processor's saved state to start from
    int blockSize = 512;
    bool asFloat = false;
    bool keepHistory = false;
    bool measureLoudness = false;        // integrated loudness of input and output (a third of the work)
};

// How far the renders have come, shared by all of them.
struct RenderProgress
{
    std::atomic<std::int64_t> frames { 0 };
    std::atomic<std::int64_t> audioMicroseconds { 0 };   // audio rendered, in its own time
};

// Renders one file through a fresh instance of the plug-in's processor, block by block as a
// host would, into a temporary file beside the output that is renamed over it once complete.
// progress grows as the file is rendered; when cancel becomes true the render stops and
// leaves nothing behind. Safe to call from several threads at once.
RenderResult renderFile (const RenderRequest&, RenderProgress& progress, const std::atomic<bool>& cancel);

// Why the plug-in cannot take a file of this format (its channels or its rate), or nothing when
// it can.
std::string unsupportedFormat (const SoundFileFormat&);

// A reduction of at least this much counts as reducing; the window draws no bar below it.
constexpr float reducingThresholdDb = 0.05f;
