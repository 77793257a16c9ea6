#pragma once

#include <cstddef>

// What the calling thread obtained from and gave back to the heap while counting was on.
struct HeapUse
{
    std::size_t allocations = 0;
    std::size_t deallocations = 0;
};

// Counting covers operator new and delete in every form and the C allocation functions, for the
// calling thread only: whatever other threads do meanwhile is never counted. Counting does not nest.
void startCountingHeapUse() noexcept;
HeapUse stopCountingHeapUse() noexcept;
