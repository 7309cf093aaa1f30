#pragma once

#include "differential/reference/MessagePool.h"

#include <cstddef>

namespace kandrel::reference
{
//==============================================================================
/** A standard allocator that takes single nodes from a MessagePool (not final: the
    standard containers derive from their allocators).

    Containers that share a pool compare equal, so nodes can be spliced between them
    without being copied or reallocated.
*/
template <typename Type>
class PoolAllocator
{
public:
    using value_type = Type;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    explicit PoolAllocator (MessagePool& poolToUse) noexcept
        : pool (&poolToUse)
    {
    }

    template <typename Other>
    PoolAllocator (const PoolAllocator<Other>& other) noexcept
        : pool (other.getPool())
    {
    }

    Type* allocate (std::size_t numObjects)
    {
        static_assert (alignof (Type) <= MessagePool::blockAlignment, "pool blocks are not aligned for this type");
        return static_cast<Type*> (pool->allocate (numObjects * sizeof (Type)));
    }

    void deallocate (Type* pointer, std::size_t numObjects) noexcept
    {
        pool->deallocate (pointer, numObjects * sizeof (Type));
    }

    MessagePool* getPool() const noexcept { return pool; }

    template <typename Other>
    bool operator== (const PoolAllocator<Other>& other) const noexcept
    {
        return pool == other.getPool();
    }

    template <typename Other>
    bool operator!= (const PoolAllocator<Other>& other) const noexcept
    {
        return pool != other.getPool();
    }

private:
    MessagePool* pool;
};
} // namespace kandrel::reference
