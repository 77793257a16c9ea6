/*
 * Renders the same timed note sequence through the plug-in processor and through
 * ReferenceBellEngine, appending each block to growing left and right sample vectors. Tests can
 * then measure the largest gap between the two outputs. Both renders share the seed, sample rate,
 * block size and decay. The reference takes every other setting from a fresh processor's raw
 * parameter values, so both engines start from the same settings.
 */
#pragma once

#include "ReferenceBellEngine.h"
#include "processor/ParameterIDs.h"
#include "processor/TollvaneProcessor.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

// A dense phrase for comparing the plug-in's engine with the reference: a new bell every 40 ms across
// five octaves, so that all 32 voices sound and steal. Renders run on fresh threads, since the strike
// noise keeps its previous value per thread.
namespace DensePhrase
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr float decaySeconds = 6.0f;

struct Render
{
    std::vector<float> left, right;
};

inline juce::MidiBuffer eventsForBlock (int blockIndex)
{
    juce::MidiBuffer midi;
    // 1920 samples, or 40 ms at 48 kHz.
    const auto samplesPerNote = static_cast<int> (sampleRate * 0.04);
    const auto blockStart = blockIndex * blockSize;

    // The start value is ceiling division, giving the first note at or after the block start. For
    // example, block 3 starts at sample 1536, so n = 1 and the note lands at offset 384. Block 4
    // starts at 2048; its first candidate is at 3840, past the block's end, so block 4 has no
    // note. Note n plays 36 + (7n mod 60) at velocity 40 + (13n mod 88).
    for (auto n = (blockStart + samplesPerNote - 1) / samplesPerNote; n * samplesPerNote < blockStart + blockSize; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (n * 7) % 60, static_cast<juce::uint8> (40 + (n * 13) % 88)),
                       n * samplesPerNote - blockStart);

    return midi;
}

inline int blocksFor (double seconds)
{
    // Rounds up so that the render covers at least the requested time. For example, one second is
    // 93.75 blocks, so 94 are rendered.
    return static_cast<int> (std::ceil (seconds * sampleRate / blockSize));
}

inline void append (Render& out, const juce::AudioBuffer<float>& buffer)
{
    // Assumes two channels of exactly blockSize samples.
    out.left.insert (out.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    out.right.insert (out.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + blockSize);
}

inline void setDecay (TollvaneProcessor& processor)
{
    auto* decay = processor.parameters.getParameter (ParameterIDs::decay);
    // convertTo0to1 maps 6 seconds through the parameter's own range, so the raw value read back
    // is the decay in seconds.
    decay->setValueNotifyingHost (decay->convertTo0to1 (decaySeconds));
}

// Access reaches the processor's generator and reverb; each program brings its own.
template <typename Access>
Render renderPlugin (juce::int64 seed, double seconds, bool withReverb)
{
    Render out;

    std::thread ([&]
    {
        TollvaneProcessor processor;
        setDecay (processor);
        processor.prepareToPlay (sampleRate, blockSize);
        // The seed and the reverb switch are set after prepareToPlay, just before the first block.
        Access::random (processor).setSeed (seed);
        Access::reverbUnit (processor).setEnabled (withReverb);

        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int b = 0; b < blocksFor (seconds); ++b)
        {
            auto midi = eventsForBlock (b);
            processor.processBlock (buffer, midi);
            append (out, buffer);
        }
    }).join();

    return out;
}

inline Render renderReference (juce::int64 seed, double seconds, bool withReverb,
                               ReferenceBellEngine::SineAudit* audit = nullptr)
{
    Render out;

    std::thread ([&]
    {
        // The parameter values as the plug-in's block processing reads them.
        TollvaneProcessor defaults;
        setDecay (defaults);
        // Raw values are the denormalised numbers that block processing reads, not the 0 to 1
        // values the host sees.
        const auto raw = [&] (const char* id) { return defaults.parameters.getRawParameterValue (id)->load(); };

        ReferenceBellEngine::Settings settings;
        // Quantize is on above one half, and the root and scale are truncated to whole numbers.
        settings.quantize = raw (ParameterIDs::pentatonicQuantize) > 0.5f;
        settings.root = static_cast<int> (raw (ParameterIDs::rootNote));
        settings.scale = static_cast<int> (raw (ParameterIDs::scale));
        settings.brightness = raw (ParameterIDs::brightness);
        settings.decay = raw (ParameterIDs::decay);
        settings.reverb = raw (ParameterIDs::reverb);
        settings.panWidth = raw (ParameterIDs::panWidth);

        ReferenceBellEngine engine (seed);
        engine.prepare (sampleRate);
        engine.auditSines (audit);
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int b = 0; b < blocksFor (seconds); ++b)
        {
            engine.process (buffer, eventsForBlock (b), settings, withReverb);
            append (out, buffer);
        }
    }).join();

    return out;
}

inline float largestDifference (const Render& a, const Render& b)
{
    auto largest = 0.0f;

    // Compares only the common length of the left vectors and assumes the right vectors are at
    // least that long.
    for (size_t i = 0; i < std::min (a.left.size(), b.left.size()); ++i)
        largest = std::max ({ largest, std::abs (a.left[i] - b.left[i]), std::abs (a.right[i] - b.right[i]) });

    return largest;
}
} // namespace DensePhrase
