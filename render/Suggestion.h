#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Settings suggested from voice recordings: where this voice's sibilants carry their energy, how
// loud they and its plosive bursts get against its vowels, measured with the plug-in's own
// detectors, and settings for the two sections that catch those and leave the vowels alone.
// The settings are then checked by running the plug-in's sections over the recordings.
//
// Pure computation on samples: no files, no framework. Nothing here changes the samples.

// One recording, interleaved, one or two channels.
struct RecordingView
{
    std::string name;
    const float* samples = nullptr;
    int channels = 1;
    std::int64_t frames = 0;
    double sampleRate = 48000.0;
};

// One section's settings, in the parameters' own units.
struct SectionSettings
{
    bool on = true;
    float frequencyHz = 0.0f;
    float thresholdDb = 0.0f;
    float amountDb = 0.0f;
    bool wide = false;
};

// The settings in effect before the suggestion: those a section keeps when nothing is suggested
// for it, and those the findings compare against.
struct CurrentSettings
{
    SectionSettings sibilance, pops;
};

// What a section was given.
enum class SectionPlan
{
    unchanged,   // nothing to go on (silence, too little sound): the current settings stay
    off,         // switched off, with the reason
    tuned        // on, at the settings found
};

struct SectionSuggestion
{
    SectionPlan plan = SectionPlan::unchanged;
    SectionSettings settings;      // the section's settings after the suggestion

    // Measured through the section at those settings (tuned only), over the recordings:
    float bandLossDb = 0.0f;       // what the sibilants (or the plosive bursts) lose in the section's band
    float vowelChangeDb = 0.0f;    // what the vowels' level changes by, over the whole spectrum
};

// How a recording was heard.
enum class RecordingKind
{
    voice,
    silent,      // nothing above -60 dBFS
    tooShort,    // under half a second
    notVoice     // no pitched sound, or one steady sound without the rise and fall of syllables
};

struct RecordingFinding
{
    std::string name;
    RecordingKind kind = RecordingKind::voice;
    std::int64_t clippedSamples = 0;   // samples at full scale in runs of two or more
    std::string line;                  // what was heard, in one line
};

struct SuggestedValue
{
    std::string id;        // the parameter's ID
    float value = 0.0f;    // its plain value
    std::string reason;    // why, in one line
};

struct Suggestion
{
    std::vector<RecordingFinding> recordings;
    std::vector<std::string> notes;          // statements about the recordings together
    std::vector<SuggestedValue> values;      // the settings to set, in the parameters' order
    SectionSuggestion sibilance, pops;
};

Suggestion suggestSettings (const std::vector<RecordingView>&, const CurrentSettings&);

// ------------------------------------------------------------------------------------------
// The measurements behind it, for tests and for the suggestion's own check.

// What a stretch of 10 ms sounds like.
enum class HopKind : std::uint8_t
{
    silent,
    vowel,       // pitched, its energy below 1.5 kHz outweighing 2 to 12 kHz, not all of it below 200 Hz
    sibilant,    // its energy between 2 and 12 kHz outweighs the voice below 1.5 kHz, for 30 ms or more
    plosive,     // a sudden burst below 200 Hz that outweighs the voice above it, for as long as it does
    other
};

// Every 10 ms of a recording (the channels mixed), classified: hop h covers the frames from
// h * hopFrames (sampleRate) to the next hop's start.
std::vector<HopKind> classifyHops (const RecordingView&);
int hopFrames (double sampleRate);

// The recording run through the plug-in's two sections (its output, interleaved like its input).
std::vector<float> runSections (const RecordingView&, const SectionSettings& sibilance, const SectionSettings& pops);
