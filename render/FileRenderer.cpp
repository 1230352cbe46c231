#include "FileRenderer.h"
#include "SoundFile.h"

#include <OrvanProcessor.h>

#include <ebur128.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <random>

namespace
{
// Building, configuring and destroying processors touches the framework's shared machinery
// (timers, parameter trees), so those steps take turns; processing runs in parallel.
std::mutex& setupMutex()
{
    static std::mutex m;
    return m;
}

struct ProcessorDeleter
{
    void operator() (VantorOrvanProcessor* p) const
    {
        const std::lock_guard<std::mutex> lock (setupMutex());
        delete p;
    }
};
using ProcessorPtr = std::unique_ptr<VantorOrvanProcessor, ProcessorDeleter>;

ProcessorPtr makeProcessor (const juce::MemoryBlock& state, int channels, double sampleRate, int blockSize)
{
    const std::lock_guard<std::mutex> lock (setupMutex());
    ProcessorPtr p (new VantorOrvanProcessor());

    // As a host restoring a session: the saved state first, then the layout, then preparation.
    if (state.getSize() > 0)
        p->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    p->setBusesLayout (layout);
    p->setRateAndBufferSizeDetails (sampleRate, blockSize);
    p->prepareToPlay (sampleRate, blockSize);
    return p;
}

struct Loudness
{
    explicit Loudness (int channels, int rate)
        : state (ebur128_init (static_cast<unsigned> (channels), static_cast<unsigned long> (rate), EBUR128_MODE_I))
    {
    }
    ~Loudness()
    {
        if (state != nullptr)
            ebur128_destroy (&state);
    }
    Loudness (const Loudness&) = delete;
    Loudness& operator= (const Loudness&) = delete;

    void add (const float* frames, std::int64_t n)
    {
        if (state != nullptr)
            ebur128_add_frames_float (state, frames, static_cast<size_t> (n));
    }

    std::optional<double> integrated() const
    {
        double value = 0.0;
        if (state == nullptr || ebur128_loudness_global (state, &value) != EBUR128_SUCCESS || ! std::isfinite (value))
            return std::nullopt;
        return value;
    }

    ebur128_state* state;
};

float peakOf (const float* samples, size_t count, float peak) noexcept
{
    for (size_t i = 0; i < count; ++i)
        peak = std::max (peak, std::abs (samples[i]));
    return peak;
}

double toDb (float gain) noexcept
{
    return gain > 0.0f ? 20.0 * std::log10 (static_cast<double> (gain)) : -std::numeric_limits<double>::infinity();
}

// Sums what the history says about one section.
struct SectionTally
{
    std::int64_t reducingFrames = 0;
    double reductionTimesFrames = 0.0;
    float maxReduction = 0.0f;

    void add (float reductionDb, int length) noexcept
    {
        maxReduction = std::max (maxReduction, reductionDb);
        if (reductionDb >= reducingThresholdDb)
        {
            reducingFrames += length;
            reductionTimesFrames += static_cast<double> (reductionDb) * length;
        }
    }

    SectionFigures figures (int sampleRate) const noexcept
    {
        return { static_cast<double> (reducingFrames) / sampleRate, static_cast<double> (maxReduction),
                 reducingFrames > 0 ? reductionTimesFrames / static_cast<double> (reducingFrames) : 0.0 };
    }
};

std::filesystem::path temporaryBeside (const std::filesystem::path& target)
{
    static std::mutex m;
    static std::mt19937_64 random { std::random_device {}() };
    const std::lock_guard<std::mutex> lock (m);
    std::string name (".");
    name += target.filename().string();
    name += ".orvan-";
    name += std::to_string (random() % 1000000000ull);
    name += ".tmp";
    return target.parent_path() / name;
}
} // namespace

