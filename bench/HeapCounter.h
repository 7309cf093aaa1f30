#pragma once

#include <cstdint>

namespace kandrel::bench
{
/** What this program holds on the heap, counted by the replaced global allocation
    functions in HeapCounter.cpp (every block at its usable size). */
struct HeapCounter final
{
    static std::int64_t liveBytes() noexcept;
};
} // namespace kandrel::bench
