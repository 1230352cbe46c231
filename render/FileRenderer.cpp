/*
 * Runs one sound file through a fresh processor instance and writes the result to a temporary file
 * beside the target, renaming it into place only when every step has succeeded. Three threads
 * share the work. One reads pieces of the file, the calling thread cuts each piece into host
 * blocks and processes it, and one writes the finished pieces. Four pieces cycle through the
 * empty, filled and finished queues. Along the way it tallies input and output peaks, optional
 * integrated loudness, and the processor's per-section reduction history. Any failure returns a
 * result with ok false and an error text, and the temporary file is removed. Processor setup and
 * teardown take turns across concurrent renders.
 */
#include "FileRenderer.h"
#include "SoundFile.h"

#include <OrvanProcessor.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <ebur128.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>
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
        // Destruction takes the same lock as construction, so a render ending on one thread does
        // not tear down framework state while another thread is building.
        const std::lock_guard<std::mutex> lock (setupMutex());
        delete p;
    }
};
using ProcessorPtr = std::unique_ptr<VantorOrvanProcessor, ProcessorDeleter>;

ProcessorPtr makeProcessor (const juce::MemoryBlock& state, int channels, double sampleRate, int blockSize)
{
    const std::lock_guard<std::mutex> lock (setupMutex());
    // The whole setup sequence runs under the lock, from construction through prepareToPlay.
    ProcessorPtr p (new VantorOrvanProcessor());

    // As a host restoring a session: the saved state first, then the layout, then preparation.
    if (state.getSize() > 0)
        p->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    // Any channel count other than 1 gets stereo. Counts outside 1 to 2 are turned away earlier by
    // unsupportedFormat.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    p->setBusesLayout (layout);
    // The rate and block size are recorded before prepareToPlay, as a host does before playback.
    p->setRateAndBufferSizeDetails (sampleRate, blockSize);
    p->prepareToPlay (sampleRate, blockSize);
    return p;
}

struct Loudness
{
    // Measures in integrated-loudness mode only. If init fails, state stays null, add does nothing
    // and integrated reports no value.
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

    // Takes n interleaved frames, not n samples.
    void add (const float* frames, std::int64_t n)
    {
        if (state != nullptr)
            ebur128_add_frames_float (state, frames, static_cast<size_t> (n));
    }

    std::optional<double> integrated() const
    {
        double value = 0.0;
        // A failed query or a non-finite value, such as a measurement of silence, is reported as
        // no value instead of a number.
        if (state == nullptr || ebur128_loudness_global (state, &value) != EBUR128_SUCCESS || ! std::isfinite (value))
            return std::nullopt;
        return value;
    }

    ebur128_state* state;
};

float peakOf (const float* samples, size_t count, float peak) noexcept
{
    // Keeps the running absolute peak. With a minimum of -0.8 and a maximum of 0.5, a running peak
    // of 0.6 becomes 0.8.
    const auto range = juce::FloatVectorOperations::findMinAndMax (samples, count);
    return std::max ({ peak, -range.getStart(), range.getEnd() });
}

double toDb (float gain) noexcept
{
    // Zero or negative gain gives minus infinity. A gain of 0.5 gives about -6.02 dB.
    return gain > 0.0f ? 20.0 * std::log10 (static_cast<double> (gain)) : -std::numeric_limits<double>::infinity();
}

// Sums what the history says about one section.
struct SectionTally
{
    std::int64_t reducingFrames = 0;
    double reductionTimesFrames = 0.0;
    float maxReduction = 0.0f;

    // Every frame counts toward the maximum. Only frames at or above the threshold count toward
    // time and mean.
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
        // For 48000 reducing frames at 3 dB and a rate of 48000, this gives 1 second, a maximum of
        // 3 and a mean of 3. With no reducing frames, the mean is 0.
        return { static_cast<double> (reducingFrames) / sampleRate, static_cast<double> (maxReduction),
                 reducingFrames > 0 ? reductionTimesFrames / static_cast<double> (reducingFrames) : 0.0 };
    }
};

// A piece of the file on its way from the reader through the processor to the writer.
struct Piece
{
    std::vector<float> samples;   // interleaved
    std::int64_t frames = 0;      // frames held; 0 at the end of the file, -1 after a read error
};

// Hands pieces from one thread to another. pop() waits for a piece, and returns null once the
// queue is closed and empty; a piece pushed after closing is dropped.
class PieceQueue
{
public:
    void push (Piece* piece)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            if (closed)
                return;
            pieces.push_back (piece);
        }
        // Waking after the lock is released lets the woken thread take the lock at once.
        ready.notify_one();
    }

    Piece* pop()
    {
        std::unique_lock<std::mutex> lock (mutex);
        // The predicate guards against spurious wake-ups.
        ready.wait (lock, [this] { return closed || ! pieces.empty(); });
        // After close, pieces still queued are handed out. Null comes back only when none are
        // left.
        if (pieces.empty())
            return nullptr;
        auto* piece = pieces.front();
        pieces.pop_front();
        return piece;
    }

    void close()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            closed = true;
        }
        ready.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Piece*> pieces;
    bool closed = false;
};

