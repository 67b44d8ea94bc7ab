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
    std::uint64_t rest = 0;
    std::memcpy(&rest, bytes.data() + i, bytes.size() - i);
    h = (h ^ rest) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
}
