/*
 * Checks the host-facing shell of TollvaneProcessor: the bus layouts it accepts and declares, its
 * fixed property answers, its single program, its state before preparation, and how prepareToPlay
 * and releaseResources treat ringing voices and the reverb. Each test builds its own processor and
 * drives it through the TestHelpers functions. Those functions read internals through the Access
 * alias and render into buffers pre-filled with 0.25. A zero-sample block is enough to deliver
 * note-ons.
 */
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <climits>

using namespace TestHelpers;

namespace
{
// A one-channel set holding only the left channel; it has the same count as mono but is a
// different set, so rejecting it shows the check compares layouts rather than counting channels.
juce::AudioChannelSet loneLeft()
{
    juce::AudioChannelSet set;
    set.addChannel (juce::AudioChannelSet::left);
    return set;
}

// One row of the layout table: the buses a host would offer and whether isBusesLayoutSupported
// should accept them.
struct LayoutCase
{
    const char* name;
    juce::Array<juce::AudioChannelSet> inputs;
    juce::Array<juce::AudioChannelSet> outputs;
    bool accepted;
};
} // namespace

TEST (ProcessorShell, AcceptsOnlyAMonoOrStereoMainOutput)
{
    using Set = juce::AudioChannelSet;

    // Only the first output bus decides. Inputs of any layout and a second output bus of any
    // layout pass. No output bus, a disabled first bus, or any first-bus set other than mono or
    // stereo fails, including one or two discrete channels.
    const std::vector<LayoutCase> cases {
        { "stereo",                        {},                { Set::stereo() },                 true },
        { "mono",                          {},                { Set::mono() },                   true },
        { "stereo with a stereo input",    { Set::stereo() }, { Set::stereo() },                 true },
        { "mono with a 5.1 input",         { Set::create5point1() }, { Set::mono() },            true },
        { "stereo then a 5.1 second bus",  {},                { Set::stereo(), Set::create5point1() }, true },
        { "no output bus",                 { Set::stereo() }, {},                                false },
        { "disabled main output",          {},                { Set::disabled() },               false },
        { "disabled main, stereo second",  {},                { Set::disabled(), Set::stereo() }, false },
        { "lone left channel",             {},                { loneLeft() },                    false },
        { "one discrete channel",          {},                { Set::discreteChannels (1) },     false },
        { "two discrete channels",         {},                { Set::discreteChannels (2) },     false },
        { "left-centre-right",             {},                { Set::createLCR() },              false },
        { "quadraphonic",                  {},                { Set::quadraphonic() },           false },
        { "5.1",                           {},                { Set::create5point1() },          false },
    };

    // One processor serves every row, since each row only queries it.
    TollvaneProcessor processor;

    for (const auto& c : cases)
    {
        // Tags any failure with the row's name, since all rows run inside one test.
        SCOPED_TRACE (c.name);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted);
    }
}

TEST (ProcessorShell, DeclaresOneStereoOutputNamedOutputAndNoInput)
{
    TollvaneProcessor processor;

    EXPECT_EQ (processor.getBusCount (true), 0);
    // ASSERT rather than EXPECT, because the bus fetched below is dereferenced and would be null
    // with no output bus.
    ASSERT_EQ (processor.getBusCount (false), 1);

    const auto* bus = processor.getBus (false, 0);
    EXPECT_EQ (bus->getName(), "Output");
    EXPECT_EQ (bus->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (bus->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (bus->isEnabledByDefault());
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (ProcessorShell, HostCanSwitchToMonoButNotToSurround)
{
    TollvaneProcessor processor;

    // Mono passes the layout check, so the bus switches and the output count drops from 2 to 1.
    EXPECT_TRUE (processor.setChannelLayoutOfBus (false, 0, juce::AudioChannelSet::mono()));
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 1);

    // A refused layout leaves the mono layout in place, so the count stays 1.
    EXPECT_FALSE (processor.setChannelLayoutOfBus (false, 0, juce::AudioChannelSet::create5point1()));
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 1);
}

TEST (ProcessorShell, AnswersTheHostsPropertyQueries)
{
    TollvaneProcessor processor;

    EXPECT_EQ (processor.getName(), "Tollvane");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_FALSE (processor.supportsMPE());
    // A null result means the processor exposes no bypass parameter of its own.
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
}

TEST (ProcessorShell, TailIsEightSecondsAtEveryDecay)
{
    TollvaneProcessor processor;

    // Three decay settings; the tail length must not follow any of them.
    for (auto decay : { 1.0f, 4.0f, 8.0f })
    {
        SCOPED_TRACE (decay);
        setRaw (processor, ParameterIDs::decay, decay);
        EXPECT_EQ (processor.getTailLengthSeconds(), 8.0);
    }
}

TEST (ProcessorShell, HasOneUnnamedProgramThatNoIndexChanges)
{
    TollvaneProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 1);

    // Indices include out-of-range and extreme values; none may move the current program off 0 or
    // give any program a name, so the "Bells" rename must be ignored.
    for (auto index : { 0, 1, -1, 7, INT_MIN, INT_MAX })
    {
        SCOPED_TRACE (index);
        processor.setCurrentProgram (index);
        processor.changeProgramName (index, "Bells");
        EXPECT_EQ (processor.getCurrentProgram(), 0);
        EXPECT_TRUE (processor.getProgramName (index).isEmpty());
    }

    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
}

