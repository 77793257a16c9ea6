#include "TollvaneVst3Ids.h"
#include "Vst3PluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

// Sample rates and block sizes as a careless host hands them over: rates that are not rates, rates
// far beyond any hardware, blocks longer than the maximum it set up, and counts below zero.
namespace
{
    constexpr int preparedMaximum = 512;
    constexpr float junk = 7.0f;

    // Calls process() with buffers of its own, so a block may exceed the maximum the host set up.
    class DirectProcessCall
    {
    public:
        DirectProcessCall (Vst3PluginHost& hostIn, int bufferSamples)
            : host (hostIn)
        {
            data.prepare (*host.getComponent(), bufferSamples, kSample32);
            data.processMode = kRealtime;
            data.inputEvents = &events;
            data.inputParameterChanges = &changes;
        }

        void addNoteOn (int pitch, int sampleOffset)
        {
            Event e {};
            e.sampleOffset = sampleOffset;
            e.type = Event::kNoteOnEvent;
            e.noteOn.pitch = static_cast<int16> (pitch);
            e.noteOn.velocity = 1.0f;
            e.noteOn.noteId = -1;
            events.addEvent (e);
        }

        // A MIDI controller as VST3 hosts send one: a point on the controller's stand-in parameter.
        void addController (int controller, int sampleOffset)
        {
            int32 index = 0;

            if (auto* queue = changes.addParameterData (TollvaneVst3Ids::midiController (0, controller), index))
                queue->addPoint (sampleOffset, 0.0, index);
        }

        // The output starts out as junk, so a sample the plug-in never writes shows.
        tresult process (int numSamples)
        {
            for (int ch = 0; ch < data.outputs[0].numChannels; ++ch)
                std::fill_n (data.outputs[0].channelBuffers32[ch], std::max (0, numSamples), junk);

            data.numSamples = numSamples;
            const auto result = host.getProcessor()->process (data);
            events.clear();
            changes.clearQueue();
            return result;
        }

        const float* output (int channel) const { return data.outputs[0].channelBuffers32[channel]; }

    private:
        Vst3PluginHost& host;
        HostProcessData data;
        EventList events { 64 };
        ParameterChanges changes { 8 };
    };

    std::string describeRate (double rate)
    {
        std::ostringstream text;
        text << "rate " << rate;
        return text.str();
    }

    float peak (const float* samples, int start, int end)
    {
        auto result = 0.0f;

        for (int i = start; i < end; ++i)
            result = std::max (result, std::abs (samples[i]));

        return result;
    }

    // Starts processing with the reverb, brightness and pan width at 0, so that silence is exact
    // zeros and a note is heard from its first sample on both channels.
    void startDry (Vst3PluginHost& host, double sampleRate)
    {
        ASSERT_TRUE (host.startProcessing (sampleRate, preparedMaximum)) << host.getError();
        host.setParameter (TollvaneVst3Ids::reverb, 0.0);
        host.setParameter (TollvaneVst3Ids::brightness, 0.0);
        host.setParameter (TollvaneVst3Ids::panWidth, 0.0);
        ASSERT_EQ (host.processBlock (preparedMaximum), kResultTrue);
    }
}

