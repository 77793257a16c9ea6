/*
 * Checks the byte layout of a saved state and how restoring it behaves. A state is the processor
 * block built by processorBlock over the parameter XML, followed by a trailer that ends in the
 * private-data marker. The tests compare against the defaults' XML, move parameters with
 * setValues, and restore into the same or a second host with setState. A processor block without a
 * trailer is accepted, while malformed blocks must leave the values and the saved state unchanged.
 */
#include "HostStateTools.h"
#include "TollvaneVst3Ids.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace HostStateTools;

namespace
{
    // The XML of a new instance's defaults; its processor block takes 359 bytes: 4 magic, 4
    // length, 350 text bytes and a terminator.
    const std::string defaultXml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters>"
        "<PARAM id=\"brightness\" value=\"0.6000000238418579\"/>"
        "<PARAM id=\"decay\" value=\"4.0\"/>"
        "<PARAM id=\"panWidth\" value=\"0.7000000476837158\"/>"
        "<PARAM id=\"pentatonicQuantize\" value=\"1.0\"/>"
        "<PARAM id=\"reverb\" value=\"0.550000011920929\"/>"
        "<PARAM id=\"rootNote\" value=\"0.0\"/>"
        "<PARAM id=\"scale\" value=\"0.0\"/>"
        "</Parameters>";

    // Searches only bytes [begin, end) of haystack; both bounds must lie within it.
    bool contains (const std::vector<char>& haystack, size_t begin, size_t end, const std::string& needle)
    {
        const std::string range (haystack.begin() + (std::ptrdiff_t) begin, haystack.begin() + (std::ptrdiff_t) end);
        return range.find (needle) != std::string::npos;
    }

    class HostStateTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (host.isReady()) << host.getError();
        }

        void applyChanges (const std::vector<std::pair<ParamID, double>>& changes)
        {
            ASSERT_TRUE (setValues (host, changes)) << host.getError();
        }

        Vst3PluginHost host;
    };
}

//==============================================================================
TEST_F (HostStateTest, StateIsTheProcessorBlockFollowedByTheFrameworkTrailer)
{
    const auto state = host.getState();
    const auto expectedBlock = processorBlock (defaultXml);
    // Guards the fixed offsets below, since the trailer starts at byte 359.
    ASSERT_EQ (expectedBlock.size(), 359u);

    ASSERT_GT (state.size(), expectedBlock.size());
    EXPECT_EQ (std::vector<char> (state.begin(), state.begin() + 359), expectedBlock);

    // Trailer: 8 zero bytes, a value tree "JUCEPrivateData" holding "Bypass", the tree's size as a
    // little-endian 64-bit number, and the 15 bytes "JUCEPrivateData".
    const std::string marker = "JUCEPrivateData";
    // The trailer's 60 bytes are 8 zeros, the tree, 8 size bytes and the 15-byte marker, so the
    // tree takes 29.
    ASSERT_EQ (state.size(), 359u + 60u);

    for (size_t i = 359; i < 367; ++i)
        EXPECT_EQ (state[i], 0) << "byte " << i;

    EXPECT_EQ (std::string (state.end() - 15, state.end()), marker);

    // The size field is the 8 bytes just in front of the marker, starting at size - 23.
    const auto treeSize = readLittleEndian64 (state.data() + state.size() - 23);
    // The tree must exactly fill the gap between byte 367 and the size field.
    ASSERT_EQ (367 + treeSize + 8 + 15, state.size());
    EXPECT_TRUE (contains (state, 367, 367 + treeSize, marker));
    EXPECT_TRUE (contains (state, 367, 367 + treeSize, "Bypass"));

    // Nothing changed, nothing differs.
    EXPECT_EQ (host.getState(), state);
}

