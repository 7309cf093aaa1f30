#include "differential/reference/MessagePool.h"

#include <algorithm>
#include <functional>
#include <new>

namespace kandrel::reference
{
MessagePool::MessagePool (int numBlocks)
    : capacity (numBlocks > 0 ? numBlocks : 0)
    , numFree (capacity)
    , lowestNumFree (capacity)
    , blocks (new Block[(std::size_t) capacity])
{
    // Chained back to front so that the first allocations come from the start of the storage.
    for (int i = capacity; --i >= 0;)
    {
        blocks[(std::size_t) i].next = firstFree;
        firstFree = &blocks[(std::size_t) i];
    }
}

MessagePool::~MessagePool() = default;

bool MessagePool::owns (const void* pointer) const noexcept
{
    const auto* begin = blocks.get();
    const auto* end = begin + capacity;
    std::less<const void*> before;
    return ! before (pointer, begin) && before (pointer, end);
}

void* MessagePool::allocate (std::size_t numBytes)
{
    if (numBytes <= blockSize && firstFree != nullptr)
    {
        auto* block = firstFree;
        firstFree = block->next;
        lowestNumFree = std::min (lowestNumFree, --numFree);
        return block;
    }

    // Callers reserve room before they queue, so this is a safety net, never the normal path.
    return ::operator new (numBytes);
}

void MessagePool::deallocate (void* pointer, std::size_t) noexcept
{
    if (pointer == nullptr)
        return;

    if (! owns (pointer))
    {
        ::operator delete (pointer);
        return;
    }

    auto* block = static_cast<Block*> (pointer);
    block->next = firstFree;
    firstFree = block;
    ++numFree;
}
} // namespace kandrel::reference
