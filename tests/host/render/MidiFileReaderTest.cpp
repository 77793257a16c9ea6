/*
 * Tests MidiFileReader::parse and load on MIDI files built byte by byte in memory. Helpers append
 * raw bytes and big-endian numbers, wrap bodies in four-letter chunks that carry their length, and
 * join a header chunk with further chunks. expectMessages checks each parse result against a list
 * of expected time, status and data values. The cases cover running status, tempo changes, format
 * 1 merging, the SMPTE time base and a set of inputs that must be rejected.
 */
#include "render/MidiFileReader.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace
{
    using Bytes = std::vector<uint8_t>;

    void append (Bytes& out, std::initializer_list<int> bytes)
    {
        for (const auto b : bytes)
            out.push_back (static_cast<uint8_t> (b));
    }

    // Writes the low numBytes bytes of value, most significant first, as MIDI files store their
    // numbers; for example 480 over 2 bytes gives 0x01, 0xe0.
    void appendBigEndian (Bytes& out, uint32_t value, int numBytes)
    {
        for (int i = numBytes - 1; i >= 0; --i)
            out.push_back (static_cast<uint8_t> ((value >> (8 * i)) & 0xff));
    }

    // A chunk is the four id characters, then the body length as a 4-byte big-endian number, then
    // the body itself; id must point to at least four characters.
    Bytes chunk (const char* id, const Bytes& body)
    {
        Bytes out (id, id + 4);
        appendBigEndian (out, static_cast<uint32_t> (body.size()), 4);
        out.insert (out.end(), body.begin(), body.end());
        return out;
    }

    // The six-byte header body holds format, track count and time division, each as 2 bytes
    // big-endian.
    Bytes header (int format, int numTracks, int division)
    {
        Bytes body;
        appendBigEndian (body, static_cast<uint32_t> (format), 2);
        appendBigEndian (body, static_cast<uint32_t> (numTracks), 2);
        appendBigEndian (body, static_cast<uint32_t> (division), 2);
        return chunk ("MThd", body);
    }

    Bytes file (const Bytes& head, std::initializer_list<Bytes> chunks)
    {
        Bytes out = head;

        for (const auto& c : chunks)
            out.insert (out.end(), c.begin(), c.end());

        return out;
    }

    struct Expected
    {
        double time;
        int status, data1, data2;
    };

    // An ASSERT failure returns from this helper only, so a wrong message count stops the loop
    // before result.messages is indexed past its end.
    void expectMessages (const MidiFileReader::Result& result, std::initializer_list<Expected> expected)
    {
        ASSERT_TRUE (result.ok) << result.error;
        ASSERT_EQ (result.messages.size(), expected.size());

        size_t i = 0;

        for (const auto& want : expected)
        {
            const auto& got = result.messages[i++];
            // i has already been advanced, so i - 1 is the index of the message being compared.
            SCOPED_TRACE ("message " + std::to_string (i - 1));
            // A tolerance of 1e-9 s allows for floating-point rounding in the tick-to-seconds
            // conversion.
            EXPECT_NEAR (got.time, want.time, 1.0e-9);
            EXPECT_EQ (got.status, want.status);
            EXPECT_EQ (got.data1, want.data1);
            EXPECT_EQ (got.data2, want.data2);
        }
    }
}

TEST (MidiFileReader, FormatZeroFollowsRunningStatusAndTempoChanges)
{
    Bytes track;
    append (track, { 0x00, 0x90, 60, 100 });                    // 0 s
    // 0x83 0x60 is a variable-length delta of (0x03 << 7) + 0x60 = 384 + 96 = 480 ticks, one
    // quarter at 480 per quarter. At the default 120 beats per minute that is 0.5 s. Data byte 64
    // with no status byte reuses 0x90.
    append (track, { 0x83, 0x60, 64, 90 });                     // running status, 480 ticks: 0.5 s
    append (track, { 0x00, 0xff, 0x01, 0x03, 'b', 'e', 'l' });  // a text event, dropped
    // The tempo value 0x0f4240 is 1,000,000 microseconds per quarter and takes effect at 1.0 s, so
    // each later 480-tick beat lasts a full second.
    append (track, { 0x83, 0x60, 0xff, 0x51, 0x03, 0x0f, 0x42, 0x40 }); // 1 s: 60 beats per minute
    append (track, { 0x00, 0x90, 60, 0 });                      // note-on with velocity 0 = note-off
    append (track, { 0x00, 0xf0, 0x03, 0x7e, 0x7f, 0xf7 });     // system exclusive, dropped
    // 480 ticks at the new tempo add 1 s, giving 2.0 s. 0xc2 carries a single data byte, so data2
    // is expected to stay 0.
    append (track, { 0x83, 0x60, 0xc2, 5 });                    // 2 s: one data byte
    append (track, { 0x00, 0xb2, 123, 0 });
    append (track, { 0x00, 0xff, 0x2f, 0x00 });

    const auto result = MidiFileReader::parse (file (header (0, 1, 480), { chunk ("MTrk", track) }));

    expectMessages (result, { { 0.0, 0x90, 60, 100 },
                              { 0.5, 0x90, 64, 90 },
                              { 1.0, 0x90, 60, 0 },
                              { 2.0, 0xc2, 5, 0 },
                              { 2.0, 0xb2, 123, 0 } });
    EXPECT_TRUE (result.messages[2].isNoteOff());
    EXPECT_FALSE (result.messages[2].isNoteOn());
    EXPECT_EQ (result.format, 0);
}

