// The scan filed as views against the scan filed into a table: the same
// numbers and names, from one reading, from parts in every layout, with
// includes followed, and the same refusal of a table too full.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "table/header_parts.h"
#include "table/header_scan.h"
#include "table/message_filing.h"
#include "table/messages.h"
#include "table/rows.h"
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

// The views come in the order the numbers are first filed, each with its last
// name, however the parts are searched and taken in turn, and whatever the
// views held before (as after the headers read before this one).
TEST(MessageViews, PartsFileInTheOrderOfOneReading)
{
    using Filed = std::vector<std::pair<WORD, std::string>>;
    auto filedOf = [](const MessageViews& views) {
        Filed filed;
        for (const MessageView& m : views.messages())
            filed.emplace_back(m.id, std::string(m.name));
        return filed;
    };
    // Names that change from one find to the next, and ones that stay.
    std::string header = randomHeader(5, 30000, 5000);
    for (unsigned id = 0; id < 6000; id += 3) {
        char line[48];
        std::snprintf(line, sizeof line, "#define WM_SAME%u 0x%04x\n", id % 7, id);
        header += line;
    }
    for (const bool prefilled : {false, true}) {
        auto start = [prefilled](MessageViews& views) {
            if (prefilled) {
                views.file(0x0010, "EARLIER");
                views.file(0x7000, "KEPT");
            }
        };
        FakeScanServices services;
        services.addFile("windows.h", header);
        MessageViews one;
        start(one);
        ASSERT_EQ(scanMessages(one, services), 1);
        for (const ScanLayout& layout : {ScanLayout{1, 1, 1}, ScanLayout{777, 64, 3}, ScanLayout{4096, 512, 8},
                                         ScanLayout{1 << 16, 4096, 4}, ScanLayout{1 << 20, 4096, 1}}) {
            MessageViews views;
            start(views);
            fileHeaderBytes(FilingTarget{nullptr, &views}, header, layout);
            EXPECT_EQ(filedOf(views), filedOf(one)) << layout.partBytes << (prefilled ? ", prefilled" : "");
        }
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

// A list order asked for is made by the search's threads beside the taking
// of the parts: index for index the one sort's order of the views, however
// the parts are laid out and searched, with names that a later line changes
// (longer, shorter, only in case), names that share more than a sort key's
// bytes, and no entry at all. Views that held numbers before, or are filed
// into after, get no order: it would not be theirs.
TEST(MessageViews, AListOrderMadeBesideTheSearchIsTheOneSortsOrder)
{
    std::string header = randomHeader(9, 30000, 6000);
    std::mt19937 random(4);
    for (int i = 0; i < 20000; ++i) {
        char line[120];
        const unsigned id = random() % 9000;
        const char* const stems[] = {"SHARED_BY_MANY_A_LONG_BEGINNING_", "shared_by_many_a_long_beginning_", "S", ""};
        std::snprintf(line, sizeof line, "#define WM_%s%u 0x%04x\n", stems[random() % 4], static_cast<unsigned>(random() % 50), id);
        header += line;
    }
    for (const ScanLayout& layout : {ScanLayout{1, 1, 1}, ScanLayout{777, 64, 3}, ScanLayout{4096, 512, 8},
                                     ScanLayout{1 << 16, 4096, 4}, ScanLayout{1 << 20, 4096, 1}}) {
        MessageViews views;
        views.askForListOrder();
        fileHeaderBytes(FilingTarget{nullptr, &views}, header, layout);
        const std::optional<std::vector<std::uint32_t>> order = views.takeListOrder();
        ASSERT_TRUE(order.has_value()) << layout.partBytes;
        EXPECT_EQ(*order, listOrder(std::span<const MessageView>(views.messages()))) << layout.partBytes;
    }

    MessageViews none;
    none.askForListOrder();
    fileHeaderBytes(FilingTarget{nullptr, &none}, "int f(void);\n#define WM_X 5\n", ScanLayout{4, 4, 3});
    const std::optional<std::vector<std::uint32_t>> empty = none.takeListOrder();
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());

    MessageViews prefilled;
    prefilled.file(0x0010, "EARLIER");
    prefilled.askForListOrder();
    fileHeaderBytes(FilingTarget{nullptr, &prefilled}, header, ScanLayout{4096, 512, 4});
    EXPECT_FALSE(prefilled.takeListOrder().has_value());

    MessageViews later;
    later.askForListOrder();
    fileHeaderBytes(FilingTarget{nullptr, &later}, header, ScanLayout{4096, 512, 4});
    later.file(0x0010, "LATER");
    EXPECT_FALSE(later.takeListOrder().has_value());
}
