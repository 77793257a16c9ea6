/*
 * Checks that the plug-in, loaded through Vst3PluginHost, refuses malformed host calls with
 * kInvalidArgument and leaves its own state and the host's memory as they were. Each test runs a
 * table of bad inputs under SCOPED_TRACE, checks the result and any side effect, and ends with one
 * well-formed call to show the API still works after the refusals. The fixture holds the host, and
 * SetUp stops a test whose host failed to load.
 */
#include "Vst3PluginHost.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

// Calls that a careless host gets wrong: arrays or pointers missing, indices out of range. The plug-in
// must answer them with kInvalidArgument, not crash in the host or hand out memory it does not own.
namespace
{
    // gtest builds a new fixture for every test, so the layout set at the end of one test never
    // reaches another.
    class HostCallMisuse : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // An assertion failure in SetUp skips the test body, so the tests never call into a
            // plug-in that did not load.
            ASSERT_TRUE (host.isReady()) << host.getError();
        }

        Vst3PluginHost host;
    };
}

TEST_F (HostCallMisuse, BusArrangementsWithoutArraysAreInvalidArguments)
{
    auto* processor = host.getProcessor();
    ASSERT_NE (processor, nullptr);

    // A valid array lets a case isolate one fault, a bad count or a missing array on the other
    // side.
    SpeakerArrangement stereo[] = { SpeakerArr::kStereo, SpeakerArr::kStereo };

    struct Case
    {
        const char* name;
        SpeakerArrangement* inputs;
        int32 numInputs;
        SpeakerArrangement* outputs;
        int32 numOutputs;
    };

    // The last case uses -2147483648, the int32 value with no positive counterpart, next to the
    // plain negative counts.
    const Case cases[] = {
        { "no output array for one output",  nullptr, 0,  nullptr, 1 },
        { "no output array for two outputs", nullptr, 0,  nullptr, 2 },
        { "no input array for one input",    nullptr, 1,  stereo,  1 },
        { "neither array",                   nullptr, 1,  nullptr, 1 },
        { "negative output count",           nullptr, 0,  stereo,  -1 },
        { "negative input count",            stereo,  -1, stereo,  1 },
        { "most negative output count",      nullptr, 0,  stereo,  std::numeric_limits<int32>::min() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (processor->setBusArrangements (c.inputs, c.numInputs, c.outputs, c.numOutputs), kInvalidArgument);

        // After a refusal the output bus must still read stereo, the default layout, so a
        // half-applied call shows up here.
        SpeakerArrangement current = 0;
        ASSERT_EQ (processor->getBusArrangement (kOutput, 0, current), kResultTrue);
        EXPECT_EQ (current, SpeakerArr::kStereo) << "a refused call changed the layout";
    }

    // Empty arrays with a count of 0 are a plain request, and still work.
    SpeakerArrangement mono = SpeakerArr::kMono;
    // A null input array with a count of 0 matches the plug-in having no audio inputs, so this
    // call is well formed.
    EXPECT_EQ (processor->setBusArrangements (nullptr, 0, &mono, 1), kResultTrue);
}

TEST_F (HostCallMisuse, FactoryClassIndicesOutsideTheTableAreInvalidArguments)
{
    const auto factory = host.getFactory().get();
    const auto factory2 = U::cast<IPluginFactory2> (factory);
    const auto factory3 = U::cast<IPluginFactory3> (factory);
    ASSERT_NE (factory2, nullptr);
    ASSERT_NE (factory3, nullptr);
    ASSERT_EQ (factory->countClasses(), 3);

    // With three classes only 0 to 2 are valid, so 3 is the first index past the end, and the list
    // also takes in both int32 extremes.
    for (const int32 index : { 3, 4, 1000, std::numeric_limits<int32>::max(), -1, -3, std::numeric_limits<int32>::min() })
    {
        SCOPED_TRACE ("class index " + std::to_string (index));

        // Filled with a pattern: a refused call must leave the host's structure alone.
        PClassInfo info;
        PClassInfo2 info2;
        PClassInfoW infoW;
        // cid holds chars, and 0x5A is below 0x80, so comparing it with cid[0] holds whether char
        // is signed or not.
        std::memset (static_cast<void*> (&info), 0x5A, sizeof (info));
        std::memset (static_cast<void*> (&info2), 0x5A, sizeof (info2));
        std::memset (static_cast<void*> (&infoW), 0x5A, sizeof (infoW));

        EXPECT_EQ (factory->getClassInfo (index, &info), kInvalidArgument);
        EXPECT_EQ (factory2->getClassInfo2 (index, &info2), kInvalidArgument);
        EXPECT_EQ (factory3->getClassInfoUnicode (index, &infoW), kInvalidArgument);

        EXPECT_EQ (info.cid[0], 0x5A);
        EXPECT_EQ (info2.cid[0], 0x5A);
        EXPECT_EQ (infoW.cid[0], 0x5A);
    }

    // The last class in the table is still there.
    PClassInfoW last {};
    // Index 2 is countClasses() - 1, so the range checks must not cut off the last valid entry.
    EXPECT_EQ (factory3->getClassInfoUnicode (2, &last), kResultOk);
}

TEST_F (HostCallMisuse, CreateInstanceWithoutPointersIsAnInvalidArgument)
{
    const auto factory = host.getFactory().get();

    PClassInfo componentClass {};
    ASSERT_EQ (factory->getClassInfo (0, &componentClass), kResultOk);

    // Class 0 from the table supplies a real class ID, so each case leaves out only the pointer it
    // names.
    const auto* classId = reinterpret_cast<FIDString> (componentClass.cid);
    const auto* interfaceId = reinterpret_cast<FIDString> (IComponent::iid.toTUID());

    struct Case
    {
        const char* name;
        FIDString cid;
        FIDString iid;
        bool withOutput;
    };

    const Case cases[] = {
        { "no output pointer",  classId, interfaceId, false },
        { "no interface ID",    classId, nullptr,     true },
        { "no class ID",        nullptr, interfaceId, true },
        { "nothing at all",     nullptr, nullptr,     false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // The output starts out pointing at a local int, so a refused call that writes nullptr can
        // be told apart from one that leaves it alone.
        auto sentinel = 0;
        void* object = &sentinel;
        EXPECT_EQ (factory->createInstance (c.cid, c.iid, c.withOutput ? &object : nullptr), kInvalidArgument);

        if (c.withOutput)
        {
            EXPECT_EQ (object, nullptr) << "a refused call must not hand out an object";
        }
    }

    // With every pointer given, the component is created as before.
    void* component = nullptr;
    ASSERT_EQ (factory->createInstance (classId, interfaceId, &component), kResultOk);
    ASSERT_NE (component, nullptr);
    // Releases the reference that createInstance handed out.
    static_cast<IComponent*> (component)->release();
}
