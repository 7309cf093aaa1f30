#include "modulefiles/TextBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

// The byte-level steps of the plain reading against the plainest way to do each, at every
// length and position around the eight- and sixteen-byte steps they take.

namespace
{
size_t plainValueEnd (std::string_view text, size_t from)
{
    for (auto pos = from; pos < text.size(); ++pos)
        if (text[pos] == '"' || text[pos] == '&' || text[pos] == '<' || text[pos] == '\0')
            return pos;

    return text.size();
}
} // namespace

TEST (TextBytes, FindsTheEndOfAValueWhereverItIs)
{
    for (const auto end : { '"', '&', '<', '\0' })
    {
        for (size_t length = 0; length <= 40; ++length)
        {
            for (size_t at = 0; at <= length; ++at)
            {
                // Bytes on both sides of each end character, including the top-bit ones.
                std::string text (length, 'x');

                for (size_t i = 0; i < length; ++i)
                    text[i] = (char) (i % 3 == 0 ? 0xc3 : 'a' + (char) (i % 26));

                if (at < length)
                    text[at] = end;

                for (size_t from = 0; from <= std::min (length, (size_t) 3); ++from)
                    ASSERT_EQ (TextBytes::findValueEnd (text, from), plainValueEnd (text, from))
                        << "length " << length << ", end " << (int) end << " at " << at << ", from " << from;
            }
        }
    }
}

TEST (TextBytes, ComparesAndTellsAsciiAsByteLoopsDo)
{
    std::mt19937 random (17);

    for (size_t length = 0; length <= 40; ++length)
    {
        std::string a (length, ' ');

        for (auto& c : a)
            c = (char) ('0' + random() % 40);

        EXPECT_TRUE (TextBytes::equal (a.data(), a.data(), length));
        EXPECT_TRUE (TextBytes::isAscii (a.data(), length));

        for (size_t at = 0; at < length; ++at)
        {
            auto b = a;
            b[at] = (char) (b[at] + 1);
            ASSERT_FALSE (TextBytes::equal (a.data(), b.data(), length)) << "length " << length << ", differing at " << at;

            b[at] = (char) 0x80;
            ASSERT_FALSE (TextBytes::isAscii (b.data(), length)) << "length " << length << ", top bit at " << at;
        }
    }
}

TEST (TextBytes, HashesTellApartKeysThatDifferInTheirNumbers)
{
    // Not a promise of a perfect hash, but the table of a module's keys relies on its top
    // bits spreading the keys: they must not collide by the dozen.
    std::vector<size_t> slots (1 << 14);
    int keys = 0;

    for (const auto* stem : { "BeatOnOffR", "VelocityR", "noteLengthR", "SemitoneR", "OctaveR", "SustainR" })
        for (int r = 0; r < 32; ++r)
            for (int b = 1; b <= 32; ++b, ++keys)
                ++slots[(size_t) (TextBytes::hash (stem + std::to_string (r) + "B" + std::to_string (b)) >> 50)];

    EXPECT_EQ (keys, 6144);
    EXPECT_LE (*std::max_element (slots.begin(), slots.end()), 6u);
    EXPECT_EQ (TextBytes::hash ("abc"), TextBytes::hash (std::string ("abc")));
    EXPECT_NE (TextBytes::hash ("ab"), TextBytes::hash (std::string_view ("ab\0", 3)));
}
