/*
 * Builds a complete RIFF WAVE image in memory with LittleEndianBuffer, then writes it to disk in a
 * single call. The header is a fmt chunk, plus, for float output, a two-byte zero extension and a
 * fact chunk holding the frame count. The data chunk follows, with samples interleaved frame by
 * frame. Input is checked before anything is built, so rejected input never opens the file.
 */
#include "render/WavFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace
{
    class LittleEndianBuffer
    {
    public:
        void text (const char* fourCharacters)      { bytes.insert (bytes.end(), fourCharacters, fourCharacters + 4); }
        void u16 (uint32_t value)                   { put (value, 2); }
        void u32 (uint32_t value)                   { put (value, 4); }

        // Writes the lowest byte first, so put(0x1234, 2) gives 0x34 0x12; bits above numBytes * 8
        // are dropped.
        void put (uint32_t value, int numBytes)
        {
            for (int i = 0; i < numBytes; ++i)
                bytes.push_back (static_cast<char> ((value >> (8 * i)) & 0xff));
        }

        std::vector<char> bytes;
    };

    constexpr uint32_t formatPcm = 1;
    constexpr uint32_t formatFloat = 3;
}

bool WavFileWriter::write (const std::string& path, const std::vector<std::vector<float>>& channels,
                           int sampleRate, int bitsPerSample, std::string& error)
{
    if (channels.empty() || (bitsPerSample != 16 && bitsPerSample != 32) || sampleRate <= 0)
    {
        error = "nothing to write, or an unsupported format";
        return false;
    }

    const auto numFrames = channels.front().size();

    for (const auto& channel : channels)
    {
        if (channel.size() != numFrames)
        {
            error = "the channels differ in length";
            return false;
        }
    }

    const auto numChannels = static_cast<uint32_t> (channels.size());
    const auto bytesPerSample = static_cast<uint32_t> (bitsPerSample / 8);
    // For example, 96,000 frames of stereo float data take 96,000 * 2 * 4 = 768,000 bytes.
    const auto dataSize = static_cast<uint32_t> (numFrames) * numChannels * bytesPerSample;
    const auto isFloat = bitsPerSample == 32;

    LittleEndianBuffer out;
    out.text ("RIFF");
    // The RIFF size counts everything after the first 8 bytes. For PCM that is "WAVE" (4) plus the
    // fmt chunk (8 + 16). Float output has a 26-byte fmt chunk with its extension and adds the
    // 12-byte fact chunk. The data chunk header (8) and the samples are added at the end.
    out.u32 ((isFloat ? 4 + 26 + 12 : 4 + 24) + 8 + dataSize);
    out.text ("WAVE");

    out.text ("fmt ");
    out.u32 (isFloat ? 18 : 16);
    out.u16 (isFloat ? formatFloat : formatPcm);
    out.u16 (numChannels);
    out.u32 (static_cast<uint32_t> (sampleRate));
    // The byte rate is the sample rate times the frame size; for example 44100 * 2 channels * 2
    // bytes = 176,400.
    out.u32 (static_cast<uint32_t> (sampleRate) * numChannels * bytesPerSample);
    out.u16 (numChannels * bytesPerSample);
    out.u16 (static_cast<uint32_t> (bitsPerSample));

    if (isFloat)
    {
        out.u16 (0);            // no extension
        out.text ("fact");      // required for non-PCM formats
        out.u32 (4);
        out.u32 (static_cast<uint32_t> (numFrames));
    }

    out.text ("data");
    out.u32 (dataSize);

    out.bytes.reserve (out.bytes.size() + dataSize);

    for (size_t frame = 0; frame < numFrames; ++frame)
    {
        for (const auto& channel : channels)
        {
            const auto sample = channel[frame];

            if (isFloat)
            {
                uint32_t bits = 0;
                // The float's bits are stored unchanged, so values beyond ±1 survive in 32-bit
                // output.
                std::memcpy (&bits, &sample, sizeof (bits));
                out.u32 (bits);
            }
            else
            {
                // Samples are clamped to ±1 and scaled by 32767, so -1.0 becomes -32767 rather
                // than -32768. For example 0.5 gives lround(16383.5) = 16384, because halves round
                // away from zero.
                const auto scaled = std::lround (std::clamp (sample, -1.0f, 1.0f) * 32767.0f);
                out.u16 (static_cast<uint32_t> (static_cast<uint16_t> (static_cast<int16_t> (scaled))));
            }
        }
    }

    // trunc replaces any existing file. A failure either to open or to write shows in the stream
    // state checked below.
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file.write (out.bytes.data(), static_cast<std::streamsize> (out.bytes.size()));

    if (! file)
    {
        error = "cannot write " + path;
        return false;
    }

    return true;
}
