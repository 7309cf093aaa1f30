#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>

namespace kandrel::test
{
/** Draws from a fixed seed with its own arithmetic on the raw engine output, so that a
    seed means the same session with every standard library. */
class SeededRandom final
{
public:
    explicit SeededRandom (std::uint32_t seed)
        : engine (seed)
    {
    }

    /** Uniform in [0, 1). */
    double unit() { return (double) engine() / 4294967296.0; }

    bool chance (double probability) { return unit() < probability; }

    /** Uniform over lowest to highest, both included. */
    int between (int lowest, int highest)
    {
        return lowest + (int) (engine() % (std::uint32_t) (highest - lowest + 1));
    }

    double uniform (double lowest, double highest) { return lowest + (highest - lowest) * unit(); }

    template <typename Type>
    Type pick (std::initializer_list<Type> items)
    {
        return items.begin()[between (0, (int) items.size() - 1)];
    }

private:
    std::mt19937 engine;
};
} // namespace kandrel::test
