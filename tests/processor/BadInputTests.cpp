/*
 * Feeds the processor hostile input and checks that each rendered block stays finite, or silent
 * where the rate is unusable. The inputs are random MIDI bytes with occasional re-preparation,
 * extreme rates and block sizes, rates such as NaN, infinity, zero and negatives, and huge rates
 * where the strike length saturates. Each test builds a fresh TollvaneProcessor, sets raw
 * parameters through the shared helpers, then calls process repeatedly. Voices, reverb tail and
 * phases therefore carry across blocks and are exercised too. SCOPED_TRACE tags each failure with
 * the iteration, rate or block size in play.
 */
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace TestHelpers;

TEST (BadInput, RandomMidiBytesNeverBreakABlock)
{
    // A fixed seed makes a failing iteration reproducible, and full reverb makes the tail face the
    // garbage too.
    juce::Random dice (2024);
    TollvaneProcessor processor;
    setRaw (processor, ParameterIDs::reverb, 1.0f);

    for (int iteration = 0; iteration < 400; ++iteration)
    {
        SCOPED_TRACE (iteration);

        // About one iteration in 50 re-prepares at a random rate between 1 and 192001 Hz, so
        // blocks also follow rate changes mid-stream.
        if (dice.nextInt (50) == 0)
            processor.prepareToPlay (1.0 + dice.nextDouble() * 192000.0, 512);

        // Block lengths run from 0 to 2048 samples, so zero-length blocks are included.
        const auto numSamples = dice.nextInt (2049);
        juce::MidiBuffer events;

        for (int e = dice.nextInt (25); --e >= 0;)
        {
            juce::uint8 bytes[40];
            // Each event is 1 to 40 bytes. The whole array is randomised, but only the first
            // numBytes go into the event, so the message may be truncated or malformed.
            const auto numBytes = 1 + dice.nextInt (static_cast<int> (sizeof (bytes)));

            for (auto& byte : bytes)
                byte = static_cast<juce::uint8> (dice.nextInt (256));

            // Lean towards statuses the processor acts on, so that voices really start and stop.
            if (dice.nextBool())
                bytes[0] = static_cast<juce::uint8> ((dice.nextBool() ? 0x90 : 0xb0) | dice.nextInt (16));

            // Sample positions reach numSamples + 19, so events can lie past the end of the block.
            events.addEvent (bytes, numBytes, dice.nextInt (numSamples + 20));
        }

        // One or two output channels, chosen at random.
        const auto out = process (processor, 1 + dice.nextInt (2), numSamples, events);
        ASSERT_TRUE (allFinite (out));
    }
}

TEST (BadInput, ExtremeRatesBlockSizesAndNotesGiveFiniteOutput)
{
    // The neighbours 49 and 50 are where the 20 ms strike goes from zero samples to one.
    const double rates[] { 1.0, 2.0, 22.0, 49.0, 50.0, 100.0, 195.0, 196.0, 8000.0, 22050.0,
                           44100.0, 48000.0, 96000.0, 192000.0, 384000.0 };
    // Size 0 tests an empty process call, and 1023 to 1025 straddle the 1024-sample end-of-voice
    // interval.
    const int blockSizes[] { 0, 1, 7, 1023, 1024, 1025, 4096, 8192 };

    for (auto rate : rates)
    {
        TollvaneProcessor processor;
        processor.prepareToPlay (rate, 8192);
        setRaw (processor, ParameterIDs::brightness, 1.0f);
        setRaw (processor, ParameterIDs::reverb, 1.0f);
        setRaw (processor, ParameterIDs::panWidth, 1.0f);

        for (auto blockSize : blockSizes)
        {
            SCOPED_TRACE ("rate " + std::to_string (rate) + ", block " + std::to_string (blockSize));

            // Root B turns note 0 into -1, root C# turns 127 into 128.
            const auto lowRoot = blockSize % 2 == 0;
            // Even block sizes use root 11 with decay 8, odd sizes root 1 with decay 1, so both
            // out-of-range quantized notes meet both decay settings.
            setRaw (processor, ParameterIDs::rootNote, lowRoot ? 11.0f : 1.0f);
            setRaw (processor, ParameterIDs::decay, lowRoot ? 8.0f : 1.0f);

            for (int b = 0; b < 3; ++b)
            {
                // Only the first of three blocks carries notes, and the next two render the
                // ringing voices. Notes 0 and 127 play at full velocity, note 60 at velocity 1.
                const auto events = b == 0 ? midi ({ { noteOn (0, 127), 0 }, { noteOn (127, 127), 0 }, { noteOn (60, 1), 0 } })
                                           : juce::MidiBuffer();
                // Stereo then mono on the same processor, so the channel count changes between
                // calls.
                for (auto numChannels : { 2, 1 })
                    ASSERT_TRUE (allFinite (process (processor, numChannels, blockSize, events)));
            }
        }
    }
}

