/*
 * Tests whole process calls on TollvaneProcessor. It covers how MIDI in a block starts, ignores or
 * silences voices, how the reverb parameter configures the reverb each block, how stereo, mono,
 * wider and channel-less buffers get the mix, and that the soft clip bounds the output. Note-ons
 * and the silencing controllers act for the whole block from its first sample, so event position
 * within a block doesn't change the output. Renders that must match exactly go through
 * deterministicRender, which fixes the seed and uses a fresh thread so the strike noise repeats.
 */
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

using namespace TestHelpers;

namespace
{
// Renders notes on a processor with a fixed seed, on a fresh thread so that the strike noise repeats.
juce::AudioBuffer<float> deterministicRender (int numChannels, int numSamples, float reverb, const juce::MidiBuffer& events)
{
    juce::AudioBuffer<float> out;

    runOnFreshThread ([&]
    {
        TollvaneProcessor processor;
        // Seed 5 fixes detunes, pans and noise, and full pan width spreads the voices apart.
        Access::random (processor).setSeed (5);
        setRaw (processor, ParameterIDs::panWidth, 1.0f);
        setRaw (processor, ParameterIDs::reverb, reverb);
        out = process (processor, numChannels, numSamples, events);
    });

    return out;
}

juce::MidiBuffer chord()
{
    // Four notes at different velocities, used for the stereo, mono and wide comparisons.
    return midi ({ { noteOn (48, 110), 0 }, { noteOn (55, 90), 0 }, { noteOn (64, 127), 0 }, { noteOn (79, 70), 0 } });
}
} // namespace

TEST (BlockProcessing, BlockWithoutNotesIsSilentWhileTheReverbTailRunsOn)
{
    TollvaneProcessor processor;
    setRaw (processor, ParameterIDs::reverb, 1.0f);

    // With no voice yet, the output must be exactly zero even at full reverb.
    const auto quiet = process (processor, 2, 512);
    EXPECT_EQ (peak (quiet, 0), 0.0f);
    EXPECT_EQ (peak (quiet, 1), 0.0f);

    process (processor, 2, 4096, midi ({ { noteOn (60, 127), 0 } }));
    // Controller 123 drops the voice in this block, but the reverb still rings from the 4096
    // samples before it.
    const auto tail = process (processor, 2, 512, midi ({ { controller (123), 0 } }));

    EXPECT_EQ (activeVoiceCount (processor), 0);
    EXPECT_GT (peak (tail, 0), 1.0e-3f);
    EXPECT_GT (peak (tail, 1), 1.0e-3f);
}

TEST (BlockProcessing, ReverbSettingsFollowTheReverbParameterEveryBlock)
{
    struct ReverbRow
    {
        float reverb, roomSize, wetLevel, dryLevel;
    };

    // The settings are linear in the reverb value r: room 0.55 + 0.4r, wet 0.55r, dry 1 - 0.25r.
    // So r = 0.5 gives 0.75, 0.275 and 0.875.
    const ReverbRow rows[] { { 0.0f, 0.55f, 0.0f, 1.0f }, { 0.5f, 0.75f, 0.275f, 0.875f }, { 1.0f, 0.95f, 0.55f, 0.75f } };

    TollvaneProcessor processor;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.reverb);
        setRaw (processor, ParameterIDs::reverb, row.reverb);
        // A zero-sample block is enough to apply the parameter.
        process (processor, 2, 0);

        // The stored parameters and those inside the reverb unit must both match.
        for (const auto& params : { Access::reverbParams (processor), Access::reverbUnitParams (processor) })
        {
            EXPECT_FLOAT_EQ (params.roomSize, row.roomSize);
            EXPECT_FLOAT_EQ (params.damping, 0.3f);
            EXPECT_FLOAT_EQ (params.wetLevel, row.wetLevel);
            EXPECT_FLOAT_EQ (params.dryLevel, row.dryLevel);
            EXPECT_FLOAT_EQ (params.width, 1.0f);
            EXPECT_FLOAT_EQ (params.freezeMode, 0.0f);
        }
    }
}

TEST (BlockProcessing, ZeroSampleBlockStillStartsAndStopsVoices)
{
    TollvaneProcessor processor;

    process (processor, 2, 0, midi ({ { noteOn (60, 100), 0 }, { noteOn (67, 100), 0 } }));
    EXPECT_EQ (activeVoiceCount (processor), 2);
    // 882 samples remain because the block rendered nothing, so the strike has not advanced.
    EXPECT_EQ (Access::voices (processor)[0].strikeSamplesLeft, 882);

    // Controller 120 stops both voices without rendering any samples.
    process (processor, 2, 0, midi ({ { controller (120), 0 } }));
    EXPECT_EQ (activeVoiceCount (processor), 0);
}

