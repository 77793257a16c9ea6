/*
 * Sets up one instance for real-time, 32-bit processing at 48 kHz with its first output and event
 * buses active, lists the parameters that can be automated apart from bypass, then drives 400
 * blocks of 512 samples through the processor. Each block carries a note-on, a 300-byte system
 * exclusive message and one automation point, and some blocks also carry controller or bypass
 * points. Each block is handed over through a function marked nonblocking, so everything under the
 * process call is checked. It returns 1 if the host could not load the bundle, otherwise prints a
 * line and returns 0.
 */
#include "Vst3PluginHost.h"

#include <cstdio>
#include <vector>

// Runs the whole VST3 process call of the loaded bundle as nonblocking under RealtimeSanitizer, with
// notes, system exclusive, controllers 120 and 123, automation and bypass changes in the blocks,
// to show what JUCE's VST3 layer itself does on the audio thread. Not a gate: run it on demand with
// RTSAN_OPTIONS=halt_on_error=false to list every distinct report (see scripts/test-reliability.sh).

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
constexpr ParamID firstMidiControllerID = 0x6D636D00;
constexpr ParamID bypassID = 0x62797073;

#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"

// The attribute makes RealtimeSanitizer treat the whole call tree as real-time; the warning is
// silenced because process itself carries no such attribute.
tresult processInRealtimeContext (IAudioProcessor& processor, ProcessData& data) [[clang::nonblocking]]
{
    return processor.process (data);
}

#pragma clang diagnostic pop

void queuePoint (ParameterChanges& changes, ParamID id, double value)
{
    int32 queueIndex = 0, pointIndex = 0;

    if (auto* queue = changes.addParameterData (id, queueIndex))
        queue->addPoint (0, value, pointIndex);
}
} // namespace

int main()
{
    Vst3PluginHost host;

    if (! host.isReady())
    {
        std::fprintf (stderr, "%s\n", host.getError().c_str());
        return 1;
    }

    constexpr int blockSize = 512;
    auto* component = host.getComponent();
    auto* processor = host.getProcessor();

    // At most 512 samples per block, the same 512 that numSamples is set to below.
    ProcessSetup setup { kRealtime, kSample32, blockSize, 48000.0 };
    processor->setupProcessing (setup);
    component->activateBus (kAudio, kOutput, 0, true);
    component->activateBus (kEvent, kInput, 0, true);
    component->setActive (true);
    processor->setProcessing (true);

    HostProcessData data;
    EventList events (64);
    ParameterChanges changes (16);
    ProcessContext context {};
    context.sampleRate = 48000.0;
    data.prepare (*component, blockSize, kSample32);
    data.numSamples = blockSize;
    data.inputEvents = &events;
    data.inputParameterChanges = &changes;
    data.processContext = &context;

    std::vector<uint8> sysex (300, 0x55);
    sysex.front() = 0xf0;
    sysex.back() = 0xf7;

    std::vector<ParamID> automatable;

    for (int32 i = 0; i < host.getController()->getParameterCount(); ++i)
    {
        ParameterInfo info {};
        host.getController()->getParameterInfo (i, info);

        if ((info.flags & ParameterInfo::kCanAutomate) != 0 && (info.flags & ParameterInfo::kIsBypass) == 0)
            automatable.push_back (info.id);
    }

    for (int block = 0; block < 400; ++block)
    {
        events.clear();
        changes.clearQueue();

        Event note {};
        note.type = Event::kNoteOnEvent;
        // The block number is always below 400, so the offset equals it and stays inside the
        // 512-sample block.
        note.sampleOffset = block % blockSize;
        // Pitches cycle through 36 to 95.
        note.noteOn.pitch = (int16) (36 + block % 60);
        note.noteOn.velocity = 0.8f;
        note.noteOn.noteId = -1;
        events.addEvent (note);

        Event sysexEvent {};
        sysexEvent.type = Event::kDataEvent;
        sysexEvent.data.type = DataEvent::kMidiSysEx;
        sysexEvent.data.size = (uint32) sysex.size();
        sysexEvent.data.bytes = sysex.data();
        events.addEvent (sysexEvent);

        // One automatable parameter per block in turn, with values stepping 0, 1/9, ..., 1; block
        // 17 sets 7/9.
        queuePoint (changes, automatable[(size_t) block % automatable.size()], (block % 10) / 9.0);

        if (block % 25 == 0)
            queuePoint (changes, firstMidiControllerID + (block % 50 == 0 ? 120u : 123u), 1.0);

        // Bypass turns on at blocks 50, 150, 250 and 350 and turns off ten blocks later each time.
        if (block % 100 == 50)
            queuePoint (changes, bypassID, 1.0);
        else if (block % 100 == 60)
            queuePoint (changes, bypassID, 0.0);

        processInRealtimeContext (*processor, data);
    }

    processor->setProcessing (false);
    component->setActive (false);
    std::printf ("processed 400 blocks\n");
    return 0;
}
