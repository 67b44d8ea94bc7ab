#include "table/rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "table/messages.h"
#include "table/word_map.h"

TEST(Rows, FormatIsNameTabAndFourLowerCaseDigits)
{
    EXPECT_EQ(formatRow("WM_SIZE", 0x0005), "WM_SIZE\t0x0005");
    EXPECT_EQ(formatRow("WM_NCMOUSEMOVE", 0x030B), "WM_NCMOUSEMOVE\t0x030b");
    EXPECT_EQ(formatRow("WM_LAST", 0xFFFF), "WM_LAST\t0xffff");
    const std::string longName = "WM_" + std::string(100, 'A');
    EXPECT_EQ(formatRow(longName, 1), longName + "\t0x0001");  // never cut
    EXPECT_EQ(formatRow(std::string_view("WM_A\0B", 6), 1), std::string("WM_A\0B\t0x0001", 13));
}

TEST(Rows, ListOrder)
{
    struct Case {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"WM_SIZE\t0x0005", "WM_SIZECLIPBOARD\t0x030b"},  // the tab before letters
        {"WM_A\t0x0001", "WM_A\x01\t0x0002"},             // ... and before 0x01-0x08
        {"wm_a\t0x0001", "WM_B\t0x0000"},                 // case ignored
        {"WM_A_B\t0x0001", "WM_AB\t0x0002"},              // '_' below letters when folded to lower
        {"Message Not Found!", "WM_NULL\t0x0000"},
        {"WM_X", "WM_X\t0x0000"},                        // a prefix first
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(rowLess(c.before, c.after)) << c.before << " < " << c.after;
        EXPECT_FALSE(rowLess(c.after, c.before)) << c.after << " < " << c.before;
    }
    EXPECT_FALSE(rowLess("WM_A\t0x0001", "wm_a\t0x0001"));
    EXPECT_FALSE(rowLess("wm_a\t0x0001", "WM_A\t0x0001"));
}

TEST(Rows, StartsWithIgnoresCase)
{
    EXPECT_TRUE(rowStartsWith("WM_SIZE\t0x0005", "wm_size"));
    EXPECT_TRUE(rowStartsWith("WM_SIZE\t0x0005", "WM_SIZE\t0x0005"));
    EXPECT_TRUE(rowStartsWith("WM_SIZE\t0x0005", ""));
    EXPECT_FALSE(rowStartsWith("WM_SIZE\t0x0005", "WM_SIZE\t0x0006"));
    EXPECT_FALSE(rowStartsWith("WM_SIZE", "WM_SIZE\t"));
}

TEST(Rows, SortedRowsPutNotFoundFirstAndEachNameBeforeItsExtensions)
{
    CMapWordToOb map;
    const std::pair<WORD, const char*> entries[] = {
        {0x030B, "WM_SIZECLIPBOARD"}, {0x0005, "WM_SIZE"}, {0x0000, "WM_NULL"}, {0x0001, "WM_CREATE"},
    };
    for (auto [id, name] : entries) {
        auto p = std::make_unique<CMessages>();
        p->messageText = name;
        map.SetAt(id, std::move(p));
    }
    EXPECT_EQ(sortedRows(map, true), (std::vector<std::string>{
                                         "Message Not Found!",
                                         "WM_CREATE\t0x0001",
                                         "WM_NULL\t0x0000",
                                         "WM_SIZE\t0x0005",
                                         "WM_SIZECLIPBOARD\t0x030b",
                                     }));
    EXPECT_EQ(sortedRows(map, false).size(), 4u);
    EXPECT_EQ(tableRows(map).front(), "WM_CREATE\t0x0001");  // walk order: bucket 0, newest first
}

TEST(Rows, ListOrderIsTheStableOrderOfRowLess)
{
    // Rows that share long beginnings, differ in case only, end inside the
    // first sixteen bytes or right after them, hold tabs, low bytes and NULs.
    std::mt19937 random(29);
    const char alphabet[] = {'W', 'M', '_', 'm', 'w', 'A', 'a', '\t', '\x01', '\0', '\xe9', 'Z', '0', 'x'};
    for (int round = 0; round < 50; ++round) {
        std::vector<std::string> rows;
        // Every tenth round large enough for the keys to be dealt into piles first.
        const int n = static_cast<int>(round % 10 == 0 ? 1024 + random() % 3000 : random() % 400);
        for (int i = 0; i < n; ++i) {
            // Beginnings shared over one, two and three sixteen-byte keys, and
            // ones that differ from them only by case or end just short.
            static const char* const stems[] = {"", "WM_MOUSEWHEEL_LONG_", "WM_MOUSEWHEEL_LONG_", "wm_mousewheel_long_",
                                                "WM_MOUSEWHEEL_LONG_NAME_SHARED_BY_MANY_", "WM_MOUSEWHEEL_LONG_NAME_",
                                                "WM_MOUSEWHEEL_LONG_NAME_SHARED_BY_MANY_ROWS_OF_A_TABLE_"};
            std::string row = stems[random() % std::size(stems)];
            for (int k = static_cast<int>(random() % 20); k > 0; --k)
                row += alphabet[random() % sizeof alphabet];
            rows.push_back(row);
        }
        std::vector<std::uint32_t> expected(rows.size());
        for (std::uint32_t i = 0; i < expected.size(); ++i)
            expected[i] = i;
        std::stable_sort(expected.begin(), expected.end(),
                         [&rows](std::uint32_t a, std::uint32_t b) { return rowLess(rows[a], rows[b]); });
        const std::vector<std::string_view> views(rows.begin(), rows.end());
        ASSERT_EQ(listOrder(views), expected) << "round " << round;
        // The same rows laid one after another in one text, as a list keeps them.
        std::string text;
        std::vector<std::uint32_t> bounds{0};
        for (const std::string& row : rows) {
            text += row;
            bounds.push_back(static_cast<std::uint32_t>(text.size()));
        }
        ASSERT_EQ(listOrder(text.data(), bounds), expected) << "round " << round;

        // The same rows as names with numbers: sorted without being made.
        std::vector<MessageView> messages;
        std::vector<std::string> made;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto id = static_cast<WORD>(random() % 3 ? random() % 0x10000 : random() % 4);
            messages.push_back(MessageView{rows[i], id});
            made.push_back(formatRow(rows[i], id));
        }
        std::vector<std::uint32_t> byRows(made.size());
        for (std::uint32_t i = 0; i < byRows.size(); ++i)
            byRows[i] = i;
        std::stable_sort(byRows.begin(), byRows.end(),
                         [&made](std::uint32_t a, std::uint32_t b) { return rowLess(made[a], made[b]); });
        ASSERT_EQ(listOrder(std::span<const MessageView>(messages)), byRows) << "round " << round;
    }
}