TEST (BlockProcessing, NoteOffsVelocityZeroNoteOnsAndOtherEventsChangeNothing)
{
    TollvaneProcessor processor;

    // Velocity-zero note-ons, on channels 1 and 16, start nothing.
    process (processor, 2, 64, midi ({ { noteOn (60, 0), 0 }, { noteOn (62, 0, 16), 10 } }));
    EXPECT_EQ (activeVoiceCount (processor), 0);

    process (processor, 2, 64, midi ({ { noteOn (60, 100), 0 } }));
    ASSERT_EQ (activeVoiceCount (processor), 1);
    const auto playing = Access::voices (processor)[0];

    const juce::uint8 sysex[] { 0x7d, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x01, 0x02, 0x03, 0x04 };
    // Note-offs, sustain, controllers other than 120 and 123, pitch, pressure, program change,
    // clock and sysex must neither stop nor restart the voice.
    const juce::MidiMessage others[] {
        juce::MidiMessage::noteOff (1, 60),
        juce::MidiMessage::noteOff (1, 60, static_cast<juce::uint8> (64)),
        noteOn (60, 0),
        controller (64, 127),
        controller (121),
        controller (119),
        controller (122),
        controller (124),
        controller (127),
        juce::MidiMessage::pitchWheel (1, 0),
        juce::MidiMessage::channelPressureChange (1, 100),
        juce::MidiMessage::aftertouchChange (1, 60, 100),
        juce::MidiMessage::programChange (1, 5),
        juce::MidiMessage::midiClock(),
        juce::MidiMessage::createSysExMessage (sysex, static_cast<int> (sizeof (sysex))),
    };

    juce::MidiBuffer events;
    for (const auto& message : others)
        events.addEvent (message, 0);

    process (processor, 2, 64, events);

    const auto& voice = Access::voices (processor)[0];
    EXPECT_EQ (activeVoiceCount (processor), 1);
    EXPECT_EQ (voice.note, 60);
    EXPECT_LT (voice.amplitude[0], playing.amplitude[0]); // it went on ringing
    // Exactly 64 samples of strike passed, so the voice was not restarted.
    EXPECT_EQ (voice.strikeSamplesLeft, playing.strikeSamplesLeft - 64);
}

TEST (BlockProcessing, AllNotesOffAndAllSoundOffOnAnyChannelSilenceEveryVoiceBeforeTheFirstSample)
{
    // All 16 channels, both controllers and both values have to silence.
    for (int channel = 1; channel <= 16; ++channel)
    {
        for (auto number : { 120, 123 })
        {
            for (auto value : { 0, 127 })
            {
                SCOPED_TRACE ("channel " + std::to_string (channel) + ", controller " + std::to_string (number)
                              + ", value " + std::to_string (value));

                TollvaneProcessor processor;
                setRaw (processor, ParameterIDs::reverb, 0.0f);
                process (processor, 2, 512, midi ({ { noteOn (50, 100), 0 } }));

                // A note after the controller in the same block sounds, from the block's first sample.
                const auto out = process (processor, 2, 512, midi ({ { noteOn (60, 100), 0 },
                                                                     { noteOn (64, 100), 100 },
                                                                     { controller (number, value, channel), 200 },
                                                                     { noteOn (72, 100), 300 } }));
                // Only the note after the controller survives. Notes 60 and 64 are silenced along
                // with the note from the earlier block.
                EXPECT_EQ (activeVoiceCount (processor), 1);
                EXPECT_EQ (Access::voices (processor)[0].note, 72);
                EXPECT_GT (std::abs (out.getSample (0, 0)) + std::abs (out.getSample (1, 0)), 0.0f);

                // With the controller at sample 300, the whole block is silent, so silencing also
                // acts from the first sample.
                const auto silenced = process (processor, 2, 512, midi ({ { controller (number, value, channel), 300 } }));
                EXPECT_EQ (activeVoiceCount (processor), 0);
                EXPECT_EQ (peak (silenced, 0), 0.0f);
                EXPECT_EQ (peak (silenced, 1), 0.0f);
            }
        }
    }
}