RenderResult renderFile (const RenderRequest& request, std::atomic<std::int64_t>& framesDone, const std::atomic<bool>& cancel)
{
    RenderResult result;
    result.input = request.input;
    result.output = request.output;
    const auto started = std::chrono::steady_clock::now();

    auto fail = [&result] (std::string why)
    {
        result.ok = false;
        result.error = std::move (why);
        return result;
    };

    SoundFileReader reader;
    std::string error;
    if (! reader.open (request.input, error))
        return fail (error);

    const auto& in = reader.format();
    result.sampleRate = in.sampleRate;
    result.channels = in.channels;
    result.inputFormat = describeFormat (in.format);

    if (in.channels < 1 || in.channels > 2)
        return fail ("has " + std::to_string (in.channels) + " channels; the plug-in takes mono or stereo");
    if (in.sampleRate < 22050 || in.sampleRate > 192000)
        return fail ("is at " + std::to_string (in.sampleRate) + " Hz; rates from 22050 to 192000 Hz are supported");

    const int outFormat = outputFormatFor (in.format, request.output, request.asFloat, in.channels, in.sampleRate, error);
    if (outFormat == 0)
        return fail (error);
    result.outputFormat = describeFormat (outFormat);

    // An output in a folder that does not exist yet gets its folder.
    std::error_code folderError;
    if (request.output.has_parent_path())
        std::filesystem::create_directories (request.output.parent_path(), folderError);

    const auto temporary = temporaryBeside (request.output);
    SoundFileWriter writer;
    if (! writer.open (temporary, outFormat, in.sampleRate, in.channels, error))
        return fail (request.output.string() + ": " + error);

    // From here on a failure must take the temporary file with it.
    struct RemoveUnlessKept
    {
        std::filesystem::path path;
        bool keep = false;
        ~RemoveUnlessKept()
        {
            std::error_code ec;
            if (! keep)
                std::filesystem::remove (path, ec);
        }
    } cleanup { temporary };

    const int block = std::max (request.blockSize, 1);
    const int channels = in.channels;
    auto processor = makeProcessor (request.state, channels, in.sampleRate, block);

    // The file is read and written in pieces of about 8192 frames, each cut into host blocks.
    const std::int64_t ioFrames = static_cast<std::int64_t> (block) * std::max (1, 8192 / block);
    std::vector<float> io (static_cast<size_t> (ioFrames * channels));
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    std::array<HistoryFrame, VantorOrvanProcessor::historyPullLimit> pulled {};

    Loudness inputLoudness (channels, in.sampleRate), outputLoudness (channels, in.sampleRate);
    SectionTally sibilance, pops;
    float inputPeak = 0.0f, outputPeak = 0.0f;
    const auto ch = static_cast<size_t> (channels);

    for (;;)
    {
        if (cancel.load())
            return fail ("stopped before it was finished");

        const auto got = reader.read (io.data(), ioFrames);
        if (got < 0)
            return fail ("could not be read to the end");
        if (got == 0)
            break;

        inputPeak = peakOf (io.data(), static_cast<size_t> (got) * ch, inputPeak);
        inputLoudness.add (io.data(), got);

        for (std::int64_t offset = 0; offset < got; offset += block)
        {
            const int n = static_cast<int> (std::min<std::int64_t> (block, got - offset));
            float* frames = io.data() + static_cast<size_t> (offset) * ch;

            buffer.setSize (channels, n, false, false, true);
            for (int c = 0; c < channels; ++c)
            {
                float* dest = buffer.getWritePointer (c);
                for (int i = 0; i < n; ++i)
                    dest[i] = frames[static_cast<size_t> (i) * ch + static_cast<size_t> (c)];
            }

            processor->processBlock (buffer, midi);

            for (int c = 0; c < channels; ++c)
            {
                const float* src = buffer.getReadPointer (c);
                for (int i = 0; i < n; ++i)
                    frames[static_cast<size_t> (i) * ch + static_cast<size_t> (c)] = src[i];
            }

            // The block made one history frame per 128-sample chunk, the last one shorter.
            int chunkStart = 0;
            for (int got2; (got2 = processor->pullHistory (pulled.data())) > 0;)
            {
                for (int k = 0; k < got2; ++k)
                {
                    const int length = std::min (128, n - chunkStart);
                    chunkStart += length;
                    const auto& f = pulled[static_cast<size_t> (k)];
                    sibilance.add (f.essReductionDb, length);
                    pops.add (f.popReductionDb, length);
                    if (request.keepHistory)
                    {
                        result.history.push_back (f);
                        result.historyLengths.push_back (static_cast<std::uint16_t> (length));
                    }
                }
            }
        }

        outputPeak = peakOf (io.data(), static_cast<size_t> (got) * ch, outputPeak);
        outputLoudness.add (io.data(), got);

        if (! writer.write (io.data(), got))
            return fail (request.output.string() + ": could not be written (is the disk full?)");

        result.frames += got;
        framesDone.fetch_add (got);
    }

    if (! writer.close (error))
        return fail (request.output.string() + ": " + error);

    std::error_code ec;
    std::filesystem::rename (temporary, request.output, ec);
    if (ec)
        return fail (request.output.string() + ": could not be put in place (" + ec.message() + ")");
    cleanup.keep = true;

    result.sibilance = sibilance.figures (in.sampleRate);
    result.pops = pops.figures (in.sampleRate);
    result.inputPeakDb = toDb (inputPeak);
    result.outputPeakDb = toDb (outputPeak);
    result.inputLoudness = inputLoudness.integrated();
    result.outputLoudness = outputLoudness.integrated();
    result.clippedSamples = writer.clippedSamples();
    result.renderSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    result.ok = true;
    return result;
}