TEST (ProcessorShell, NewProcessorIsSilentAt44100WithJucesReverbDefaults)
{
    TollvaneProcessor processor;

    // Without prepareToPlay the processor already assumes 44100 Hz and holds all 32 voices idle.
    EXPECT_EQ (Access::sampleRate (processor), 44100.0);
    EXPECT_EQ (activeVoiceCount (processor), 0);
    EXPECT_EQ (Access::voices (processor).size(), 32u);

    // These equal the defaults of juce::Reverb::Parameters, so construction leaves the reverb
    // settings as JUCE sets them.
    const auto& params = Access::reverbParams (processor);
    EXPECT_FLOAT_EQ (params.roomSize, 0.5f);
    EXPECT_FLOAT_EQ (params.damping, 0.5f);
    EXPECT_FLOAT_EQ (params.wetLevel, 0.33f);
    EXPECT_FLOAT_EQ (params.dryLevel, 0.4f);
    EXPECT_FLOAT_EQ (params.width, 1.0f);
    EXPECT_FLOAT_EQ (params.freezeMode, 0.0f);

    // Unprepared, a note still gets the strike length of 44100 Hz.
    process (processor, 2, 0, midi ({ { noteOn (60, 100), 0 } }));
    // 882 samples is 0.02 s at 44100 Hz; the zero-sample block was enough to start the voice.
    EXPECT_EQ (Access::voices (processor)[0].strikeSamplesTotal, 882);
}

TEST (ProcessorShell, PreparingSilencesRingingBellsAndCutsTheReverbTail)
{
    // Runs once with and once without releaseResources before the second prepareToPlay, so the
    // clearing must not depend on it.
    for (auto releaseFirst : { false, true })
    {
        SCOPED_TRACE (releaseFirst ? "released first" : "prepared while playing");

        TollvaneProcessor processor;
        processor.prepareToPlay (44100.0, 512);
        // Full reverb builds a tail that would leak into the next block if prepareToPlay did not
        // clear it.
        setRaw (processor, ParameterIDs::reverb, 1.0f);

        process (processor, 2, 512, midi ({ { noteOn (60, 127), 0 }, { noteOn (67, 127), 0 } }));
        // Eight more blocks let both notes and the reverb build up; the ASSERT confirms both
        // voices still ring before the re-prepare.
        for (int b = 0; b < 8; ++b)
            process (processor, 2, 512);
        ASSERT_EQ (activeVoiceCount (processor), 2);

        if (releaseFirst)
            processor.releaseResources();

        // A new rate and block size; afterwards no voice may be active and the new rate must be
        // stored.
        processor.prepareToPlay (48000.0, 256);

        EXPECT_EQ (activeVoiceCount (processor), 0);
        EXPECT_EQ (Access::sampleRate (processor), 48000.0);

        const auto next = process (processor, 2, 256);
        // Exact zero in both channels: process fills the buffer with 0.25 first, so this also
        // shows the block is cleared and the reverb holds nothing.
        EXPECT_EQ (peak (next, 0), 0.0f);
        EXPECT_EQ (peak (next, 1), 0.0f);
    }
}

TEST (ProcessorShell, ReleasingResourcesLeavesVoicesRateAndReverbRunning)
{
    TollvaneProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    process (processor, 2, 512, midi ({ { noteOn (72, 100), 0 } }));

    // No prepareToPlay follows, so the voice, the stored rate and the reverb must carry on as they
    // were.
    processor.releaseResources();

    EXPECT_EQ (activeVoiceCount (processor), 1);
    EXPECT_EQ (Access::sampleRate (processor), 48000.0);
    // A nonzero peak shows the voice keeps sounding in the next block.
    EXPECT_GT (peak (process (processor, 2, 512), 0), 0.0f);
}

TEST (ProcessorShell, TwoProcessorsDrawDifferentRandomSequences)
{
    // Each call builds a fresh processor on this thread, plays one note, and returns the first
    // voice's pan and four detune draws.
    auto drawsOfOneNote = []
    {
        TollvaneProcessor processor;
        // Full pan width, so the parameter does not narrow the pan draw.
        setRaw (processor, ParameterIDs::panWidth, 1.0f);
        process (processor, 2, 0, midi ({ { noteOn (60, 100), 0 } }));

        const auto& voice = Access::voices (processor)[0];
        return std::vector<float> { voice.pan, voice.detune[0], voice.detune[1], voice.detune[2], voice.detune[3] };
    };

    const auto first = drawsOfOneNote();
    const auto second = drawsOfOneNote();

    // Pans spread over the whole float range of [-1, 1): equal ones would mean the same sequence.
    EXPECT_NE (first[0], second[0]);
    // Also compares all five draws together.
    EXPECT_NE (first, second);
}
