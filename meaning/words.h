// Small helpers for the tables of meaning/, whose lists are words separated
// by spaces.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "table/char_class.h"  // equalIgnoringCase, asciiLower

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
