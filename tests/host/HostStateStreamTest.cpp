/*
 * Checks that restoring a saved state through a host stream with awkward behaviour either restores
 * every value or refuses and leaves the instance untouched. HostStream serves a fixed byte block
 * shaped by a StreamBehaviour: short reads, a false reported size, an optional ISizeableStream,
 * and failures from a given position or at the end. Each case builds a stream over the saved bytes
 * and hands it to restore, which gives the component the stream and the controller the plain
 * bytes. Each case then compares the parameter values and the re-saved state with the expected
 * ones. Every case reads the state that SetUp saved, so SetUp must succeed first.
 */
#include "HostStateTools.h"

#include "pluginterfaces/base/ibstream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace Steinberg;
using namespace HostStateTools;

// IBStream::read may return fewer bytes than asked, and a host's stream may report a wrong size or
// fail part-way: the state arrives whole or is refused, never cut or garbled.
namespace
{
    // Sentinel for the int64 fields: -1 means no false size and no failure position.
    constexpr int64 whole = -1;
    // The default piece sets no limit beyond what the caller asks for and what remains.
    constexpr int32 anyAmount = std::numeric_limits<int32>::max();

    // The tests initialise this aggregate by position, so field order matters: name, sizeable,
    // reportedSize, piece, failAt, errorAtEnd.
    struct StreamBehaviour
    {
        const char* name;
        bool sizeable;                // offers ISizeableStream
        int64 reportedSize = whole;   // what getStreamSize answers
        int32 piece = anyAmount;      // the most bytes one read hands over
        int64 failAt = whole;         // reads from this position on answer kResultFalse
        bool errorAtEnd = false;      // a read at the end answers kResultFalse
    };

    /** A host's state stream over the given bytes, behaving as told. */
    class HostStream final : public IBStream, public ISizeableStream
    {
    public:
        // Only a reference to contents is kept, so the bytes must outlive the stream; the
        // behaviour is held as its own member.
        HostStream (const Bytes& contents, const StreamBehaviour& behaviourToUse)
            : data (contents), behaviour (behaviourToUse)
        {
        }

        // IBStream and FUnknown are always answered, ISizeableStream only when the behaviour is
        // sizeable, so the restoring code may take either path; each success adds a reference.
        tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
        {
            if (FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
            {
                addRef();
                *obj = static_cast<IBStream*> (this);
                return kResultOk;
            }

            if (behaviour.sizeable && FUnknownPrivate::iidEqual (iid, ISizeableStream::iid))
            {
                addRef();
                *obj = static_cast<ISizeableStream*> (this);
                return kResultOk;
            }

            *obj = nullptr;
            return kNoInterface;
        }

        // Lives on the test's stack; the count only has to stay balanced.
        uint32 PLUGIN_API addRef() override  { return ++references; }
        uint32 PLUGIN_API release() override { return --references; }

        // Hands over the smallest of the request (a negative request counts as 0), piece, the
        // bytes left and the bytes before failAt. For example, with size 100, piece 64 and failAt
        // 50, the first read gives 50; the next, at position 50, answers kResultFalse with 0 read.
        tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
        {
            if (numBytesRead != nullptr)
                *numBytesRead = 0;

            const auto size = (int64) data.size();
            // With no failure position, the largest int64 keeps both the comparison and failAt -
            // position from ever limiting the read.
            const auto failAt = behaviour.failAt == whole ? std::numeric_limits<int64>::max() : behaviour.failAt;

            if (position >= failAt)
                return kResultFalse;

            // At or past the end nothing is copied: 0 bytes with kResultOk is the plain end, and
            // kResultFalse is the awkward one.
            if (position >= size)
                return behaviour.errorAtEnd ? kResultFalse : kResultOk;

            const auto count = std::min<int64> ({ (int64) std::max (numBytes, 0), (int64) behaviour.piece,
                                                  size - position, failAt - position });

            std::memcpy (buffer, data.data() + position, (size_t) count);
            position += count;

            if (numBytesRead != nullptr)
                *numBytesRead = (int32) count;

            return kResultOk;
        }

        tresult PLUGIN_API write (void*, int32, int32*) override { return kNotImplemented; }

        // Seeks from the start, the current position or the end (any other mode counts as the
        // end). A target before 0 is refused and leaves the position as it was; one past the end
        // is allowed, and later reads then answer as at the end.
        tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
        {
            const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) data.size();

            if (base + pos < 0)
                return kInvalidArgument;

            position = base + pos;

            if (result != nullptr)
                *result = position;

            return kResultTrue;
        }

