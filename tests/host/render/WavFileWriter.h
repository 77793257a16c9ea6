#pragma once

#include <string>
#include <vector>

/** Writes audio as a RIFF WAVE file: 16-bit PCM (clipped to full scale) or 32-bit IEEE float. */
struct WavFileWriter
{
    /** Every channel must hold the same number of samples. Returns false, with the reason in error,
        when the file cannot be written.
    */
    static bool write (const std::string& path, const std::vector<std::vector<float>>& channels,
                       int sampleRate, int bitsPerSample, std::string& error);
};
