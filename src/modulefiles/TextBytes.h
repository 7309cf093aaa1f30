#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__) || defined(_M_X64)
    #include <emmintrin.h>
    #define KANDREL_TEXT_BYTES_SSE2 1
#endif

//==============================================================================
/** The byte-level work of reading plain XML fast: a restore goes through about a
    megabyte of text and tens of thousands of short keys and values, and these are the
    steps it takes for each of them. Only the standard library, and SSE2 where the
    machine has it (any 64-bit Intel or AMD processor), else eight bytes at a time.
*/
struct TextBytes final
{
    /** True if the n bytes at a and b are equal; for the short texts of tags and keys,
        where a call to memcmp costs more than the comparison. */
    static bool equal (const char* a, const char* b, size_t n) noexcept
    {
        // Two loads from each side that together cover the text, overlapping where it is
        // shorter than both; longer texts take whole words first.
        if (n >= 8)
        {
            for (; n > 16; a += 8, b += 8, n -= 8)
                if (load (a) != load (b))
                    return false;

            return load (a) == load (b) && load (a + n - 8) == load (b + n - 8);
        }

        if (n >= 4)
            return load32 (a) == load32 (b) && load32 (a + n - 4) == load32 (b + n - 4);

        return n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
    }

    /** A hash of a short text for an open-addressed table: the length and the first and
        last eight bytes (or all of a shorter text), which tell apart the keys and numbers
        of a module. Take the slot
        from its top bits: a product's top bits depend on all of its factor's bits. */
    static std::uint64_t hash (std::string_view text) noexcept
    {
        std::uint64_t head = 0, tail = 0;

        if (text.size() >= sizeof (std::uint64_t))
        {
            head = load (text.data());
            tail = load (text.data() + text.size() - sizeof (std::uint64_t));
        }
        else if (text.size() >= 4)
        {
            head = load32 (text.data());
            tail = load32 (text.data() + text.size() - 4);
        }
        else if (! text.empty())
        {
            head = (std::uint64_t) (unsigned char) text[0] | (std::uint64_t) (unsigned char) text[text.size() / 2] << 8
                   | (std::uint64_t) (unsigned char) text[text.size() - 1] << 16;
        }

        return (head * 0x9e3779b97f4a7c15ull) ^ (tail * 0xc2b2ae3d27d4eb4full) ^ text.size();
    }

    /** The position from `from` of the first byte that ends a plain attribute value (its
        quote, or the start of an entity or a tag, or a zero byte), or text.size(). */
    static size_t findValueEnd (std::string_view text, size_t from) noexcept
    {
        auto pos = from;

#if KANDREL_TEXT_BYTES_SSE2
        const auto quote = _mm_set1_epi8 ('"'), ampersand = _mm_set1_epi8 ('&'), less = _mm_set1_epi8 ('<'), zero = _mm_setzero_si128();

        for (; text.size() - pos >= 16; pos += 16)
        {
            const auto bytes = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (text.data() + pos));
            const auto ends = _mm_or_si128 (_mm_or_si128 (_mm_cmpeq_epi8 (bytes, quote), _mm_cmpeq_epi8 (bytes, ampersand)),
                                            _mm_or_si128 (_mm_cmpeq_epi8 (bytes, less), _mm_cmpeq_epi8 (bytes, zero)));

            if (const auto mask = (unsigned) _mm_movemask_epi8 (ends); mask != 0)
                return pos + countTrailingZeros (mask);
        }
#endif

        constexpr std::uint64_t ones = 0x0101010101010101ull, low7 = 0x7f7f7f7f7f7f7f7full;

        // The top bit of each byte that is zero, and of no other.
        const auto zeroBytes = [] (std::uint64_t x)
        { return ~(((x & low7) + low7) | x | low7); };

        for (; text.size() - pos >= sizeof (std::uint64_t); pos += sizeof (std::uint64_t))
        {
            // Read as little-endian on every machine, so the first character is the lowest byte.
            const auto word = littleEndian (load (text.data() + pos));
            const auto ends = zeroBytes (word ^ (ones * '"')) | zeroBytes (word ^ (ones * '&'))
                              | zeroBytes (word ^ (ones * '<')) | zeroBytes (word);

            if (ends != 0)
                return pos + countTrailingZeros (ends) / 8;
        }

        for (; pos < text.size(); ++pos)
            if (const auto c = text[pos]; c == '"' || c == '&' || c == '<' || c == '\0')
                return pos;

        return pos;
    }

    /** True if no byte of the n at data has its top bit set. */
    static bool isAscii (const char* data, size_t n) noexcept
    {
        size_t i = 0;
        std::uint64_t seen = 0;

        // Four words at a time: text is nearly all ASCII, and one test covers them.
        for (; n - i >= 4 * sizeof (std::uint64_t); i += 4 * sizeof (std::uint64_t))
            seen |= load (data + i) | load (data + i + 8) | load (data + i + 16) | load (data + i + 24);

        for (; i < n; ++i)
            seen |= (unsigned char) data[i];

        return (seen & 0x8080808080808080ull) == 0;
    }

private:
    static std::uint64_t load (const char* p) noexcept
    {
        std::uint64_t word;
        std::memcpy (&word, p, sizeof (word));
        return word;
    }

    static std::uint32_t load32 (const char* p) noexcept
    {
        std::uint32_t word;
        std::memcpy (&word, p, sizeof (word));
        return word;
    }

    static std::uint64_t littleEndian (std::uint64_t word) noexcept
    {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        return __builtin_bswap64 (word);
#else
        return word;
#endif
    }

    static size_t countTrailingZeros (std::uint64_t word) noexcept
    {
#if defined(__GNUC__) || defined(__clang__)
        return (size_t) __builtin_ctzll (word);
#else
        size_t count = 0;

        for (; (word & 1) == 0; word >>= 1)
            ++count;

        return count;
#endif
    }
};