        tresult PLUGIN_API tell (int64* pos) override
        {
            if (pos == nullptr)
                return kInvalidArgument;

            *pos = position;
            return kResultTrue;
        }

        // Answers the false size when one is set, whatever the real length; read ignores it, so
        // bytes past the reported size are still served.
        tresult PLUGIN_API getStreamSize (int64& size) override
        {
            size = behaviour.reportedSize == whole ? (int64) data.size() : behaviour.reportedSize;
            return kResultOk;
        }

        tresult PLUGIN_API setStreamSize (int64) override { return kNotImplemented; }

    private:
        const Bytes& data;
        const StreamBehaviour behaviour;
        int64 position = 0;
        // Starts at 1 for the stack frame that owns the stream.
        std::atomic<uint32> references { 1 };
    };

    // Each test gets its own host and a state saved by another instance with bypass on; an empty
    // processor part means makeSavedState failed.
    class HostStateStreamTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (host.isReady()) << host.getError();
            saved = makeSavedState (true);
            ASSERT_FALSE (getProcessorPart (saved.state).empty());
        }

        Vst3PluginHost host;
        SavedState saved;
    };
}

//==============================================================================
TEST_F (HostStateStreamTest, AStreamHandedOverInPiecesOrWithTooSmallASizeRestoresWhole)
{
    // Half the real size, used as a reported size that is too small.
    const auto half = (int64) saved.state.size() / 2;

    // The fields after the name follow StreamBehaviour's order; any that are left out keep their
    // defaults.
    const StreamBehaviour behaviours[] = {
        { "sized, at once",                          true },
        { "sized, 1 byte per read",                  true,  whole, 1 },
        { "sized, 64 bytes per read",                true,  whole, 64 },
        { "sized, reporting half its size",          true,  half },
        { "sized, reporting 1 byte",                 true,  1 },
        { "sized, reporting half, 64 bytes per read", true, half, 64 },
        { "sized, answering an error at its end",    true,  whole, anyAmount, whole, true },
        { "unsized, at once",                        false },
        { "unsized, 1 byte per read",                false, whole, 1 },
        { "unsized, 64 bytes per read",              false, whole, 64 },
        { "unsized, answering an error at its end",  false, whole, 64, whole, true },
    };

    for (const auto& behaviour : behaviours)
    {
        SCOPED_TRACE (behaviour.name);

        // A new instance for each case, so that nothing left over from an earlier case can make a
        // restore look whole.
        Vst3PluginHost fresh;
        ASSERT_TRUE (fresh.isReady()) << fresh.getError();

        HostStream stream (saved.state, behaviour);
        // restore hands the controller the complete bytes through a memory stream, so only the
        // component sees the awkward stream.
        EXPECT_EQ (restore (fresh, stream, saved.state), kResultTrue);

        expectSameValues (getOwnValues (fresh), saved.values);
        // The re-saved state must match byte for byte, trailer included.
        EXPECT_EQ (fresh.getState(), saved.state);
    }
}

TEST_F (HostStateStreamTest, AStreamThatFailsPartWayIsRefusedAndChangesNothing)
{
    const auto size = (int64) saved.state.size();
    const auto half = size / 2;

    // With failAt at 0 the very first read fails; at size - 1 every byte but the last arrives
    // before the failure.
    const StreamBehaviour behaviours[] = {
        { "sized, failing half-way",                       true,  whole, anyAmount, half },
        { "sized, 64 bytes per read, failing half-way",    true,  whole, 64, half },
        { "sized, reporting half, failing at three quarters", true, half, 64, size * 3 / 4 },
        { "sized, failing at the first byte",              true,  whole, 64, 0 },
        { "unsized, failing half-way",                     false, whole, anyAmount, half },
        { "unsized, 1 byte per read, failing half-way",    false, whole, 1, half },
        { "unsized, failing one byte before its end",      false, whole, 64, size - 1 },
    };

    // Taken once, because every case restores into the same host and each must leave it exactly as
    // it was.
    const auto before = host.getState();
    const auto valuesBefore = getOwnValues (host);

    for (const auto& behaviour : behaviours)
    {
        SCOPED_TRACE (behaviour.name);

        HostStream stream (saved.state, behaviour);
        // The component must answer kResultFalse even though the controller still receives the
        // complete bytes from restore.
        EXPECT_EQ (restore (host, stream, saved.state), kResultFalse);

        expectSameValues (getOwnValues (host), valuesBefore);
        EXPECT_EQ (host.getState(), before);
    }
}
