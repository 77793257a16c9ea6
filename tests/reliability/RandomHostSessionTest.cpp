/*
 * A single test runs one long randomised host session against the built bundle and prints the seed
 * so that a failure can be replayed. RandomHostSession takes every choice from one 64-bit Mersenne
 * Twister. run first configures and activates the component, then on each block it may reconfigure
 * the rate and output layout (only while inactive) and may save a state or restore a saved one,
 * sometimes damaged. It then processes a block of random length with random events, automation,
 * controllers and bypass changes. Each block's output is filled with a marker first, and the block
 * fails on any marker left, any non-finite sample, or any non-zero sample while bypassed. The
 * first problem ends the run, tagged with its block number, and describe sums up what was
 * rendered.
 */
#include "Vst3PluginHost.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
// Both the maximum block size given to setupProcessing and the upper bound of a random block's
// length.
constexpr int maxBlockSize = 4096;
constexpr ParamID firstMidiControllerID = 0x6D636D00;
// Controller IDs run first + channel * 130 + controller, so channel 2, controller 123 is first +
// 383.
constexpr int midiControllersPerChannel = 130;

// Base 0 lets strtoull read decimal, 0x hexadecimal or leading-0 octal; an unset or empty variable
// gives the fallback, and text that is no number gives 0.
std::uint64_t readSetting (const char* name, std::uint64_t fallback)
{
    if (const auto* text = std::getenv (name); text != nullptr && *text != 0)
        return std::strtoull (text, nullptr, 0);

    return fallback;
}

/**
    Drives one plug-in instance the way an unpredictable host would: random MIDI events and
    controllers, block sizes, sample rates, bus layouts, bypass, automation and state restores, all
    drawn from one seed so that a failing session can be replayed.
*/
class RandomHostSession
{
public:
    // Records the bypass parameter's ID (the last one flagged, if there are several) and every
    // other automatable ID; bypass stays out of automatableIDs even when it can be automated.
    RandomHostSession (Vst3PluginHost& hostToUse, std::uint64_t seed)
        : host (hostToUse), random (seed)
    {
        auto* controller = host.getController();

        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            ParameterInfo info {};
            controller->getParameterInfo (i, info);

            if ((info.flags & ParameterInfo::kIsBypass) != 0)
                bypassID = info.id;
            else if ((info.flags & ParameterInfo::kCanAutomate) != 0)
                automatableIDs.push_back (info.id);
        }
    }

    // Leaves the component inactive before the host it refers to goes away.
    ~RandomHostSession()
    {
        deactivate();
    }

    // run relies on both: the random picks index automatableIDs, and bypass toggles address
    // bypassID.
    bool hasParameters() const  { return bypassID != kNoParamId && ! automatableIDs.empty(); }

    /** Runs the session; returns an empty string, or what went wrong and at which block. */
    std::string run (int numBlocks)
    {
        // The component stays inactive until this first set-up, so no block can run before it.
        if (auto problem = reconfigure(); ! problem.empty())
            return problem;

        for (int block = 0; block < numBlocks; ++block)
        {
            const auto where = " (block " + std::to_string (block) + ")";

            // Per block, about 0.5% of draws reconfigure and 3% save or restore; 4,000 blocks give
            // roughly 20 and 120.
            if (chance (0.005))
                if (auto problem = reconfigure(); ! problem.empty())
                    return problem + where;

            if (chance (0.03))
                if (auto problem = saveOrRestore(); ! problem.empty())
                    return problem + where;

            if (auto problem = processRandomBlock(); ! problem.empty())
                return problem + where;
        }

        return {};
    }

    std::string describe() const
    {
        return std::to_string (samplesRendered) + " samples in " + std::to_string (blocksProcessed)
             + " blocks at " + std::to_string (numSetups) + " set-ups, " + std::to_string (numRestores)
             + " restores (" + std::to_string (numDamagedRestores) + " of damaged states)";
    }