// The reading and writing threads. finish() lets the writer write everything handed to it and
// then stops both; leaving the scope early stops them too.
struct IoThreads
{
    std::thread reading, writing;
    std::array<PieceQueue*, 3> queues;   // empty, filled, finished

    // This runs twice on the normal path, once explicitly and once from the destructor. Repeat
    // closes change nothing, and joined threads are no longer joinable, so the second call does
    // nothing.
    void finish()
    {
        // Closing the finished queue first lets the writer drain everything already handed to it
        // before it exits.
        queues[2]->close();          // the writer drains what it was given, then ends
        if (writing.joinable())
            writing.join();
        queues[0]->close();          // the reader, if still waiting for an empty piece, ends
        queues[1]->close();
        if (reading.joinable())
            reading.join();
    }

    ~IoThreads() { finish(); }
};

std::filesystem::path temporaryBeside (const std::filesystem::path& target)
{
    // Concurrent renders share the generator, so the mutex serialises its use.
    static std::mutex m;
    static std::mt19937_64 random { std::random_device {}() };
    const std::lock_guard<std::mutex> lock (m);
    std::string name (".");
    name += target.filename().string();
    name += ".orvan-";
    name += std::to_string (random() % 1000000000ull);
    name += ".tmp";
    // The name is a dot, the target's filename, ".orvan-", a random number below 10^9 and ".tmp".
    // It sits in the target's own folder, so the final rename stays within that folder.
    return target.parent_path() / name;
}
} // namespace

std::string unsupportedFormat (const SoundFileFormat& format)
{
    // An empty string means the format is supported. Accepted formats have 1 or 2 channels and a
    // rate from 22050 to 192000 Hz inclusive.
    if (format.channels < 1 || format.channels > 2)
        return "has " + std::to_string (format.channels) + " channels; the plug-in takes mono or stereo";
    if (format.sampleRate < 22050 || format.sampleRate > 192000)
        return "is at " + std::to_string (format.sampleRate) + " Hz; rates from 22050 to 192000 Hz are supported";
    return {};
}

