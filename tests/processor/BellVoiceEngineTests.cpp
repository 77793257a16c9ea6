/*
 * Tests the per-voice bell engine through Access rather than through whole blocks: allocation and
 * stealing, the strike noise burst, the end-of-voice test, the pan law, and the frequency, detune
 * and decay of each of the four partials. Most tests start a voice with startedVoice, copy or edit
 * its fields (amplitude, decayFactor, pan, strikeSamplesLeft), then render single samples with
 * renderVoiceSample. This lets one partial, or the strike alone, be measured. Measurements use
 * zero crossings, windowed RMS or an FFT peak, compared against the ratio and detune tables below.
 * Where strike noise matters, the test runs on a fresh thread and reseeds the generators so the
 * draws can be replayed.
 */
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TestHelpers;

namespace
{
// Nominal partial frequencies as multiples of the note frequency, and the most each may be detuned
// in cents: 2 cents for the fundamental, 12 for the others.
constexpr double ratios[4] { 1.0, 2.0, 2.76, 5.4 };
constexpr double detuneBoundCents[4] { 2.0, 12.0, 12.0, 12.0 };

double noteFrequency (int note)
{
    // Equal temperament with note 69 at 440 Hz, for example note 81 gives 880 Hz. Notes outside 0
    // to 127 are accepted unchanged.
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

double cents (double frequency, double reference)
{
    // Positive when frequency is sharp of reference, with 1200 cents to the octave.
    return 1200.0 * std::log2 (frequency / reference);
}

// A voice started on note with everything else muted: partial k alone at a steady amplitude, no strike.
BellVoice singlePartial (const BellVoice& started, size_t k, float amplitude = 0.5f, bool steady = true)
{
    // Works on a copy so the started voice can be reused for each partial.
    auto voice = started;
    // Zeroing the strike keeps its noise out of the measurement.
    voice.strikeSamplesLeft = 0;

    for (size_t j = 0; j < 4; ++j)
        if (j != k)
            voice.amplitude[j] = 0.0f;

    voice.amplitude[k] = amplitude;

    // A decay factor of 1 holds the amplitude constant for zero-crossing measurement. Passing
    // steady as false keeps the real decay.
    if (steady)
        voice.decayFactor[k] = 1.0f;

    return voice;
}

// Renders a voice outside any block and returns its left sum per sample. The voice is rendered
// whether or not an end-of-voice test has switched it off.
std::vector<float> renderLeft (TollvaneProcessor& p, BellVoice& voice, int numSamples)
{
    std::vector<float> left (static_cast<size_t> (numSamples));

    for (int i = 0; i < numSamples; ++i)
    {
        auto l = 0.0f;
        auto r = 0.0f;
        // Each sample gets the running index i, as a block starting at sample 0 would. l and r are
        // reset each time, so only this voice's output is captured.
        Access::renderVoiceSample (p, voice, i, l, r);
        left[static_cast<size_t> (i)] = l;
    }

    return left;
}

// Rising zero crossings, interpolated linearly: precise to a small fraction of a cent for a pure tone.
double measureFrequency (const std::vector<float>& signal, double sampleRate)
{
    auto first = 0.0;
    auto last = 0.0;
    auto count = 0;

    for (size_t i = 1; i < signal.size(); ++i)
    {
        const auto a = static_cast<double> (signal[i - 1]);
        const auto b = static_cast<double> (signal[i]);

        // Only negative to non-negative transitions count, which gives one per cycle of a pure
        // tone.
        if (a < 0.0 && b >= 0.0)
        {
            // The crossing is interpolated linearly, so a = -0.2 and b = 0.6 place it at i - 1 +
            // 0.25.
            const auto t = static_cast<double> (i - 1) + a / (a - b);

            if (count == 0)
                first = t;

            last = t;
            ++count;
        }
    }

    // count - 1 full cycles span last - first samples. Fewer than two crossings gives 0.
    return count > 1 ? (count - 1) * sampleRate / (last - first) : 0.0;
}

// Peak amplitude of a sine over a window, from its mean square.
double windowAmplitude (const std::vector<float>& signal, size_t start, size_t length)
{
    auto sum = 0.0;

    for (size_t i = start; i < start + length; ++i)
        sum += static_cast<double> (signal[i]) * static_cast<double> (signal[i]);

    // For a sine of peak A the mean square is A²/2, so doubling it before the root gives back A.
    return std::sqrt (2.0 * sum / static_cast<double> (length));
}

BellVoice& startedVoice (TollvaneProcessor& p, int note, float velocity = 1.0f, float brightness = 0.6f,
                         float decay = 4.0f, float panWidth = 0.0f)
{
    // allocateVoice picks a slot and startVoice fills it in place. The returned reference points
    // into the processor's voice array.
    auto& voice = Access::allocateVoice (p);
    Access::startVoice (p, voice, note, velocity, brightness, decay, panWidth);
    return voice;
}
} // namespace

TEST (BellVoiceEngine, StrikeLastsTwentyMillisecondsOfWholeSamples)
{
    struct StrikeCase
    {
        double sampleRate;
        int samples;
    };

    // The strike is 0.02 s truncated to whole samples. 44100 gives 882, 50 gives exactly 1, and
    // 49.99 gives 0.9998, which truncates to 0.
    const StrikeCase cases[] { { 44100.0, 882 }, { 48000.0, 960 }, { 96000.0, 1920 }, { 22050.0, 441 },
                               { 8000.0, 160 }, { 50.0, 1 }, { 49.99, 0 }, { 1.0, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        TollvaneProcessor processor;
        processor.prepareToPlay (c.sampleRate, 512);

        auto& voice = startedVoice (processor, 60);
        EXPECT_EQ (voice.strikeSamplesTotal, c.samples);
        EXPECT_EQ (voice.strikeSamplesLeft, c.samples);

        // With the partials muted only the strike is heard, and only for its length.
        voice.amplitude = { 0.0f, 0.0f, 0.0f, 0.0f };
        // 100 extra samples past the strike show it stops producing output.
        const auto left = renderLeft (processor, voice, c.samples + 100);
        // Counts samples with any non-zero output. With the partials muted, only the strike can
        // produce them.
        const auto sounding = std::count_if (left.begin(), left.end(), [] (float x) { return std::abs (x) > 0.0f; });
        EXPECT_EQ (sounding, c.samples);
        EXPECT_EQ (voice.strikeSamplesLeft, 0);
    }
}

TEST (BellVoiceEngine, StrikeIsTheFirstDifferenceOfOneNoiseStreamPerThreadFadedOut)
{
    // On a fresh thread the shared previous-noise value starts at zero, which the first expected
    // difference relies on.
    runOnFreshThread ([]
    {
        TollvaneProcessor first;
        TollvaneProcessor second;
        // Different seeds make the two processors' draws distinct.
        Access::random (first).setSeed (1234);
        Access::random (second).setSeed (99);

        auto left = startedVoice (first, 60, 0.5f);
        left.amplitude = { 0.0f, 0.0f, 0.0f, 0.0f };
        left.pan = -1.0f;
        // updateNoteConstants recomputes the pan gains after pan is changed by hand. Pan -1 is
        // hard left.
        Access::updateNoteConstants (first, left);
        auto right = startedVoice (first, 64, 1.0f);
        right.amplitude = { 0.0f, 0.0f, 0.0f, 0.0f };
        right.pan = 1.0f;
        Access::updateNoteConstants (first, right);
        auto other = startedVoice (second, 67, 1.0f);
        other.amplitude = { 0.0f, 0.0f, 0.0f, 0.0f };
        other.pan = -1.0f;
        Access::updateNoteConstants (second, other);

        // The draws the engine will make, in the order it makes them.
        juce::Random firstDraws (Access::random (first).getSeed());
        juce::Random secondDraws (Access::random (second).getSeed());

        auto previous = 0.0f;
        const auto total = static_cast<float> (left.strikeSamplesTotal);

        for (int i = 0; i < left.strikeSamplesTotal; ++i)
        {
            SCOPED_TRACE (i);
            // A linear fade, from 1 at the first strike sample down to 1/total at the last.
            const auto e = (total - static_cast<float> (i)) / total;

            // Two voices in the same sample: the second difference starts from the first voice's draw.
            auto l = 0.0f, r = 0.0f;
            Access::renderVoiceSample (first, left, i, l, r);
            const auto n1 = firstDraws.nextFloat() * 2.0f - 1.0f;
            // Expected left is the difference × 0.35 × fade × velocity 0.5 × the fixed gain 0.25.
            // At pan -1 the right channel must be exactly zero.
            EXPECT_FLOAT_EQ (l, (((n1 - previous) * 0.35f) * e) * 0.5f * 0.25f);
            EXPECT_EQ (r, 0.0f);

            l = r = 0.0f;
            Access::renderVoiceSample (first, right, i, l, r);
            const auto n2 = firstDraws.nextFloat() * 2.0f - 1.0f;
            // Velocity 1 at pan 1 puts the whole strike on the right. The left keeps only the
            // float rounding of cos(pi/2).
            EXPECT_FLOAT_EQ (r, (((n2 - n1) * 0.35f) * e) * 0.25f);
            EXPECT_LT (std::abs (l), 1.0e-6f * std::abs (r) + 1.0e-12f);

            // Another processor on the same thread continues the same stream.
            l = r = 0.0f;
            Access::renderVoiceSample (second, other, i, l, r);
            const auto n3 = secondDraws.nextFloat() * 2.0f - 1.0f;
            EXPECT_FLOAT_EQ (l, (((n3 - n2) * 0.35f) * e) * 0.25f);

            // The next sample's first difference starts from the last draw, whichever processor
            // made it.
            previous = n3;
        }
    });
}

TEST (BellVoiceEngine, AllocationTakesTheFirstFreeVoiceElseTheQuietestFundamentalLowestIndexFirst)
{
    // others is the fundamental of every unlisted voice. fundamentals overrides chosen slots,
    // inactiveVoice -1 leaves all slots active, and expected is the slot allocateVoice must
    // return.
    struct AllocationCase
    {
        const char* name;
        float others;
        std::vector<std::pair<size_t, float>> fundamentals;
        int inactiveVoice;
        size_t expected;
    };

    const std::vector<AllocationCase> cases {
        { "a free voice wins over a silent active one", 0.5f, { { 0, 0.0f } },                 10, 10 },
        { "all equal: the first",                       0.5f, {},                              -1, 0 },
        { "all silent: the first",                      0.0f, {},                              -1, 0 },
        { "quietest is the last",                       0.5f, { { 31, 0.1f } },                -1, 31 },
        { "tie between 12 and 25: the lower index",     0.5f, { { 12, 0.1f }, { 25, 0.1f } },  -1, 12 },
        { "a quieter later voice beats an earlier one", 0.5f, { { 25, 0.1f }, { 12, 0.2f } },  -1, 25 },
    };

    for (const auto& allocation : cases)
    {
        SCOPED_TRACE (allocation.name);

        TollvaneProcessor processor;
        auto& voices = Access::voices (processor);

        for (auto& voice : voices)
        {
            // Every slot starts active on the same note.
            Access::startVoice (processor, voice, 60, 1.0f, 0.6f, 4.0f, 0.7f);
            // Loud upper partials show that they are ignored when picking a voice to steal.
            voice.amplitude = { allocation.others, 0.9f, 0.9f, 0.9f };
        }

        // Only the fundamental counts: the chosen voices' upper partials are silent, the others' loud.
        for (const auto& [index, amplitude] : allocation.fundamentals)
            voices[index].amplitude = { amplitude, 0.0f, 0.0f, 0.0f };

        if (allocation.inactiveVoice >= 0)
            voices[static_cast<size_t> (allocation.inactiveVoice)].active = false;

        // Compared by address, since the allocator returns a reference into the array.
        EXPECT_EQ (&Access::allocateVoice (processor), &voices[allocation.expected]);
    }
}

TEST (BellVoiceEngine, ThirtyThirdNoteStealsTheQuietestVoiceAndRestartsItFromScratch)
{
    TollvaneProcessor processor;
    juce::MidiBuffer notes;

    // Notes 40 to 71 fill all 32 slots. Slots 5 and 17 share the lowest velocity, 20, so the steal
    // has to go to the lower index, 5.
    for (int i = 0; i < 32; ++i)
        notes.addEvent (noteOn (40 + i, i == 5 || i == 17 ? 20 : 100), 0);

    process (processor, 2, 256, notes);
    ASSERT_EQ (activeVoiceCount (processor), 32);

    // A copy, to show that the other quiet voice is left alone.
    const auto untouched = Access::voices (processor)[17];
    // A zero-sample block still handles the note-on, so the stolen voice is inspected before any
    // rendering.
    process (processor, 2, 0, midi ({ { noteOn (91, 100), 0 } }));

    const auto& voices = Access::voices (processor);
    const auto& stolen = voices[5];
    EXPECT_EQ (activeVoiceCount (processor), 32);
    EXPECT_EQ (stolen.note, 91);
    // Restarted from scratch: phases reset to zero, the full 882-sample strike (20 ms at 44100
    // Hz), and a fundamental equal to velocity 100/127.
    EXPECT_EQ (stolen.phase, (std::array<double, 4> { 0.0, 0.0, 0.0, 0.0 }));
    EXPECT_EQ (stolen.strikeSamplesLeft, 882);
    EXPECT_FLOAT_EQ (stolen.amplitude[0], 100.0f / 127.0f);
    EXPECT_EQ (voices[17].note, untouched.note);
    EXPECT_EQ (voices[17].phase, untouched.phase);
}

TEST (BellVoiceEngine, EqualNotesSoundInSeparateVoices)
{
    TollvaneProcessor processor;
    // The same note twice on channel 1 and once on channel 2. A repeated note never reuses a
    // voice.
    process (processor, 2, 64, midi ({ { noteOn (60, 100), 0 }, { noteOn (60, 100, 2), 10 }, { noteOn (60, 50), 20 } }));

    const auto& voices = Access::voices (processor);
    EXPECT_EQ (activeVoiceCount (processor), 3);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (voices[i].note, 60);
}

TEST (BellVoiceEngine, VoiceEndsOnlyAtMultiplesOf1024OnceItsFundamentalAndStrikeAreGone)
{
    struct EndCase
    {
        const char* name;
        float fundamental, decayFactor;
        int strikeLeft, sampleIndex;
        bool staysActive;
    };

    // A voice ends only when sampleIndex is a multiple of 1024, its strike has finished after this
    // sample, and its fundamental after this sample's decay is below 1e-5. So strikeLeft 1 ends
    // it, exactly 1e-5 stays, and 1.0001e-5 × 0.99 ≈ 0.99e-5 ends it.
    const EndCase cases[] {
        { "quiet, tested at 0",                    1.0e-6f,   1.0f,  0, 0,    false },
        { "quiet, between tests",                  1.0e-6f,   1.0f,  0, 1,    true },
        { "quiet, just before a test",             1.0e-6f,   1.0f,  0, 1023, true },
        { "quiet, tested at 1024",                 1.0e-6f,   1.0f,  0, 1024, false },
        { "quiet, just after a test",              1.0e-6f,   1.0f,  0, 1025, true },
        { "quiet, tested at 3072",                 1.0e-6f,   1.0f,  0, 3072, false },
        { "quiet but the strike still runs",       1.0e-6f,   1.0f,  5, 0,    true },
        { "quiet with the strike's last sample",   1.0e-6f,   1.0f,  1, 0,    false },
        { "at the threshold, not below",           1.0e-5f,   1.0f,  0, 0,    true },
        { "falls below during this sample",        1.0001e-5f, 0.99f, 0, 0,   false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TollvaneProcessor processor;
        auto& voice = startedVoice (processor, 60);
        voice.amplitude[0] = c.fundamental;
        voice.decayFactor[0] = c.decayFactor;
        voice.strikeSamplesLeft = c.strikeLeft;

        auto l = 0.0f, r = 0.0f;
        Access::renderVoiceSample (processor, voice, c.sampleIndex, l, r);
        EXPECT_EQ (voice.active, c.staysActive);
    }
}

TEST (BellVoiceEngine, EndOfVoiceTestCountsFromEachBlocksFirstSample)
{
    struct BlockCase
    {
        // strikeSamples replaces the strike length, and blocksUntilSilent counts process calls
        // until the voice goes inactive.
        int blockSize, strikeSamples, blocksUntilSilent;
    };

    // Blocks of 1000 test at 0, 1000, 2000: a strike ending at sample 1010 lets the voice end in the
    // third block, where a running count of 1024s would have ended it in the second.
    const BlockCase cases[] { { 1000, 1010, 3 }, { 2048, 500, 1 }, { 100, 150, 3 }, { 512, 0, 1 }, { 1, 3, 3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("blocks of " + std::to_string (c.blockSize) + ", strike " + std::to_string (c.strikeSamples));
        TollvaneProcessor processor;
        // A zero-sample block starts the voice in slot 0 without rendering it.
        process (processor, 2, 0, midi ({ { noteOn (60, 100), 0 } }));

        auto& voice = Access::voices (processor)[0];
        voice.amplitude = { 1.0e-7f, 1.0e-7f, 1.0e-7f, 1.0e-7f };
        voice.decayFactor = { 1.0f, 1.0f, 1.0f, 1.0f };
        // Every partial is held far below 1e-5, so only the strike length and the block boundaries
        // decide the end. With blocks of 1 the test runs every sample, and a 3-sample strike ends
        // the voice in the third block.
        voice.strikeSamplesLeft = voice.strikeSamplesTotal = c.strikeSamples;

        auto blocks = 0;
        while (voice.active && blocks < 10)
        {
            process (processor, 2, c.blockSize);
            ++blocks;
        }

        EXPECT_EQ (blocks, c.blocksUntilSilent);
    }
}

TEST (BellVoiceEngine, FundamentalAtFullVelocityRingsAboutElevenAndAHalfTimeConstants)
{
    TollvaneProcessor processor;
    setRaw (processor, ParameterIDs::decay, 1.0f);
    // At decay 1 and full velocity the fundamental starts at 1.0 with a 1 s time constant. Falling
    // to 1e-5 takes ln(1e5) ≈ 11.51 of them.
    process (processor, 1, 0, midi ({ { noteOn (60, 127), 0 } }));

    auto samples = 0;
    while (activeVoiceCount (processor) > 0 && samples < 20 * 44100)
    {
        // Blocks of 1024 match the end-of-voice interval, so the count is exact to one block,
        // about 23 ms.
        process (processor, 1, 1024);
        samples += 1024;
    }

    // ln (1e5) time constants, give or take the block length and the float rounding of the decay factor.
    const auto seconds = samples / 44100.0;
    EXPECT_NEAR (seconds, std::log (1.0e5), 0.1);
}

TEST (BellVoiceEngine, PanLawKeepsPowerConstantAndTheExtremesOneSided)
{
    // Pan maps linearly to an angle from 0 to pi/2, with cos for the left gain and sin for the
    // right, so l² + r² stays constant.
    constexpr float quarterPi = 0.78539816f;

    TollvaneProcessor processor;
    auto centred = singlePartial (startedVoice (processor, 69), 0);
    // A non-zero phase keeps the rendered sample away from a zero of the sine.
    centred.phase[0] = 0.1;

    struct PanCase
    {
        float pan, effectivePan;
    };

    // Pans beyond ±1 are expected to clamp to the extremes.
    const PanCase cases[] { { -1.0f, -1.0f }, { -0.5f, -0.5f }, { 0.0f, 0.0f }, { 0.5f, 0.5f },
                            { 1.0f, 1.0f }, { 1.5f, 1.0f }, { -3.0f, -1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pan);
        auto voice = centred;
        voice.pan = c.pan;
        Access::updateNoteConstants (processor, voice);

        auto l = 0.0f, r = 0.0f;
        Access::renderVoiceSample (processor, voice, 1, l, r);

        const auto power = std::sqrt (l * l + r * r);
        ASSERT_GT (power, 0.01f);

        const auto angle = (c.effectivePan + 1.0f) * quarterPi;
        EXPECT_NEAR (std::abs (l) / power, std::cos (angle), 1.0e-6f);
        EXPECT_NEAR (std::abs (r) / power, std::sin (angle), 1.0e-6f);

        if (c.effectivePan <= -1.0f)
        {
            // Hard left is exactly zero on the right, while hard right only has to be tiny on the
            // left, since cos(pi/2) is not zero in float.
            EXPECT_EQ (r, 0.0f);
        }

        if (c.effectivePan >= 1.0f)
        {
            EXPECT_LT (std::abs (l), 1.0e-6f * power);
        }

        if (std::abs (c.effectivePan) < 1.0e-9f)
        {
            EXPECT_NEAR (l / power, 0.70710678f, 1.0e-6f);
        }
    }
}

TEST (BellVoiceEngine, PanWidthBoundsTheRandomPositions)
{
    for (auto width : { 0.0f, 0.3f, 1.0f })
    {
        SCOPED_TRACE (width);
        TollvaneProcessor processor;
        // The same seed for each width. 400 starts are enough to reach within 10% of both edges.
        Access::random (processor).setSeed (7);

        auto lowest = 2.0f;
        auto highest = -2.0f;

        for (int n = 0; n < 400; ++n)
        {
            const auto& voice = startedVoice (processor, 60, 1.0f, 0.6f, 4.0f, width);
            lowest = std::min (lowest, voice.pan);
            highest = std::max (highest, voice.pan);
            // Silencing frees slot 0 again, so every start reuses it.
            Access::silenceAllVoices (processor);
        }

        if (width > 0.0f)
        {
            // The range is half open: from -width inclusive up to width exclusive.
            EXPECT_GE (lowest, -width);
            EXPECT_LT (highest, width);
            EXPECT_LT (lowest, -0.9f * width);
            EXPECT_GT (highest, 0.9f * width);
        }
        else
        {
            EXPECT_EQ (lowest, 0.0f);
            EXPECT_EQ (highest, 0.0f);
        }
    }
}

TEST (BellVoiceEngine, NarrowestPanWidthPutsEveryBellInTheCentre)
{
    TollvaneProcessor processor;
    // With no pan width and no reverb, both channels must match sample for sample.
    setRaw (processor, ParameterIDs::panWidth, 0.0f);
    setRaw (processor, ParameterIDs::reverb, 0.0f);

    const auto out = process (processor, 2, 2048, midi ({ { noteOn (48, 90), 0 }, { noteOn (67, 120), 0 }, { noteOn (80, 60), 0 } }));

    ASSERT_GT (peak (out, 0), 0.01f);
    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << "sample " << i;
}

TEST (BellVoiceEngine, PartialsSoundAtTheirRatiosWithinTheirDetuneBounds)
{
    constexpr double sampleRate = 44100.0;
    double lowestCents[4] { 100.0, 100.0, 100.0, 100.0 };
    double highestCents[4] { -100.0, -100.0, -100.0, -100.0 };

    // MIDI notes, and two that quantizing can produce outside the MIDI range: no clamp either way.
    for (auto note : { 57, 45, 76, 128, -2 })
    {
        // Twelve seeds per note draw different detunes.
        for (juce::int64 seed = 1; seed <= 12; ++seed)
        {
            TollvaneProcessor processor;
            Access::random (processor).setSeed (seed);
            const auto started = startedVoice (processor, note);
            // Note -2 is about 7.3 Hz and needs two seconds for enough crossings. Higher notes get
            // a quarter second.
            const auto numSamples = static_cast<int> (note < 0 ? 2.0 * sampleRate : 0.25 * sampleRate);

            for (size_t k = 0; k < 4; ++k)
            {
                const auto nominal = noteFrequency (note) * ratios[k];

                // Partials above 0.45 of the rate are skipped, since zero crossings can't resolve
                // them; note 128 keeps only its fundamental, about 13290 Hz.
                if (nominal > 0.45 * sampleRate)
                    continue;

                SCOPED_TRACE ("note " + std::to_string (note) + ", seed " + std::to_string (seed) + ", partial " + std::to_string (k));
                auto voice = singlePartial (started, k);
                const auto measured = measureFrequency (renderLeft (processor, voice, numSamples), sampleRate);
                const auto deviation = cents (measured, nominal);

                EXPECT_LE (std::abs (deviation), detuneBoundCents[k] + 0.02);
                // detune[k] is a frequency multiplier, so its distance in cents from 1 is the
                // expected deviation.
                EXPECT_NEAR (deviation, cents (static_cast<double> (started.detune[k]), 1.0), 0.02);

                lowestCents[k] = std::min (lowestCents[k], deviation);
                highestCents[k] = std::max (highestCents[k], deviation);
            }
        }
    }

    // The detunes really spread over their ranges.
    for (size_t k = 0; k < 4; ++k)
    {
        SCOPED_TRACE (k);
        EXPECT_LT (lowestCents[k], -0.5 * detuneBoundCents[k]);
        EXPECT_GT (highestCents[k], 0.5 * detuneBoundCents[k]);
    }
}

TEST (BellVoiceEngine, RenderedNoteHasFourPartialsAtTheirRatios)
{
    constexpr int fftOrder = 15;
    // 32768 samples give bins of 44100/32768 ≈ 1.35 Hz.
    constexpr int fftSize = 1 << fftOrder;
    constexpr double sampleRate = 44100.0;
    constexpr int note = 81;
    // Skipping 2048 samples drops the 882-sample strike noise.
    constexpr int skip = 2048;

    TollvaneProcessor processor;
    processor.prepareToPlay (sampleRate, 4096);
    Access::random (processor).setSeed (42);
    setRaw (processor, ParameterIDs::pentatonicQuantize, 0.0f);
    setRaw (processor, ParameterIDs::brightness, 1.0f);
    setRaw (processor, ParameterIDs::decay, 8.0f);
    setRaw (processor, ParameterIDs::reverb, 0.0f);
    setRaw (processor, ParameterIDs::panWidth, 0.0f);

    std::vector<float> spectrum (2 * fftSize, 0.0f);
    auto rendered = 0;
    auto events = midi ({ { noteOn (note, 40), 0 } });

    while (rendered < skip + fftSize)
    {
        const auto out = process (processor, 2, 2048, events);
        // Only the first block carries the note-on.
        events.clear();

        for (int i = 0; i < 2048; ++i, ++rendered)
            if (rendered >= skip && rendered < skip + fftSize)
                spectrum[static_cast<size_t> (rendered - skip)] = out.getSample (0, i);
    }

    const auto detune = Access::voices (processor)[0].detune;

    // A Hann window without normalisation, to keep the partials' leakage apart.
    juce::dsp::WindowingFunction<float> (static_cast<size_t> (fftSize), juce::dsp::WindowingFunction<float>::hann, false)
        .multiplyWithWindowingTable (spectrum.data(), static_cast<size_t> (fftSize));
    // Magnitudes are written into the first half of the buffer. The transform needs 2 × fftSize
    // floats.
    juce::dsp::FFT (fftOrder).performFrequencyOnlyForwardTransform (spectrum.data());

    const auto binHz = sampleRate / fftSize;

    for (size_t k = 0; k < 4; ++k)
    {
        SCOPED_TRACE (k);
        const auto nominal = noteFrequency (note) * ratios[k];
        const auto searchCents = detuneBoundCents[k] + 10.0;
        // The search spans the detune bound plus 10 cents either side. For partial 0 at 880 Hz,
        // ±12 cents is about bins 649 to 658.
        const auto lo = static_cast<size_t> (nominal * std::pow (2.0, -searchCents / 1200.0) / binHz);
        const auto hi = static_cast<size_t> (nominal * std::pow (2.0, searchCents / 1200.0) / binHz) + 1;

        auto best = lo;
        for (auto bin = lo; bin <= hi; ++bin)
            if (spectrum[bin] > spectrum[best])
                best = bin;

        const auto a = std::log (static_cast<double> (spectrum[best - 1]));
        const auto b = std::log (static_cast<double> (spectrum[best]));
        const auto c = std::log (static_cast<double> (spectrum[best + 1]));
        // Parabolic interpolation over log magnitudes finds the peak to a fraction of a bin.
        const auto measured = (static_cast<double> (best) + 0.5 * (a - c) / (a - 2.0 * b + c)) * binHz;
        const auto deviation = cents (measured, nominal);

        // A peak on the edge of the window would mean the true maximum lies outside it.
        EXPECT_GT (best, lo);
        EXPECT_LT (best, hi);
        EXPECT_LE (std::abs (deviation), detuneBoundCents[k] + 0.5);
        EXPECT_NEAR (deviation, cents (static_cast<double> (detune[k]), 1.0), 0.5);
    }
}

TEST (BellVoiceEngine, EachPartialDecaysWithItsTimeConstantFromItsStartingLevel)
{
    struct DecayCase
    {
        double sampleRate;
        float decay, velocity, brightness;
    };

    const DecayCase cases[] { { 44100.0, 1.0f, 1.0f, 0.6f }, { 44100.0, 2.5f, 100.0f / 127.0f, 0.0f },
                              { 44100.0, 8.0f, 0.5f, 1.0f }, { 48000.0, 4.0f, 1.0f, 0.35f } };
    // Relative levels of the four partials before velocity and brightness are applied.
    constexpr float partialLevels[4] { 1.0f, 0.55f, 0.35f, 0.18f };
    constexpr double centreGain = 0.70710678;

    for (const auto& c : cases)
    {
        TollvaneProcessor processor;
        processor.prepareToPlay (c.sampleRate, 512);
        const auto started = startedVoice (processor, 69, c.velocity, c.brightness, c.decay, 0.0f);

        for (size_t k = 0; k < 4; ++k)
        {
            SCOPED_TRACE ("rate " + std::to_string (c.sampleRate) + ", decay " + std::to_string (c.decay) + ", partial " + std::to_string (k));

            auto voice = singlePartial (started, k, started.amplitude[k], false);
            // The time constant shrinks with the partial index as decay / (1 + 0.55k). Decay 4
            // gives 4, 2.58, 1.90 and 1.51 s.
            const auto expectedTau = static_cast<double> (c.decay) / (1.0 + 0.55 * static_cast<double> (k));
            const auto window = static_cast<size_t> (0.05 * c.sampleRate);
            const auto start1 = static_cast<size_t> (0.02 * c.sampleRate);
            // 50 ms windows start at 20 ms and one expected time constant later, so their levels
            // should differ by a factor of e.
            const auto start2 = start1 + static_cast<size_t> (expectedTau * c.sampleRate);

            const auto left = renderLeft (processor, voice, static_cast<int> (start2 + window));
            const auto level1 = windowAmplitude (left, start1, window);
            const auto level2 = windowAmplitude (left, start2, window);
            const auto seconds = static_cast<double> (start2 - start1) / c.sampleRate;
            // A1/A2 = exp(t/tau), solved for tau.
            const auto tau = seconds / std::log (level1 / level2);

            EXPECT_NEAR (tau / expectedTau, 1.0, 0.01);

            const auto mid1 = (static_cast<double> (start1) + 0.5 * static_cast<double> (window)) / c.sampleRate;
            // Extrapolates the first window's level back from its midpoint to time 0.
            const auto startLevel = level1 * std::exp (mid1 / tau);
            // Upper partials scale by brightness + 0.2, so brightness 0.6 gives 0.8.
            const auto weight = k == 0 ? 1.0 : static_cast<double> (c.brightness) + 0.2;
            // The fixed 0.25 gain, times the centre pan gain 1/sqrt(2).
            const auto expectedLevel = 0.25 * centreGain * weight * partialLevels[k] * static_cast<double> (c.velocity);
            EXPECT_NEAR (startLevel / expectedLevel, 1.0, 0.01);
        }
    }
}

TEST (BellVoiceEngine, PartialAboveTheSampleRateKeepsSoundingWithAGrowingPhase)
{
    TollvaneProcessor processor;
    // Note 128's fourth partial is about 13290 × 5.4 ≈ 71800 Hz, far above the rate, yet its phase
    // must keep growing and its output stay finite and audible.
    auto voice = singlePartial (startedVoice (processor, 128), 3);

    const auto left = renderLeft (processor, voice, 4096);

    EXPECT_GT (voice.phase[3], 100.0);
    EXPECT_TRUE (std::all_of (left.begin(), left.end(), [] (float x) { return std::isfinite (x); }));
    EXPECT_GT (*std::max_element (left.begin(), left.end()), 0.01f);
}

TEST (BellVoiceEngine, SilencingStopsEveryVoiceAndTouchesNothingElse)
{
    TollvaneProcessor processor;
    process (processor, 2, 300, midi ({ { noteOn (60, 100), 0 }, { noteOn (64, 100), 0 }, { noteOn (67, 100), 0 } }));

    // A full copy of the voice array taken before silencing.
    const auto before = Access::voices (processor);
    Access::silenceAllVoices (processor);
    const auto& after = Access::voices (processor);

    EXPECT_EQ (activeVoiceCount (processor), 0);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (after[i].amplitude, before[i].amplitude);
        EXPECT_EQ (after[i].phase, before[i].phase);
        EXPECT_EQ (after[i].strikeSamplesLeft, before[i].strikeSamplesLeft);
        EXPECT_EQ (after[i].note, before[i].note);
    }
}
