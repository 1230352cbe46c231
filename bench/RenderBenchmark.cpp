// orvan-render on a long file: the real-time factor of the command-line renderer with one job and
// with two, and how much of its time goes to reading and writing the files.
//
//   orvan_bench_render [minutes]      (default 10; the file is made once in a temporary folder)
#include "../render/SoundFile.h"

#include <OrvanProcessor.h>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Used both for the made take and for prepareToPlay. fileInputOutputSeconds also writes at this
// rate, whatever the input file holds.
constexpr int rate = 48000;
constexpr double pi = 3.14159265358979323846;

// A speech-like stereo take: voiced vowels, esses and plosives in turn, 24-bit.
bool makeTake (const fs::path& path, double minutes)
{
    SoundFileWriter writer;
    std::string error;
    if (! writer.open (path, SF_FORMAT_WAV | SF_FORMAT_PCM_24, rate, 2, error))
        return false;

    // A fixed seed, so the noise does not change from one run to the next.
    std::mt19937 random (7);
    std::normal_distribution<float> noise (0.0f, 1.0f);
    // For example, 10 minutes gives 10 × 60 × 48000 = 28,800,000 frames.
    const auto frames = static_cast<std::int64_t> (minutes * 60.0 * rate);
    std::vector<float> block (2 * 8192);
    float hp = 0.0f, previous = 0.0f;
    // Blocks of 8192 interleaved stereo frames (16384 floats); the last block may be shorter.
    for (std::int64_t start = 0; start < frames; start += 8192)
    {
        const auto n = std::min<std::int64_t> (8192, frames - start);
        for (std::int64_t i = 0; i < n; ++i)
        {
            const double t = static_cast<double> (start + i) / rate;
            // Place within a repeating 0.6 s cycle. From 0 to 0.25 it is voiced (160 Hz plus a
            // weaker 1100 Hz), from 0.3 to 0.42 hiss, and from 0.5 to 0.53 an 80 Hz burst; the
            // rest is silent. For example, t = 1.35 s gives phase 0.15, which is voiced.
            const double phase = std::fmod (t, 0.6);
            float x = 0.0f;
            if (phase < 0.25)
                x = 0.3f * static_cast<float> (std::sin (2.0 * pi * 160.0 * t) + 0.3 * std::sin (2.0 * pi * 1100.0 * t));
            // Noise is drawn and filtered on every frame, even where it is not mixed in, so the
            // high-pass state and the random sequence run on without breaks.
            const float w = noise (random);
            // The first difference of the noise with a leak of 0.85: a crude high-pass for the
            // hiss.
            hp = 0.85f * (hp + w - previous);
            previous = w;
            if (phase >= 0.3 && phase < 0.42)
                x += 0.2f * hp;
            if (phase >= 0.5 && phase < 0.53)
                x += 0.5f * static_cast<float> (std::sin (2.0 * pi * 80.0 * (phase - 0.5)));
            block[static_cast<size_t> (2 * i)] = x;
            // The right channel is the left one at 0.9 times its level.
            block[static_cast<size_t> (2 * i + 1)] = 0.9f * x;
        }
        if (! writer.write (block.data(), n))
            return false;
    }
    // The result of close() is the result, so a file that fails to finish counts as a failed take.
    return writer.close (error);
}

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// Reading the file and writing it back through the renderer's own file code, nothing else.
double fileInputOutputSeconds (const fs::path& in, const fs::path& out)
{
    // The time includes opening both files. The writer takes the reader's format code, so the copy
    // keeps the input's encoding.
    const auto start = std::chrono::steady_clock::now();
    SoundFileReader reader;
    SoundFileWriter writer;
    std::string error;
    if (! reader.open (in, error) || ! writer.open (out, reader.format().format, rate, 2, error))
        return -1.0;
    std::vector<float> io (2 * 8192);
    // Runs until read() returns zero or less.
    for (std::int64_t got; (got = reader.read (io.data(), 8192)) > 0;)
        writer.write (io.data(), got);
    writer.close (error);
    // Returns -1 when either file fails to open; main treats a median at or below zero as a failed
    // run.
    return secondsSince (start);
}

