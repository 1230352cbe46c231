/*
 * Reads a whole WAV file into memory, checks the RIFF/WAVE header, then walks the chunks. A "fmt "
 * chunk records the channel count and rate and rejects anything but 16-bit PCM in mono or stereo.
 * The first "data" chunk after it is turned into one float vector per channel and returned. Every
 * failure comes back as a WavFile with no channels and an error that names the path and the
 * reason, so callers check error before using the samples.
 */
#include "WavFile.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace orvantest
{
namespace
{
std::uint32_t le32 (const unsigned char* p)
{
    return static_cast<std::uint32_t> (p[0]) | (static_cast<std::uint32_t> (p[1]) << 8)
         | (static_cast<std::uint32_t> (p[2]) << 16) | (static_cast<std::uint32_t> (p[3]) << 24);
}

// Both bytes are promoted to int before the shift, so the high byte is not lost.
std::uint16_t le16 (const unsigned char* p)
{
    return static_cast<std::uint16_t> (p[0] | (p[1] << 8));
}

WavFile failure (const std::string& path, const std::string& why)
{
    WavFile f;
    f.error = path + ": " + why;
    return f;
}
} // namespace

WavFile readWav16 (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return failure (path, "cannot be opened (missing?)");
    // The whole file is read at once; the chunk walk below indexes this buffer directly.
    const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

    if (bytes.size() < 12 || std::string (bytes.begin(), bytes.begin() + 4) != "RIFF"
        || std::string (bytes.begin() + 8, bytes.begin() + 12) != "WAVE")
        return failure (path, "not a RIFF/WAVE file");

    int channelCount = 0;
    std::uint32_t rate = 0;
    bool haveFormat = false;
    // Offset 12 skips "RIFF", the 4-byte RIFF size and "WAVE"; each chunk then has an 8-byte
    // header of id and little-endian size.
    std::size_t pos = 12;
    while (pos + 8 <= bytes.size())
    {
        const std::string id (bytes.begin() + static_cast<long> (pos), bytes.begin() + static_cast<long> (pos + 4));
        const std::size_t size = le32 (&bytes[pos + 4]);
        const std::size_t body = pos + 8;
        // Only the data chunk may claim more bytes than the file holds: a truncated recording is
        // read up to the end of the file.
        if (body + size > bytes.size() && id != "data")
            return failure (path, "chunk '" + id + "' runs past the end of the file");

        if (id == "fmt ")
        {
            if (size < 16)
                return failure (path, "format chunk too short");
            std::uint16_t format = le16 (&bytes[body]);
            // In the extensible format the sub-format GUID starts 24 bytes into the body, and its
            // first two bytes hold the ordinary format code.
            if (format == 0xFFFE && size >= 26) // extensible: the sub-format's first two bytes
                format = le16 (&bytes[body + 24]);
            channelCount = le16 (&bytes[body + 2]);
            rate = le32 (&bytes[body + 4]);
            const int bits = le16 (&bytes[body + 14]);
            if (format != 1 || bits != 16)
                return failure (path, "only 16-bit PCM is supported");
            if (channelCount != 1 && channelCount != 2)
                return failure (path, "only mono and stereo are supported");
            haveFormat = true;
        }
        else if (id == "data")
        {
            if (! haveFormat)
                return failure (path, "data before format");
            const std::size_t available = std::min (size, bytes.size() - body);
            // Integer division drops a trailing partial frame: 10 stereo bytes give 2 frames, and
            // the last 2 bytes are ignored.
            const auto frames = available / (2u * static_cast<std::size_t> (channelCount));
            WavFile f;
            f.sampleRate = rate;
            f.channels.assign (static_cast<std::size_t> (channelCount), std::vector<float> (frames));
            for (std::size_t n = 0; n < frames; ++n)
                for (std::size_t c = 0; c < f.channels.size(); ++c)
                {
                    // Samples are interleaved, so frame n of channel c sits at byte 2 * (n *
                    // channels + c); the int16 cast restores the sign.
                    const auto raw = static_cast<std::int16_t> (le16 (&bytes[body + 2 * (n * f.channels.size() + c)]));
                    // Dividing by 32768 maps -32768 to exactly -1 and 32767 to just under 1.
                    f.channels[c][n] = static_cast<float> (raw) / 32768.0f;
                }
            return f;
        }
        // A chunk of size 15 is followed by one pad byte, so the next header starts at body + 16.
        pos = body + size + (size & 1u); // chunks are padded to an even length
    }
    return failure (path, "no data chunk");
}
} // namespace orvantest
