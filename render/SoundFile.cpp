/*
 * Wraps libsndfile so the renderer reads and writes interleaved floats. Free functions choose the
 * output format, check it with libsndfile and describe it. SoundFileReader and SoundFileWriter
 * keep the SNDFILE handle as a void pointer, so the header does not need sndfile.h. For integer
 * PCM they convert samples themselves through sf_readf_int and sf_writef_int, using a reusable int
 * buffer; every other subtype goes through libsndfile's own float calls. Call open before read or
 * write. Call the writer's close to find out whether the file was finished; the destructors close
 * silently.
 */
#include "SoundFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace
{
// Restores the opaque pointer stored in both classes to libsndfile's handle type.
SNDFILE* handle (void* p) noexcept { return static_cast<SNDFILE*> (p); }

std::string lowerExtension (const std::filesystem::path& path)
{
    auto ext = path.extension().string();
    // Lower-cases the extension so ".WAV" matches ".wav". The cast to unsigned char keeps tolower
    // defined for bytes above 127.
    std::transform (ext.begin(), ext.end(), ext.begin(), [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
    return ext;
}

} // namespace

int pcmBits (int format) noexcept
{
    // Only the subtype bits count: signed and unsigned 8-bit both give 8, and float or compressed
    // subtypes give 0.
    switch (format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return 8;
        case SF_FORMAT_PCM_16: return 16;
        case SF_FORMAT_PCM_24: return 24;
        case SF_FORMAT_PCM_32: return 32;
        default:               return 0;
    }
}

int majorFormatForExtension (const std::filesystem::path& path) noexcept
{
    const auto ext = lowerExtension (path);
    // Matched without regard to case, so "Take.AIFC" gives AIFF.
    if (ext == ".wav" || ext == ".wave")
        return SF_FORMAT_WAV;
    if (ext == ".aif" || ext == ".aiff" || ext == ".aifc")
        return SF_FORMAT_AIFF;
    if (ext == ".flac")
        return SF_FORMAT_FLAC;
    return 0;
}

std::string describeFormat (int format)
{
    // The names of the major format and the subtype are looked up separately. The structs start
    // zeroed, so a name the call does not fill stays null and the fallback text is used.
    SF_FORMAT_INFO major {}, sub {};
    major.format = format & SF_FORMAT_TYPEMASK;
    sub.format = format & SF_FORMAT_SUBMASK;
    sf_command (nullptr, SFC_GET_FORMAT_INFO, &major, sizeof (major));
    sf_command (nullptr, SFC_GET_FORMAT_INFO, &sub, sizeof (sub));
    return std::string (major.name != nullptr ? major.name : "unknown container") + ", "
         + (sub.name != nullptr ? sub.name : "unknown encoding");
}

int outputFormatFor (int inputFormat, const std::filesystem::path& output, bool asFloat, int channels,
                     int sampleRate, std::string& error)
{
    // The output's extension wins. A 24-bit WAV input written to "out.flac" becomes FLAC; with an
    // unrecognised extension, the input's own container is kept.
    const int major = majorFormatForExtension (output) != 0 ? majorFormatForExtension (output)
                                                            : (inputFormat & SF_FORMAT_TYPEMASK);
    int sub = asFloat ? SF_FORMAT_FLOAT : (inputFormat & SF_FORMAT_SUBMASK);

    // FLAC holds 8 to 24 bits only; an input in another container keeps its width where it can.
    if (major == SF_FORMAT_FLAC && ! asFloat && pcmBits (sub) == 32)
        sub = SF_FORMAT_PCM_24;
    // A subtype with no PCM width, such as float, also becomes 24-bit in FLAC: a float WAV
    // rendered to .flac without asFloat is written as 24-bit FLAC.
    if (major == SF_FORMAT_FLAC && ! asFloat && pcmBits (sub) == 0)
        sub = SF_FORMAT_PCM_24;

    SF_INFO probe {};
    probe.format = major | sub;
    probe.channels = channels;
    probe.samplerate = sampleRate;
    // The whole combination, including channels and rate, is checked before any file is created,
    // so a bad choice fails without leaving an empty output behind.
    if (sf_format_check (&probe) == 0)
    {
        error = "cannot write " + describeFormat (major | sub) + " to " + output.filename().string()
              + (asFloat ? " (that container has no 32-bit float; use .wav or .aiff)" : "");
        return 0;
    }
    return major | sub;
}

SoundFileReader::~SoundFileReader()
{
    if (file != nullptr)
        sf_close (handle (file));
}

bool SoundFileReader::open (const std::filesystem::path& path, std::string& error)
{
    std::error_code ec;
    // Checks for existence and folders first, to give plainer messages than libsndfile's. The
    // error_code overloads report failure instead of throwing.
    if (! std::filesystem::exists (path, ec))
    {
        error = "no such file";
        return false;
    }
    if (std::filesystem::is_directory (path, ec))
    {
        error = "is a folder, not a sound file";
        return false;
    }

    SF_INFO sfInfo {};
    file = sf_open (path.string().c_str(), SFM_READ, &sfInfo);
    if (file == nullptr)
    {
        // With a null handle, sf_strerror reports why the last open failed.
        error = std::string ("not a sound file that can be read (") + sf_strerror (nullptr) + ")";
        return false;
    }

    info = { sfInfo.format, sfInfo.samplerate, sfInfo.channels, static_cast<std::int64_t> (sfInfo.frames) };
    // A bits value of 0 sends read through libsndfile's float conversion.
    bits = pcmBits (info.format);
    return true;
}

std::int64_t SoundFileReader::read (float* dest, std::int64_t n)
{
    if (bits == 0)
        return static_cast<std::int64_t> (sf_readf_float (handle (file), dest, static_cast<sf_count_t> (n)));

    // libsndfile hands integer PCM over left-justified in 32 bits; scaling by 2^-31 gives
    // exactly s / 2^(bits-1) for up to 24 bits.
    intBuffer.resize (std::max (intBuffer.size(), static_cast<size_t> (n * info.channels)));
    // Counts are in frames; the buffer only grows, to n times the channel count, and is reused on
    // later calls.
    const auto got = static_cast<std::int64_t> (sf_readf_int (handle (file), intBuffer.data(), static_cast<sf_count_t> (n)));
    // A negative count converts nothing.
    const auto count = static_cast<size_t> (std::max<std::int64_t> (got, 0) * info.channels);
    // Exact for up to 24 bits in single precision too: the low byte of a left-justified 24-bit
    // sample is zero, so the integer converts to float without rounding.
    for (size_t i = 0; i < count; ++i)
        dest[i] = static_cast<float> (intBuffer[i]) * (1.0f / 2147483648.0f);
    // Zero frames with an error set means a failure (-1), not the end of the file.
    if (got == 0 && sf_error (handle (file)) != SF_ERR_NO_ERROR)
        return -1;
    return got;
}

SoundFileWriter::~SoundFileWriter()
{
    // Closes without reporting anything; only close tells whether the file was finished.
    if (file != nullptr)
        sf_close (handle (file));
}

bool SoundFileWriter::open (const std::filesystem::path& path, int format, int sampleRate, int numChannels,
                            std::string& error)
{
    SF_INFO sfInfo {};
    sfInfo.format = format;
    sfInfo.samplerate = sampleRate;
    sfInfo.channels = numChannels;
    file = sf_open (path.string().c_str(), SFM_WRITE, &sfInfo);
    if (file == nullptr)
    {
        error = std::string ("cannot create the output (") + sf_strerror (nullptr) + ")";
        return false;
    }
    // The channel count and PCM width are kept for write, which sizes its buffer from them and
    // picks its path by them.
    channels = numChannels;
    bits = pcmBits (format);
    return true;
}

bool SoundFileWriter::write (const float* source, std::int64_t n)
{
    if (bits == 0)
        return sf_writef_float (handle (file), source, static_cast<sf_count_t> (n)) == n;

    // Round to the nearest step of the format (ties to even), clip to its range, and hand it over
    // left-justified; a value that is not a number becomes 0.
    intBuffer.resize (std::max (intBuffer.size(), static_cast<size_t> (n * channels)));
    const auto count = static_cast<size_t> (n * channels);
    // The shift left-justifies the sample: 16-bit samples move up by 16 and 24-bit samples by 8.
    const int shift = 32 - bits;
    size_t i = 0;

#if defined(__SSE2__) || defined(_M_X64)
    // 32-bit PCM skips this path, because a float cannot hold every 32-bit step; it uses the
    // double loop below.
    if (bits <= 24)
    {
        // Up to 24 bits every step is a float, so scaling is exact and the processor's own
        // conversion rounds to nearest, four samples at a time.
        const float scale = std::ldexp (1.0f, bits - 1);
        const __m128 scaleV = _mm_set1_ps (scale);
        const __m128 lowestV = _mm_set1_ps (-scale);
        const __m128 highestV = _mm_set1_ps (scale - 1.0f);
        const __m128i shiftV = _mm_cvtsi32_si128 (shift);
        __m128i overV = _mm_setzero_si128();
        for (; i + 4 <= count; i += 4)
        {
            const __m128 x = _mm_mul_ps (_mm_loadu_ps (source + i), scaleV);
            // True in every lane that holds a number, so NaN lanes can be masked to zero below.
            const __m128 isNumber = _mm_cmpord_ps (x, x);
            // Flags lanes that would round outside the range: for 16 bits, 32767.4 is not counted
            // but 32767.6 is.
            const __m128 over = _mm_or_ps (_mm_cmplt_ps (x, _mm_sub_ps (lowestV, _mm_set1_ps (0.5f))),
                                           _mm_cmpgt_ps (x, _mm_add_ps (highestV, _mm_set1_ps (0.5f))));
            // A true comparison lane is all ones, which is -1, so subtracting it adds one to that
            // lane's count.
            overV = _mm_sub_epi32 (overV, _mm_castps_si128 (_mm_and_ps (over, isNumber)));
            const __m128 bounded = _mm_and_ps (_mm_min_ps (_mm_max_ps (x, lowestV), highestV), isNumber);
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (intBuffer.data() + i), _mm_sll_epi32 (_mm_cvtps_epi32 (bounded), shiftV));
        }
        alignas (16) std::int32_t lanes[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (lanes), overV);
        // Adds up the four lanes' clip counts once, after the loop.
        clipped += lanes[0] + lanes[1] + lanes[2] + lanes[3];
    }
#endif

    // Converts the samples left over when the count is not a multiple of four. It converts every
    // sample for 32-bit PCM or when SSE2 is not available.
    const double scale = std::ldexp (1.0, bits - 1);
    const double lowest = -scale;
    const double highest = scale - 1.0;
    for (; i < count; ++i)
    {
        const double scaled = static_cast<double> (source[i]) * scale;
        // Only NaN differs from itself. nearbyint uses the current rounding mode, which defaults
        // to nearest with ties to even.
        double q = scaled == scaled ? std::nearbyint (scaled) : 0.0;
        if (q < lowest || q > highest)
        {
            q = std::clamp (q, lowest, highest);
            ++clipped;
        }
        // The shift is done unsigned to avoid signed overflow: -1 in 24 bits becomes 0xFFFFFF00,
        // which is -256.
        intBuffer[i] = static_cast<std::int32_t> (static_cast<std::uint32_t> (static_cast<std::int32_t> (q)) << shift);
    }
    // True only if all n frames were written.
    return sf_writef_int (handle (file), intBuffer.data(), static_cast<sf_count_t> (n)) == n;
}

bool SoundFileWriter::close (std::string& error)
{
    // Calling close twice is harmless. Clearing the handle stops the destructor from closing the
    // file again.
    if (file == nullptr)
        return true;
    const int result = sf_close (handle (file));
    file = nullptr;
    if (result != 0)
    {
        error = std::string ("could not finish the output (") + sf_error_number (result) + ")";
        return false;
    }
    return true;
}
