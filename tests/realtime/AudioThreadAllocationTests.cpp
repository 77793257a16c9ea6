/*
 * Checks that the processor's block processing neither takes from nor returns to the heap once a
 * warm-up block has run, for several buffer shapes. A script of MIDI blocks is played three times
 * on an audio thread. The script covers notes, controllers, system messages and an empty block.
 * Meanwhile a host thread automates four parameters, and the audio thread changes three more
 * between blocks. Heap use is counted only around each processBlock call and only on the audio
 * thread, so the host's work and the between-block changes stay out of the count. A second test
 * shows that long system-exclusive events cost no heap copy during processing, although reading
 * them through juce::MidiMessage does.
 */
#include "HeapUseCounter.h"

#include <gtest/gtest.h>

#include "processor/ParameterIDs.h"
#include "processor/TollvaneProcessor.h"

#include <atomic>
#include <cmath>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace
{
// One buffer layout for the audio test. Its name also becomes the gtest instance name, so it may
// hold only letters, digits and underscores.
struct BufferShape
{
    const char* name;
    int numChannels;
    int numSamples;
    double sampleRate;
};

const BufferShape bufferShapes[] {
    { "StereoBlocksOf512At48kHz", 2, 512, 48000.0 },
    { "MonoBlocksOf64At44k1Hz", 1, 64, 44100.0 },
    // Longer than the block size announced to prepareToPlay, with several end-of-voice checks per block.
    { "StereoBlocksOf4096At96kHz", 2, 4096, 96000.0 },
    { "BlocksWithoutSamples", 2, 0, 48000.0 },
    { "BuffersWiderThanStereo", 4, 256, 48000.0 },
};

// Every shape is prepared with this size. The 4096-sample shape therefore hands processBlock eight
// times more samples than announced, and the 64-sample shape fewer.
constexpr int announcedBlockSize = 512;

// Storing a pointer here keeps the compiler from dropping a copy it could prove unused.
const void* volatile sink = nullptr;
// With the ten scripted blocks this gives thirty counted blocks per shape.
constexpr int rounds = 3;

// The description only feeds the failure trace; the events are what processBlock receives.
struct ScriptedBlock
{
    std::string description;
    juce::MidiBuffer events;
};

// Spreads the messages over the block in their given order, as a host would time-stamp them.
ScriptedBlock makeBlock (std::string description, std::initializer_list<juce::MidiMessage> messages, int numSamples)
{
    // Message k of count lands at numSamples * k / count. For example, three messages in 512
    // samples land at 0, 170 and 341. jmax keeps an empty list from dividing by zero, and with
    // zero samples every message lands at 0.
    ScriptedBlock block { std::move (description), {} };
    const auto count = static_cast<int> (messages.size());
    auto index = 0;

    for (const auto& message : messages)
        block.events.addEvent (message, numSamples * index++ / juce::jmax (1, count));

    return block;
}

// The data is one repeated byte; the heap tests depend only on the length.
juce::MidiMessage systemExclusive (int numDataBytes)
{
    const std::vector<juce::uint8> data (static_cast<size_t> (numDataBytes), 0x2a);
    return juce::MidiMessage::createSysExMessage (data.data(), numDataBytes);
}

juce::MidiMessage noteOn (int channel, int note, int velocity)
{
    return juce::MidiMessage::noteOn (channel, note, static_cast<juce::uint8> (velocity));
}

// Builds ten blocks for an n-sample buffer. The last block merges all earlier ones, so a single
// block carries every kind of event.
std::vector<ScriptedBlock> makeScript (int n)
{
    using M = juce::MidiMessage;

    std::vector<ScriptedBlock> script;

    juce::MidiBuffer notesOnEveryChannel;
    // Channel c plays note 40 + 3c at velocity 20 + 6c. That gives notes 43 to 88 and velocities
    // 26 to 116, spread evenly over the block.
    for (int channel = 1; channel <= 16; ++channel)
        notesOnEveryChannel.addEvent (noteOn (channel, 40 + 3 * channel, 20 + 6 * channel), n * (channel - 1) / 16);
    script.push_back ({ "notes on every channel", notesOnEveryChannel });

    juce::MidiBuffer moreNotesThanVoices;
    // Forty note-ons on one channel with notes 30 to 69 and velocities 1 to 118, so allocation
    // must reuse sounding voices within one block.
    for (int i = 0; i < 40; ++i)
        moreNotesThanVoices.addEvent (noteOn (1, 30 + i, 1 + 3 * i), n * i / 40);
    script.push_back ({ "more notes than there are voices", moreNotesThanVoices });

    // Note-ons of velocity 0 count as note-offs under MIDI, so this block mixes both forms of
    // release.
    script.push_back (makeBlock ("note-offs and note-ons of velocity 0",
                                 { M::noteOff (1, 31), M::noteOff (2, 46, 0.5f), M::noteOff (16, 88),
                                   noteOn (1, 60, 0), noteOn (9, 36, 0) }, n));
    // Sustain pedal down and up, modulation, volume, pan and reset-all-controllers, all on numbers
    // from the MIDI standard.
    script.push_back (makeBlock ("sustain pedal and other controllers",
                                 { M::controllerEvent (1, 64, 127), M::controllerEvent (1, 1, 90),
                                   M::controllerEvent (2, 7, 100), M::controllerEvent (3, 10, 0),
                                   M::controllerEvent (1, 121, 0), M::controllerEvent (1, 64, 0) }, n));
    script.push_back (makeBlock ("pitch bend, pressure and program change",
                                 { M::pitchWheel (1, 0), M::pitchWheel (2, 16383), M::pitchWheel (1, 8192),
                                   M::channelPressureChange (1, 90), M::aftertouchChange (1, 60, 70),
                                   M::programChange (1, 5) }, n));
    // System-exclusive events of 500 and 4000 bytes, plus single-byte system real-time messages,
    // surround one note so that the block still has something to sound.
    script.push_back (makeBlock ("system-exclusive and system real-time messages around a note",
                                 { systemExclusive (500), M::midiClock(), noteOn (1, 72, 110), systemExclusive (3),
                                   M::midiStart(), M::songPositionPointer (64), M::quarterFrame (1, 2),
                                   M (0xfe), M::midiStop(), systemExclusive (4000) }, n));
    script.push_back (makeBlock ("all sound off, then a note",
                                 { M::allSoundOff (1), noteOn (1, 64, 100) }, n));
    // Controller 123 is all-notes-off; a non-zero value must still be accepted.
    script.push_back (makeBlock ("all notes off on the last channel with a non-zero value, then notes",
                                 { M::controllerEvent (16, 123, 77), noteOn (5, 50, 127), noteOn (6, 57, 64) }, n));
    script.push_back ({ "no events", {} });

    // A numSamples of -1 copies every event with no time shift, so each event keeps its position
    // in the block.
    juce::MidiBuffer everything;
    for (const auto& block : script)
        everything.addEvents (block.events, 0, -1, 0);
    script.push_back ({ "every kind of event in one block", everything });

    return script;
}

// Goes through the host-facing setter, which also notifies listeners, just as host automation
// does.
void setParameter (TollvaneProcessor& processor, const char* id, float normalisedValue)
{
    processor.parameters.getParameter (id)->setValueNotifyingHost (normalisedValue);
}

struct BlockResult
{
    HeapUse heapUse;
    bool sounded = false;
};

class AudioThreadHeapUse : public ::testing::TestWithParam<BufferShape>
{
};

TEST_P (AudioThreadHeapUse, ProcessingAllocatesNothingAfterTheWarmUpBlock)
{
    const auto shape = GetParam();
    const auto script = makeScript (shape.numSamples);
    const auto warmUp = makeBlock ("warm-up", { noteOn (1, 60, 100) }, shape.numSamples);

    TollvaneProcessor processor;
    processor.prepareToPlay (shape.sampleRate, announcedBlockSize);

    // Sized before the threads start, so the audio thread only writes into slots that already
    // exist.
    std::vector<BlockResult> results (script.size() * rounds);
    std::atomic<bool> audioFinished { false };
    // The audio thread waits until this is non-zero, so that host automation is already running
    // when the first counted block starts.
    std::atomic<int> hostChanges { 0 };

    // Automation from the host's side, concurrent with processing. These four are touched by no other
    // thread, so JUCE's parameter objects never see two writers at once.
    std::thread host ([&]
    {
        const char* const ids[] { ParameterIDs::brightness, ParameterIDs::decay, ParameterIDs::reverb,
                                  ParameterIDs::panWidth };

        for (auto step = 0; ! audioFinished.load(); ++step)
        {
            // Cycles through the four IDs with value step * 0.137 wrapped into [0, 1). For
            // example, step 9 sets decay to 1.233 - 1 = 0.233.
            setParameter (processor, ids[step % 4], std::fmod (static_cast<float> (step) * 0.137f, 1.0f));
            ++hostChanges;
            std::this_thread::yield();
        }
    });

    std::thread audio ([&]
    {
        while (hostChanges.load() == 0)
            std::this_thread::yield();

        // The buffer and the warm-up block sit outside any counting window, so whatever they
        // allocate is allowed.
        juce::AudioBuffer<float> buffer (shape.numChannels, shape.numSamples);
        auto warmUpEvents = warmUp.events;
        processor.processBlock (buffer, warmUpEvents);

        // A mutable copy, because processBlock takes a non-const MidiBuffer; the const script
        // keeps the descriptions for the trace.
        auto scriptEvents = script;

        for (size_t i = 0; i < results.size(); ++i)
        {
            // Changes the host hands over between blocks, on the audio thread, as JUCE's VST3 layer does.
            const auto step = static_cast<float> (i);
            // Block i toggles quantize between 0 and 1, sets the root to (5i mod 12) / 11 and
            // cycles the scale through 0, 1/3, 2/3 and 1. For example, i = 3 gives root 15 mod 12
            // = 3, sent as 3/11.
            setParameter (processor, ParameterIDs::pentatonicQuantize, std::fmod (step, 2.0f));
            setParameter (processor, ParameterIDs::rootNote, std::fmod (step * 5.0f, 12.0f) / 11.0f);
            setParameter (processor, ParameterIDs::scale, std::fmod (step, 4.0f) / 3.0f);

            // Each copied block is reused in all three rounds, so later rounds process whatever
            // the earlier calls left in it.
            auto& events = scriptEvents[i % script.size()].events;

            // The window encloses processBlock alone; the parameter changes just above are not
            // counted.
            startCountingHeapUse();
            processor.processBlock (buffer, events);
            results[i].heapUse = stopCountingHeapUse();

            // getMagnitude over zero samples would say nothing, so blocks without samples are
            // never marked as sounded.
            results[i].sounded = shape.numSamples > 0 && buffer.getMagnitude (0, shape.numSamples) > 0.0f;
        }

        audioFinished = true;
    });

    // The audio thread is joined first; its finishing flag is what ends the host loop.
    audio.join();
    host.join();

    for (size_t i = 0; i < results.size(); ++i)
    {
        // Block i belongs to round i / 10 + 1 and to the script entry i mod 10.
        SCOPED_TRACE ("round " + std::to_string (i / script.size() + 1) + ", block with "
                      + script[i % script.size()].description);

        EXPECT_EQ (results[i].heapUse.allocations, 0u);
        EXPECT_EQ (results[i].heapUse.deallocations, 0u);

        // Bells ring through every block, so a block that stays silent was not really processed.
        if (shape.numSamples > 0)
        {
            EXPECT_TRUE (results[i].sounded);
        }
    }
}

// Instance names come from BufferShape::name.
INSTANTIATE_TEST_SUITE_P (BufferShapes, AudioThreadHeapUse, ::testing::ValuesIn (bufferShapes),
                          [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

// Turning a long system-exclusive event into a juce::MidiMessage copies it to the heap. The processor
// ignores system messages, so it must skip them before it builds a message; the same counter does see
// the copy when the events are read the plain way.
TEST (AudioThreadSystemExclusive, ALongEventIsSkippedWithoutTheHeapCopyJuceWouldMake)
{
    juce::MidiBuffer events;
    events.addEvent (systemExclusive (300), 0);
    events.addEvent (noteOn (1, 60, 100), 10);
    events.addEvent (systemExclusive (2000), 20);

    TollvaneProcessor processor;
    processor.prepareToPlay (48000.0, announcedBlockSize);
    juce::AudioBuffer<float> buffer (2, announcedBlockSize);

    // The first block may set things up; the one after it is the real-time case.
    juce::MidiBuffer nothing;
    // A block with no events, outside the window, so any setup done on the first call is not
    // counted.
    processor.processBlock (buffer, nothing);

    startCountingHeapUse();
    processor.processBlock (buffer, events);
    const auto processing = stopCountingHeapUse();

    startCountingHeapUse();
    // Each iteration builds a juce::MidiMessage, which is where the system-exclusive copy happens.
    // The pointer goes to the volatile sink so the copy is kept.
    for (const auto event : events)
        sink = const_cast<juce::uint8*> (event.getMessage().getRawData());
    const auto readingPlainly = stopCountingHeapUse();

    EXPECT_EQ (processing.allocations, 0u);
    EXPECT_EQ (processing.deallocations, 0u);
    // A non-silent buffer shows that the note between the two system-exclusive events was still
    // played.
    EXPECT_GT (buffer.getMagnitude (0, announcedBlockSize), 0.0f);
    // At least one allocation for each of the two long events.
    EXPECT_GE (readingPlainly.allocations, 2u);
}
} // namespace
