/*
 * Counts heap allocations and releases that a thread makes between startCountingHeapUse and
 * stopCountingHeapUse. It does this by replacing the C allocation functions and every form of
 * operator new and delete. Each replacement bumps a thread-local counter when counting is on, then
 * passes the request to glibc's internal __libc_ entry points. Operator new goes through malloc or
 * memalign, and operator delete goes through free, so a C++ allocation is counted once, at the C
 * layer. For the same reason, aligned_alloc, posix_memalign and reallocarray add no count of their
 * own: each one builds on another counted function.
 */
#include "HeapUseCounter.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <new>

// The C allocation functions defined below take the place of glibc's for the whole process (the
// executable's definitions win over the shared library's), count, and hand the work to glibc's own
// allocator, so every library in the process keeps using one heap. Operator new and delete are
// replaced as well and go through the counted functions, so each allocation is counted exactly once.
extern "C"
{
// Internal entry points of glibc. Calling them directly reaches the real allocator without
// re-entering the replacements below.
void* __libc_malloc (std::size_t size) noexcept;
void* __libc_calloc (std::size_t count, std::size_t size) noexcept;
void* __libc_realloc (void* pointer, std::size_t size) noexcept;
void* __libc_memalign (std::size_t alignment, std::size_t size) noexcept;
void* __libc_valloc (std::size_t size) noexcept;
void* __libc_pvalloc (std::size_t size) noexcept;
void __libc_free (void* pointer) noexcept;
}

namespace
{
// Plain thread-locals of the executable live in static TLS: reading them never allocates.
thread_local bool counting = false;
// Totals for the current counting window of this thread; startCountingHeapUse resets them.
thread_local HeapUse heapUse;

void countAllocation() noexcept
{
    if (counting)
        ++heapUse.allocations;
}

// free of a null pointer does nothing in C, so it is not counted as a release.
void countDeallocation (void* pointer) noexcept
{
    if (counting && pointer != nullptr)
        ++heapUse.deallocations;
}

bool isPowerOfTwo (std::size_t value) noexcept
{
    // For example, 64 & 63 is 0, so 64 passes, while 48 & 47 is 32, so 48 fails. Zero is excluded
    // explicitly.
    return value != 0 && (value & (value - 1)) == 0;
}
} // namespace

void startCountingHeapUse() noexcept
{
    // Resetting before enabling means a second start discards the first window instead of nesting
    // inside it.
    heapUse = {};
    counting = true;
}

HeapUse stopCountingHeapUse() noexcept
{
    // Disabled before the copy is returned, so nothing after this point adds to the result.
    counting = false;
    return heapUse;
}

extern "C"
{
void* malloc (std::size_t size) noexcept
{
    countAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size) noexcept
{
    countAllocation();
    return __libc_calloc (count, size);
}

// Every call counts as one allocation, including a resize in place or a call on a null pointer. A
// block that glibc frees inside realloc is not counted as a release.
void* realloc (void* pointer, std::size_t size) noexcept
{
    countAllocation();
    return __libc_realloc (pointer, size);
}

void* reallocarray (void* pointer, std::size_t count, std::size_t size) noexcept
{
    // Rejects a product count * size that would pass SIZE_MAX, reporting ENOMEM and returning
    // null; otherwise the single count comes from realloc.
    if (size != 0 && count > SIZE_MAX / size)
    {
        errno = ENOMEM;
        return nullptr;
    }

    return realloc (pointer, count * size);
}

void free (void* pointer) noexcept
{
    countDeallocation (pointer);
    __libc_free (pointer);
}

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    countAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    // The count and any alignment handling come from memalign.
    return memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    // An invalid alignment returns EINVAL before anything is counted. For example, 48 is not a
    // power of two, and 4 is not a multiple of an 8-byte pointer. On any failure *result is left
    // untouched.
    if (! isPowerOfTwo (alignment) || alignment % sizeof (void*) != 0)
        return EINVAL;

    auto* pointer = memalign (alignment, size);

    if (pointer == nullptr)
        return ENOMEM;

    *result = pointer;
    return 0;
}

void* valloc (std::size_t size) noexcept
{
    countAllocation();
    return __libc_valloc (size);
}

void* pvalloc (std::size_t size) noexcept
{
    countAllocation();
    return __libc_pvalloc (size);
}
}

namespace
{
// Follows the operator new contract. A request of zero bytes becomes one byte so that the result
// is a real pointer. Alignments above the default go to memalign, for example a 64-byte-aligned
// type, and all others go to malloc. On failure the new handler runs and the loop retries, and
// std::bad_alloc is thrown once no handler is installed.
void* allocateOrThrow (std::size_t size, std::size_t alignment)
{
    if (size == 0)
        size = 1;

    for (;;)
    {
        auto* pointer = alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__ ? memalign (alignment, size)
                                                                      : malloc (size);
        if (pointer != nullptr)
            return pointer;

        if (auto* handler = std::get_new_handler())
            handler();
        else
            throw std::bad_alloc();
    }
}

// For the nothrow forms: bad_alloc, or anything a new handler throws, becomes a null result.
void* allocateOrNull (std::size_t size, std::size_t alignment) noexcept
{
    try
    {
        return allocateOrThrow (size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}

// The plain forms pass this value so that they always take the malloc path.
constexpr auto defaultAlignment = std::size_t { __STDCPP_DEFAULT_NEW_ALIGNMENT__ };
} // namespace

#if ! defined (__cpp_sized_deallocation)
// <new> declares the sized forms only when the compiler uses them, but code built elsewhere may.
void operator delete (void* pointer, std::size_t) noexcept;
void operator delete[] (void* pointer, std::size_t) noexcept;
void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept;
void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept;
#endif

// Every form of new funnels into the two helpers above, so each object costs exactly one counted C
// call.
void* operator new (std::size_t size)                                                 { return allocateOrThrow (size, defaultAlignment); }
void* operator new[] (std::size_t size)                                               { return allocateOrThrow (size, defaultAlignment); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept                 { return allocateOrNull (size, defaultAlignment); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept               { return allocateOrNull (size, defaultAlignment); }
void* operator new (std::size_t size, std::align_val_t alignment)                     { return allocateOrThrow (size, static_cast<std::size_t> (alignment)); }
void* operator new[] (std::size_t size, std::align_val_t alignment)                   { return allocateOrThrow (size, static_cast<std::size_t> (alignment)); }
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept   { return allocateOrNull (size, static_cast<std::size_t> (alignment)); }
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return allocateOrNull (size, static_cast<std::size_t> (alignment)); }

// Every form of delete, whatever its size or alignment arguments, ends in the counted free;
// glibc's free also accepts blocks from memalign.
void operator delete (void* pointer) noexcept                                                  { free (pointer); }
void operator delete[] (void* pointer) noexcept                                                { free (pointer); }
void operator delete (void* pointer, std::size_t) noexcept                                     { free (pointer); }
void operator delete[] (void* pointer, std::size_t) noexcept                                   { free (pointer); }
void operator delete (void* pointer, const std::nothrow_t&) noexcept                           { free (pointer); }
void operator delete[] (void* pointer, const std::nothrow_t&) noexcept                         { free (pointer); }
void operator delete (void* pointer, std::align_val_t) noexcept                                { free (pointer); }
void operator delete[] (void* pointer, std::align_val_t) noexcept                              { free (pointer); }
void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept                   { free (pointer); }
void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept                 { free (pointer); }
void operator delete (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept         { free (pointer); }
void operator delete[] (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept       { free (pointer); }
