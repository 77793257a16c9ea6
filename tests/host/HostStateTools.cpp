/*
 * Helpers for the host-level state tests: byte builders for processor blocks and the framework's
 * trailer, splitting a state into its processor part, reading and comparing parameter values, and
 * restoring under a time limit. restore runs the component's setState under a Watchdog that ends
 * the process if the call hangs. It then gives the controller the same bytes through the SDK's
 * memory stream. setValues and makeSavedState drive a host through one processed block, so that
 * changes land as they do during playback.
 */
#include "HostStateTools.h"

#include "TollvaneVst3Ids.h"

#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace HostStateTools
{
namespace
{
    // Ends the program when the guarded call has not returned in time.
    class Watchdog
    {
    public:
        // The thread starts at once and waits on the condition variable for up to the given
        // seconds; the predicate covers spurious wake-ups and a done that was set before the wait
        // began.
        explicit Watchdog (int seconds)
            : thread ([this, seconds]
              {
                  std::unique_lock<std::mutex> lock (mutex);

                  if (! finished.wait_for (lock, std::chrono::seconds (seconds), [this] { return done; }))
                  {
                      std::fprintf (stderr, "setState has not returned after %d s\n", seconds);
                      std::fflush (stderr);
                      // _Exit ends the process without running destructors or atexit handlers.
                      std::_Exit (EXIT_FAILURE);
                  }
              })
        {
        }

        // Because done is set under the lock before notifying, the waiter either sees it on waking
        // or before it sleeps; join then waits for the thread to finish.
        ~Watchdog()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                done = true;
            }

            finished.notify_one();
            thread.join();
        }

    private:
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        // Declared last, so the mutex, the condition and the flag exist before the thread's lambda
        // uses them.
        std::thread thread;
    };
}

// For example, a 3-byte text gives 12 bytes: the magic, 03 00 00 00, the text and a 0.
Bytes processorBlock (const std::string& text)
{
    Bytes block { 'V', 'C', '2', '!' };
    const auto length = static_cast<uint32_t> (text.size());

    for (int shift = 0; shift < 32; shift += 8)
        block.push_back (static_cast<char> ((length >> shift) & 0xff));

    block.insert (block.end(), text.begin(), text.end());
    block.push_back (0);
    return block;
}

// Each int keeps only its low byte.
Bytes bytes (std::initializer_list<int> values)
{
    Bytes result;

    for (const auto v : values)
        result.push_back (static_cast<char> (v));

    return result;
}

Bytes concat (std::initializer_list<Bytes> parts)
{
    Bytes result;

    for (const auto& part : parts)
        append (result, part);

    return result;
}

void append (Bytes& destination, const Bytes& source)
{
    destination.insert (destination.end(), source.begin(), source.end());
}

Bytes zeroTerminated (const std::string& text)
{
    Bytes result (text.begin(), text.end());
    result.push_back (0);
    return result;
}

// The first byte counts the value bytes that follow: 0 becomes the single byte 00, and 0x7fffffff
// becomes 04 ff ff ff 7f.
Bytes compressedInt (uint32_t value)
{
    Bytes result { 0 };

    for (; value != 0; value >>= 8)
        result.push_back (static_cast<char> (value & 0xff));

    result[0] = static_cast<char> (result.size() - 1);
    return result;
}

Bytes littleEndian64 (uint64_t value)
{
    Bytes result;

    for (int i = 0; i < 8; ++i)
        result.push_back (static_cast<char> ((value >> (8 * i)) & 0xff));

    return result;
}

// Reads from the highest byte down, so bytes[0] ends up lowest; the caller must supply 8 readable
// bytes.
uint64_t readLittleEndian64 (const char* bytes)
{
    uint64_t value = 0;

    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char> (bytes[i]);

    return value;
}

Bytes trailerMarker()
{
    return { privateDataType.begin(), privateDataType.end() };
}

// From the end, the layout is 15 marker bytes, 8 size bytes, the tree and 8 zero bytes, and 31
// counts the fixed 8 + 8 + 15. The length check makes state.size() - 31 safe from going below
// zero. A size larger than what comes before the fixed parts, however huge, gives an empty result.
// The zero bytes themselves are not checked.
Bytes getProcessorPart (const Bytes& state)
{
    const auto marker = trailerMarker();

    if (state.size() < marker.size() + 16 || ! std::equal (marker.begin(), marker.end(), state.end() - 15))
        return {};

    const auto treeSize = readLittleEndian64 (state.data() + state.size() - 23);

    if (treeSize > state.size() - 31)
        return {};

    return { state.begin(), state.end() - 31 - (std::ptrdiff_t) treeSize };
}

// The order follows savedParameters, which expectSameValues relies on to name a parameter that
// differs.
std::vector<double> getOwnValues (const Vst3PluginHost& host)
{
    std::vector<double> values;

    for (const auto id : TollvaneVst3Ids::savedParameters)
        values.push_back (host.getParameter (id));

    return values;
}

void expectSameValues (const std::vector<double>& actual, const std::vector<double>& expected)
{
    // An ASSERT in a void helper returns only from the helper, so a size mismatch skips the
    // per-value checks while the test carries on.
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1.0e-6) << "parameter " << std::hex << TollvaneVst3Ids::savedParameters[i];
}

// Changes take effect through one 256-sample block at 44.1 kHz. Returns false when processing
// cannot start or the block does not answer kResultTrue.
bool setValues (Vst3PluginHost& host, const std::vector<std::pair<ParamID, double>>& changes)
{
    if (! host.startProcessing (44100.0, 256))
        return false;

    for (const auto& [id, value] : changes)
        host.setParameter (id, value);

    const auto result = host.processBlock (256);
    host.stopProcessing();
    return result == kResultTrue;
}

// Any failure gives an empty SavedState, which callers detect through an empty processor part.
SavedState makeSavedState (bool bypassed)
{
    Vst3PluginHost source;

    if (! source.isReady()
        || ! setValues (source, { { TollvaneVst3Ids::quantize,   0.0 },
                                  { TollvaneVst3Ids::rootNote,   7.0 / 11.0 },
                                  { TollvaneVst3Ids::scale,      2.0 / 3.0 },
                                  { TollvaneVst3Ids::brightness, 0.125 },
                                  { TollvaneVst3Ids::decay,      0.75 },
                                  { TollvaneVst3Ids::reverb,     0.25 },
                                  { TollvaneVst3Ids::panWidth,   0.5 },
                                  { TollvaneVst3Ids::bypass,     bypassed ? 1.0 : 0.0 } }))
        return {};

    return { source.getState(), getOwnValues (source) };
}

tresult restore (Vst3PluginHost& host, IBStream& componentStream, const Bytes& block, int secondsAllowed)
{
    tresult result = kInternalError;

    {
        // The watchdog's scope covers only the component call; its destructor joins the thread
        // before the controller step.
        const Watchdog watchdog (secondsAllowed);
        result = host.getComponent()->setState (&componentStream);
    }

    // The controller reads its own copy of the bytes, and its answer is not returned.
    auto copy = block;
    MemoryStream controllerStream (copy.data(), (TSize) copy.size());
    host.getController()->setComponentState (&controllerStream);
    return result;
}

// The component and the controller read the same bytes, each through a separate copy.
tresult restore (Vst3PluginHost& host, const Bytes& block, int secondsAllowed)
{
    auto copy = block;
    MemoryStream stream (copy.data(), (TSize) copy.size());
    return restore (host, stream, block, secondsAllowed);
}
}
