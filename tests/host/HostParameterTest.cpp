/*
 * Checks the parameter list that a host sees through the controller, and the value texts it shows.
 * First come eight own parameters with fixed titles, step counts, defaults and flags. Then come 16
 * × 130 MIDI controller parameters with no flags. Each test gets a fresh host from the fixture, so
 * the values read back are the defaults. The index arithmetic relies on the own parameters coming
 * first, followed by the controllers, channel by channel.
 */
#include "TollvaneVst3Ids.h"
#include "Vst3PluginHost.h"

#include "pluginterfaces/vst/ivstunits.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
    std::u16string toU16 (const char16* text)
    {
        // Reads up to the terminator, so the title buffer has to be terminated.
        return std::u16string (reinterpret_cast<const char16_t*> (text));
    }

    std::u16string toU16 (const std::string& ascii)
    {
        // Widens each char on its own, which gives the right text only for ASCII.
        return std::u16string (ascii.begin(), ascii.end());
    }

    class HostParameterTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (host.isReady()) << host.getError();
        }

        Vst3PluginHost host;
    };

    constexpr int numOwnParameters = 8;   // the seven plus the framework's Bypass
    // 16 channels of 130 numbers each, 2080 in all.
    constexpr int numMidiControllerParameters = 16 * 130;
}

TEST_F (HostParameterTest, ListsTheSevenParametersThenBypass)
{
    struct Expected
    {
        ParamID id;
        const char16_t* title;
        const char16_t* shortTitle;
        int32 stepCount;
        double defaultValue;
        int32 flags;
    };

    // A step count of 1 means two states, 11 means twelve roots, 3 means four scales, and 0 means
    // continuous. Short titles are cut to eight characters, for example "Brightne".
    const Expected expected[numOwnParameters] = {
        { TollvaneVst3Ids::quantize,   u"Quantize",   u"Quantize", 1,  1.0,           ParameterInfo::kCanAutomate },
        { TollvaneVst3Ids::rootNote,   u"Root",       u"Root",     11, 0.0,           ParameterInfo::kCanAutomate },
        { TollvaneVst3Ids::scale,      u"Scale",      u"Scale",    3,  0.0,           ParameterInfo::kCanAutomate },
        { TollvaneVst3Ids::brightness, u"Brightness", u"Brightne", 0,  0.6,           ParameterInfo::kCanAutomate },
        { TollvaneVst3Ids::decay,      u"Decay",      u"Decay",    0,  3.0 / 7.0,     ParameterInfo::kCanAutomate },
        { TollvaneVst3Ids::reverb,     u"Reverb",     u"Reverb",   0,  0.55,          ParameterInfo::kCanAutomate },
        { TollvaneVst3Ids::panWidth,   u"Pan Width",  u"Pan Widt", 0,  0.7,           ParameterInfo::kCanAutomate },
        { TollvaneVst3Ids::bypass,     u"Bypass",     u"Bypass",   1,  0.0,           ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass },
    };

    auto* controller = host.getController();
    // 8 + 2080 = 2088 parameters in all.
    ASSERT_EQ (controller->getParameterCount(), numOwnParameters + numMidiControllerParameters);

    for (int32 index = 0; index < numOwnParameters; ++index)
    {
        const auto& want = expected[index];
        SCOPED_TRACE ("parameter index " + std::to_string (index));

        ParameterInfo info {};
        ASSERT_EQ (controller->getParameterInfo (index, info), kResultOk);

        EXPECT_EQ (info.id, want.id);
        EXPECT_EQ (toU16 (info.title), want.title);
        EXPECT_EQ (toU16 (info.shortTitle), want.shortTitle);
        EXPECT_EQ (toU16 (info.units), u"");
        EXPECT_EQ (info.stepCount, want.stepCount);
        EXPECT_NEAR (info.defaultNormalizedValue, want.defaultValue, 1.0e-6);
        EXPECT_EQ (info.flags, want.flags);
        EXPECT_EQ (info.unitId, kRootUnitId);

        // A new instance sits at the defaults.
        EXPECT_NEAR (controller->getParamNormalized (want.id), want.defaultValue, 1.0e-6);
    }
}

TEST_F (HostParameterTest, MidiControllerParametersFollowWithoutFlags)
{
    auto* controller = host.getController();
    std::set<ParamID> seen;

    for (int channel = 0; channel < 16; ++channel)
    {
        for (int number = 0; number < 130; ++number)
        {
            // For example, channel 1, number 7 gives 8 + 130 + 7 = 145.
            const auto index = numOwnParameters + channel * 130 + number;

            ParameterInfo info {};
            ASSERT_EQ (controller->getParameterInfo (index, info), kResultOk) << index;

            // Titles look like "MIDI CC 3|7": the channel, a bar, then the controller number.
            const auto name = "MIDI CC " + std::to_string (channel) + "|" + std::to_string (number);
            ASSERT_EQ (info.id, TollvaneVst3Ids::midiController (channel, number)) << name;
            ASSERT_EQ (toU16 (info.title), toU16 (name));
            ASSERT_EQ (info.flags, 0) << name;
            seen.insert (info.id);
        }
    }

    // The set's size shows that all 2080 ids are distinct.
    EXPECT_EQ (seen.size(), static_cast<size_t> (numMidiControllerParameters));

    ParameterInfo beyond {};
    // Index 2088, one past the end, must be refused.
    EXPECT_NE (controller->getParameterInfo (numOwnParameters + numMidiControllerParameters, beyond), kResultOk);
}

TEST_F (HostParameterTest, HostsSeeTheParametersValueTexts)
{
    struct Case
    {
        ParamID id;
        double normalised;
        const char16_t* text;
    };

    // Stepped values name their step, for example 1/11 gives C# and 1.0 gives B. Continuous values
    // print with three decimals, except decay, which shows "4.00" at 3/7.
    const Case cases[] = {
        { TollvaneVst3Ids::quantize,   1.0,       u"On" },
        { TollvaneVst3Ids::quantize,   0.0,       u"Off" },
        { TollvaneVst3Ids::rootNote,   1.0 / 11,  u"C#" },
        { TollvaneVst3Ids::rootNote,   1.0,       u"B" },
        { TollvaneVst3Ids::scale,      2.0 / 3,   u"HIRAJOSHI" },
        { TollvaneVst3Ids::brightness, 0.6,       u"0.600" },
        { TollvaneVst3Ids::decay,      3.0 / 7.0, u"4.00" },
        { TollvaneVst3Ids::reverb,     0.55,      u"0.550" },
        { TollvaneVst3Ids::panWidth,   0.5,       u"0.500" },
    };

    for (const auto& c : cases)
    {
        String128 text {};
        ASSERT_EQ (host.getController()->getParamStringByValue (c.id, c.normalised, text), kResultOk);
        // The id prints in hex, so a failure names the parameter.
        EXPECT_EQ (toU16 (text), c.text) << std::hex << c.id << " at " << c.normalised;
    }
}
