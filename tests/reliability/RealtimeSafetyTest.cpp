/*
 * Checks under RealtimeSanitizer that processBlock neither allocates nor locks. The first test is
 * a canary: it builds a MidiMessage from a long system-exclusive event inside a nonblocking
 * function and expects the sanitizer to end the child process. The second test cycles prebuilt
 * MIDI blocks through processBlock for six sample rate and block size setups. Meanwhile a second
 * thread keeps changing parameters, and each block also starts with a parameter change on the
 * audio thread. Everything that allocates is built before the nonblocking call.
 */
#include "processor/TollvaneProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Built with -fsanitize=realtime: inside a [[clang::nonblocking]] function RealtimeSanitizer stops
// the program at any allocation, lock, blocking system call or other call unsafe for real time.

namespace
{
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"

void processInRealtimeContext (TollvaneProcessor& processor, juce::AudioBuffer<float>& buffer,
                               juce::MidiBuffer& midi) [[clang::nonblocking]]
{
    processor.processBlock (buffer, midi);
}

// What processBlock must not do: a juce::MidiMessage made from a system-exclusive event copies it to
// the heap.
int buildMessageInRealtimeContext (const juce::MidiMessageMetadata& event) [[clang::nonblocking]]
{
    // getMessage builds a MidiMessage, and for the 300-byte event below that heap copy is what the
    // death test expects to be reported.
    return event.getMessage().getRawDataSize();
}

#pragma clang diagnostic pop

void addRaw (juce::MidiBuffer& midi, std::initializer_list<int> bytes, int position)
{
    // A heap vector is fine here, since events are only added while building blocks, outside the
    // realtime call.
    std::vector<juce::uint8> data;

    for (const auto b : bytes)
        data.push_back ((juce::uint8) b);

    midi.addEvent (data.data(), (int) data.size(), position);
}

// Blocks built before processing, since filling a MidiBuffer allocates.
std::vector<juce::MidiBuffer> makeMidiBlocks (int blockSize)
{
    // A fixed seed makes every run build the same blocks.
    juce::Random random (11);
    // This is a system-exclusive event long enough that turning it into a MidiMessage copies it to
    // the heap.
    std::vector<juce::uint8> longSysex (300, 0x55);
    longSysex.front() = 0xf0;
    longSysex.back() = 0xf7;

    // The 200-block loop cycles these 32 blocks: 200 = 6 × 32 + 8, so blocks 0 to 7 run seven
    // times and the rest six.
    std::vector<juce::MidiBuffer> blocks (32);

    for (size_t b = 0; b < blocks.size(); ++b)
    {
        auto& midi = blocks[b];
        // With a zero-sample block every event goes at position 0, keeping nextInt's bound
        // positive.
        const auto at = [&] { return blockSize > 0 ? random.nextInt (blockSize) : 0; };

        for (int i = 0; i < 6; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1 + random.nextInt (16), random.nextInt (128),
                                                      (juce::uint8) random.nextInt (128)), at());

        midi.addEvent (juce::MidiMessage::noteOff (1 + random.nextInt (16), random.nextInt (128)), at());
        midi.addEvent (juce::MidiMessage::controllerEvent (1 + random.nextInt (16), 64, 127), at());
        midi.addEvent (juce::MidiMessage::pitchWheel (1 + random.nextInt (16), random.nextInt (16384)), at());
        midi.addEvent (juce::MidiMessage::channelPressureChange (1, 90), at());
        midi.addEvent (juce::MidiMessage::programChange (2, 5), at());
        midi.addEvent (longSysex.data(), (int) longSysex.size(), at());
        // These add a short system-exclusive event plus one-byte and three-byte system messages.
        addRaw (midi, { 0xf0, 0x7e, 0xf7 }, at());
        addRaw (midi, { 0xf8 }, at());
        addRaw (midi, { 0xf2, 0x10, 0x20 }, at());

        // All-sound-off goes into blocks 1, 5, 9 and so on, and all-notes-off into blocks 3, 7, 11
        // and so on.
        if (b % 4 == 1)
            midi.addEvent (juce::MidiMessage::allSoundOff (1 + random.nextInt (16)), at());

        if (b % 4 == 3)
            midi.addEvent (juce::MidiMessage::allNotesOff (1 + random.nextInt (16)), at());
    }

    return blocks;
}
} // namespace

TEST (RealtimeSafety, BuildingASystemExclusiveMessageInTheRealtimeContextIsReported)
{
    std::vector<juce::uint8> sysex (300, 0x55);
    sysex.front() = 0xf0;
    sysex.back() = 0xf7;
    juce::MidiBuffer midi;
    midi.addEvent (sysex.data(), (int) sysex.size(), 0);

    // The threadsafe style re-runs the test binary in the child rather than forking the current
    // process mid-state.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // If the sanitizer were not active the call would simply return, the child would not exit with
    // code 43, and the test fails.
    EXPECT_EXIT (buildMessageInRealtimeContext (*midi.begin()), testing::ExitedWithCode (43),
                 "RealtimeSanitizer: unsafe-library-call");
}

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocksWhateverTheBlocksCarry)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    struct Setup
    {
        double sampleRate;
        int blockSize;
        int numChannels;
    };

    // The setups include a one-sample mono block, a zero-sample block and a three-channel buffer.
    const Setup setups[] { { 44100.0, 512, 2 }, { 48000.0, 64, 2 }, { 96000.0, 4096, 2 },
                           { 22050.0, 1, 1 }, { 192000.0, 0, 2 }, { 48000.0, 256, 3 } };

    TollvaneProcessor processor;
    // This flag stops the changer thread only after every setup has run.
    std::atomic<bool> done { false };

    // Parameter changes from another thread while blocks run, as from a host's or an editor's thread.
    std::thread changer ([&]
    {
        juce::Random random (5);
        const auto& parameters = processor.getParameters();

        while (! done)
        {
            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());
            std::this_thread::yield();
        }
    });

    for (const auto& setup : setups)
    {
        SCOPED_TRACE (juce::String (setup.sampleRate) + " Hz, " + juce::String (setup.blockSize) + " samples");

        // prepareToPlay, the buffer and the MIDI blocks may allocate, so they are done outside the
        // nonblocking wrapper. The blocks are rebuilt for each setup so event positions fit its
        // block size.
        processor.prepareToPlay (setup.sampleRate, setup.blockSize);
        juce::AudioBuffer<float> buffer (setup.numChannels, setup.blockSize);
        auto blocks = makeMidiBlocks (setup.blockSize);
        juce::Random random (9);

        for (int block = 0; block < 200; ++block)
        {
            // Automation lands between blocks too, on the audio thread, as JUCE's VST3 layer applies it.
            auto* parameter = processor.getParameters()[random.nextInt (processor.getParameters().size())];
            parameter->setValueNotifyingHost (random.nextFloat());

            // block % 32 picks the prebuilt block.
            processInRealtimeContext (processor, buffer, blocks[(size_t) block % blocks.size()]);
        }
    }

    // Without setting this first, join would wait forever on the changer's loop.
    done = true;
    changer.join();
}
