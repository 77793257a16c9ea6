/*
 * Checks quantizeToScale and the scaleIntervals table. It confirms the table holds the four scales
 * in choice order and compares every note, root and scale against a per-octave snap table. Fixed
 * cases cover ties, floors below the root, unclamped results and out-of-range scale indices. A
 * final test bounds how far MIDI input can move.
 */
#include "processor/ScaleQuantizer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace
{
// The offset each position within an octave snaps to, per scale; 12 is the next octave's root.
constexpr int snappedOffset[4][12] {
    { 0, 0, 2, 2, 4, 4, 7, 7, 7, 9, 9, 12 },    // PENTA-MAJ
    { 0, 0, 3, 3, 3, 5, 5, 7, 7, 10, 10, 10 },  // PENTA-MIN
    { 0, 0, 2, 3, 3, 3, 7, 7, 8, 8, 8, 12 },    // HIRAJOSHI
    { 0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10 },   // WHOLE-TONE
};
} // namespace

TEST (ScaleQuantizer, TableHoldsTheFourScalesInChoiceOrder)
{
    const std::vector<std::vector<int>> expected {
        { 0, 2, 4, 7, 9 },
        { 0, 3, 5, 7, 10 },
        { 0, 2, 3, 7, 8 },
        { 0, 2, 4, 6, 8, 10 },
    };

    EXPECT_EQ (scaleIntervals, expected);
}

TEST (ScaleQuantizer, EveryPositionOfEveryOctaveSnapsAsTheTableSays)
{
    for (int scale = 0; scale < 4; ++scale)
    {
        for (int root = 0; root < 12; ++root)
        {
            for (int note = 0; note < 128; ++note)
            {
                SCOPED_TRACE ("scale " + std::to_string (scale) + ", root " + std::to_string (root)
                              + ", note " + std::to_string (note));

                const auto rel = note - root;
                // Floor division by 12 for negative rel. With note 10 and root 11, rel is -1,
                // octave is -((11 + 1) / 12) = -1 and pos is 11, so the major row gives 11 - 12 +
                // 12 = 11.
                const auto octave = rel >= 0 ? rel / 12 : -((11 - rel) / 12);
                const auto pos = rel - 12 * octave;

                // pos is always 0 to 11, so the table lookup stays in bounds.
                EXPECT_EQ (quantizeToScale (note, root, scale), root + 12 * octave + snappedOffset[scale][pos]);
            }
        }
    }
}

TEST (ScaleQuantizer, NotesOfTheScaleComeBackUnchanged)
{
    for (int scale = 0; scale < 4; ++scale)
        for (int root = 0; root < 12; ++root)
            for (auto offset : scaleIntervals[static_cast<size_t> (scale)])
                for (int octave = -1; octave <= 10; ++octave)
                {
                    // Octaves -1 to 10 reach notes below 0 and above 127; scale notes there must
                    // also come back unchanged.
                    const auto note = root + offset + 12 * octave;
                    EXPECT_EQ (quantizeToScale (note, root, scale), note) << "scale " << scale << ", note " << note;
                }
}

TEST (ScaleQuantizer, ListedNotesSnapAsExpected)
{
    struct Case
    {
        const char* why;
        int note, root, scale, expected;
    };

    // Out-of-range scale indices are expected to act as the nearer end of 0 to 3. For note 127
    // with root 1 in the major row: rel 126, octave 10, pos 6, offset 7, giving 128.
    const Case cases[] {
        { "66 in C major pentatonic",            66,  0,  0, 67 },
        { "66 in C minor pentatonic",            66,  0,  1, 65 },
        { "66 in C hirajoshi",                   66,  0,  2, 67 },
        { "66 in C whole tone",                  66,  0,  3, 66 },
        { "59: next root nearer than 9",         59,  0,  0, 60 },
        { "59: tie of 10 and 12 keeps 10",       59,  0,  1, 58 },
        { "floor below the root, major",         10, 11,  0, 11 },
        { "floor below the root, minor",         10, 11,  1,  9 },
        { "no clamp at the top",                127,  1,  0, 128 },
        { "no clamp at the bottom, B",            0, 11,  0, -1 },
        { "no clamp at the bottom, D hirajoshi",  0,  2,  2, -2 },
        { "scale index 7 is whole tone",         66,  0,  7, 66 },
        { "scale index -1 is major pentatonic",  66,  0, -1, 67 },
        { "scale index INT_MAX is whole tone",   66,  0, INT_MAX, 66 },
        { "scale index INT_MIN is major pentatonic", 66, 0, INT_MIN, 67 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        EXPECT_EQ (quantizeToScale (c.note, c.root, c.scale), c.expected);
    }
}

TEST (ScaleQuantizer, MidiInputStaysWithinTwoBelowAndOneAboveTheMidiRange)
{
    auto lowest = INT_MAX;
    auto highest = INT_MIN;

    for (int scale = 0; scale < 4; ++scale)
        for (int root = 0; root < 12; ++root)
            for (int note = 0; note < 128; ++note)
            {
                const auto result = quantizeToScale (note, root, scale);
                lowest = std::min (lowest, result);
                highest = std::max (highest, result);
                // No MIDI note may move more than two semitones.
                EXPECT_LE (std::abs (result - note), 2);
            }

    // -2 comes from note 0, root 2, hirajoshi: rel -2 falls in octave -1 at pos 10, which snaps to
    // 8, giving 2 - 12 + 8.
    EXPECT_EQ (lowest, -2);
    EXPECT_EQ (highest, 128);
}
