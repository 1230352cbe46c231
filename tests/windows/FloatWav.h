/*
 * Converts WAV files to an interleaved float buffer and back. read walks the RIFF chunks in order
 * and takes the channel count, rate, format and bit depth from the fmt chunk. It converts the
 * first data chunk it meets with those values, so a data chunk that comes before any fmt chunk is
 * reported as unsupported. writeFloat builds a 44-byte header and the little-endian samples in
 * memory, then writes them in one call. le32 and le16 put bytes together least significant first,
 * whatever the machine's byte order.
 */
#pragma once

// Reads 16-bit PCM and 32-bit float WAV files and writes 32-bit float ones: the files the Windows
// host and the Linux side exchange. Standard C++ only, so both sides share it.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace orvanwav
{
struct Sound
{
    int channels = 0;
    int sampleRate = 0;
    std::vector<float> frames; // interleaved
    std::string error;         // empty when the file was read

    // frames holds channels samples per frame, so the frame count is a division, and zero channels
    // gives 0 instead of a division by zero.
    std::size_t numFrames() const { return channels > 0 ? frames.size() / static_cast<std::size_t> (channels) : 0; }
};

inline std::uint32_t le32 (const unsigned char* p)
{
    return p[0] | (std::uint32_t (p[1]) << 8) | (std::uint32_t (p[2]) << 16) | (std::uint32_t (p[3]) << 24);
}
inline std::uint16_t le16 (const unsigned char* p) { return static_cast<std::uint16_t> (p[0] | (p[1] << 8)); }

inline Sound read (const std::string& path)
{
    Sound s;
    std::ifstream in (path, std::ios::binary);
    const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
    {
        s.error = "not a WAV file: " + path;
        return s;
    }
    int format = 0, bits = 0;
    // Each chunk is a 4-byte id, a 4-byte size and a body. The walk stops when fewer than 8 bytes
    // remain or when a chunk claims more bytes than the file holds.
    for (std::size_t pos = 12; pos + 8 <= bytes.size();)
    {
        const auto size = static_cast<std::size_t> (le32 (bytes.data() + pos + 4));
        const unsigned char* body = bytes.data() + pos + 8;
        if (pos + 8 + size > bytes.size())
            break;
        if (std::memcmp (bytes.data() + pos, "fmt ", 4) == 0 && size >= 16)
        {
            format = le16 (body);
            s.channels = le16 (body + 2);
            s.sampleRate = static_cast<int> (le32 (body + 4));
            bits = le16 (body + 14);
            if (format == 0xfffe && size >= 26)
                format = le16 (body + 24); // the sub-format of an extensible header
        }
        else if (std::memcmp (bytes.data() + pos, "data", 4) == 0)
        {
            if (format == 1 && bits == 16)
                for (std::size_t i = 0; i + 2 <= size; i += 2)
                    s.frames.push_back (static_cast<float> (static_cast<std::int16_t> (le16 (body + i))) / 32768.0f);
            else if (format == 3 && bits == 32)
                for (std::size_t i = 0; i + 4 <= size; i += 4)
                {
                    const std::uint32_t u = le32 (body + i);
                    float f;
                    // memcpy reads the four bytes as a float without breaking aliasing rules.
                    std::memcpy (&f, &u, 4);
                    s.frames.push_back (f);
                }
            else
                s.error = "unsupported sample format in " + path;
            return s;
        }
        // An odd-sized chunk is followed by one pad byte, so a 15-byte body moves pos on by 24.
        pos += 8 + size + (size & 1);
    }
    s.error = "no sound data in " + path;
    return s;
}

inline bool writeFloat (const std::string& path, const Sound& s)
{
    std::vector<unsigned char> out;
    const auto put32 = [&out] (std::uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back (static_cast<unsigned char> (v >> (8 * i))); };
    const auto put16 = [&out] (std::uint32_t v) { out.push_back (static_cast<unsigned char> (v)); out.push_back (static_cast<unsigned char> (v >> 8)); };
    const auto dataBytes = static_cast<std::uint32_t> (s.frames.size() * 4);
    out.insert (out.end(), { 'R', 'I', 'F', 'F' });
    // The RIFF size counts what follows this field: 4 for WAVE, 24 for the fmt chunk and 8 for the
    // data header, so 1000 samples give 36 + 4000 = 4036.
    put32 (36 + dataBytes);
    out.insert (out.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    put32 (16);
    put16 (3);
    put16 (static_cast<std::uint32_t> (s.channels));
    put32 (static_cast<std::uint32_t> (s.sampleRate));
    // Byte rate and block align for 4-byte samples: 48000 Hz stereo gives 384000 and 8.
    put32 (static_cast<std::uint32_t> (s.sampleRate * s.channels * 4));
    put16 (static_cast<std::uint32_t> (s.channels * 4));
    put16 (32);
    out.insert (out.end(), { 'd', 'a', 't', 'a' });
    put32 (dataBytes);
    for (const float f : s.frames)
    {
        std::uint32_t u;
        std::memcpy (&u, &f, 4);
        put32 (u);
    }
    std::ofstream file (path, std::ios::binary);
    file.write (reinterpret_cast<const char*> (out.data()), static_cast<std::streamsize> (out.size()));
    // The stream's state after the write decides the result, so a path that cannot be opened
    // returns false.
    return static_cast<bool> (file);
}
} // namespace orvanwav
