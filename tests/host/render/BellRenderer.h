#pragma once

#include "render/MidiFileReader.h"

#include <vector>

class Vst3PluginHost;

/**
    Plays timed MIDI messages through a plug-in instance, block by block, as a host's sequencer
    does: note-ons and note-offs as VST3 note events, controllers, channel pressure and pitch bend
    as changes of the framework's MIDI controller parameters, each at its sample offset within its
    block. Other messages are dropped.
*/
class BellRenderer
{
public:
    BellRenderer (Vst3PluginHost& host, int blockSize);

    /** Renders numSamples at the host's sample rate (processing must be started) and returns each
        output channel. Messages at or after the end are not sent.
    */
    std::vector<std::vector<float>> render (const std::vector<TimedMidiMessage>& messages, int numSamples);

    /** A short phrase of a few bells and a chord, about two and a half seconds long. */
    static std::vector<TimedMidiMessage> createBuiltInPhrase();

private:
    void send (const TimedMidiMessage& message, int sampleOffset);

    Vst3PluginHost& host;
    int blockSize;
};
