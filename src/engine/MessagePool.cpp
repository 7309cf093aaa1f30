#include "engine/MessagePool.h"

#include <algorithm>
#include <functional>
#include <new>

MessagePool::MessagePool (int numBlocks)
    : capacity (numBlocks > 0 ? numBlocks : 0)
    , blocks (new Block[(std::size_t) capacity])
    , numFreeBlocks (capacity)
{
}

MessagePool::MessagePool (MessagePool& sharedStore, int numBlocks)
    : store (sharedStore.store)
    , capacity (numBlocks > 0 ? numBlocks : 0)
{
}

MessagePool::~MessagePool() = default;

int MessagePool::getNumFree() const noexcept
{
    return std::min (capacity - numUsed, store->numFreeBlocks);
}

bool MessagePool::owns (const void* pointer) const noexcept
{
    const auto* begin = store->blocks.get();
    const auto* end = begin + store->capacity;
    std::less<const void*> before;
    return ! before (pointer, begin) && before (pointer, end);
}

void* MessagePool::take() noexcept
{
    // Blocks given back first, then the ones never used, from the start of the storage.
    auto* block = store->firstFree;

    if (block != nullptr)
        store->firstFree = block->next;
    else
        block = &store->blocks[(std::size_t) store->firstUntouched++];

    --store->numFreeBlocks;
    return block;
}

void MessagePool::forgetEverything() noexcept
{
    numUsed = 0;

    if (store == this)
        releaseEverything();
}

void MessagePool::releaseEverything() noexcept
{
    // Only the store itself may release its blocks.
    if (store != this)
        return;

    firstFree = nullptr;
    firstUntouched = 0;
    numFreeBlocks = capacity;
}

void MessagePool::give (void* pointer) noexcept
{
    auto* block = static_cast<Block*> (pointer);
    block->next = store->firstFree;
    store->firstFree = block;
    ++store->numFreeBlocks;
}

void* MessagePool::allocate (std::size_t numBytes)
{
    if (numBytes <= blockSize && numUsed < capacity && store->numFreeBlocks > 0)
    {
        auto* block = take();
        ++numUsed;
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

    give (pointer);
    --numUsed;
}

std::uint32_t MessagePool::numberOf (const void* block) const noexcept
{
    return (std::uint32_t) (static_cast<const Block*> (block) - store->blocks.get());
}

void* MessagePool::blockNumber (std::uint32_t number) const noexcept
{
    return store->blocks.get() + number;
}
