#pragma once

#include <cstdint>

namespace kandrel::test
{
//==============================================================================
/** Sees every heap call of the program it is linked into: HeapCounter.cpp replaces the
    global allocation functions (operator new and delete, and, outside the sanitizers,
    the C functions that JUCE's buffers call directly).

    Counts heap calls (allocations, reallocations and releases alike) while counting is
    on, except on threads marked as loading threads, and keeps the bytes held, each block
    at its usable size. One program may link it once.
*/
struct HeapCounter final
{
    static void setCounting (bool shouldCount) noexcept;
    static void resetCalls() noexcept;
    static long calls() noexcept;

    /** This thread stands for a host's loading thread: its heap use is its own to make. */
    static void markLoadingThread() noexcept;

    static std::int64_t liveBytes() noexcept;

    /** False under a sanitizer, whose allocator the C functions here would bypass: then
        only operator new and delete are seen. */
    static bool seesCFunctions() noexcept;
};
} // namespace kandrel::test
