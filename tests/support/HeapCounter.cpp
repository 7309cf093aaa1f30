/*
 * Stands in for the program's heap functions and keeps two global tallies: the number of calls,
 * which moves only while counting is on and the calling thread is unmarked, and the bytes held,
 * which moves regardless. Where the C functions are replaced, they update the tallies and operator
 * new and delete merely forward to them; elsewhere the operators do it themselves. The tallies are
 * relaxed atomics shared by all threads, and HeapCounter's methods at the end switch and read
 * them.
 */
#include "support/HeapCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__APPLE__)
    #include <malloc/malloc.h>
#else
    #include <malloc.h>
#endif

//==============================================================================
// Every allocation and release in the program goes through these: operator new and
// delete, and the C functions that JUCE's buffers call directly (a HeapBlock grows with
// realloc), which forward to glibc's own. A sanitizer brings an allocator of its own,
// which replacements of the C functions would bypass; there, and without glibc, only
// operator new is seen.
#if ! defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define KANDREL_COUNTS_C_ALLOCATOR 0
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
        #define KANDREL_COUNTS_C_ALLOCATOR 0
    #endif
#endif

#ifndef KANDREL_COUNTS_C_ALLOCATOR
    #define KANDREL_COUNTS_C_ALLOCATOR 1
#endif

namespace
{
constexpr bool countsCAllocator = KANDREL_COUNTS_C_ALLOCATOR != 0;

// These atomics are constant-initialised, so they are already valid when an allocation happens
// before or during static construction.
std::atomic<bool> counting { false };
std::atomic<long> heapCalls { 0 };
std::atomic<std::int64_t> heldBytes { 0 };
// Set by markLoadingThread and not cleared here, so the mark lasts as long as its thread. It
// affects the call tally, not the bytes held.
thread_local bool isLoadingThread = false;

std::size_t usableSize (void* p) noexcept
{
#if defined(__APPLE__)
    return malloc_size (p);
#else
    return malloc_usable_size (p);
#endif
}

// Called before or after the allocation without looking at its result, so a failed allocation
// counts as a call too.
void countHeapCall() noexcept
{
    if (counting.load (std::memory_order_relaxed) && ! isLoadingThread)
        heapCalls.fetch_add (1, std::memory_order_relaxed);
}

// Adds the usable size, not the requested one, so that noteGiven can subtract the same figure
// without the size being stored: a 20-byte request that yields 24 usable bytes adds 24 and later
// subtracts 24.
void noteTaken (void* p) noexcept
{
    if (p != nullptr)
        heldBytes.fetch_add ((std::int64_t) usableSize (p), std::memory_order_relaxed);
}

// Must run before the block is freed, because the size is read from the live block.
void noteGiven (void* p) noexcept
{
    if (p != nullptr)
        heldBytes.fetch_sub ((std::int64_t) usableSize (p), std::memory_order_relaxed);
}

void* allocate (std::size_t size, std::size_t alignment = 0) noexcept
{
    // malloc (0) may return null, which allocateOrThrow would take for a failure; operator new
    // must return a real pointer even for size 0.
    if (size == 0)
        size = 1;

    // malloc already meets alignments up to max_align_t. Above that, the size is rounded up to a
    // multiple of the alignment: 100 bytes at 64 become (100 + 63) / 64 * 64 = 128.
    void* p = alignment > alignof (std::max_align_t)
                  ? std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc (size);

    // With the C functions replaced, they have counted this already.
    if (! countsCAllocator)
    {
        countHeapCall();
        noteTaken (p);
    }

    return p;
}

void* allocateOrThrow (std::size_t size, std::size_t alignment = 0)
{
    if (auto* p = allocate (size, alignment))
        return p;

    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    if (! countsCAllocator && p != nullptr)
    {
        countHeapCall();
        noteGiven (p);
    }

    std::free (p);
}
} // namespace

#if KANDREL_COUNTS_C_ALLOCATOR
// glibc's own entry points. Calling std::malloc and the like from the replacements would lead
// straight back into them.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size) noexcept
    {
        countHeapCall();
        auto* p = __libc_malloc (size);
        noteTaken (p);
        return p;
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        countHeapCall();
        auto* p = __libc_calloc (count, size);
        noteTaken (p);
        return p;
    }

    void* realloc (void* old, std::size_t size) noexcept
    {
        countHeapCall();
        // Read before the call, since the old block may be gone after it.
        const auto oldBytes = old != nullptr ? (std::int64_t) usableSize (old) : 0;
        auto* p = __libc_realloc (old, size);

        // A failed realloc keeps the old block; a realloc to 0 bytes may free it.
        if (p != nullptr || size == 0)
        {
            // Growing a block from 24 to 104 usable bytes takes off 24 and adds 104. After a
            // realloc to 0 that returns null, only the subtraction has an effect.
            heldBytes.fetch_sub (oldBytes, std::memory_order_relaxed);
            noteTaken (p);
        }

        return p;
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        countHeapCall();
        auto* p = __libc_memalign (alignment, size);
        noteTaken (p);
        return p;
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        // A power of two shares no bit with the number below it; 48 & 47 is 32, so 48 is refused.
        // A refused request is not counted.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        countHeapCall();

        if (auto* p = __libc_memalign (alignment, size))
        {
            noteTaken (p);
            *result = p;
            return 0;
        }

        return ENOMEM;
    }

    void free (void* p) noexcept
    {
        // Freeing null releases nothing, so it is no heap call.
        if (p != nullptr)
            countHeapCall();

        noteGiven (p);
        __libc_free (p);
    }
}
#endif

void* operator new (std::size_t size)
{
    return allocateOrThrow (size);
}
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateOrThrow (size, (std::size_t) alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateOrThrow (size, (std::size_t) alignment); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
// The size and alignment passed to these forms go unused: free needs only the pointer.
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

//==============================================================================
namespace kandrel::test
{
// Switching leaves the tally as it is; call resetCalls to start a new measurement from zero.
void HeapCounter::setCounting (bool shouldCount) noexcept { counting.store (shouldCount); }
void HeapCounter::resetCalls() noexcept { heapCalls.store (0); }
long HeapCounter::calls() noexcept { return heapCalls.load(); }
void HeapCounter::markLoadingThread() noexcept { isLoadingThread = true; }
std::int64_t HeapCounter::liveBytes() noexcept { return heldBytes.load (std::memory_order_relaxed); }
bool HeapCounter::seesCFunctions() noexcept { return countsCAllocator; }
} // namespace kandrel::test
