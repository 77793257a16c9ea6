// tollvane-render: plays a MIDI file, or a built-in phrase, through the built Tollvane bundle (loaded
// through the plain VST3 interfaces, as a DAW does) and writes the sound to a stereo WAV file.

#include "Vst3PluginHost.h"
#include "render/BellRenderer.h"
#include "render/MidiFileReader.h"
#include "render/WavFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    // Samples per processing block, passed both to the host and to the renderer.
    constexpr int blockSize = 512;
    // Caps the ring-out so that a plug-in reporting a very long tail cannot make the output
    // unboundedly long.
    constexpr double maxRingOutSeconds = 30.0;

    struct Options
    {
        std::string outputPath = "tollvane.wav";
        std::string midiPath;
        std::string bundlePath = Vst3PluginHost::getDefaultBundlePath();
        int sampleRate = 44100;
        int bits = 16;
        double seconds = 0.0;   // 0: the music's length plus the plug-in's tail
        double gainDecibels = 0.0;
    };

    void printUsage (std::FILE* stream)
    {
        std::fprintf (stream,
            "usage: tollvane-render [-o out.wav] [-r rate] [--seconds N] [--bits 16|32] [--gain dB]\n"
            "                       [--plugin path/Tollvane.vst3] [file.mid]\n"
            "\n"
            "Plays a standard MIDI file (format 0 or 1), or a short built-in phrase when none is given,\n"
            "through the Tollvane VST3 bundle and writes a stereo WAV file.\n"
            "\n"
            "  -o FILE          output file (default tollvane.wav)\n"
            "  -r RATE          sample rate in Hz (default 44100)\n"
            "  --seconds N      length of the output (default: the music plus the plug-in's tail)\n"
            "  --bits 16|32     16-bit integer or 32-bit float samples (default 16)\n"
            "  --gain DB        gain applied to the plug-in's output (default 0)\n"
            "  --plugin PATH    the bundle to load (default: the one of this build)\n");
    }

    // Accepts text only if strtod consumed all of it and the result is finite. "44100" passes;
    // "fast", "12x", the empty string, "inf" and "nan" fail.
    bool parseNumber (const char* text, double& value)
    {
        char* end = nullptr;
        value = std::strtod (text, &end);
        return end != text && *end == 0 && std::isfinite (value);
    }

    bool parseArguments (int argc, char** argv, Options& options)
    {
        for (int i = 1; i < argc; ++i)
        {
            const std::string arg (argv[i]);
            // Each option that takes a value checks hasValue before argv[++i], so a trailing "-r"
            // falls through to the bad-argument branch.
            const auto hasValue = i + 1 < argc;
            double number = 0.0;

            if (arg == "-h" || arg == "--help")
            {
                printUsage (stdout);
                std::exit (0);
            }
            else if (arg == "-o" && hasValue)
            {
                options.outputPath = argv[++i];
            }
            else if (arg == "-r" && hasValue && parseNumber (argv[++i], number) && number >= 8000 && number <= 384000)
            {
                // Only values from 8000 to 384000 reach this line; fractions are truncated, so
                // 44100.7 becomes 44100.
                options.sampleRate = static_cast<int> (number);
            }
            else if (arg == "--seconds" && hasValue && parseNumber (argv[++i], number) && number > 0 && number <= 3600)
            {
                options.seconds = number;
            }
            else if (arg == "--bits" && hasValue && (std::string (argv[i + 1]) == "16" || std::string (argv[i + 1]) == "32"))
            {
                // argv[i + 1] has already matched "16" or "32", so stoi cannot fail here.
                options.bits = std::stoi (argv[++i]);
            }
            else if (arg == "--gain" && hasValue && parseNumber (argv[++i], number) && std::abs (number) <= 60)
            {
                options.gainDecibels = number;
            }
            else if (arg == "--plugin" && hasValue)
            {
                options.bundlePath = argv[++i];
            }
            else if (! arg.empty() && arg[0] != '-' && options.midiPath.empty())
            {
                // The first argument without a leading dash becomes the MIDI file. A second one
                // fails this test and is reported as bad.
                options.midiPath = arg;
            }
            else
            {
                // main prints the usage after this message and exits with 1.
                std::fprintf (stderr, "tollvane-render: bad argument \"%s\"\n\n", arg.c_str());
                return false;
            }
        }

        return true;
    }
}

