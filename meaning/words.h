// Small helpers for the tables of meaning/, whose lists are words separated
// by spaces.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

inline char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

// Calls take with each word of list (separated by spaces), in order.
template <typename Take>
void forEachWord(std::string_view list, Take&& take)
{
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t end = std::min(list.find(' ', at), list.size());
        if (end > at)
            take(list.substr(at, end - at));
        at = end + 1;
    }
}