TEST_F (HostStateTest, RestoringIntoAnotherInstanceBringsBackEveryValue)
{
    // Every value here differs from the defaults' XML, so the processor block must change as well
    // as the trailer.
    applyChanges ({ { TollvaneVst3Ids::quantize,   0.0 },
                    { TollvaneVst3Ids::rootNote,   9.0 / 11.0 },
                    { TollvaneVst3Ids::scale,      1.0 },
                    { TollvaneVst3Ids::brightness, 0.25 },
                    { TollvaneVst3Ids::decay,      (2.5 - 1.0) / 7.0 },
                    { TollvaneVst3Ids::reverb,     0.0 },
                    { TollvaneVst3Ids::panWidth,   1.0 },
                    { TollvaneVst3Ids::bypass,     1.0 } });

    const auto saved = host.getState();
    const auto savedValues = getOwnValues (host);
    ASSERT_GT (saved.size(), 359u);
    // The changed values must show in the processor block itself, not only in the trailer.
    EXPECT_NE (std::vector<char> (saved.begin(), saved.begin() + 359), processorBlock (defaultXml));

    Vst3PluginHost other;
    ASSERT_TRUE (other.isReady()) << other.getError();
    // A separate instance, so the values can only come from the bytes.
    ASSERT_TRUE (other.setState (saved));

    const auto restoredValues = getOwnValues (other);
    expectSameValues (restoredValues, savedValues);
    // Bypass is the last saved parameter and is held in the trailer.
    EXPECT_EQ (restoredValues.back(), 1.0) << "Bypass";
    EXPECT_EQ (other.getState(), saved);
}

TEST_F (HostStateTest, RestoresAProcessorBlockWithoutTrailer)
{
    // A block that names only Decay: the other parameters return to their defaults.
    applyChanges ({ { TollvaneVst3Ids::brightness, 0.1 }, { TollvaneVst3Ids::rootNote, 1.0 } });

    const auto block = processorBlock ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> "
                                       "<Parameters><PARAM id=\"decay\" value=\"2.5\"/></Parameters>");
    // The result is not checked; the parameter values show whether the block was read.
    host.setState (block);

    // The block's decay of 2.5 arrives normalised as 1.5 / 7.0.
    EXPECT_NEAR (host.getParameter (TollvaneVst3Ids::decay), 1.5 / 7.0, 1.0e-6);
    EXPECT_NEAR (host.getParameter (TollvaneVst3Ids::brightness), 0.6, 1.0e-6);
    EXPECT_NEAR (host.getParameter (TollvaneVst3Ids::rootNote), 0.0, 1.0e-6);
    EXPECT_NEAR (host.getParameter (TollvaneVst3Ids::quantize), 1.0, 1.0e-6);
}

TEST_F (HostStateTest, UnreadableStateChangesNothing)
{
    applyChanges ({ { TollvaneVst3Ids::decay, 0.75 }, { TollvaneVst3Ids::scale, 1.0 / 3.0 } });

    const auto before = host.getState();
    const auto valuesBefore = getOwnValues (host);

    auto reversedMagic = processorBlock (defaultXml);
    // Same length and text; only the magic bytes are reordered.
    std::memcpy (reversedMagic.data(), "!2CV", 4);

    // The header and length are right, but the XML root is a PARAM rather than Parameters.
    auto wrongRoot = processorBlock ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAM id=\"decay\" value=\"2.5\"/>");

    std::vector<char> noise (200);

    // A fixed pattern, so any failure repeats from run to run.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char> ((i * 37 + 11) & 0xff);

    // Each case must be refused whole: the values and the re-saved state stay at what applyChanges
    // produced.
    const std::pair<const char*, std::vector<char>> cases[] = {
        { "empty",           {} },
        { "header only",     { 'V', 'C', '2', '!', 0, 0, 0, 0 } },
        { "reversed magic",  reversedMagic },
        { "other root",      wrongRoot },
        { "noise",           noise },
    };

    for (const auto& [name, bytes] : cases)
    {
        SCOPED_TRACE (name);
        host.setState (bytes);

        expectSameValues (getOwnValues (host), valuesBefore);
        EXPECT_EQ (host.getState(), before);
    }
}
