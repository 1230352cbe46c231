#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Reading and writing sound files through libsndfile, as interleaved floats.
//
// Integer PCM is converted here rather than by the library: a 16- or 24-bit sample s reads as
// exactly s / 2^(bits-1), and a float written back rounds to the nearest step and clips to the
// format's range, so audio that passes through unchanged comes out bit for bit as it went in.
struct SoundFileFormat
{
    int format = 0;          // libsndfile's major format | subtype
    int sampleRate = 0;
    int channels = 0;
    std::int64_t frames = 0;
};

class SoundFileReader
{
public:
    SoundFileReader() = default;
    ~SoundFileReader();
    SoundFileReader (const SoundFileReader&) = delete;
    SoundFileReader& operator= (const SoundFileReader&) = delete;

    // False with error set (naming why) when the file cannot be read.
    bool open (const std::filesystem::path&, std::string& error);
    const SoundFileFormat& format() const noexcept { return info; }

    // Reads up to n frames into dest (n * channels floats); returns the frames read, 0 at the end,
    // -1 on a read error.
    std::int64_t read (float* dest, std::int64_t n);

private:
    void* file = nullptr;
    SoundFileFormat info;
    int bits = 0;            // integer PCM width, 0 for float formats and the rest
    std::vector<std::int32_t> intBuffer;   // integer PCM on its way to or from libsndfile
};

class SoundFileWriter
{
public:
    SoundFileWriter() = default;
    ~SoundFileWriter();
    SoundFileWriter (const SoundFileWriter&) = delete;
    SoundFileWriter& operator= (const SoundFileWriter&) = delete;

    bool open (const std::filesystem::path&, int format, int sampleRate, int channels, std::string& error);

    // Writes n frames; false on a write error (a full disk, say).
    bool write (const float* source, std::int64_t n);

    // Flushes and closes; false with error set if the file could not be finished.
    bool close (std::string& error);

    // Samples that lay beyond an integer format's range and were clipped.
    std::int64_t clippedSamples() const noexcept { return clipped; }

private:
    void* file = nullptr;
    int channels = 0;
    int bits = 0;
    std::vector<std::int32_t> intBuffer;   // integer PCM on its way to or from libsndfile
    std::int64_t clipped = 0;
};

// The width of an integer PCM subtype (8, 16, 24 or 32), or 0 for any other.
int pcmBits (int format) noexcept;

// The major format to write for a file name: WAV, AIFF or FLAC by its extension, or 0 when the
// extension names none of them.
int majorFormatForExtension (const std::filesystem::path&) noexcept;

// The output format for an input format: its major format replaced by the output's (when the
// output's extension names one), its subtype replaced by 32-bit float when asked. 0 with error
// set when libsndfile cannot write that combination.
int outputFormatFor (int inputFormat, const std::filesystem::path& output, bool asFloat, int channels,
                     int sampleRate, std::string& error);

// "WAV, 24-bit PCM" and the like.
std::string describeFormat (int format);
