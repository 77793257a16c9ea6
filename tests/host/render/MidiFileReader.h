#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** One channel message of a MIDI file, at its time in seconds from the start. */
struct TimedMidiMessage
{
    double time = 0.0;
    uint8_t status = 0;   // 0x80 to 0xEF: the message type and channel
    uint8_t data1 = 0;
    uint8_t data2 = 0;    // 0 for messages with one data byte

    int getChannel() const noexcept     { return status & 0x0f; }
    int getType() const noexcept        { return status & 0xf0; }
    bool isNoteOn() const noexcept      { return getType() == 0x90 && data2 != 0; }
    bool isNoteOff() const noexcept     { return getType() == 0x80 || (getType() == 0x90 && data2 == 0); }
};

/**
    Reads standard MIDI files of format 0 and 1: the channel messages of all tracks merged into one
    list in time order (at equal times, earlier tracks first, then file order), with times converted
    to seconds through the file's tempo changes (or its SMPTE time base). Meta events other than
    tempo and system-exclusive messages are read and dropped.
*/
struct MidiFileReader
{
    struct Result
    {
        bool ok = false;
        std::string error;
        int format = 0;
        int numTracks = 0;
        std::vector<TimedMidiMessage> messages;
    };

    static Result parse (const std::vector<uint8_t>& fileBytes);
    static Result load (const std::string& path);
};
