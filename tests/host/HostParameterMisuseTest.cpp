/*
 * Tests that the plug-in shrugs off malformed input a host might send: NaN values, values outside
 * 0..1, and UTF-16 texts with unpaired surrogates. Each test sets a known start value, sends the
 * bad input through the controller or the processing queue, and compares the read-back value and
 * the component's state with what they should be. A NaN must change nothing. An out-of-range value
 * must act exactly like the limit it is clamped to. Failures go into a FailureList, so a fault
 * shared by thousands of controller parameters is reported once, with a count.
 */
#include "TollvaneVst3Ids.h"
#include "Vst3PluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

// Values and texts that a buggy host sends to the parameters: numbers that are no numbers, numbers
// outside 0..1, and texts that are no valid UTF-16.
namespace
{
    using Limits = std::numeric_limits<double>;

    using TollvaneVst3Ids::savedParameters;

    // Three NaN bit patterns. Each one is tried on its own, because a check that catches one
    // pattern may miss the others.
    const double notNumbers[] = { Limits::quiet_NaN(), -Limits::quiet_NaN(), Limits::signaling_NaN() };

    // What values outside 0..1 are limited to.
    struct OutOfRange
    {
        double given;
        double limitedTo;
    };

    // For example, 2.0 must read back as exactly 1.0, and -infinity as exactly 0.0.
    const OutOfRange outOfRange[] = {
        { Limits::infinity(), 1.0 }, { -Limits::infinity(), 0.0 }, { 2.0, 1.0 }, { -1.0, 0.0 }
    };

    // Lies away from both limits, so a value clamped to 0 or 1 can be told apart from a value that
    // was left untouched.
    constexpr double startValue = 0.25;

    // Bit for bit, so that a NaN never equals anything.
    bool identical (double a, double b)
    {
        // Comparing bytes makes identical(NaN, NaN) true for the same bit pattern, where == would
        // be false. It also tells 0.0 from -0.0.
        return std::memcmp (&a, &b, sizeof (double)) == 0;
    }

    std::string describe (ParamID id, double value)
    {
        std::ostringstream text;
        // Prints the id in hex, then switches back to decimal so the value prints normally.
        text << "parameter 0x" << std::hex << id << std::dec << " given " << value;
        return text.str();
    }

    // The seven, Bypass, then the 2080 controller stand-ins.
    std::vector<ParamID> everyParameter()
    {
        // The saved parameters come first, then 16 channels times midiControllersPerChannel
        // controller ids, channel by channel.
        std::vector<ParamID> ids (std::begin (savedParameters), std::end (savedParameters));

        for (int channel = 0; channel < 16; ++channel)
            for (int number = 0; number < TollvaneVst3Ids::midiControllersPerChannel; ++number)
                ids.push_back (TollvaneVst3Ids::midiController (channel, number));

        return ids;
    }

    // The seven and Bypass are saved with the state; the stand-ins are not.
    bool isSaved (ParamID id)
    {
        return std::find (std::begin (savedParameters), std::end (savedParameters), id) != std::end (savedParameters);
    }

    // Collects the parameters that fail a check; reports the count and the first few, since one
    // fault shows in all 2080 controller stand-ins at once.
    class FailureList
    {
    public:
        void add (const std::string& what)
        {
            // The count keeps rising past five, so expectNone reports the total, but only the
            // first five texts are kept.
            if (++count <= 5)
                first += "\n  " + what;
        }

        void expectNone() const
        {
            // Passes only when add was never called.
            EXPECT_EQ (count, 0) << "first failures:" << first;
        }

    private:
        int count = 0;
        std::string first;
    };

    class HostParameterMisuse : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Failing here ends the test before its body runs, so no test uses a host that is not
            // ready.
            ASSERT_TRUE (host.isReady()) << host.getError();
        }

        // One block with a parameter change, then the component's state (the next save).
        std::vector<char> processChangeAndSave (ParamID id, double value)
        {
            // The queued change only takes effect in the next processBlock, so the state is read
            // after that 64-sample block.
            host.queueParameterChange (id, value);
            EXPECT_EQ (host.processBlock (64), kResultTrue);
            return host.getState();
        }

        Vst3PluginHost host;
    };
}