//==============================================================================
// A block longer than the maximum is rendered as consecutive blocks of the maximum: every MIDI event
// takes effect at the start of the piece that holds it, as it would at the start of that block.
TEST (OversizedBlocks, RenderAsConsecutiveBlocksOfThePreparedMaximum)
{
    struct Case
    {
        int blockLength;
        int noteOffset;
        int allNotesOffOffset; // -1: none
        int firstSounding;
        int firstSilentAgain;  // the block length when the note rings to the end
    };

    const Case cases[] {
        { 2048,     0,   -1,     0,  2048 },
        { 2048,   511,   -1,     0,  2048 },
        { 2048,   512,   -1,   512,  2048 },
        { 2048,   700,   -1,   512,  2048 },
        { 2048,  2047,   -1,  1536,  2048 },
        { 1300,  1100,   -1,  1024,  1300 },
        { 1300,  5000,   -1,  1024,  1300 }, // past the block's end: the last piece
        { 2048,     0, 1000,     0,   512 }, // the controller silences from its piece's start
        { 2048,     0, 1024,     0,  1024 },
        { 513,    512,   -1,   512,   513 },
        { 65536, 40000,  -1, 39936, 65536 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("block " + std::to_string (c.blockLength) + ", note at " + std::to_string (c.noteOffset)
                      + ", all notes off at " + std::to_string (c.allNotesOffOffset));
        Vst3PluginHost host;
        ASSERT_TRUE (host.isReady()) << host.getError();
        startDry (host, 44100.0);

        DirectProcessCall call (host, c.blockLength);
        call.addNoteOn (60, c.noteOffset);

        if (c.allNotesOffOffset >= 0)
            call.addController (123, c.allNotesOffOffset);

        ASSERT_EQ (call.process (c.blockLength), kResultTrue);

        for (int ch = 0; ch < 2; ++ch)
        {
            SCOPED_TRACE ("channel " + std::to_string (ch));
            const auto* out = call.output (ch);

            EXPECT_EQ (peak (out, 0, c.firstSounding), 0.0f);
            EXPECT_NE (out[c.firstSounding], 0.0f);

            // The bell rings on through every piece until it is silenced.
            for (int start = c.firstSounding; start < c.firstSilentAgain; start += preparedMaximum)
                EXPECT_GT (peak (out, start, std::min (start + preparedMaximum, c.firstSilentAgain)), 0.0f) << "from " << start;

            EXPECT_EQ (peak (out, c.firstSilentAgain, c.blockLength), 0.0f);
            EXPECT_LT (peak (out, 0, c.blockLength), 2.0f); // every sample written, none left as junk
        }

        // Blocks within the maximum go on as before.
        ASSERT_EQ (call.process (preparedMaximum), kResultTrue);
        EXPECT_LT (peak (call.output (0), 0, preparedMaximum), 2.0f);
    }
}

//==============================================================================
TEST (BlockSizeCalls, NonPositiveMaximumsAndNegativeCountsAreRefused)
{
    for (auto maximum : { 0, -1, -512, std::numeric_limits<int32>::min() })
    {
        SCOPED_TRACE ("maximum " + std::to_string (maximum));
        Vst3PluginHost host;
        ASSERT_TRUE (host.isReady()) << host.getError();

        ProcessSetup setup { kRealtime, kSample32, maximum, 44100.0 };
        EXPECT_EQ (host.getProcessor()->setupProcessing (setup), kResultFalse);
    }

    for (auto count : { -1, -512, std::numeric_limits<int32>::min() })
    {
        SCOPED_TRACE ("count " + std::to_string (count));
        Vst3PluginHost host;
        ASSERT_TRUE (host.isReady()) << host.getError();
        startDry (host, 44100.0);

        host.addNoteOn (60, 1.0f);
        EXPECT_EQ (host.processBlock (count), kInvalidArgument);

        // The refused call handled nothing: the next block starts from silence.
        ASSERT_EQ (host.processBlock (preparedMaximum), kResultTrue);
        EXPECT_EQ (peak (host.getOutput (0), 0, preparedMaximum), 0.0f);
    }
}

//==============================================================================
// A rate that is not finite or not above 0 gives silence until a usable rate comes; any usable rate
// plays without a crash or a non-finite sample, and the tail the host is told stays a defined count.
TEST (SampleRateCalls, UnusableRatesAreSilentAndUsableOnesPlay)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    constexpr uint32 longestFiniteTail = kInfiniteTail - 1;

    struct Case
    {
        double rate;
        bool usable;
        uint32 tailSamples;
    };

    const Case cases[] {
        { nan,                                    false, kNoTail },
        { infinity,                               false, kNoTail },
        { -infinity,                              false, kNoTail },
        { 0.0,                                    false, kNoTail },
        { -44100.0,                               false, kNoTail },
        { 1.0e-305,                               true,  0 },
        { 1.0e-300,                               true,  0 },
        { 1.0,                                    true,  8 },
        { 44100.0,                                true,  352800 },
        { 1309441.0,                              true,  10475528 },
        { 1309442.0,                              true,  10475536 },
        { 1.0e9,                                  true,  longestFiniteTail },
        { 1.0e12,                                 true,  longestFiniteTail },
        { std::numeric_limits<double>::max(),     true,  longestFiniteTail },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (describeRate (c.rate));
        Vst3PluginHost host;
        ASSERT_TRUE (host.isReady()) << host.getError();
        ASSERT_TRUE (host.startProcessing (c.rate, preparedMaximum)) << host.getError();
        EXPECT_EQ (host.getProcessor()->getTailSamples(), c.tailSamples);

        host.setParameter (TollvaneVst3Ids::reverb, 1.0);
        host.setParameter (TollvaneVst3Ids::brightness, 1.0);
        host.addNoteOn (60, 1.0f);
        host.addNoteOn (127, 1.0f);
        const auto audio = host.render (4 * preparedMaximum, preparedMaximum);
        ASSERT_EQ (audio.size(), 2u);

        for (const auto& channel : audio)
        {
            ASSERT_EQ (channel.size(), static_cast<size_t> (4 * preparedMaximum));
            EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float x) { return std::isfinite (x); }));
            const auto loudest = peak (channel.data(), 0, static_cast<int> (channel.size()));

            if (! c.usable)
            {
                EXPECT_EQ (loudest, 0.0f);
            }
            else if (c.rate >= 1.0)
            {
                EXPECT_GT (loudest, 0.0f);
            }
        }

        if (! c.usable)
        {
            startDry (host, 48000.0);
            host.addNoteOn (60, 1.0f);
            ASSERT_EQ (host.processBlock (preparedMaximum), kResultTrue);
            EXPECT_GT (peak (host.getOutput (0), 0, preparedMaximum), 0.0f);
        }
    }
}
