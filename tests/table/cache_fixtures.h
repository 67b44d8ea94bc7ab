// Tables and cache-file bytes shared by the archive and cache file tests.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "table/messages.h"
#include "table/types.h"
#include "table/word_map.h"
#include "tests/support/tables.h"

namespace cache_fixtures {

// WM_NULL filed under 0x0000, then WM_CREATE under 0x0001: one bucket, so the
// file holds 0x0001 first.
inline const std::vector<BYTE> workedExample = {
    0xFF, 0xFF, 0x00, 0x00, 0x0C, 0x00,                          // new class, schema 0, name length 12
    'C', 'M', 'a', 'p', 'W', 'o', 'r', 'd', 'T', 'o', 'O', 'b',  // index 1; the table is 2
    0x02, 0x00,                                                  // two entries
    0x01, 0x00,                                                  // number 0x0001
    0xFF, 0xFF, 0x00, 0x00, 0x09, 0x00,                          // new class, schema 0, name length 9
    'C', 'M', 'e', 's', 's', 'a', 'g', 'e', 's',                 // index 3; the record is 4
    0x09, 'W', 'M', '_', 'C', 'R', 'E', 'A', 'T', 'E',           // WM_CREATE
    0x00, 0x00,                                                  // number 0x0000
    0x03, 0x80,                                                  // a record of class 3
    0x07, 'W', 'M', '_', 'N', 'U', 'L', 'L',                     // WM_NULL
};

using test_support::tableFromPairs;

// n records under the keys 0 to n-1, named like real messages of varying length.
inline std::unique_ptr<CMapWordToOb> numberedTable(int n)
{
    static const char* const stems[] = {"NULL", "CREATE", "NCLBUTTONDBLCLK", "SIZE", "CTLCOLORSCROLLBAR",
                                        "KEYDOWN", "MDIICONARRANGE", "USER"};
    auto pMap = std::make_unique<CMapWordToOb>();
    for (int i = 0; i < n; ++i) {
        auto pRecord = std::make_unique<CMessages>();
        char number[16];
        std::snprintf(number, sizeof number, "%04X", static_cast<unsigned>(i));
        pRecord->messageText = std::string("WM_") + stems[i % 8] + "_" + number;
        pMap->SetAt(static_cast<WORD>(i), std::move(pRecord));
    }
    return pMap;
}

}  // namespace cache_fixtures
