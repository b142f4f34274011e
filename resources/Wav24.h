// The one WAV writer of the resource generators: 24-bit PCM stereo, the plain 44-byte
// header, samples rounded to nearest (ties to even) and limited to full scale.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace wavelorn::resources
{
// Frames are interleaved left then right after a 44-byte header, and only as many frames as the
// shorter channel holds are written. For example, 44100 frames give 264600 data bytes and a
// 264644-byte result.
inline std::vector<unsigned char> encodeWav24Stereo (const std::vector<double>& left,
                                                     const std::vector<double>& right,
                                                     std::uint32_t sampleRate)
{
    constexpr std::uint32_t numChannels = 2, bytesPerSample = 3;
    const auto frames = (std::uint32_t) std::min (left.size(), right.size());
    const std::uint32_t dataBytes = frames * numChannels * bytesPerSample;

    std::vector<unsigned char> bytes;
    bytes.reserve (44 + dataBytes);
    // Writes the low byteCount bytes of the value, least significant first, as RIFF expects: put
    // (16, 4) gives 10 00 00 00.
    const auto put = [&bytes] (std::uint32_t value, int byteCount)
    {
        for (int i = 0; i < byteCount; ++i)
            bytes.push_back ((unsigned char) ((value >> (8 * i)) & 0xff));
    };
    const auto tag = [&bytes] (const char* text)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back ((unsigned char) text[i]);
    };

    // The RIFF size counts everything after its own eight bytes: the 36 remaining header bytes
    // plus the samples.
    tag ("RIFF"); put (36 + dataBytes, 4); tag ("WAVE");
    tag ("fmt "); put (16, 4);
    put (1, 2); // PCM
    put (numChannels, 2);
    put (sampleRate, 4);
    put (sampleRate * numChannels * bytesPerSample, 4);
    put (numChannels * bytesPerSample, 2);
    put (8 * bytesPerSample, 2);
    tag ("data"); put (dataBytes, 4);

    constexpr double fullScale = 8388608.0; // 2^23
    for (std::uint32_t n = 0; n < frames; ++n)
        for (const auto* channel : { &left, &right })
        {
            const double scaled = std::nearbyint ((*channel)[n] * fullScale);
            // Clamping keeps samples within -8388608..8388607, so 1.0 becomes 8388607. Going
            // through int32 keeps two's complement, so -1 is written as ff ff ff.
            put ((std::uint32_t) (std::int32_t) std::clamp (scaled, -fullScale, fullScale - 1.0), 3);
        }

    return bytes;
}

/** Writes the bytes to the file; false (with a message) when that fails. */
inline bool writeFile (const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::FILE* file = std::fopen (path.c_str(), "wb");
    if (file == nullptr)
    {
        std::perror (path.c_str());
        return false;
    }

    const bool written = std::fwrite (bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The file is closed even after a short write, and a failing close also counts as failure.
    if (std::fclose (file) != 0 || ! written)
    {
        std::fprintf (stderr, "could not write %s\n", path.c_str());
        return false;
    }

    return true;
}
} // namespace wavelorn::resources
