// The scan filed as views against the scan filed into a table: the same
// numbers and names, from one reading, from parts in every layout, with
// includes followed, and the same refusal of a table too full.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

#include "table/header_parts.h"
#include "table/header_scan.h"
#include "table/message_filing.h"
#include "table/messages.h"
#include "table/word_map.h"
#include "tests/support/tables.h"
#include "tests/table/scan_fakes.h"

namespace {

using Contents = test_support::TableContents;
using test_support::contentsOf;

Contents contentsOf(const MessageViews& views)
{
    Contents c;
    for (const MessageView& m : views.messages())
        EXPECT_TRUE(c.emplace(m.id, std::string(m.name)).second) << "a number given twice";
    return c;
}

std::string randomHeader(unsigned seed, int lines, unsigned numbers)
{
    std::mt19937 random(seed);
    std::string header;
    for (int i = 0; i < lines; ++i) {
        char line[80];
        const unsigned id = random() % numbers;
        std::snprintf(line, sizeof line, random() % 4 ? "#define WM_M%u_%d 0x%04x%s" : "int f%u_%d(void); /* %04x */%s", id, i,
                      id, random() % 8 ? "\n" : "\r\n");
        header += line;
    }
    return header;
}

TEST(MessageViews, OneReadingFilesWhatTheTableHolds)
{
    const std::string header = randomHeader(1, 5000, 700);
    FakeScanServices forMap;
    forMap.addFile("windows.h", header);
    CMapWordToOb map;
    ASSERT_EQ(buildMap(map, forMap), 1);
    FakeScanServices forViews;
    forViews.addFile("windows.h", header);
    MessageViews views;
    ASSERT_EQ(scanMessages(views, forViews), 1);
    EXPECT_EQ(contentsOf(views), contentsOf(map));
    EXPECT_GT(views.size(), 500u);

    FakeScanServices none;
    MessageViews nothing;
    EXPECT_EQ(scanMessages(nothing, none), 0);
    EXPECT_EQ(none.warnings.size(), 1u);
}

TEST(MessageViews, PartsInEveryLayoutFileWhatTheTableHolds)
{
    // Many finds of each number, so that each later name must win.
    const std::string header = randomHeader(2, 40000, 3000);
    CMapWordToOb map;
    fileHeaderBytes(map, header, ScanLayout{1 << 20, 4096, 1});
    const Contents expected = contentsOf(map);
    for (const ScanLayout& layout : {ScanLayout{1, 1, 1}, ScanLayout{64, 5, 2}, ScanLayout{1000, 64, 3},
                                     ScanLayout{1 << 16, 4096, 4}, ScanLayout{1 << 20, 4096, 1}}) {
        MessageViews views;
        fileHeaderBytes(FilingTarget{nullptr, &views}, header, layout);
        EXPECT_EQ(contentsOf(views), expected) << layout.partBytes;
    }
}

TEST(MessageViews, ATableTooFullIsRefusedAsTheTableRefusesIt)
{
    std::string header;
    for (unsigned id = 0; id <= static_cast<unsigned>(CMapWordToOb::nMaxCount); ++id) {
        char line[48];
        std::snprintf(line, sizeof line, "#define WM_M%u 0x%04x\n", id, id);
        header += line;
    }
    MessageViews parts;
    EXPECT_THROW(fileHeaderBytes(FilingTarget{nullptr, &parts}, header, ScanLayout{4096, 1024, 2}), std::length_error);
    FakeScanServices services;
    services.addFile("windows.h", header);
    MessageViews one;
    EXPECT_THROW(scanMessages(one, services), std::length_error);
}

}  // namespace
