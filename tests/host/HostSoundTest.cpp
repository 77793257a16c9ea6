#include "PitchMeter.h"
#include "TollvaneVst3Ids.h"
#include "Vst3PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
    constexpr int blockSize = 512;

    double noteFrequency (int note)
    {
        return 440.0 * std::pow (2.0, (note - 69) / 12.0);
    }

    size_t seconds (double s, double sampleRate)
    {
        return static_cast<size_t> (s * sampleRate);
    }

    class HostSoundTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (host.isReady()) << host.getError();
        }

        // (Re)starts processing, which silences every voice, and queues parameter changes for the
        // first block. Reverb, brightness and pan width at 0 leave a clean, centred tone.
        void restart (double sampleRate, std::vector<std::pair<ParamID, double>> changes = {})
        {
            ASSERT_TRUE (host.startProcessing (sampleRate, blockSize)) << host.getError();

            host.setParameter (TollvaneVst3Ids::reverb, 0.0);
            host.setParameter (TollvaneVst3Ids::brightness, 0.0);
            host.setParameter (TollvaneVst3Ids::panWidth, 0.0);

            for (const auto& [id, value] : changes)
                host.setParameter (id, value);
        }

        std::vector<float> renderLeft (double durationSeconds)
        {
            const auto numSamples = static_cast<int> (seconds (durationSeconds, host.getSampleRate()));
            auto audio = host.render (numSamples, blockSize);
            EXPECT_EQ (audio.size(), 2u);
            EXPECT_EQ (audio[0].size(), static_cast<size_t> (numSamples));
            return audio.empty() ? std::vector<float> {} : audio[0];
        }

        Vst3PluginHost host;
    };
}

//==============================================================================
TEST_F (HostSoundTest, NoteOnSoundsAtItsPitchOrItsQuantizedPitch)
{
    struct Case
    {
        double sampleRate;
        bool quantize;
        int root;        // semitones above C
        int scale;       // PENTA-MAJ, PENTA-MIN, HIRAJOSHI, WHOLE-TONE
        int note;
        int expectedNote;
    };

    const Case cases[] = {
        { 44100.0, false, 0, 0, 69, 69 },
        { 44100.0, false, 0, 0, 66, 66 },
        { 48000.0, false, 0, 0, 57, 57 },
        { 96000.0, false, 0, 0, 81, 81 },
        { 44100.0, true,  0, 0, 66, 67 },
        { 44100.0, true,  0, 1, 66, 65 },
        { 44100.0, true,  0, 2, 66, 67 },
        { 44100.0, true,  0, 3, 66, 66 },
        { 44100.0, true,  0, 0, 59, 60 },   // the next octave's root is nearer than the sixth
        { 44100.0, true,  0, 1, 59, 58 },   // a tie: the scale's own note wins
        { 48000.0, true,  2, 2, 66, 65 },
        { 44100.0, true,  9, 1, 70, 69 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("note " + std::to_string (c.note) + ", quantize " + std::to_string (c.quantize)
                      + ", root " + std::to_string (c.root) + ", scale " + std::to_string (c.scale)
                      + " at " + std::to_string (c.sampleRate) + " Hz");

        restart (c.sampleRate, { { TollvaneVst3Ids::quantize, c.quantize ? 1.0 : 0.0 },
                                 { TollvaneVst3Ids::rootNote, c.root / 11.0 },
                                 { TollvaneVst3Ids::scale, c.scale / 3.0 } });
        host.addNoteOn (c.note, 1.0f);

        const auto left = renderLeft (1.2);

        // Skip the 20 ms strike; the fundamental carries a random detune of at most 2 cents.
        const auto measured = measureFrequency (left, c.sampleRate, seconds (0.1, c.sampleRate), left.size());
        ASSERT_GT (measured, 0.0);
        EXPECT_NEAR (centsBetween (noteFrequency (c.expectedNote), measured), 0.0, 4.0)
            << "measured " << measured << " Hz";

        host.stopProcessing();
    }
}

TEST_F (HostSoundTest, AllNotesOffAndAllSoundOffControllersSilenceAtOnce)
{
    struct Case
    {
        const char* name;
        int channel;
        int controller;
        double value;
        int sampleOffset;
        bool silences;
    };

    const Case cases[] = {
        { "all notes off, channel 1",                   0, 123, 0.0, 0,   true },
        { "all sound off, channel 16",                  15, 120, 1.0, 0,  true },
        { "all notes off late in the block, channel 10", 9, 123, 0.5, 300, true },
        { "sustain pedal",                              0, 64,  1.0, 0,   false },
        { "modulation wheel",                           0, 1,   0.5, 0,   false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restart (44100.0);

        // Two bells, on different MIDI channels.
        host.addNoteOn (60, 1.0f, 0, 0);
        host.addNoteOn (67, 0.8f, 0, 5);
        const auto before = renderLeft (0.25);
        ASSERT_GT (peak (before, 0, before.size()), 0.05f);

        // A host sends a controller as a change of JUCE's stand-in parameter for it.
        host.queueParameterChange (TollvaneVst3Ids::midiController (c.channel, c.controller), c.value, c.sampleOffset);
        const auto after = renderLeft (0.5);

        if (c.silences)
            EXPECT_EQ (peak (after, 0, after.size()), 0.0f);
        else
            EXPECT_GT (peak (after, 0, blockSize), 0.05f);

        host.stopProcessing();
    }
}

TEST_F (HostSoundTest, BypassSilencesAndHoldsTheVoices)
{
    // Decay 1 s: if the voices went on decaying through a 1 s bypass, they would come back at
    // about a third of their level.
    const auto decayOneSecond = 0.0;
    const auto windowSize = static_cast<size_t> (2048);

    restart (44100.0, { { TollvaneVst3Ids::decay, decayOneSecond }, { TollvaneVst3Ids::quantize, 0.0 } });
    host.addNoteOn (69, 1.0f);
    const auto beforeBypass = renderLeft (0.5);

    host.setParameter (TollvaneVst3Ids::bypass, 1.0);
    const auto duringBypass = renderLeft (1.0);

    host.setParameter (TollvaneVst3Ids::bypass, 0.0);
    const auto afterBypass = renderLeft (0.5);
    host.stopProcessing();

    EXPECT_EQ (peak (duringBypass, 0, duringBypass.size()), 0.0f);

    const auto levelBefore = rms (beforeBypass, beforeBypass.size() - windowSize, beforeBypass.size());
    const auto levelAfter = rms (afterBypass, 0, windowSize);
    ASSERT_GT (levelBefore, 0.01);
    EXPECT_GT (levelAfter / levelBefore, 0.85);
    EXPECT_LT (levelAfter / levelBefore, 1.0);

    // The same bell without the bypass: after bypass off the level matches this run's level at
    // the same point of the bell's life, and the pitch is unchanged.
    restart (44100.0, { { TollvaneVst3Ids::decay, decayOneSecond }, { TollvaneVst3Ids::quantize, 0.0 } });
    host.addNoteOn (69, 1.0f);
    const auto reference = renderLeft (1.0);
    host.stopProcessing();

    const auto referenceLevel = rms (reference, beforeBypass.size(), beforeBypass.size() + windowSize);
    EXPECT_NEAR (levelAfter / referenceLevel, 1.0, 0.1);

    const auto pitchAfter = measureFrequency (afterBypass, 44100.0, 0, afterBypass.size());
    EXPECT_NEAR (centsBetween (440.0, pitchAfter), 0.0, 4.0);
}
