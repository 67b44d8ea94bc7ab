// A message table from (number, name) pairs, as the tests of every floor
// write their tables.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "table/messages.h"
#include "table/word_map.h"

namespace test_support {

// Any range of pairs, or of records whose first two members are the number
// and the name (a struct { WORD id; std::string name; }).
template <class Entries>
std::unique_ptr<CMapWordToOb> tableFromPairs(const Entries& entries)
{
    auto map = std::make_unique<CMapWordToOb>();
    for (const auto& [id, name] : entries) {
        auto record = std::make_unique<CMessages>();
        record->messageText = name;
        map->SetAt(id, std::move(record));
    }
    return map;
}

inline std::unique_ptr<CMapWordToOb> tableFromPairs(std::initializer_list<std::pair<WORD, std::string>> entries)
{
    return tableFromPairs<std::initializer_list<std::pair<WORD, std::string>>>(entries);
}

}  // namespace test_support