RenderResult renderFile (const RenderRequest& request, RenderProgress& progress, const std::atomic<bool>& cancel)
{
    RenderResult result;
    result.input = request.input;
    result.output = request.output;
    const auto started = std::chrono::steady_clock::now();

    // Returns a copy of the result with ok false and the error filled in. Fields set before the
    // failure, such as the format descriptions, are kept.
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

    if (const auto why = unsupportedFormat (in); ! why.empty())
        return fail (why);

    const int outFormat = outputFormatFor (in.format, request.output, request.asFloat, in.channels, in.sampleRate, error);
    // A format code of 0 means no output format fits. The reason is then in error.
    if (outFormat == 0)
        return fail (error);
    result.outputFormat = describeFormat (outFormat);

    // An output in a folder that does not exist yet gets its folder.
    std::error_code folderError;
    // A folder error is ignored here. If the folder still does not exist, opening the writer fails
    // and reports it.
    if (request.output.has_parent_path())
        std::filesystem::create_directories (request.output.parent_path(), folderError);

    const auto temporary = temporaryBeside (request.output);
    SoundFileWriter writer;
    if (! writer.open (temporary, outFormat, in.sampleRate, in.channels, error))
        return fail (request.output.string() + ": " + error);

    // From here on a failure must take the temporary file with it (closed first, as some systems
    // cannot remove an open file).
    struct RemoveUnlessKept
    {
        std::filesystem::path path;
        SoundFileWriter& file;
        bool keep = false;
        ~RemoveUnlessKept()
        {
            if (keep)
                return;
            std::string ignored;
            file.close (ignored);
            std::error_code ec;
            std::filesystem::remove (path, ec);
        }
    } cleanup { temporary, writer };

    // The block size is forced to at least 1 frame.
    const int block = std::max (request.blockSize, 1);
    const int channels = in.channels;
    auto processor = makeProcessor (request.state, channels, in.sampleRate, block);

    // The file is read and written in pieces of about 8192 frames, each cut into host blocks.
    // Reading the next pieces and writing the finished ones run on threads of their own, so the
    // processor seldom waits for the disk.
    const std::int64_t ioFrames = static_cast<std::int64_t> (block) * std::max (1, 8192 / block);
    const auto ch = static_cast<size_t> (channels);
    // Four pieces let the reader, the processor and the writer each hold one, with one to spare.
    std::array<Piece, 4> pieces;
    for (auto& piece : pieces)
        piece.samples.resize (static_cast<size_t> (ioFrames) * ch);

    PieceQueue empty, filled, finished;
    for (auto& piece : pieces)
        empty.push (&piece);
    // Set by the writer thread and read by this thread between pieces.
    std::atomic<bool> writeFailed { false };

    // Declared after everything its threads touch, so on any early return the threads stop before
    // the queues, pieces, reader, writer and cleanup are destroyed.
    IoThreads io {
        std::thread ([&]
        {
            while (auto* piece = empty.pop())
            {
                piece->frames = reader.read (piece->samples.data(), ioFrames);
                filled.push (piece);
                // The piece marking end of file (0) or a read error (-1) is still pushed, so the
                // processing loop learns of it. The reader then stops.
                if (piece->frames <= 0)
                    break;
            }
        }),
        std::thread ([&]
        {
            while (auto* piece = finished.pop())
            {
                // After the first failure, writing stops, but pieces keep going back to the empty
                // queue so the reader and processor are not left waiting.
                if (! writeFailed.load() && ! writer.write (piece->samples.data(), piece->frames))
                    writeFailed.store (true);
                empty.push (piece);
            }
        }),
        { &empty, &filled, &finished }
    };

    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    // One pull returns at most historyPullLimit frames.
    std::array<HistoryFrame, VantorOrvanProcessor::historyPullLimit> pulled {};

    std::optional<Loudness> inputLoudness, outputLoudness;
    if (request.measureLoudness)
    {
        inputLoudness.emplace (channels, in.sampleRate);
        outputLoudness.emplace (channels, in.sampleRate);
    }
    SectionTally sibilance, pops;
    float inputPeak = 0.0f, outputPeak = 0.0f;

    for (;;)
    {
        auto* piece = filled.pop();
        // Null means the filled queue was closed. A count of 0 is the end of the file.
        if (piece == nullptr || piece->frames == 0)
            break;
        if (piece->frames < 0)
            return fail ("could not be read to the end");
        // Cancellation is checked once per piece, so a stop takes effect within about one piece of
        // audio.
        if (cancel.load())
            return fail ("stopped before it was finished");
        if (writeFailed.load())
            return fail (request.output.string() + ": could not be written (is the disk full?)");

        const auto got = piece->frames;
        float* const samples = piece->samples.data();
        // The input peak and input loudness are taken before processing, because processing
        // overwrites these samples in place.
        inputPeak = peakOf (samples, static_cast<size_t> (got) * ch, inputPeak);
        if (inputLoudness)
            inputLoudness->add (samples, got);

        for (std::int64_t offset = 0; offset < got; offset += block)
        {
            const int n = static_cast<int> (std::min<std::int64_t> (block, got - offset));
            float* frames = samples + static_cast<size_t> (offset) * ch;

            // The buffer was allocated at full block size, so shrinking it for a short final block
            // does not reallocate.
            buffer.setSize (channels, n, false, false, true);
            for (int c = 0; c < channels; ++c)
            {
                float* dest = buffer.getWritePointer (c);
                for (int i = 0; i < n; ++i)
                    dest[i] = frames[static_cast<size_t> (i) * ch + static_cast<size_t> (c)];
            }

            // The MIDI buffer is always empty.
            processor->processBlock (buffer, midi);

            for (int c = 0; c < channels; ++c)
            {
                const float* src = buffer.getReadPointer (c);
                for (int i = 0; i < n; ++i)
                    frames[static_cast<size_t> (i) * ch + static_cast<size_t> (c)] = src[i];
            }

            // The block made one history frame per 128-sample chunk, the last one shorter.
            int chunkStart = 0;
            // Pulls repeat until none remain, since a block can yield more frames than one pull
            // returns.
            for (int pulledCount; (pulledCount = processor->pullHistory (pulled.data())) > 0;)
            {
                for (int k = 0; k < pulledCount; ++k)
                {
                    // For n = 300, the lengths are 128, 128 and 44. Any frames beyond the block's
                    // chunks get length 0.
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

        // The output figures are taken from the same samples after every block of the piece has
        // been processed.
        outputPeak = peakOf (samples, static_cast<size_t> (got) * ch, outputPeak);
        if (outputLoudness)
            outputLoudness->add (samples, got);

        finished.push (piece);
        result.frames += got;
        progress.frames.fetch_add (got);
        // Microseconds are truncated per piece. 8192 frames at 48000 Hz add 170666.
        progress.audioMicroseconds.fetch_add (got * 1000000 / in.sampleRate);
    }

    // Joining the writer first guarantees every piece has been written before the file is closed.
    // Only after that join is writeFailed final.
    io.finish();
    if (writeFailed.load())
        return fail (request.output.string() + ": could not be written (is the disk full?)");

    // Closing can fail too, and that counts as a write failure.
    if (! writer.close (error))
        return fail (request.output.string() + ": " + error);

    std::error_code ec;
    std::filesystem::rename (temporary, request.output, ec);
    if (ec)
        return fail (request.output.string() + ": could not be put in place (" + ec.message() + ")");
    // From here the temporary path no longer exists, so cleanup must neither close the writer
    // again nor try to remove the file.
    cleanup.keep = true;

    result.sibilance = sibilance.figures (in.sampleRate);
    result.pops = pops.figures (in.sampleRate);
    result.inputPeakDb = toDb (inputPeak);
    result.outputPeakDb = toDb (outputPeak);
    if (inputLoudness && outputLoudness)
    {
        result.inputLoudness = inputLoudness->integrated();
        result.outputLoudness = outputLoudness->integrated();
    }
    // The count comes from the writer and is read after the file was closed.
    result.clippedSamples = writer.clippedSamples();
    result.renderSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    result.ok = true;
    return result;
}
