/*
 * Gives the render tests their shared tools: a throwaway folder per test, sound files read and
 * written through libsndfile, a seeded voice-like test signal, the path to a recorded voice, and a
 * way to run the render tool as a child process and collect its exit code and output. writeSound
 * and readSound follow one convention. A PCM file read back keeps its exact integers in
 * Sound::ints, while Sound::samples holds the same values scaled to floats. Each Scratch deletes
 * its folder and everything in it when it goes out of scope.
 */
#include "RenderTestSupport.h"

#include <sndfile.h>

#include <cmath>
#include <random>

namespace rendertest
{
Scratch::Scratch()
{
    // Tests run in parallel processes: a random name that is created only if it is new.
    const auto temp = fs::temp_directory_path();
    // create_directory returns false when the path already exists, so the loop draws new names
    // until it creates one that no other process holds.
    do
        folder = temp / ("orvan-render-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).toStdString());
    while (! fs::create_directory (folder));
}

Scratch::~Scratch()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all (folder, ec);
}

std::vector<std::string> Scratch::listing() const
{
    std::vector<std::string> names;
    // Walks the subfolders too, so files a run writes into an output folder show up.
    for (const auto& entry : fs::recursive_directory_iterator (folder))
        if (entry.is_regular_file())
            names.push_back (fs::relative (entry.path(), folder).string());
    // Sorted, so two listings compare equal whatever order the directory gives.
    std::sort (names.begin(), names.end());
    return names;
}

namespace
{
int bitsOf (int format)
{
    // Gives the width of a PCM subtype, or 0 for float and every other subtype; a 0 sends the
    // reader and writer down the float path.
    switch (format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_16: return 16;
        case SF_FORMAT_PCM_24: return 24;
        case SF_FORMAT_PCM_32: return 32;
        default:               return 0;
    }
}
} // namespace

bool writeSound (const fs::path& path, const Sound& sound)
{
    SF_INFO info {};
    info.format = sound.format;
    info.samplerate = sound.sampleRate;
    info.channels = sound.channels;
    SNDFILE* file = sf_open (path.string().c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;

    sf_count_t written = 0;
    if (bitsOf (sound.format) != 0)
    {
        // Exact integers, made from the floats by rounding to the format's step.
        std::vector<std::int32_t> ints (sound.samples.size());
        const int bits = bitsOf (sound.format);
        // 2^(bits-1): for 16 bits, 32768.
        const double scale = std::ldexp (1.0, bits - 1);
        for (size_t i = 0; i < ints.size(); ++i)
        {
            // Rounds to the nearest step, then clamps to the format's range. For 16 bits, 0.5
            // becomes 16384, and 1.0 becomes 32768, which is clamped to 32767 instead of wrapping.
            const double q = std::clamp (std::nearbyint (static_cast<double> (sound.samples[i]) * scale), -scale, scale - 1.0);
            // Moves the value to the top of a 32-bit word, as libsndfile's int interface expects.
            // Going through unsigned avoids left-shifting a negative signed value.
            ints[i] = static_cast<std::int32_t> (static_cast<std::uint32_t> (static_cast<std::int64_t> (q)) << (32 - bits));
        }
        written = sf_writef_int (file, ints.data(), sound.frames());
    }
    else
        written = sf_writef_float (file, sound.samples.data(), sound.frames());

    sf_close (file);
    // A short write counts as failure.
    return written == sound.frames();
}

Sound readSound (const fs::path& path)
{
    Sound sound;
    SF_INFO info {};
    SNDFILE* file = sf_open (path.string().c_str(), SFM_READ, &info);
    if (file == nullptr)
        return sound;

    sound.format = info.format;
    sound.sampleRate = info.samplerate;
    sound.channels = info.channels;
    // Samples are interleaved, so the count is frames times channels.
    const auto count = static_cast<size_t> (info.frames * info.channels);
    sound.samples.resize (count);
    if (bitsOf (info.format) != 0)
    {
        sound.ints.resize (count);
        sf_readf_int (file, sound.ints.data(), info.frames);
        for (size_t i = 0; i < count; ++i)
            sound.samples[i] = static_cast<float> (sound.ints[i] / 2147483648.0);
    }
    else
        sf_readf_float (file, sound.samples.data(), info.frames);
    sf_close (file);
    return sound;
}

Sound makeVoiceLike (int sampleRate, int channels, double seconds, int format)
{
    Sound s;
    s.format = format;
    s.sampleRate = sampleRate;
    s.channels = channels;
    const auto frames = static_cast<size_t> (seconds * sampleRate);
    s.samples.resize (frames * static_cast<size_t> (channels));

    // Fixed seed: equal arguments give equal samples on every call.
    std::mt19937 random (1234);
    std::normal_distribution<float> noise (0.0f, 1.0f);
    const double pi = 3.14159265358979323846;
    float hp = 0.0f, prev = 0.0f;
    for (size_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double> (i) / sampleRate;
        // Position within each half-second cycle: vowel from 0 to 0.2 s, hiss to 0.32 s, a gap,
        // then a 70 Hz thump from 0.4 to 0.43 s.
        const double phase = std::fmod (t, 0.5);
        // A voiced vowel, an "s" (high-passed noise) and a "p" (a low thump) in every half second.
        float x = 0.0f;
        if (phase < 0.2)
            x += 0.3f * static_cast<float> (std::sin (2.0 * pi * 180.0 * t) + 0.4 * std::sin (2.0 * pi * 900.0 * t));
        const float n = noise (random);
        // A leaky difference of successive noise samples, a simple high-pass that gives the hiss.
        // It runs every sample so the noise sequence does not depend on the phase.
        hp = 0.9f * (hp + n - prev);
        prev = n;
        if (phase >= 0.2 && phase < 0.32)
            x += 0.25f * hp;
        if (phase >= 0.4 && phase < 0.43)
            x += 0.6f * static_cast<float> (std::sin (2.0 * pi * 70.0 * (phase - 0.4)));
        for (int c = 0; c < channels; ++c)
            s.samples[i * static_cast<size_t> (channels) + static_cast<size_t> (c)] = c == 0 ? x : 0.8f * x;
    }
    return s;
}

fs::path realVoicePath()
{
    return fs::path (ORVAN_TEST_AUDIO_DIR) / "Side_Left.wav";
}

Sound realVoice()
{
    return readSound (realVoicePath());
}

RunResult runTool (const std::vector<std::string>& arguments)
{
    juce::StringArray command;
    command.add (ORVAN_RENDER_TOOL);
    for (const auto& a : arguments)
        command.add (juce::String (a));

    RunResult result;
    juce::ChildProcess process;
    // If the tool cannot start, exitCode stays -1 and output stays empty.
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;
    // Reads stdout and stderr together until the child closes them; the wait after it, of up to 60
    // s, then lets the exit code be read.
    result.output = process.readAllProcessOutput().toStdString();
    process.waitForProcessToFinish (60000);
    result.exitCode = static_cast<int> (process.getExitCode());
    return result;
}
} // namespace rendertest