// The processor alone over the take held in memory, cut into blocks of 512 as the tool cuts it.
double processingSeconds (const fs::path& in)
{
    SoundFileReader reader;
    std::string error;
    if (! reader.open (in, error))
        return -1.0;
    // The whole take, interleaved, two floats per frame.
    std::vector<float> take (static_cast<size_t> (reader.format().frames * 2));
    reader.read (take.data(), reader.format().frames);

    VantorOrvanProcessor processor;
    processor.prepareToPlay (rate, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    std::array<HistoryFrame, VantorOrvanProcessor::historyPullLimit> history {};

    // The clock starts after reading and preparing. It covers processBlock, the copies into and
    // out of the buffer, and the history pulls.
    const auto start = std::chrono::steady_clock::now();
    const auto frames = static_cast<std::int64_t> (take.size() / 2);
    for (std::int64_t offset = 0; offset < frames; offset += 512)
    {
        const int n = static_cast<int> (std::min<std::int64_t> (512, frames - offset));
        // offset counts frames, so the interleaved pointer moves two floats per frame.
        float* interleaved = take.data() + 2 * offset;
        // Keeps no content and clears nothing, and with avoidReallocating set the short last block
        // reuses the 512-frame storage.
        buffer.setSize (2, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            buffer.getWritePointer (0)[i] = interleaved[2 * i];
            buffer.getWritePointer (1)[i] = interleaved[2 * i + 1];
        }
        processor.processBlock (buffer, midi);
        for (int i = 0; i < n; ++i)
        {
            // Results go back into the take in place, as the tool would hand them on to be
            // written.
            interleaved[2 * i] = buffer.getReadPointer (0)[i];
            interleaved[2 * i + 1] = buffer.getReadPointer (1)[i];
        }
        // Calls pullHistory after each block for as long as it returns a positive count.
        while (processor.pullHistory (history.data()) > 0) {}
    }
    return secondsSince (start);
}

double runTool (const std::string& arguments)
{
    const auto start = std::chrono::steady_clock::now();
    // ORVAN_RENDER_TOOL is the tool's path, quoted so that paths with spaces work.
    const auto command = std::string ("\"") + ORVAN_RENDER_TOOL + "\" -q " + arguments;
    // Any nonzero exit status counts as a failure and gives -1.
    if (std::system (command.c_str()) != 0)
        return -1.0;
    return secondsSince (start);
}

// Takes a copy and sorts it. With three values, index 1 is the middle one.
double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    // Text that atof cannot read gives 0 minutes.
    const double minutes = argc > 1 ? std::atof (argv[1]) : 10.0;
    const auto folder = fs::temp_directory_path() / "orvan-bench-render";
    fs::create_directories (folder);
    // The name carries whole seconds, so 10 minutes gives take-600s.wav. A take of that length
    // that already exists is reused.
    const auto take = folder / ("take-" + std::to_string (static_cast<int> (minutes * 60)) + "s.wav");
    // A second input for the two-job run, with its own folder and name. It is copied from the take
    // on every run.
    const auto second = folder / "second" / ("b-" + take.filename().string());
    if (! fs::exists (take))
    {
        std::printf ("making a %.1f-minute 48 kHz stereo 24-bit take in %s\n", minutes, folder.c_str());
        if (! makeTake (take, minutes))
            return 1;
    }
    fs::create_directories (second.parent_path());
    fs::copy_file (take, second, fs::copy_options::overwrite_existing);

    const double audioSeconds = minutes * 60.0;
    const auto out = folder / "out";
    fs::create_directories (out);

    std::vector<double> io, processing, one, two;
    // Three rounds, each running every measurement once in the same order, so each median is taken
    // over three values.
    for (int round = 0; round < 3; ++round)
    {
        io.push_back (fileInputOutputSeconds (take, out / "io.wav"));
        processing.push_back (processingSeconds (take));
        one.push_back (runTool ("--jobs 1 \"" + take.string() + "\" -o \"" + (out / "one.wav").string() + "\""));
        // Both inputs in one invocation with two jobs.
        two.push_back (runTool ("--jobs 2 \"" + take.string() + "\" \"" + second.string() + "\" -o \"" + (out / "two").string() + "\""));
    }
    if (median (one) <= 0.0 || median (two) <= 0.0 || median (io) <= 0.0)
    {
        std::printf ("a run failed\n");
        return 1;
    }

    std::printf ("\n%.1f minutes of 48 kHz stereo 24-bit audio, default settings, block 512, median of 3 runs\n", minutes);
    std::printf ("  one job,  one file:   %6.2f s   %6.0fx real time\n", median (one), audioSeconds / median (one));
    // Two jobs render twice the audio, hence 2 × audioSeconds. For example, 600 s of audio in 6 s
    // gives 200x.
    std::printf ("  two jobs, two files:  %6.2f s   %6.0fx real time (both files together)\n", median (two), 2.0 * audioSeconds / median (two));
    std::printf ("  the processor alone, the take in memory: %.2f s   %6.0fx real time\n", median (processing),
                 audioSeconds / median (processing));
    std::printf ("  reading and writing the file alone:      %.2f s (on threads of their own while the processor works)\n",
                 median (io));
    // For example, a 10 s render with 8 s of processing gives 20 %.
    std::printf ("  share of the one-job render's time not spent processing: %.1f %%\n",
                 100.0 * (median (one) - median (processing)) / median (one));
    // Only the outputs are removed; the take and its copy stay for the next run.
    fs::remove_all (out);
    return 0;
}