TEST (BadInput, UnusableRateGivesSilenceUntilAUsableOne)
{
    // Every one of these rates has to be refused: NaN, both infinities, both zeros, a negative
    // rate and a tiny negative value.
    const double rates[] { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 0.0, -0.0, -44100.0, -1.0e-300 };
    const auto chord = midi ({ { noteOn (60, 127), 0 }, { noteOn (72, 100), 0 } });

    for (auto rate : rates)
    {
        SCOPED_TRACE ("rate " + std::to_string (rate));
        TollvaneProcessor processor;
        setRaw (processor, ParameterIDs::reverb, 1.0f);
        processor.prepareToPlay (44100.0, 512);
        // Checking that the processor sounds at a normal rate first shows that the silence below
        // comes from the bad rate.
        ASSERT_GT (peak (process (processor, 2, 512, chord), 0), 0.0f);

        // Re-preparing at the unusable rate has to drop the chord that is already ringing as well
        // as any new one.
        processor.prepareToPlay (rate, 512);

        for (int block = 0; block < 4; ++block)
        {
            for (auto numChannels : { 2, 1 })
            {
                // The chord is sent again on the first block. Every channel, reverb tail included,
                // must stay at exactly zero.
                const auto out = process (processor, numChannels, 512, block == 0 ? chord : juce::MidiBuffer());

                for (int ch = 0; ch < numChannels; ++ch)
                    ASSERT_EQ (peak (out, ch), 0.0f);
            }
        }

        // No voice may be started, or left active, while the rate is unusable.
        EXPECT_EQ (activeVoiceCount (processor), 0);

        // A later usable prepare restores normal playing with nothing non-finite left from the bad
        // period.
        processor.prepareToPlay (48000.0, 512);
        const auto out = process (processor, 2, 512, chord);
        EXPECT_TRUE (allFinite (out));
        EXPECT_GT (peak (out, 0), 0.0f);
    }
}

// Rates far outside what audio hardware runs at: the strike length and the reverb's size stay within
// what their integer arithmetic holds, and phases stay finite however small the rate.
TEST (BadInput, EveryUsableRateGivesFiniteOutput)
{
    // Rates from the smallest denormal up to the largest double. All are positive and finite, so
    // all have to play.
    const double rates[] { std::numeric_limits<double>::denorm_min(), 1.0e-305, 1.0e-300, 1.0e-40, 0.001,
                           1309441.0, 1309442.0, 2.0e6, 1.0e9, 1.0e12, 1.0e300,
                           std::numeric_limits<double>::max() };

    for (auto rate : rates)
    {
        SCOPED_TRACE ("rate " + std::to_string (rate));
        TollvaneProcessor processor;
        processor.prepareToPlay (rate, 1024);
        setRaw (processor, ParameterIDs::reverb, 1.0f);
        setRaw (processor, ParameterIDs::brightness, 1.0f);
        setRaw (processor, ParameterIDs::rootNote, 1.0f);
        setRaw (processor, ParameterIDs::pentatonicQuantize, 1.0f);

        for (int block = 0; block < 3; ++block)
        {
            const auto events = block == 0 ? midi ({ { noteOn (0, 127), 0 }, { noteOn (127, 127), 0 } })
                                            : juce::MidiBuffer();

            for (auto numChannels : { 2, 1 })
                ASSERT_TRUE (allFinite (process (processor, numChannels, 1024, events)));
        }

        // A negative total would mean the strike length wrapped when it was converted to int.
        for (const auto& voice : Access::voices (processor))
            EXPECT_GE (voice.strikeSamplesTotal, 0);
    }
}

TEST (BadInput, StrikeLengthHoldsAtTheLargestIntForHugeRates)
{
    // At 1e9 Hz the strike is 0.02 × 1e9 = 20,000,000 samples. At 1e12 Hz it would be 2e10, beyond
    // int, so it is expected to clamp to the largest int.
    for (auto [rate, expected] : { std::pair { 1.0e9, 20000000 },
                                   std::pair { 1.0e12, std::numeric_limits<int>::max() },
                                   std::pair { std::numeric_limits<double>::max(), std::numeric_limits<int>::max() } })
    {
        SCOPED_TRACE ("rate " + std::to_string (rate));
        TollvaneProcessor processor;
        processor.prepareToPlay (rate, 64);
        // The voice is started directly, without MIDI, with velocity 1, brightness 0.5, decay 4
        // and pan width 0.
        auto& voice = Access::allocateVoice (processor);
        Access::startVoice (processor, voice, 60, 1.0f, 0.5f, 4.0f, 0.0f);
        EXPECT_EQ (voice.strikeSamplesTotal, expected);
        EXPECT_EQ (voice.strikeSamplesLeft, expected);
    }
}
