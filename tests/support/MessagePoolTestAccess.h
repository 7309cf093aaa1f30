#pragma once

#include "engine/MessagePool.h"

/** Lets tests see what memory a pool holds: a store its blocks, an account on a shared
    store none of its own. */
struct MessagePoolTestAccess
{
    static std::size_t reservedBytes (const MessagePool& p)
    {
        return p.blocks != nullptr ? sizeof (MessagePool::Block) * (std::size_t) p.capacity : 0;
    }
};
