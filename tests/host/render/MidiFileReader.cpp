/*
 * Parses a Standard MIDI File of format 0 or 1 into channel messages timed in seconds. A
 * bounds-checked ByteReader walks the header and then each track chunk. readTrack collects
 * messages with absolute ticks, plus tempo events, and throws ParseError on malformed data. After
 * all tracks are merged by tick, times come either straight from an SMPTE division or from a
 * TempoMap built from every track's tempo events. parse catches any ParseError and then returns
 * its text with no messages.
 */
#include "render/MidiFileReader.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace
{
    struct ParseError final : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    class ByteReader
    {
    public:
        ByteReader (const uint8_t* start, size_t size) : data (start), end (start + size) {}

        bool atEnd() const noexcept         { return data >= end; }
        size_t remaining() const noexcept   { return static_cast<size_t> (end - data); }

        // Every read goes through need, so truncated data throws ParseError instead of reading
        // past end.
        uint8_t byte()
        {
            need (1);
            return *data++;
        }

        uint8_t peek()
        {
            need (1);
            return *data;
        }

        // For example, the bytes 01 E0 read with numBytes 2 give 0x01E0, which is 480.
        uint32_t bigEndian (int numBytes)
        {
            uint32_t value = 0;

            for (int i = 0; i < numBytes; ++i)
                value = (value << 8) | byte();

            return value;
        }

        // Variable-length quantity: at most four bytes of seven bits each.
        uint32_t variableLength()
        {
            uint32_t value = 0;

            for (int i = 0; i < 4; ++i)
            {
                const auto b = byte();
                // Seven bits are added per byte until one has its top bit clear. For example, 81
                // 48 gives (1 << 7) | 0x48 = 200.
                value = (value << 7) | (b & 0x7fu);

                if ((b & 0x80) == 0)
                    return value;
            }

            throw ParseError ("variable-length number longer than four bytes");
        }

        void skip (size_t numBytes)
        {
            need (numBytes);
            data += numBytes;
        }

        // The returned reader is bounded to numBytes, and this one skips past them, so parsing a
        // chunk cannot read beyond its declared length.
        ByteReader sub (size_t numBytes)
        {
            need (numBytes);
            ByteReader result (data, numBytes);
            data += numBytes;
            return result;
        }

    private:
        void need (size_t numBytes) const
        {
            if (remaining() < numBytes)
                throw ParseError ("the file ends in the middle of an item");
        }

        const uint8_t* data;
        const uint8_t* end;
    };

    struct TickMessage
    {
        uint64_t tick;
        TimedMidiMessage message;
    };

    struct TempoChange
    {
        uint64_t tick;
        uint32_t microsecondsPerQuarter;
    };

    int dataBytesFor (uint8_t status)
    {
        const auto type = status & 0xf0;
        // Program change and channel pressure carry one data byte; every other channel message
        // carries two.
        return (type == 0xc0 || type == 0xd0) ? 1 : 2;
    }

    void readTrack (ByteReader track, std::vector<TickMessage>& messages, std::vector<TempoChange>& tempi)
    {
        uint64_t tick = 0;
        uint8_t runningStatus = 0;

        while (! track.atEnd())
        {
            // Delta times accumulate into the absolute tick of each event.
            tick += track.variableLength();
            // The byte is only peeked, because under running status it is the first data byte and
            // must be read later as data1.
            auto status = track.peek();

            if (status < 0x80)
            {
                if (runningStatus == 0)
                    throw ParseError ("a data byte without a status byte");

                status = runningStatus;
            }
            else
            {
                track.byte();
            }

            if (status == 0xff)
            {
                const auto type = track.byte();
                const auto length = track.variableLength();
                auto payload = track.sub (length);

                // A tempo meta event holds microseconds per quarter note in three big-endian
                // bytes; any other length is ignored.
                if (type == 0x51 && length == 3)
                    tempi.push_back ({ tick, payload.bigEndian (3) });

                // End of track stops reading, even if bytes remain in the chunk.
                if (type == 0x2f)
                    return;
            }
            else if (status == 0xf0 || status == 0xf7)
            {
                track.skip (track.variableLength());
                // Clearing running status after a system exclusive message makes a following bare
                // data byte throw.
                runningStatus = 0;
            }
            else if (status >= 0xf0)
            {
                throw ParseError ("a system message that a MIDI file cannot hold");
            }
            else
            {
                runningStatus = status;

                TimedMidiMessage message;
                message.status = status;
                // Masking keeps data bytes within 0 to 127.
                message.data1 = static_cast<uint8_t> (track.byte() & 0x7f);

                if (dataBytesFor (status) == 2)
                    message.data2 = static_cast<uint8_t> (track.byte() & 0x7f);

                messages.push_back ({ tick, message });
            }
        }
    }

    // Seconds of every tick position, for a division in ticks per quarter note.
    class TempoMap
    {
    public:
        TempoMap (std::vector<TempoChange> changes, int ticksPerQuarter)
            : tempi (std::move (changes)), ticks (ticksPerQuarter)
        {
            // Sorting lets seconds stop at the first later change. With equal ticks, the stable
            // order means the change listed later is the one in force.
            std::stable_sort (tempi.begin(), tempi.end(),
                              [] (const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
        }

        double seconds (uint64_t tick) const
        {
            double result = 0.0;
            uint64_t position = 0;
            uint32_t tempo = 500000; // 120 beats per minute until the first tempo event

            for (const auto& change : tempi)
            {
                // A change exactly at the tick asked about does not affect that tick's time.
                if (change.tick >= tick)
                    break;

                result += secondsFor (change.tick - position, tempo);
                position = change.tick;
                tempo = change.microsecondsPerQuarter;
            }

            return result + secondsFor (tick - position, tempo);
        }

    private:
        double secondsFor (uint64_t numTicks, uint32_t tempo) const
        {
            // For example, 960 ticks at 500000 microseconds per quarter with 480 ticks per quarter
            // give 960 * 500000 / (1e6 * 480) = 1.0 s.
            return static_cast<double> (numTicks) * tempo / (1.0e6 * ticks);
        }

        std::vector<TempoChange> tempi;
        int ticks;
    };
}

MidiFileReader::Result MidiFileReader::parse (const std::vector<uint8_t>& fileBytes)
{
    Result result;

    try
    {
        ByteReader file (fileBytes.data(), fileBytes.size());

        // 14 bytes is the smallest possible header: four for the ID, four for the length and six
        // of content.
        if (file.remaining() < 14 || file.bigEndian (4) != 0x4d546864) // "MThd"
            throw ParseError ("not a standard MIDI file");

        // Header bytes beyond the six read here are skipped along with the sub-reader.
        auto header = file.sub (file.bigEndian (4));

        if (header.remaining() < 6)
            throw ParseError ("the header is too short");

        result.format = static_cast<int> (header.bigEndian (2));
        const auto declaredTracks = static_cast<int> (header.bigEndian (2));
        const auto division = header.bigEndian (2);

        if (result.format > 1)
            throw ParseError ("MIDI file format " + std::to_string (result.format) + " is not supported");

        if (result.format == 0 && declaredTracks != 1)
            throw ParseError ("a format 0 file must hold exactly one track");

        if (division == 0)
            throw ParseError ("the time division is 0");

        std::vector<TickMessage> messages;
        std::vector<TempoChange> tempi;

        // Only track chunks count towards declaredTracks, and reading stops when fewer than 8
        // bytes remain for another chunk's ID and length.
        while (result.numTracks < declaredTracks && file.remaining() >= 8)
        {
            const auto chunkId = file.bigEndian (4);
            auto chunk = file.sub (file.bigEndian (4));

            if (chunkId == 0x4d54726b) // "MTrk"; other chunks are skipped
            {
                readTrack (chunk, messages, tempi);
                ++result.numTracks;
            }
        }

        if (result.numTracks < declaredTracks)
            throw ParseError ("the file holds " + std::to_string (result.numTracks) + " of its "
                              + std::to_string (declaredTracks) + " tracks");

        // stable_sort keeps, at equal ticks, the order within each track and then track order,
        // since tracks were appended one after another.
        std::stable_sort (messages.begin(), messages.end(),
                          [] (const TickMessage& a, const TickMessage& b) { return a.tick < b.tick; });

        if ((division & 0x8000) != 0)
        {
            // SMPTE: frames per second as a negative byte, then ticks per frame.
            const auto framesPerSecond = -static_cast<int8_t> (division >> 8);
            const auto ticksPerFrame = static_cast<int> (division & 0xff);
            // The value 29 is taken as 29.97 frames per second.
            const auto frameRate = framesPerSecond == 29 ? 29.97 : static_cast<double> (framesPerSecond);

            if (framesPerSecond <= 0 || ticksPerFrame == 0)
                throw ParseError ("invalid SMPTE time division");

            // For example, tick 500 at 25 frames of 40 ticks each is 500 / 1000 = 0.5 s. Tempo
            // events are ignored in this branch.
            for (auto& m : messages)
                m.message.time = static_cast<double> (m.tick) / (frameRate * ticksPerFrame);
        }
        else
        {
            const TempoMap tempoMap (std::move (tempi), static_cast<int> (division));

            for (auto& m : messages)
                m.message.time = tempoMap.seconds (m.tick);
        }

        for (const auto& m : messages)
            result.messages.push_back (m.message);

        result.ok = true;
    }
    catch (const ParseError& e)
    {
        result.error = e.what();
        result.messages.clear();
    }

    return result;
}

MidiFileReader::Result MidiFileReader::load (const std::string& path)
{
    std::ifstream stream (path, std::ios::binary);

    if (! stream)
    {
        Result result;
        result.error = "cannot open " + path;
        return result;
    }

    // The extra parentheses stop the first argument being read as a function declaration.
    const std::vector<uint8_t> bytes ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());
    return parse (bytes);
}