TEST_F (HostParameterMisuse, NanFromTheControllerLeavesEveryParameterAsItIs)
{
    auto* controller = host.getController();
    FailureList failures;

    for (const auto id : everyParameter())
    {
        const auto saved = isSaved (id);

        // The value is read back rather than assumed, so the later comparison uses what the
        // parameter really holds.
        controller->setParamNormalized (id, startValue);
        const auto before = controller->getParamNormalized (id);
        // Only saved parameters get a state snapshot. For the others, saved is false, so the empty
        // vector is never compared.
        const auto savedBefore = saved ? host.getState() : std::vector<char>();

        for (const auto nan : notNumbers)
        {
            controller->setParamNormalized (id, nan);

            if (const auto now = controller->getParamNormalized (id); ! identical (now, before))
                failures.add (describe (id, nan) + " now reads " + std::to_string (now));

            if (saved && host.getState() != savedBefore)
                failures.add (describe (id, nan) + " changed the saved state");
        }

        for (const auto& c : outOfRange)
        {
            // The reference state comes from setting the exact limit. For example, the state after
            // setting 2.0 must equal the state after setting 1.0.
            controller->setParamNormalized (id, c.limitedTo);
            const auto savedAtLimit = saved ? host.getState() : std::vector<char>();

            // Moving back to startValue first means the limit must be reached by clamping c.given,
            // not left over from the line above.
            controller->setParamNormalized (id, startValue);
            controller->setParamNormalized (id, c.given);

            if (const auto now = controller->getParamNormalized (id); ! identical (now, c.limitedTo))
                failures.add (describe (id, c.given) + " reads " + std::to_string (now));

            if (saved && host.getState() != savedAtLimit)
                failures.add (describe (id, c.given) + " saved another value than " + std::to_string (c.limitedTo));
        }
    }

    failures.expectNone();
}

TEST_F (HostParameterMisuse, NanInTheProcessQueueLeavesEveryParameterAsItIs)
{
    // Processing has to be started before processBlock. This test only loops over saved
    // parameters, because it checks only the state.
    ASSERT_TRUE (host.startProcessing (44100.0, 512)) << host.getError();
    FailureList failures;

    for (const auto id : savedParameters)
    {
        // The baseline is the state after a processed startValue.
        const auto savedBefore = processChangeAndSave (id, startValue);

        for (const auto nan : notNumbers)
            if (processChangeAndSave (id, nan) != savedBefore)
                failures.add (describe (id, nan) + " changed the saved state");

        for (const auto& c : outOfRange)
        {
            const auto savedAtLimit = processChangeAndSave (id, c.limitedTo);
            // The result is ignored. This call only moves the parameter off the limit, so the next
            // block must clamp c.given itself.
            processChangeAndSave (id, startValue);

            if (processChangeAndSave (id, c.given) != savedAtLimit)
                failures.add (describe (id, c.given) + " saved another value than " + std::to_string (c.limitedTo));
        }

        // Without this step, each parameter would stay at 0, the limit of the last outOfRange
        // case, through the next parameters and the sound check below.
        processChangeAndSave (id, startValue);
    }

    failures.expectNone();

    // A NaN that had reached brightness, decay, reverb or pan width would have made the sound NaN
    // for good: new notes still ring, in finite samples.
    host.addNoteOn (60, 1.0f);
    // Renders 8192 samples in blocks of 512 on two channels.
    const auto audio = host.render (8192, 512);
    ASSERT_EQ (audio.size(), 2u);

    float peak = 0.0f;

    for (const auto& channel : audio)
    {
        ASSERT_EQ (channel.size(), 8192u);

        for (const auto sample : channel)
        {
            // Stops at the first non-finite sample instead of reporting thousands of them.
            ASSERT_TRUE (std::isfinite (sample));
            peak = std::max (peak, std::abs (sample));
        }
    }

    EXPECT_GT (peak, 0.01f);
}

