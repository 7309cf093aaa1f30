#pragma once

#include <array>
#include <cstddef>

//==============================================================================
/** An ordered list with a fixed capacity that never allocates.

    Used for the short lists of voices and modules that the audio thread reorders in
    every block: the voices in use, the idle voices and the modules a note may go to.
*/
template <typename Type, std::size_t maxSize>
class FixedList final
{
public:
    using iterator = Type*;
    using const_iterator = const Type*;

    /** Returns false, changing nothing, when the list is full. */
    bool push_back (Type item) noexcept
    {
        if (count >= maxSize)
            return false;

        items[count++] = item;
        return true;
    }

    void pop_front() noexcept { erase (0); }

    void erase (std::size_t index) noexcept
    {
        if (index >= count)
            return;

        for (auto i = index + 1; i < count; ++i)
            items[i - 1] = items[i];

        --count;
    }

    /** Removes every occurrence of the item, keeping the order of the rest. */
    void remove (Type item) noexcept
    {
        std::size_t kept = 0;

        for (std::size_t i = 0; i < count; ++i)
            if (! (items[i] == item))
                items[kept++] = items[i];

        count = kept;
    }

    bool contains (Type item) const noexcept
    {
        for (std::size_t i = 0; i < count; ++i)
            if (items[i] == item)
                return true;

        return false;
    }

    void clear() noexcept { count = 0; }

    Type& front() noexcept { return items[0]; }
    Type& back() noexcept { return items[count - 1]; }
    const Type& front() const noexcept { return items[0]; }
    const Type& back() const noexcept { return items[count - 1]; }
    Type& operator[] (std::size_t index) noexcept { return items[index]; }
    const Type& operator[] (std::size_t index) const noexcept { return items[index]; }

    bool empty() const noexcept { return count == 0; }
    std::size_t size() const noexcept { return count; }
    static constexpr std::size_t capacity() noexcept { return maxSize; }

    iterator begin() noexcept { return items.data(); }
    iterator end() noexcept { return items.data() + count; }
    const_iterator begin() const noexcept { return items.data(); }
    const_iterator end() const noexcept { return items.data() + count; }

private:
    std::array<Type, maxSize> items {};
    std::size_t count = 0;
};
