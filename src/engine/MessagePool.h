#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

//==============================================================================
/** A fixed set of equally sized memory blocks for the nodes of the voices' message queues.

    Either a store of its own, or an account on a shared store with a limit of its own:
    the voices of a sequencer draw on one store, so that memory follows what is really
    queued across them, while each voice still sees the same limit it always had.

    Every block is allocated when the store is built, so queueing a message on the audio
    thread only takes a block from the free list, or the next one never used. The owner checks getNumFree() before it
    queues; should a request ever find no room anyway, it falls back to the heap so that
    nothing is corrupted (the allocation test would catch that).
*/
class MessagePool final
{
public:
    /** Large enough for a list node holding a queued message. */
    static constexpr std::size_t blockSize = 32;
    static constexpr std::size_t blockAlignment = 16;

    /** A store of its own with room for numBlocks nodes. */
    explicit MessagePool (int numBlocks);

    /** An account of at most numBlocks nodes on a shared store, which must outlive it. */
    MessagePool (MessagePool& sharedStore, int numBlocks);

    ~MessagePool();

    void* allocate (std::size_t numBytes);
    void deallocate (void* block, std::size_t numBytes) noexcept;

    /** How many more nodes can be taken: by this account's limit and by the store's room. */
    int getNumFree() const noexcept;

    int getCapacity() const noexcept { return capacity; }

    /** The number of blocks in the store this pool draws on. */
    int getStoreCapacity() const noexcept { return store->capacity; }

    /** A block's number in the store, for blocks this pool handed out. */
    std::uint32_t numberOf (const void* block) const noexcept;
    void* blockNumber (std::uint32_t number) const noexcept;

    /** Forgets every block this account holds without giving them back one by one: its
        owner has dropped every node it kept in them. A store of its own is emptied with it;
        a shared store is emptied by its owner's releaseEverything(), once every account on
        it has forgotten its blocks. */
    void forgetEverything() noexcept;

    /** Makes every block of this store free at once. Call it on the store itself, only
        when nothing is kept in any of its blocks. */
    void releaseEverything() noexcept;

private:
    // Tests that check which pool holds memory of its own.
    friend struct MessagePoolTestAccess;

    struct alignas (blockAlignment) Block
    {
        union
        {
            Block* next;
            unsigned char bytes[blockSize];
        };
    };

    bool owns (const void* pointer) const noexcept;
    void* take() noexcept;
    void give (void* block) noexcept;

    MessagePool* store = this;
    int capacity = 0;
    int numUsed = 0;
    std::unique_ptr<Block[]> blocks;
    Block* firstFree = nullptr; // blocks given back, most recent first
    int firstUntouched = 0; // blocks from this index on have never been handed out since the last release
    int numFreeBlocks = 0;

    MessagePool (const MessagePool&) = delete;
    MessagePool& operator= (const MessagePool&) = delete;
};
