/*
 * Checks the counter itself. Each way of obtaining memory, run between start and stop, must show
 * its expected number of allocations and exactly one release. Allocations on another thread must
 * not show at all. Each parameterised case allocates and releases through one function pointer and
 * stores the result in a volatile sink so the compiler keeps the call.
 */
#include "HeapUseCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Storing every pointer here keeps the compiler from dropping an allocation it could prove unused.
void* volatile sink = nullptr;

// Its 64-byte alignment is above the default for new, so its allocations take the aligned operator
// new forms.
struct alignas (64) CacheLine
{
    unsigned char bytes[64];
};

struct AllocationCase
{
    const char* name;
    void (*allocateAndRelease)();
    std::size_t expectedAllocations;
};

// Only MallocThenGrowingRealloc expects 2 allocations, because realloc counts as one. The block it
// replaces is released inside glibc and never reaches the counted free, so that case still shows
// one release. In GrowingVector, the first push_back allocates once and the vector's destructor
// releases once.
const AllocationCase allocationCases[] {
    { "New", [] { sink = new int (1); delete static_cast<int*> (sink); }, 1 },
    { "ArrayNew", [] { sink = new int[16]; delete[] static_cast<int*> (sink); }, 1 },
    { "NothrowNew", [] { sink = new (std::nothrow) int (1); delete static_cast<int*> (sink); }, 1 },
    { "NothrowArrayNew", [] { sink = new (std::nothrow) int[16]; delete[] static_cast<int*> (sink); }, 1 },
    { "OverAlignedNew", [] { sink = new CacheLine(); delete static_cast<CacheLine*> (sink); }, 1 },
    { "OverAlignedArrayNew", [] { sink = new CacheLine[4]; delete[] static_cast<CacheLine*> (sink); }, 1 },
    { "OverAlignedNothrowNew", [] { sink = new (std::nothrow) CacheLine(); delete static_cast<CacheLine*> (sink); }, 1 },
    { "Malloc", [] { sink = std::malloc (24); std::free (sink); }, 1 },
    { "Calloc", [] { sink = std::calloc (3, 8); std::free (sink); }, 1 },
    { "ReallocOfNothing", [] { sink = std::realloc (nullptr, 24); std::free (sink); }, 1 },
    { "MallocThenGrowingRealloc", [] { sink = std::malloc (8); sink = std::realloc (sink, 4096); std::free (sink); }, 2 },
    { "AlignedAlloc", [] { sink = std::aligned_alloc (64, 128); std::free (sink); }, 1 },
    { "PosixMemalign", [] { void* p = nullptr; if (posix_memalign (&p, 64, 128) != 0) p = nullptr; sink = p; std::free (p); }, 1 },
    { "Memalign", [] { sink = memalign (64, 128); std::free (sink); }, 1 },
    { "GrowingVector", [] { std::vector<int> v; v.push_back (1); sink = v.data(); }, 1 },
};

class HeapUseCounterCatches : public ::testing::TestWithParam<AllocationCase>
{
};

TEST_P (HeapUseCounterCatches, EachAllocationAndItsRelease)
{
    const auto& allocation = GetParam();

    startCountingHeapUse();
    allocation.allocateAndRelease();
    const auto use = stopCountingHeapUse();

    EXPECT_EQ (use.allocations, allocation.expectedAllocations);
    EXPECT_EQ (use.deallocations, 1u);
}

INSTANTIATE_TEST_SUITE_P (AllForms, HeapUseCounterCatches, ::testing::ValuesIn (allocationCases),
                          [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

TEST (HeapUseCounter, IgnoresAllocationsOnOtherThreads)
{
    // A handshake: 1 is set only after counting has started, and 2 only after the other thread has
    // allocated and freed. The other thread's work therefore falls inside this thread's window,
    // yet the expected count is zero.
    std::atomic<int> stage { 0 };

    std::thread other ([&stage]
    {
        while (stage.load() != 1)
            std::this_thread::yield();

        std::vector<int> numbers (1000, 7);
        sink = new int (numbers.back());
        delete static_cast<int*> (sink);
        stage = 2;
    });

    startCountingHeapUse();
    stage = 1;

    while (stage.load() != 2)
        std::this_thread::yield();

    const auto use = stopCountingHeapUse();
    other.join();

    EXPECT_EQ (use.allocations, 0u);
    EXPECT_EQ (use.deallocations, 0u);
}
} // namespace
