// A message table from (number, name) pairs, as the tests of every floor
// write their tables, and a table's entries read back to compare.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// id named text put in map, in place of what it held.
inline void putMessage(CMapWordToOb& map, WORD id, std::string text)
{
    auto record = std::make_unique<CMessages>();
    record->messageText = std::move(text);
    map.SetAt(id, std::move(record));
}

// An entry that is not a message reads as this, so a test that compares
// shows it rather than failing on a cast.
inline const char* const kNotAMessage = "(not a message)";

// The entries in the order the table's walk gives them: a scan and a cache
// keep that order, so the tests compare it too.
using TableWalk = std::vector<std::pair<WORD, std::string>>;

inline TableWalk walkOf(const CMapWordToOb& map)
{
    TableWalk walk;
    for (POSITION pos = map.GetStartPosition(); pos != nullptr;) {
        WORD key = 0;
        CObject* value = nullptr;
        map.GetNextAssoc(pos, key, value);
        const auto* record = dynamic_cast<const CMessages*>(value);
        walk.emplace_back(key, record != nullptr ? record->messageText : kNotAMessage);
    }
    return walk;
}

// The entries by number, for tests where the walk's order is not the point.
using TableContents = std::map<WORD, std::string>;

inline TableContents contentsOf(const CMapWordToOb& map)
{
    TableContents contents;
    for (const auto& [key, text] : walkOf(map))
        contents[key] = text;
    return contents;
}

// A header that defines more message numbers than the table can hold:
// WM_N0 to WM_N32799, numbered 0x0000 to 0x801f, one a line.
inline std::string headerTooFullForTheTable()
{
    std::string many;
    for (int i = 0; i < 32800; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "0x%04x", i);
        many += "#define WM_N" + std::to_string(i) + " " + number + "\n";
    }
    return many;
}

}  // namespace test_support