TEST (MidiFileReader, FormatOneMergesTracksThroughTheFirstTracksTempoMap)
{
    Bytes tempoTrack;
    // 0x0927c0 is 600,000 microseconds per quarter. With 96 ticks per quarter, one tick lasts 6.25
    // ms.
    append (tempoTrack, { 0x00, 0xff, 0x51, 0x03, 0x09, 0x27, 0xc0 });   // 100 beats per minute
    append (tempoTrack, { 0x00, 0xff, 0x2f, 0x00 });

    Bytes melody;
    append (melody, { 0x00, 0x91, 72, 127 });
    append (melody, { 0x60, 0x81, 72, 64 });                            // 96 ticks = one beat = 0.6 s
    append (melody, { 0x00, 0xff, 0x2f, 0x00 });

    Bytes bass;
    // Tick 96 ties with the melody's note-off, and the expected list puts the earlier track's
    // message first.
    append (bass, { 0x60, 0x92, 36, 80 });                              // same tick as the note-off
    append (bass, { 0x00, 0xff, 0x2f, 0x00 });

    const auto result = MidiFileReader::parse (file (header (1, 3, 96),
                                                     { chunk ("MTrk", tempoTrack),
                                                       chunk ("XFIH", { 1, 2, 3 }),   // unknown chunks are skipped
                                                       chunk ("MTrk", melody),
                                                       chunk ("MTrk", bass) }));

    expectMessages (result, { { 0.0, 0x91, 72, 127 },
                              { 0.6, 0x81, 72, 64 },
                              { 0.6, 0x92, 36, 80 } });
    EXPECT_EQ (result.numTracks, 3);
}

TEST (MidiFileReader, SmpteTimeBaseCountsTicksPerFrame)
{
    Bytes track;
    // 0x87 0x68 is 7 * 128 + 104 = 1000 ticks.
    append (track, { 0x87, 0x68, 0x90, 60, 100 });  // 1000 ticks
    append (track, { 0x00, 0xff, 0x2f, 0x00 });

    // 25 frames per second, 40 ticks per frame: 1000 ticks per second.
    const auto result = MidiFileReader::parse (file (header (0, 1, 0xe728), { chunk ("MTrk", track) }));
    // The set high bit of division 0xe728 selects SMPTE timing instead of ticks per quarter note.
    expectMessages (result, { { 1.0, 0x90, 60, 100 } });
}

TEST (MidiFileReader, RejectsWhatItCannotRead)
{
    Bytes goodTrack;
    append (goodTrack, { 0x00, 0x90, 60, 100, 0x00, 0xff, 0x2f, 0x00 });

    // The track opens with data byte 60 while no earlier status exists that running status could
    // reuse.
    Bytes noStatus;
    append (noStatus, { 0x00, 60, 100 });

    // 0x90 needs two data bytes, but the track ends after one.
    Bytes truncated;
    append (truncated, { 0x00, 0x90, 60 });

    // Each 0x81 has its continuation bit set, so the delta runs to five bytes, one more than a
    // MIDI variable-length number may hold.
    Bytes longNumber;
    append (longNumber, { 0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 100 });

    // 0xf8 is a system real-time status byte, and the reader is expected to refuse it inside a
    // track.
    Bytes systemRealTime;
    append (systemRealTime, { 0x00, 0xf8 });

    struct Case
    {
        const char* name;
        Bytes bytes;
    };

    // Every case must fail with a non-empty error and no messages. "a track missing" declares two
    // tracks but supplies one, and "division 0" gives ticks no length.
    const Case cases[] = {
        { "empty",                      {} },
        { "not a MIDI file",            Bytes (20, 'x') },
        { "format 2",                   file (header (2, 1, 96), { chunk ("MTrk", goodTrack) }) },
        { "format 0 with two tracks",   file (header (0, 2, 96), { chunk ("MTrk", goodTrack), chunk ("MTrk", goodTrack) }) },
        { "a track missing",            file (header (1, 2, 96), { chunk ("MTrk", goodTrack) }) },
        { "division 0",                 file (header (0, 1, 0), { chunk ("MTrk", goodTrack) }) },
        { "data without status",        file (header (0, 1, 96), { chunk ("MTrk", noStatus) }) },
        { "message cut short",          file (header (0, 1, 96), { chunk ("MTrk", truncated) }) },
        { "five-byte delta time",       file (header (0, 1, 96), { chunk ("MTrk", longNumber) }) },
        { "real-time message",          file (header (0, 1, 96), { chunk ("MTrk", systemRealTime) }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = MidiFileReader::parse (c.bytes);
        EXPECT_FALSE (result.ok);
        EXPECT_FALSE (result.error.empty());
        EXPECT_TRUE (result.messages.empty());
    }

    // The same good track parses under a valid header, so each failure above comes from the part
    // that case changes.
    EXPECT_TRUE (MidiFileReader::parse (file (header (0, 1, 96), { chunk ("MTrk", goodTrack) })).ok);
    // A path that cannot be opened must be reported through ok rather than give an empty success.
    EXPECT_FALSE (MidiFileReader::load ("/nonexistent/tune.mid").ok);
}
