#include "HostStateTools.h"
#include "TollvaneVst3Ids.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace HostStateTools;

// The framework's trailer at the end of a state block: 8 zero bytes, its private value tree holding
// "Bypass", the tree's size and "JUCEPrivateData". A damaged trailer, as a damaged project file holds
// it, must be ignored without reading outside the block or hanging: the bypass keeps its value and
// the processor's block in front is still restored.
namespace
{
    constexpr int boolTrue = 2, boolFalse = 3, arrayMarker = 7, binaryMarker = 8;

    Bytes boolValue (bool value)              { return concat ({ compressedInt (1), bytes ({ value ? boolTrue : boolFalse }) }); }
    Bytes bypassProperty (const Bytes& value) { return concat ({ zeroTerminated ("Bypass"), value }); }

    // A tree as the framework writes it: type, property count, properties, child count, children.
    Bytes tree (const std::string& type, const std::vector<Bytes>& properties, const std::vector<Bytes>& children)
    {
        auto result = concat ({ zeroTerminated (type), compressedInt ((uint32_t) properties.size()) });

        for (const auto& p : properties)
            append (result, p);

        append (result, compressedInt ((uint32_t) children.size()));

        for (const auto& c : children)
            append (result, c);

        return result;
    }

    // The private tree with "Bypass" and a chain of single children below it: `levels` in all.
    Bytes nestedTree (bool bypass, int levels)
    {
        auto result = concat ({ zeroTerminated (privateDataType), compressedInt (1),
                                bypassProperty (boolValue (bypass)), compressedInt (1) });

        for (int level = 2; level < levels; ++level)
            append (result, concat ({ zeroTerminated ("c"), compressedInt (0), compressedInt (1) }));

        append (result, tree ("c", {}, {}));
        return result;
    }

    // A value inside arrays nested `levels` deep; each array's size counts all that it holds.
    Bytes nestedArrays (int levels)
    {
        const auto innermost = boolValue (true);
        std::vector<Bytes> headers;
        auto size = innermost.size();

        for (int level = 0; level < levels; ++level)
        {
            const auto content = 1 + compressedInt (1).size() + size;
            headers.push_back (concat ({ compressedInt ((uint32_t) content), bytes ({ arrayMarker }), compressedInt (1) }));
            size = compressedInt ((uint32_t) content).size() + content;
        }

        Bytes result;

        for (auto header = headers.rbegin(); header != headers.rend(); ++header)
            append (result, *header);

        append (result, innermost);
        return result;
    }

    // The private tree with "Bypass" and then another property holding the given value.
    Bytes withSecondProperty (bool bypass, const Bytes& value)
    {
        return tree (privateDataType, { bypassProperty (boolValue (bypass)),
                                        concat ({ zeroTerminated ("Other"), value }) }, {});
    }

    // Parameterised by the host's bypass before the restore; the saved state holds the other value,
    // so that a trailer that is used shows either way round.
    class HostStateTrailerTest : public ::testing::TestWithParam<bool>
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (host.isReady()) << host.getError();

            hostBypassed = GetParam();
            saved = makeSavedState (! hostBypassed);
            processorPart = getProcessorPart (saved.state);
            ASSERT_FALSE (processorPart.empty());

            ASSERT_TRUE (setValues (host, { { TollvaneVst3Ids::bypass, hostBypassed ? 1.0 : 0.0 } }));
            initialState = host.getState();
        }

        Bytes withTrailer (const Bytes& privateTree, uint64_t sizeField) const
        {
            return concat ({ processorPart, Bytes (8, 0), privateTree, littleEndian64 (sizeField), trailerMarker() });
        }

        Bytes withTrailer (const Bytes& privateTree) const
        {
            return withTrailer (privateTree, privateTree.size());
        }

        // Each case starts from the host's own state, whose values all differ from the saved ones.
        void expectTrailerIgnored (const Bytes& block)
        {
            ASSERT_EQ (restore (host, initialState), kResultTrue);
            EXPECT_EQ (restore (host, block), kResultTrue);

            auto expected = saved.values;
            expected.back() = hostBypassed ? 1.0 : 0.0;
            expectSameValues (getOwnValues (host), expected);

            EXPECT_EQ (getProcessorPart (host.getState()), processorPart);
        }

        void expectTrailerUsed (const Bytes& block)
        {
            ASSERT_EQ (restore (host, initialState), kResultTrue);
            EXPECT_EQ (restore (host, block), kResultTrue);
            expectSameValues (getOwnValues (host), saved.values);
        }

        Vst3PluginHost host;
        SavedState saved;
        Bytes initialState, processorPart;
        bool hostBypassed = false;
    };
}