// The controller stand-ins reach the processor as MIDI events. "All sound off" (controller 120)
// silences the voices whatever its value, which shows whether a queue point became an event.
TEST_F (HostParameterMisuse, ControllerQueuePointsThatAreNoNumberSendNoEvent)
{
    struct Case
    {
        double value;
        bool silences;
    };

    // NaN points must not become events, so the note keeps sounding. Every numeric value, even an
    // infinity, must become the event and silence it.
    const Case cases[] = {
        { Limits::quiet_NaN(), false }, { -Limits::quiet_NaN(), false }, { Limits::signaling_NaN(), false },
        { Limits::infinity(), true }, { -Limits::infinity(), true }, { 2.0, true }, { -1.0, true }, { 0.5, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("all sound off with the value " + std::to_string (c.value));

        // Each case gets a fresh instance, so one case's all sound off cannot carry silence into
        // the next.
        Vst3PluginHost instance;
        ASSERT_TRUE (instance.isReady()) << instance.getError();
        ASSERT_TRUE (instance.startProcessing (44100.0, 512)) << instance.getError();

        // Without reverb, silenced voices give exact zeros at once.
        instance.queueParameterChange (TollvaneVst3Ids::reverb, 0.0);
        // Eight 512-sample blocks carry the queued reverb change through before the note starts.
        instance.render (4096, 512);

        instance.addNoteOn (60, 1.0f);
        ASSERT_EQ (instance.processBlock (512), kResultTrue);

        instance.queueParameterChange (TollvaneVst3Ids::midiController (0, 120), c.value);
        ASSERT_EQ (instance.processBlock (512), kResultTrue);

        float peak = 0.0f;

        // getOutput holds only the block that carried the controller point, so these 512 samples
        // are the ones checked.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; ++i)
                peak = std::max (peak, std::abs (instance.getOutput (channel)[i]));

        if (c.silences)
            EXPECT_EQ (peak, 0.0f);
        else
            EXPECT_GT (peak, 0.01f);
    }
}

TEST_F (HostParameterMisuse, ValueTextsThatAreNoValidUtf16AreRefused)
{
    struct Case
    {
        const char* name;
        std::u16string text;
    };

    // Each text holds one unpaired surrogate: alone, or next to digits, so a parser that reads
    // only the digits would accept it.
    const Case cases[] = {
        { "lone low surrogate",             std::u16string (1, char16_t (0xDC00)) },
        { "high surrogate before a digit",  std::u16string (1, char16_t (0xD800)) + u"1" },
        { "high surrogate at the end",      u"0.5" + std::u16string (1, char16_t (0xDBFF)) },
        { "low surrogate after a digit",    u"1" + std::u16string (1, char16_t (0xDFFF)) },
    };

    const auto ids = everyParameter();
    auto* controller = host.getController();
    FailureList failures;

    for (const auto& c : cases)
    {
        String128 text {};
        // The zero-initialised String128 keeps the copied text terminated. Every case is far
        // shorter than 128 units.
        std::copy (c.text.begin(), c.text.end(), text);

        for (const auto id : ids)
        {
            ParamValue value = -1.0;

            // Any result other than kResultFalse counts as a failure, including other error codes.
            if (controller->getParamValueByString (id, text, value) != kResultFalse)
            {
                std::ostringstream what;
                what << c.name << ": parameter 0x" << std::hex << id << " converted it";
                failures.add (what.str());
            }
        }
    }

    failures.expectNone();

    // Valid texts still convert.
    for (const auto& [id, valid, expected] : { std::tuple (TollvaneVst3Ids::brightness, u"0.250", 0.25),
                                               std::tuple (TollvaneVst3Ids::rootNote, u"C#", 1.0 / 11.0),
                                               std::tuple (TollvaneVst3Ids::midiController (3, 7), u"0.5", 0.5) })
    {
        String128 text {};
        // The length comes from char_traits because valid is a raw pointer taken from the tuple.
        std::copy (valid, valid + std::char_traits<char16_t>::length (valid), text);

        ParamValue value = -1.0;
        EXPECT_EQ (controller->getParamValueByString (id, text, value), kResultTrue);
        // C# is the second of twelve roots, so with 11 steps it sits at 1/11, about 0.0909.
        EXPECT_NEAR (value, expected, 1.0e-6);
    }
}
