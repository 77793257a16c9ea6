/*
 * End-to-end tests of the tollvane-render command. Each test runs the program through the shell
 * inside a fresh temporary folder, with all its output captured in a text file for failure
 * messages. The test then reads the WAV file it wrote with a small RIFF parser and checks the
 * format fields, the length and where sound occurs. The fixture creates the folder in SetUp and
 * deletes it, with its contents, in TearDown. readWav decodes 32-bit float samples, and treats
 * every other format as 16-bit integer, into one float vector per channel; peakOf finds the
 * loudest sample in a range.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
    namespace fs = std::filesystem;

    // ok is set only after a data chunk has been decoded following a fmt chunk with non-zero
    // channels and bits.
    struct WavFile
    {
        bool ok = false;
        int format = 0, numChannels = 0, sampleRate = 0, bitsPerSample = 0;
        std::vector<std::vector<float>> channels;
    };

    // Assembles numBytes bytes from offset, treating the last byte as most significant; for
    // example 0x44 0xac 0x00 0x00 gives 44100. The caller keeps offset + numBytes within bytes.
    uint32_t littleEndian (const std::vector<char>& bytes, size_t offset, int numBytes)
    {
        uint32_t value = 0;

        for (int i = numBytes - 1; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char> (bytes[offset + static_cast<size_t> (i)]);

        return value;
    }

    WavFile readWav (const fs::path& path)
    {
        std::ifstream stream (path, std::ios::binary);
        const std::vector<char> bytes ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());

        WavFile wav;

        // The RIFF size field counts everything after the file's first 8 bytes, so it plus 8 must
        // equal the file length exactly; any mismatch leaves ok false.
        if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0
            || littleEndian (bytes, 4, 4) + 8 != bytes.size())
            return wav;

        // pos + 8 <= size guarantees that the chunk id and size field can be read.
        for (size_t pos = 12; pos + 8 <= bytes.size();)
        {
            const std::string id (bytes.data() + pos, 4);
            const auto size = littleEndian (bytes, pos + 4, 4);
            const auto body = pos + 8;

            // A chunk that claims more bytes than remain ends parsing. Whatever was decoded so far
            // is returned, with ok false unless an earlier data chunk succeeded.
            if (body + size > bytes.size())
                return wav;

            if (id == "fmt ")
            {
                wav.format = static_cast<int> (littleEndian (bytes, body, 2));
                wav.numChannels = static_cast<int> (littleEndian (bytes, body + 2, 2));
                wav.sampleRate = static_cast<int> (littleEndian (bytes, body + 4, 4));
                // In the fmt body, bitsPerSample comes at offset 14, after format (2 bytes),
                // channels (2), sample rate (4), byte rate (4) and block align (2).
                wav.bitsPerSample = static_cast<int> (littleEndian (bytes, body + 14, 2));
            }
            else if (id == "data" && wav.numChannels > 0 && wav.bitsPerSample > 0)
            {
                const auto bytesPerSample = static_cast<size_t> (wav.bitsPerSample / 8);
                const auto numChannels = static_cast<size_t> (wav.numChannels);
                // The frame count is data bytes divided by frame size; for example 768,000 bytes
                // of stereo float is 768,000 / 8 = 96,000 frames.
                const auto numFrames = size / (bytesPerSample * numChannels);
                wav.channels.assign (numChannels, std::vector<float> (numFrames));

                for (size_t frame = 0; frame < numFrames; ++frame)
                {
                    for (size_t ch = 0; ch < numChannels; ++ch)
                    {
                        const auto offset = body + (frame * numChannels + ch) * bytesPerSample;
                        const auto raw = littleEndian (bytes, offset, wav.bitsPerSample / 8);

                        // Format 3 is IEEE float, so the four raw bytes are copied into a float
                        // unchanged.
                        if (wav.format == 3)
                        {
                            float value = 0.0f;
                            std::memcpy (&value, &raw, sizeof (value));
                            wav.channels[ch][frame] = value;
                        }
                        else
                        {
                            // Any other format is read as signed 16-bit and scaled so that -32768
                            // maps to -1.0.
                            wav.channels[ch][frame] = static_cast<float> (static_cast<int16_t> (raw)) / 32768.0f;
                        }
                    }
                }

                wav.ok = true;
            }

            // A chunk body of odd size is followed by one pad byte, so the next chunk starts one
            // byte further on.
            pos = body + size + (size & 1);
        }

        return wav;
    }

    float peakOf (const std::vector<float>& samples, size_t begin, size_t end)
    {
        float result = 0.0f;

        // end is clamped to the sample count, so a range that runs past the end reads only
        // existing samples; an empty range gives 0.
        for (auto i = begin; i < std::min (end, samples.size()); ++i)
            result = std::max (result, std::abs (samples[i]));

        return result;
    }

    class RenderCommandTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // mkdtemp replaces the XXXXXX in place, so pattern then holds the created folder's
            // name. The ASSERT ends SetUp if creation failed.
            auto pattern = (fs::temp_directory_path() / "tollvane-render-XXXXXX").string();
            ASSERT_NE (mkdtemp (pattern.data()), nullptr);
            folder = pattern;
        }

        void TearDown() override
        {
            std::error_code ignored;
            // The error_code overload keeps a failed removal from throwing out of TearDown.
            fs::remove_all (folder, ignored);
        }

        // Runs tollvane-render with the arguments and answers its exit code.
        int run (const std::string& arguments) const
        {
            // The program path and output path are single-quoted for the shell. stdout and stderr
            // both go to output.txt, which each run overwrites.
            const auto command = std::string ("'") + TOLLVANE_RENDER_COMMAND + "' " + arguments
                               + " > '" + (folder / "output.txt").string() + "' 2>&1";
            const auto status = std::system (command.c_str());
            // A run ended by a signal gives -1, so it never matches an expected exit code.
            return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        }

        std::string output() const
        {
            std::ifstream stream (folder / "output.txt");
            return { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };
        }

        fs::path folder;
    };
}

TEST_F (RenderCommandTest, RendersTheBuiltInPhraseToANonSilentStereoWav)
{
    const auto wavPath = folder / "phrase.wav";
    ASSERT_EQ (run ("-o '" + wavPath.string() + "'"), 0) << output();

    const auto wav = readWav (wavPath);
    ASSERT_TRUE (wav.ok);
    EXPECT_EQ (wav.format, 1);
    EXPECT_EQ (wav.numChannels, 2);
    EXPECT_EQ (wav.sampleRate, 44100);
    EXPECT_EQ (wav.bitsPerSample, 16);

    // The phrase of about 2.5 s, then the plug-in's 8 s tail.
    const auto seconds = static_cast<double> (wav.channels[0].size()) / wav.sampleRate;
    // The expected length is about 10.5 s: the phrase plus the tail. The window allows for
    // variation on either side.
    EXPECT_GT (seconds, 10.0);
    EXPECT_LT (seconds, 11.5);

    // Each channel must peak above 0.05, so neither side of the stereo file may be silent.
    for (const auto& channel : wav.channels)
        EXPECT_GT (peakOf (channel, 0, channel.size()), 0.05f);
}

TEST_F (RenderCommandTest, PlaysAMidiFileAtItsTimesWithTheRequestedFormat)
{
    // Format 0, 480 ticks per quarter at 120 beats per minute: a note at 0.5 s.
    const unsigned char midi[] = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0,
        'M', 'T', 'r', 'k', 0, 0, 0, 14,
        0x83, 0x60, 0x90, 69, 100,
        0x83, 0x60, 0x80, 69, 0,
        0x00, 0xff, 0x2f, 0x00,
    };

    const auto midiPath = folder / "note.mid";
    // The temporary stream is flushed and closed at the end of the statement, before the command
    // runs.
    std::ofstream (midiPath, std::ios::binary).write (reinterpret_cast<const char*> (midi), sizeof (midi));

    const auto wavPath = folder / "note.wav";
    // --bits 32 selects float samples. 2 s at 48000 Hz must give exactly 96,000 frames.
    ASSERT_EQ (run ("-r 48000 --bits 32 --seconds 2 -o '" + wavPath.string() + "' '" + midiPath.string() + "'"), 0)
        << output();

    const auto wav = readWav (wavPath);
    ASSERT_TRUE (wav.ok);
    EXPECT_EQ (wav.format, 3);
    EXPECT_EQ (wav.numChannels, 2);
    EXPECT_EQ (wav.sampleRate, 48000);
    EXPECT_EQ (wav.bitsPerSample, 32);
    ASSERT_EQ (wav.channels[0].size(), 96000u);

    // Silence until the block that holds the note, sound after it.
    const auto noteBlockStart = (24000 / 512) * 512;

    // The note at 0.5 s falls on sample 24000. Blocks are 512 samples, so 24000 / 512 = 46 whole
    // blocks, and the note's block starts at 23552; everything before that must be exactly zero.
    for (const auto& channel : wav.channels)
        EXPECT_EQ (peakOf (channel, 0, noteBlockStart), 0.0f);

    // Sound may appear in either channel within the 6000 samples after the note's time.
    EXPECT_GT (std::max (peakOf (wav.channels[0], 24000, 30000), peakOf (wav.channels[1], 24000, 30000)), 0.05f);
}

TEST_F (RenderCommandTest, RefusesBadArgumentsAndUnreadableFiles)
{
    const auto notMidi = folder / "notes.txt";
    std::ofstream (notMidi) << "not a MIDI file";

    // Exit code 1 stands for a rejected command line and 2 for an input or plug-in that cannot be
    // read or loaded.
    const struct
    {
        std::string arguments;
        int exitCode;
    } cases[] = {
        { "--bits 24",                         1 },
        { "-r",                                1 },
        { "-r fast",                           1 },
        { "--seconds -1",                      1 },
        { "--frobnicate",                      1 },
        { "a.mid b.mid",                       1 },
        { "'" + (folder / "missing.mid").string() + "'", 2 },
        { "'" + notMidi.string() + "'",        2 },
        { "--plugin '" + folder.string() + "/Nothing.vst3'", 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments);
        // Every case also passes -o, and a failed run must not create x.wav.
        EXPECT_EQ (run (c.arguments + " -o '" + (folder / "x.wav").string() + "'"), c.exitCode) << output();
        EXPECT_FALSE (fs::exists (folder / "x.wav"));
    }

    // --help exits with 0 and prints its usage to stdout, which run captures in output.txt.
    EXPECT_EQ (run ("--help"), 0);
    EXPECT_NE (output().find ("usage: tollvane-render"), std::string::npos);
}