//==============================================================================
TEST_P (HostStateTrailerTest, ATrailerWithADamagedSizeIsIgnored)
{
    const auto privateTree = tree (privateDataType, { bypassProperty (boolValue (! hostBypassed)) }, {});
    const uint64_t treeSize = privateTree.size();
    const uint64_t blockSize = withTrailer (privateTree).size();

    const struct { const char* name; uint64_t size; } cases[] = {
        { "one byte more than the tree",              treeSize + 1 },
        { "one byte less than the tree",              treeSize - 1 },
        { "100 bytes more than the tree",             treeSize + 100 },
        { "1000 bytes more than the tree",            treeSize + 1000 },
        { "from the block's first byte",              blockSize - 23 },
        { "from one byte before the block",           blockSize - 22 },
        { "1 MiB",                                    uint64_t (1) << 20 },
        { "0x7fffffff",                               0x7fffffffu },
        { "2^31",                                     uint64_t (1) << 31 },
        { "2^32 more than the tree",                  (uint64_t (1) << 32) + treeSize },
        { "2^63",                                     uint64_t (1) << 63 },
        { "2^64 - 1",                                 ~uint64_t (0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectTrailerIgnored (withTrailer (privateTree, c.size));
    }

    // Single flipped bits of a saved block took the host down when they hit this field.
    for (int bit = 0; bit < 64; ++bit)
    {
        SCOPED_TRACE ("bit " + std::to_string (bit) + " of the size flipped");
        expectTrailerIgnored (withTrailer (privateTree, treeSize ^ (uint64_t (1) << bit)));
    }

    SCOPED_TRACE ("the tree's own size");
    expectTrailerUsed (withTrailer (privateTree));
}

TEST_P (HostStateTrailerTest, ATreeWithImpossibleCountsOrDeepNestingIsIgnored)
{
    const auto bypass = ! hostBypassed;
    const auto farTooMany = compressedInt (0x7fffffff);

    const struct { const char* name; Bytes tree; } cases[] = {
        { "property count 0x7fffffff",
          concat ({ zeroTerminated (privateDataType), farTooMany, bypassProperty (boolValue (bypass)), compressedInt (0) }) },
        { "child count 0x7fffffff after the bypass",
          concat ({ zeroTerminated (privateDataType), compressedInt (1), bypassProperty (boolValue (bypass)), farTooMany }) },
        { "children nested 200000 levels deep",   nestedTree (bypass, 200000) },
        { "children nested 65 levels deep",       nestedTree (bypass, 65) },
        { "array element count 0x7fffffff",
          withSecondProperty (bypass, concat ({ compressedInt (6), bytes ({ arrayMarker }), farTooMany })) },
        { "arrays nested 200000 levels deep",     withSecondProperty (bypass, nestedArrays (200000)) },
        { "arrays nested 65 levels deep",         withSecondProperty (bypass, nestedArrays (65)) },
        { "a value larger than the data",
          withSecondProperty (bypass, concat ({ farTooMany, bytes ({ binaryMarker }), Bytes (16, 1) })) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectTrailerIgnored (withTrailer (c.tree));
    }

    // Nesting within the bound reads as ever.
    SCOPED_TRACE ("children and arrays nested 8 levels deep");
    expectTrailerUsed (withTrailer (nestedTree (bypass, 8)));
    expectTrailerUsed (withTrailer (withSecondProperty (bypass, nestedArrays (8))));
}

INSTANTIATE_TEST_SUITE_P (HostBypass, HostStateTrailerTest, ::testing::Bool(),
                          [] (const auto& param) { return std::string (param.param ? "WasOn" : "WasOff"); });
