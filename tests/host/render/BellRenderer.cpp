/*
 * Feeds timed MIDI messages to a Vst3PluginHost block by block. Before each processBlock, it
 * queues every message whose rounded sample position falls before the block's end, then appends
 * each channel's output. The messages must be sorted by time, because the cursor only moves
 * forward. send turns each message into a note event or into a change of the framework's
 * controller parameters. createBuiltInPhrase returns a list already sorted this way.
 */
#include "render/BellRenderer.h"

#include "TollvaneVst3Ids.h"
#include "Vst3PluginHost.h"

#include <algorithm>
#include <cmath>

BellRenderer::BellRenderer (Vst3PluginHost& hostToUse, int samplesPerBlock)
    : host (hostToUse), blockSize (samplesPerBlock)
{
}

std::vector<std::vector<float>> BellRenderer::render (const std::vector<TimedMidiMessage>& messages, int numSamples)
{
    std::vector<std::vector<float>> result (static_cast<size_t> (host.getNumOutputChannels()));
    auto next = messages.begin();

    for (int blockStart = 0; blockStart < numSamples; blockStart += blockSize)
    {
        const auto thisBlock = std::min (blockSize, numSamples - blockStart);

        for (; next != messages.end(); ++next)
        {
            // Seconds are converted to samples with rounding. For example, 0.35 s at 44100 Hz
            // gives sample 15435.
            const auto position = static_cast<long> (std::llround (next->time * host.getSampleRate()));

            // The first message past this block stays at the cursor for a later block.
            if (position >= blockStart + thisBlock)
                break;

            // A position earlier than the block's start is sent at offset 0.
            send (*next, static_cast<int> (std::max (0L, position - blockStart)));
        }

        // On a failed block, rendering stops and every channel is shorter than numSamples.
        if (host.processBlock (thisBlock) != Steinberg::kResultTrue)
            break;

        for (size_t ch = 0; ch < result.size(); ++ch)
        {
            const auto* samples = host.getOutput (static_cast<int> (ch));
            result[ch].insert (result[ch].end(), samples, samples + thisBlock);
        }
    }

    return result;
}

void BellRenderer::send (const TimedMidiMessage& message, int sampleOffset)
{
    const auto channel = message.getChannel();

    if (message.isNoteOn())
    {
        // MIDI velocity 0 to 127 becomes 0 to 1. For example, 64 gives about 0.504.
        host.addNoteOn (message.data1, static_cast<float> (message.data2) / 127.0f, sampleOffset, channel);
    }
    else if (message.isNoteOff())
    {
        host.addNoteOff (message.data1, sampleOffset, channel);
    }
    else if (message.getType() == 0xb0)
    {
        host.queueParameterChange (TollvaneVst3Ids::midiController (channel, message.data1),
                                   message.data2 / 127.0, sampleOffset);
    }
    else if (message.getType() == 0xd0)
    {
        // Channel pressure has one data byte, so its value is data1, on the controller index just
        // after the 128 controllers.
        host.queueParameterChange (TollvaneVst3Ids::midiController (channel, 128), message.data1 / 127.0, sampleOffset);
    }
    else if (message.getType() == 0xe0)
    {
        // Pitch bend is 14 bits, with the low seven in data1. The centre value 8192 gives 8192 /
        // 16383, about 0.50003.
        const auto bend = (message.data2 << 7) | message.data1;
        host.queueParameterChange (TollvaneVst3Ids::midiController (channel, 129), bend / 16383.0, sampleOffset);
    }
}

std::vector<TimedMidiMessage> BellRenderer::createBuiltInPhrase()
{
    struct Note
    {
        double time;
        int note;
        int velocity;
    };

    // A rising figure, a chord, and a soft high bell; note-offs a little later, as a keyboard would send.
    const Note notes[] = {
        { 0.00, 72, 64 }, { 0.35, 76, 56 }, { 0.70, 79, 60 }, { 1.05, 84, 70 },
        { 1.60, 60, 48 }, { 1.60, 67, 40 }, { 1.60, 76, 36 },
        { 2.40, 88, 36 },
    };

    std::vector<TimedMidiMessage> messages;

    for (const auto& n : notes)
    {
        messages.push_back ({ n.time, 0x90, static_cast<uint8_t> (n.note), static_cast<uint8_t> (n.velocity) });
        // Each note ends 0.3 s after it starts, with note-off velocity 64.
        messages.push_back ({ n.time + 0.3, 0x80, static_cast<uint8_t> (n.note), 64 });
    }

    // stable_sort keeps equal times in their listed order, so the three chord note-ons at 1.60
    // stay in sequence.
    std::stable_sort (messages.begin(), messages.end(),
                      [] (const TimedMidiMessage& a, const TimedMidiMessage& b) { return a.time < b.time; });
    return messages;
}
