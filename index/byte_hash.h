// A 64-bit hash of bytes, eight at a time, each word mixed in by a
// multiplication: fast on long names (WM_CHOOSEFONT_GETLOGFONT) and on the
// kept index's sections alike. The kept index stores these as its sums, so
// a change to it is a new index format.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

inline std::uint64_t hashOfBytes(std::string_view bytes)
{
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ bytes.size();
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    // The bytes left, as the low bytes of a word, read without a copy of
    // variable length (a call, on every name of a tree): two words of four,
    // or three single bytes, that may overlap (the same byte in the same
    // place either way).
    const char* const p = bytes.data();
    const std::size_t size = bytes.size();
    const std::size_t left = size - i;
    std::uint64_t rest = 0;
    if (left >= 4) {
        std::uint32_t low;
        std::uint32_t high;
        std::memcpy(&low, p + i, 4);
        std::memcpy(&high, p + size - 4, 4);
        rest = low | std::uint64_t{high} << (8 * (left - 4));
    } else if (left > 0) {
        rest = std::uint64_t{static_cast<unsigned char>(p[i])} |
               std::uint64_t{static_cast<unsigned char>(p[i + left / 2])} << (8 * (left / 2)) |
               std::uint64_t{static_cast<unsigned char>(p[size - 1])} << (8 * (left - 1));
    }
    h = (h ^ rest) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
}