private:
    // Distributions are built per call and keep no state between draws, so a session depends only
    // on the seed and the order of calls; uniform includes both bounds.
    bool chance (double p)                  { return std::bernoulli_distribution (p) (random); }
    int uniform (int low, int high)         { return std::uniform_int_distribution<int> (low, high) (random); }
    double uniformReal (double low, double high) { return std::uniform_real_distribution<double> (low, high) (random); }

    void deactivate()
    {
        if (! active)
            return;

        // Processing stops before the component deactivates, the reverse of the start-up order in
        // reconfigure.
        host.getProcessor()->setProcessing (false);
        host.getComponent()->setActive (false);
        active = false;
    }

    // A host changes the rate and the layout only while the component is inactive.
    std::string reconfigure()
    {
        deactivate();

        static constexpr std::array<double, 8> commonRates { 22050.0, 32000.0, 44100.0, 48000.0,
                                                             88200.0, 96000.0, 176400.0, 192000.0 };
        // 70% of set-ups use one of eight common rates; the rest use any rate from 22,050 to
        // 192,000 Hz.
        sampleRate = chance (0.7) ? commonRates[(size_t) uniform (0, (int) commonRates.size() - 1)]
                                  : uniformReal (22050.0, 192000.0);

        auto* component = host.getComponent();
        auto* processor = host.getProcessor();

        SpeakerArrangement layout = chance (0.8) ? SpeakerArr::kStereo : SpeakerArr::kMono;

        // No input buses and one output bus, stereo four times in five and otherwise mono.
        if (processor->setBusArrangements (nullptr, 0, &layout, 1) != kResultTrue)
            return "the component refused a " + std::to_string (SpeakerArr::getChannelCount (layout))
                 + "-channel output";

        ProcessSetup setup { kRealtime, kSample32, maxBlockSize, sampleRate };

        if (processor->setupProcessing (setup) != kResultOk)
            return "setupProcessing refused " + std::to_string (sampleRate) + " Hz";

        component->activateBus (kAudio, kOutput, 0, true);
        component->activateBus (kEvent, kInput, 0, true);

        if (component->setActive (true) != kResultOk)
            return "setActive refused";

        processor->setProcessing (true);
        active = true;
        ++numSetups;

        // Buffers are prepared only after the arrangement and activation, so they match the
        // channel count now in force; this repeats after every set-up.
        processData.prepare (*component, maxBlockSize, kSample32);
        processData.processMode = kRealtime;
        processData.inputEvents = &events;
        processData.inputParameterChanges = &parameterChanges;
        processData.processContext = &context;

        // The playback position restarts at zero with each set-up.
        context = {};
        context.sampleRate = sampleRate;
        context.state = ProcessContext::kPlaying;
        return {};
    }

    // States are saved and restored while the component keeps processing, as hosts do.
    std::string saveOrRestore()
    {
        if (savedStates.empty() || chance (0.5))
        {
            // The bypass state at save time is stored alongside the state, to check a later
            // restore against it.
            savedStates.push_back ({ host.getState(), bypassed });

            if (savedStates.back().first.empty())
                return "getState gave nothing";

            return {};
        }

        // A copy, not a reference, so damaging it leaves the stored state intact for later
        // restores.
        auto [state, wasBypassed] = savedStates[(size_t) uniform (0, (int) savedStates.size() - 1)];
        // Three in ten restores of a non-empty state are damaged.
        const auto damaged = ! state.empty() && chance (0.3);

        if (damaged)
            damage (state);

        if (! host.setState (state))
            return "a saved state was refused";

        // The bypass state travels in JUCE's trailer, so an intact restore brings back the saved one;
        // a damaged trailer is ignored unless the damage left it well-formed.
        const auto nowBypassed = host.getParameter (bypassID) >= 0.5;

        if (! damaged && nowBypassed != wasBypassed)
            return std::string ("a restore did not bring back the saved bypass");

        // Follows what the restore actually left, damaged or not, so the silence check in later
        // blocks uses it.
        bypassed = nowBypassed;
        ++numRestores;
        numDamagedRestores += damaged ? 1 : 0;
        return {};
    }

    // Damages a saved state as a damaged project file would: a few bytes anywhere, or in JUCE's
    // trailer at its end, whose size field took the host down when damaged.
    void damage (std::vector<char>& state)
    {
        // Offsets counted from the end of the state. A 1,000-byte state gives last 999,
        // trailerStart 940, sizeField 977 and sizeFieldEnd 984. The std::min calls keep short
        // states in range, so a 10-byte state gives 0, 0 and 7.
        constexpr size_t trailerSize = 60, sizeFieldFromEnd = 23;
        const auto last = (int) state.size() - 1;
        const auto trailerStart = (int) (state.size() - std::min (state.size(), trailerSize));
        const auto sizeField = (int) (state.size() - std::min (state.size(), sizeFieldFromEnd));
        const auto sizeFieldEnd = std::min (sizeField + 7, last);

        // Four kinds with equal odds: a few random bytes anywhere, a few in the last 60 bytes, one
        // flipped bit in the size field, or the whole size field replaced.
        switch (uniform (0, 3))
        {
            case 0:
                for (int i = uniform (1, 4); --i >= 0;)
                    state[(size_t) uniform (0, last)] = (char) uniform (0, 255);
                break;

            case 1:
                for (int i = uniform (1, 4); --i >= 0;)
                    state[(size_t) uniform (trailerStart, last)] = (char) uniform (0, 255);
                break;

            case 2:
                state[(size_t) uniform (sizeField, sizeFieldEnd)] ^= (char) (1 << uniform (0, 7));
                break;

            default:
                for (int i = sizeField; i <= sizeFieldEnd; ++i)
                    state[(size_t) i] = (char) uniform (0, 255);
                break;
        }
    }

    void addRandomEvents (int numSamples)
    {
        // Three blocks in ten carry 1 to 24 events.
        for (int i = chance (0.3) ? uniform (1, 24) : 0; --i >= 0;)
        {
            Event e {};
            e.busIndex = 0;
            // A zero-length block puts every event at offset 0.
            e.sampleOffset = numSamples > 0 ? uniform (0, numSamples - 1) : 0;
            // Kinds 0-4 (half) are note-ons, 5-7 are note-offs and 8-9 are system exclusive.
            const auto kind = uniform (0, 9);

            if (kind < 5)
            {
                e.type = Event::kNoteOnEvent;
                e.noteOn.channel = (int16) uniform (0, 15);
                e.noteOn.pitch = (int16) uniform (0, 127);
                // One note-on in ten has velocity 0.
                e.noteOn.velocity = chance (0.1) ? 0.0f : (float) uniformReal (0.0, 1.0);
                e.noteOn.noteId = -1;
            }
            else if (kind < 8)
            {
                e.type = Event::kNoteOffEvent;
                e.noteOff.channel = (int16) uniform (0, 15);
                e.noteOff.pitch = (int16) uniform (0, 127);
                e.noteOff.velocity = (float) uniformReal (0.0, 1.0);
                e.noteOff.noteId = -1;
            }
            else
            {
                // Mostly well-formed system exclusive; sometimes bytes of any kind.
                auto& bytes = sysexData[(size_t) i % sysexData.size()];
                // Each event index has its own buffer in sysexData, which keeps the bytes alive
                // until process reads them; since a block has at most 24 events, no two events
                // share a buffer.
                bytes.resize ((size_t) uniform (1, 300));

                // The chance is drawn per byte: most bytes stay below 0x80, and some may take any
                // value.
                for (auto& b : bytes)
                    b = (uint8) uniform (0, chance (0.8) ? 0x7f : 0xff);

                if (chance (0.8))
                {
                    bytes.front() = 0xf0;
                    bytes.back() = 0xf7;
                }

                e.type = Event::kDataEvent;
                e.data.type = DataEvent::kMidiSysEx;
                e.data.size = (uint32) bytes.size();
                e.data.bytes = bytes.data();
            }

            events.addEvent (e);
        }
    }

    void queueChange (ParamID id, int numSamples, int numPoints)
    {
        int32 queueIndex = 0;

        if (auto* queue = parameterChanges.addParameterData (id, queueIndex))
        {
            auto offset = 0;

            for (int p = 0; p < numPoints; ++p)
            {
                // Each offset is drawn from the previous one up to the block's last sample, so
                // offsets never decrease within a queue.
                offset = numSamples > 0 ? uniform (offset, numSamples - 1) : 0;
                int32 pointIndex = 0;
                // One value in ten is exactly 0 or 1.
                queue->addPoint (offset, chance (0.1) ? (double) uniform (0, 1) : uniformReal (0.0, 1.0), pointIndex);
            }
        }
    }

    void addRandomParameterChanges (int numSamples)
    {
        // Two blocks in ten get 1 to 4 automation changes, each with 1 to 3 points.
        for (int i = chance (0.2) ? uniform (1, 4) : 0; --i >= 0;)
        {
            const auto id = automatableIDs[(size_t) uniform (0, (int) automatableIDs.size() - 1)];
            queueChange (id, numSamples, uniform (1, 3));
        }

        // Controllers reach a VST3 plug-in as changes of JUCE's stand-in parameters, 120 and 123 included.
        for (int i = chance (0.1) ? uniform (1, 3) : 0; --i >= 0;)
        {
            // Three in ten of these controllers are 120 or 123, with equal odds; the rest are any
            // of the 130 numbers.
            const auto controller = chance (0.3) ? (chance (0.5) ? 120 : 123)
                                                 : uniform (0, midiControllersPerChannel - 1);
            const auto channel = uniform (0, 15);
            queueChange (firstMidiControllerID + (ParamID) (channel * midiControllersPerChannel + controller),
                         numSamples, 1);
        }

        // About one block in a hundred flips bypass with a point at offset 0, so the check below
        // expects the whole block to be silent.
        if (chance (0.01))
        {
            bypassed = ! bypassed;
            int32 queueIndex = 0, pointIndex = 0;

            if (auto* queue = parameterChanges.addParameterData (bypassID, queueIndex))
                queue->addPoint (0, bypassed ? 1.0 : 0.0, pointIndex);
        }
    }

    std::string processRandomBlock()
    {
        // One block in twenty has at most 16 samples; zero-length blocks are possible in both
        // cases.
        const auto numSamples = chance (0.05) ? uniform (0, 16) : uniform (0, maxBlockSize);

        events.clear();
        parameterChanges.clearQueue();
        addRandomEvents (numSamples);
        addRandomParameterChanges (numSamples);

        processData.numSamples = numSamples;
        auto& output = processData.outputs[0];
        // Reset on every block so flags from an earlier block are not carried into this one.
        output.silenceFlags = 0;

        // Whatever the host left in the buffers must be overwritten.
        constexpr auto leftOver = 12345.0f;

        // The marker fills every sample the plug-in must write.
        for (int32 ch = 0; ch < output.numChannels; ++ch)
            for (int s = 0; s < numSamples; ++s)
                output.channelBuffers32[ch][s] = leftOver;

        if (host.getProcessor()->process (processData) != kResultOk)
            return "process failed";

        for (int32 ch = 0; ch < output.numChannels; ++ch)
        {
            for (int s = 0; s < numSamples; ++s)
            {
                const auto sample = output.channelBuffers32[ch][s];

                // A sample still exactly equal to the marker was never written by this block.
                if (! std::isfinite (sample) || std::equal_to<float>() (sample, leftOver))
                    return "channel " + std::to_string (ch) + " sample " + std::to_string (s) + " is "
                         + std::to_string (sample) + " at " + std::to_string (sampleRate) + " Hz";

                // While bypassed, every sample must be exactly zero.
                if (bypassed && std::abs (sample) > 0.0f)
                    return "a bypassed block is not silent";
            }
        }

        // Advances the playback position that the next block's context reports.
        context.projectTimeSamples += numSamples;
        samplesRendered += numSamples;
        ++blocksProcessed;
        return {};
    }

    Vst3PluginHost& host;
    std::mt19937_64 random;

    std::vector<ParamID> automatableIDs;
    ParamID bypassID = kNoParamId;

    HostProcessData processData;
    ProcessContext context {};
    // 64 event slots cover the 24 events a block can add at most; the 32 queues below cover at
    // most 4 automated parameters, 3 controllers and bypass.
    EventList events { 64 };
    ParameterChanges parameterChanges { 32 };
    std::array<std::vector<uint8>, 24> sysexData;
    // Every save stays for the rest of the session, paired with its bypass state.
    std::vector<std::pair<std::vector<char>, bool>> savedStates;

    double sampleRate = 44100.0;
    bool active = false;
    bool bypassed = false;
    std::int64_t samplesRendered = 0;
    int blocksProcessed = 0, numSetups = 0, numRestores = 0, numDamagedRestores = 0;
};
} // namespace

TEST (RandomHostSession, EveryBlockOfALongRandomSessionIsFinite)
{
    // Without TOLLVANE_SESSION_SEED, the seed comes from std::random_device and is printed, so any
    // run can be replayed.
    const auto seed = readSetting ("TOLLVANE_SESSION_SEED", std::random_device {}());
    const auto numBlocks = (int) readSetting ("TOLLVANE_SESSION_BLOCKS", 4000);

    std::cout << "random host session: seed " << seed << ", " << numBlocks << " blocks" << std::endl;
    // Adds the replay setting to every failure message in this test.
    SCOPED_TRACE ("replay with TOLLVANE_SESSION_SEED=" + std::to_string (seed));

    Vst3PluginHost host;
    ASSERT_TRUE (host.isReady()) << host.getError();

    RandomHostSession session (host, seed);
    ASSERT_TRUE (session.hasParameters());

    // run returns an empty string on success, so any problem text shows up in the failure message.
    EXPECT_EQ (session.run (numBlocks), "");
    std::cout << "random host session: " << session.describe() << std::endl;
}