TEST (BlockProcessing, NoteLateInTheBlockSoundsFromTheFirstSample)
{
    // Same seed and thread setup for both renders. Only the note's position differs.
    const auto early = deterministicRender (2, 1024, 0.55f, midi ({ { noteOn (60, 100), 0 } }));
    const auto late = deterministicRender (2, 1024, 0.55f, midi ({ { noteOn (60, 100), 500 } }));

    EXPECT_GT (std::abs (late.getSample (0, 0)) + std::abs (late.getSample (1, 0)), 0.0f);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ (late.getSample (ch, i), early.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

TEST (BlockProcessing, NoteOnsAreSnappedToTheChosenScaleWhileQuantizeIsOn)
{
    struct QuantizeRow
    {
        bool quantize;
        int root, scale, note, played;
    };

    // Root 11 takes note 0 to -1 and root 1 takes 127 to 128, both outside MIDI. Scale 3 leaves 66
    // unchanged.
    const QuantizeRow rows[] {
        { true,  0, 0, 61, 60 },  // the defaults: C major pentatonic
        { true,  0, 0, 66, 67 },
        { false, 0, 0, 66, 66 },
        { true,  7, 1, 61, 60 },  // G minor pentatonic
        { true,  0, 3, 66, 66 },
        { true, 11, 0,  0, -1 },
        { true,  1, 0, 127, 128 },
        { true,  2, 2,  0, -2 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("root " + std::to_string (row.root) + ", scale " + std::to_string (row.scale)
                      + ", note " + std::to_string (row.note) + (row.quantize ? "" : ", unquantized"));

        TollvaneProcessor processor;
        setRaw (processor, ParameterIDs::pentatonicQuantize, row.quantize ? 1.0f : 0.0f);
        setRaw (processor, ParameterIDs::rootNote, static_cast<float> (row.root));
        setRaw (processor, ParameterIDs::scale, static_cast<float> (row.scale));

        const auto out = process (processor, 2, 256, midi ({ { noteOn (row.note, 100), 0 } }));

        EXPECT_EQ (Access::voices (processor)[0].note, row.played);
        EXPECT_TRUE (allFinite (out));
        EXPECT_GT (peak (out, 0), 0.0f);
    }
}

TEST (BlockProcessing, NoteOnsTakeTheBlocksBrightnessDecayAndPanWidth)
{
    TollvaneProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    setRaw (processor, ParameterIDs::brightness, 0.9f);
    setRaw (processor, ParameterIDs::decay, 2.0f);
    setRaw (processor, ParameterIDs::panWidth, 0.0f);

    process (processor, 2, 0, midi ({ { noteOn (60, 127), 0 } }));
    const auto& voice = Access::voices (processor)[0];

    EXPECT_FLOAT_EQ (voice.velocity, 1.0f);
    // Velocity 127 gives 1.0, and the upper partials scale by brightness 0.9 + 0.2 = 1.1.
    EXPECT_FLOAT_EQ (voice.amplitude[0], 1.0f);
    EXPECT_NEAR (voice.amplitude[1], 1.1f * 0.55f, 1.0e-6f);
    EXPECT_NEAR (voice.amplitude[3], 1.1f * 0.18f, 1.0e-6f);
    // -ln(decayFactor) × rate is 1/tau, and multiplying by 2 gives 2/tau. The fundamental's tau of
    // 2 gives 1, and partial 2's tau of 2/2.1 gives 2.1.
    EXPECT_NEAR (std::log (static_cast<double> (voice.decayFactor[0])) * -2.0 * 48000.0, 1.0, 0.01);
    EXPECT_NEAR (std::log (static_cast<double> (voice.decayFactor[2])) * -2.0 * 48000.0, 2.1, 0.02);
    EXPECT_EQ (voice.pan, 0.0f);
}

TEST (BlockProcessing, MonoOutputIsTheMeanOfTheTwoClippedSums)
{
    // Both go through deterministicRender, so the voices and noise are identical.
    const auto stereo = deterministicRender (2, 4096, 0.0f, chord());
    const auto mono = deterministicRender (1, 4096, 0.0f, chord());

    auto widest = 0.0f;

    for (int i = 0; i < 4096; ++i)
    {
        const auto l = stereo.getSample (0, i);
        const auto r = stereo.getSample (1, i);
        widest = std::max (widest, std::abs (l - r));
        // Mono equals the mean of the two stereo outputs, to float rounding.
        ASSERT_NEAR (mono.getSample (0, i), (l + r) * 0.5f, 1.0e-6f) << "sample " << i;
    }

    EXPECT_GT (widest, 0.01f); // the voices really sit apart
}

TEST (BlockProcessing, SoftClipKeepsTheMixBelowNineTenthsHoweverManyVoicesSound)
{
    for (auto numChannels : { 1, 2 })
    {
        SCOPED_TRACE (numChannels);

        TollvaneProcessor processor;
        setRaw (processor, ParameterIDs::brightness, 1.0f);
        setRaw (processor, ParameterIDs::reverb, 0.0f);

        juce::MidiBuffer loud;
        // 40 full-velocity notes, more than the 32 voices, alternating between 60 and 72.
        for (int i = 0; i < 40; ++i)
            loud.addEvent (noteOn (60 + (i % 2) * 12, 127), 0);

        auto loudest = 0.0f;

        // With the reverb at 0 the output is at most twice the clipped mix.
        for (int b = 0; b < 4; ++b)
        {
            const auto out = process (processor, numChannels, 2048, b == 0 ? loud : juce::MidiBuffer());

            for (int ch = 0; ch < numChannels; ++ch)
            {
                const auto top = peak (out, ch);
                // The 0.9 bound holds for the mix, which is doubled to 1.8 at the output.
                EXPECT_LE (top * 0.5f, 0.9f);
                EXPECT_LT (static_cast<double> (top), 1.8);
                loudest = std::max (loudest, top);
            }
        }

        // A peak above 1.7 shows the clip is really reached, not merely a quiet mix.
        EXPECT_GT (loudest, 1.7f);
    }
}

TEST (BlockProcessing, WiderBuffersGetTheDryMixOnTheFirstTwoChannelsAndSilenceElsewhere)
{
    const auto stereo = deterministicRender (2, 4096, 0.0f, chord());

    juce::AudioBuffer<float> wide;
    juce::AudioBuffer<float> afterSilencing;

    runOnFreshThread ([&]
    {
        TollvaneProcessor processor;
        Access::random (processor).setSeed (5);
        setRaw (processor, ParameterIDs::panWidth, 1.0f);
        setRaw (processor, ParameterIDs::reverb, 1.0f);
        // Same seed and chord as the stereo render, but with four channels and reverb at full.
        wide = process (processor, 4, 4096, chord());
        afterSilencing = process (processor, 4, 1024, midi ({ { controller (123), 0 } }));
    });

    // The stereo render leaves the reverb at 0 as twice the mix once its gains have settled.
    for (int i = reverbGlideSamples (44100.0); i < 4096; ++i)
    {
        // Channels 0 and 1 carry the mix itself, which is half of the stereo output at reverb 0.
        ASSERT_EQ (wide.getSample (0, i), stereo.getSample (0, i) * 0.5f) << "sample " << i;
        ASSERT_EQ (wide.getSample (1, i), stereo.getSample (1, i) * 0.5f) << "sample " << i;
    }

    EXPECT_LT (peak (wide, 0), 0.9f);
    EXPECT_EQ (peak (wide, 2), 0.0f);
    EXPECT_EQ (peak (wide, 3), 0.0f);

    // No reverb ran, so nothing rings on once the voices are gone.
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ (peak (afterSilencing, ch), 0.0f) << "channel " << ch;
}

TEST (BlockProcessing, BufferWithoutChannelsHandlesItsMidiButAdvancesNoVoice)
{
    TollvaneProcessor processor;
    setRaw (processor, ParameterIDs::reverb, 1.0f);

    // With zero channels the MIDI is still handled, but phases and strikes stay untouched.
    process (processor, 0, 512, midi ({ { noteOn (60, 100), 0 }, { noteOn (64, 100), 256 } }));

    EXPECT_EQ (activeVoiceCount (processor), 2);
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& voice = Access::voices (processor)[i];
        EXPECT_EQ (voice.phase, (std::array<double, 4> { 0.0, 0.0, 0.0, 0.0 }));
        EXPECT_EQ (voice.strikeSamplesLeft, 882);
    }

    // The reverb settings still follow reverb 1: 0.55 + 0.4 = 0.95.
    EXPECT_FLOAT_EQ (Access::reverbParams (processor).roomSize, 0.95f);

    // Controller 123 on channel 9 still silences with no channels.
    process (processor, 0, 512, midi ({ { controller (123, 0, 9), 0 } }));
    EXPECT_EQ (activeVoiceCount (processor), 0);

    process (processor, 0, 0, midi ({ { noteOn (60, 100), 0 } }));
    EXPECT_EQ (activeVoiceCount (processor), 1);
}

TEST (BlockProcessing, VeryLowSampleRatesProcessWithoutFault)
{
    // Rates from 1 Hz up. At 1 and 49 Hz the strike has no samples at all.
    for (auto rate : { 1.0, 49.0, 100.0, 195.0, 195.99, 196.0, 220.0 })
    {
        SCOPED_TRACE (rate);
        TollvaneProcessor processor;
        processor.prepareToPlay (rate, 64);
        setRaw (processor, ParameterIDs::reverb, 1.0f);

        for (auto numChannels : { 2, 1 })
        {
            auto out = process (processor, numChannels, 64, chord());
            EXPECT_TRUE (allFinite (out));

            for (int b = 0; b < 20; ++b)
            {
                out = process (processor, numChannels, 64);
                ASSERT_TRUE (allFinite (out));
            }
        }
    }
}
