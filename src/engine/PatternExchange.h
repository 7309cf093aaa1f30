#pragma once

#include "engine/CompiledPattern.h"

#include <array>
#include <atomic>

//==============================================================================
/** Hands a module's compiled pattern from the loading thread to the audio thread.

    Three slots: the audio thread reads one, the writer fills another, and the third holds
    the latest finished pattern. Publishing and taking up are single atomic exchanges, so
    the audio thread never waits, allocates or frees, and a slot is never written while
    the audio thread may read it. Only one writer may run at a time; the owner serialises
    writers (see Sequencer).
*/
class PatternExchange final
{
public:
    PatternExchange() = default;

    /** Writer side: the slot to compile into; no one else looks at it until publish(). */
    CompiledPattern& beginWrite() noexcept { return slots[(size_t) back]; }

    /** Writer side: makes the slot from beginWrite() the latest pattern. */
    void publish() noexcept
    {
        back = latest.exchange (back | freshFlag, std::memory_order_acq_rel) & indexMask;
    }

    /** Audio side: the latest published pattern, which stays valid and unchanged until the
        next call. */
    const CompiledPattern& acquire() noexcept
    {
        if ((latest.load (std::memory_order_acquire) & freshFlag) != 0)
            front = latest.exchange (front, std::memory_order_acq_rel) & indexMask;

        return slots[(size_t) front];
    }

private:
    static constexpr int freshFlag = 4;
    static constexpr int indexMask = 3;

    std::array<CompiledPattern, 3> slots {};
    std::atomic<int> latest { 1 };
    int back = 2; // the writer's
    int front = 0; // the audio thread's

    PatternExchange (const PatternExchange&) = delete;
    PatternExchange& operator= (const PatternExchange&) = delete;
};
