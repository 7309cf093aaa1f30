#pragma once

#include <cstddef>
#include <memory>

namespace kandrel::reference
{
//==============================================================================
/** A fixed set of equally sized memory blocks for the nodes of the voices' message queues.

    Every block is allocated when the pool is built, so queueing a message on the audio
    thread only unlinks a block from the free list. The owner checks getNumFree() before it
    queues; should a request ever find the pool empty anyway, it falls back to the heap so
    that nothing is corrupted (the allocation test would catch that).
*/
class MessagePool final
{
public:
    /** Large enough for a list node holding a juce::MidiMessage and two numbers. */
    static constexpr std::size_t blockSize = 48;
    static constexpr std::size_t blockAlignment = 16;

    explicit MessagePool (int numBlocks);
    ~MessagePool();

    void* allocate (std::size_t numBytes);
    void deallocate (void* block, std::size_t numBytes) noexcept;

    int getNumFree() const noexcept { return numFree; }

    /** The fewest free blocks there have been since construction: how close use came to the capacity. */
    int getLowestNumFree() const noexcept { return lowestNumFree; }
    int getCapacity() const noexcept { return capacity; }

private:
    struct alignas (blockAlignment) Block
    {
        union
        {
            Block* next;
            unsigned char bytes[blockSize];
        };
    };

    bool owns (const void* pointer) const noexcept;

    int capacity = 0;
    int numFree = 0;
    int lowestNumFree = 0;
    std::unique_ptr<Block[]> blocks;
    Block* firstFree = nullptr;

    MessagePool (const MessagePool&) = delete;
    MessagePool& operator= (const MessagePool&) = delete;
};
} // namespace kandrel::reference