int main (int argc, char** argv)
{
    Options options;

    if (! parseArguments (argc, argv, options))
    {
        printUsage (stderr);
        return 1;
    }

    std::vector<TimedMidiMessage> messages;

    if (options.midiPath.empty())
    {
        messages = BellRenderer::createBuiltInPhrase();
    }
    else
    {
        auto midi = MidiFileReader::load (options.midiPath);

        if (! midi.ok)
        {
            std::fprintf (stderr, "tollvane-render: %s: %s\n", options.midiPath.c_str(), midi.error.c_str());
            // Exit code 2 marks an input that could not be read, as opposed to 1 for a bad command
            // line.
            return 2;
        }

        messages = std::move (midi.messages);
    }

    Vst3PluginHost host (options.bundlePath);

    // Processing must start before rendering. getError describes the failure whether the bundle
    // did not load or processing did not start.
    if (! host.isReady() || ! host.startProcessing (options.sampleRate, blockSize))
    {
        std::fprintf (stderr, "tollvane-render: %s\n", host.getError().c_str());
        return 2;
    }

    // Let the last notes ring out for the tail the plug-in reports, as a host's export does.
    const auto tailSeconds = std::min (maxRingOutSeconds, host.getProcessor()->getTailSamples() / static_cast<double> (options.sampleRate));
    // The messages are in time order, so the last one's time is the music's length. With no
    // messages only the tail is rendered.
    const auto musicSeconds = messages.empty() ? 0.0 : messages.back().time;
    const auto totalSeconds = options.seconds > 0.0 ? options.seconds : musicSeconds + tailSeconds;
    // For example, 2.5 s of music plus an 8 s tail at 44100 Hz gives 463,050 samples; ceil rounds
    // any fraction of a sample up.
    const auto numSamples = static_cast<int> (std::ceil (totalSeconds * options.sampleRate));

    BellRenderer renderer (host, blockSize);
    auto audio = renderer.render (messages, numSamples);
    // Processing is stopped right after rendering, before any of the exit paths below.
    host.stopProcessing();

    // A result shorter than requested means rendering ended early.
    if (audio.empty() || audio.front().size() != static_cast<size_t> (numSamples))
    {
        std::fprintf (stderr, "tollvane-render: the plug-in stopped processing\n");
        return 2;
    }

    // A mono output bus would still give a two-channel file.
    if (audio.size() == 1)
        audio.push_back (audio.front());

    // Converts decibels to a linear factor: -6 dB gives about 0.501. The peak is measured after
    // the gain, as it will be written to the file.
    const auto gain = static_cast<float> (std::pow (10.0, options.gainDecibels / 20.0));
    float peak = 0.0f;

    for (auto& channel : audio)
    {
        for (auto& sample : channel)
        {
            sample *= gain;
            peak = std::max (peak, std::abs (sample));
        }
    }

    std::string error;

    if (! WavFileWriter::write (options.outputPath, audio, options.sampleRate, options.bits, error))
    {
        std::fprintf (stderr, "tollvane-render: %s\n", error.c_str());
        return 2;
    }

    // Only 16-bit output clips, because the writer clamps integer samples while float keeps values
    // above 1. For a peak of 2.0 the suggestion is floor(-6.02) = -7 dB, which brings the peak
    // below 1.
    if (peak > 1.0f && options.bits == 16)
        std::fprintf (stderr, "tollvane-render: the output clips (peak %.2f); try --gain %.0f or --bits 32\n",
                      static_cast<double> (peak), std::floor (-20.0 * std::log10 (peak)));

    // Total silence prints -999, because log10 of 0 would be minus infinity.
    std::printf ("tollvane-render: wrote %s: %d Hz, %d-bit, %.2f s, %zu MIDI messages, peak %.1f dBFS\n",
                 options.outputPath.c_str(), options.sampleRate, options.bits, totalSeconds, messages.size(),
                 peak > 0.0f ? 20.0 * std::log10 (static_cast<double> (peak)) : -999.0);
    return 0;
}
