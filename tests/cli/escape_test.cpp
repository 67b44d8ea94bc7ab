#include "cli/escape.h"

#include <gtest/gtest.h>

#include "table/rows.h"

TEST(Escape, ControlBytesAndBackslash)
{
    const std::pair<std::string, std::string> cases[] = {
        {"WM_SIZE", "WM_SIZE"},
        {"A\tB", "A\\tB"},
        {"A\nB", "A\\nB"},
        {"A\rB", "A\\rB"},
        {"A\\B", "A\\\\B"},
        {"A\\tB", "A\\\\tB"},  // a literal backslash-t stays readable as such
        {std::string("A\0B", 3), "A\\x00B"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        {"\x1b[31m", "\\x1b[31m"},
        {"caf\xc3\xa9 \x80\xff", "caf\xc3\xa9 \x80\xff"},  // high bytes pass unchanged
        {"", ""},
    };
    for (const auto& [raw, escaped] : cases)
        EXPECT_EQ(escapeText(raw), escaped) << testing::PrintToString(raw);
}

TEST(Escape, RowKeepsItsOwnTabAndNumber)
{
    const std::string name("WM_A\tB\n\0C", 9);
    EXPECT_EQ(escapeRow(formatRow(name, 0x030B)), "WM_A\\tB\\n\\x00C\t0x030b");
    EXPECT_EQ(rowName(formatRow(name, 1)), name);
    EXPECT_EQ(escapeRow(formatRow("", 0)), "\t0x0000");
}

TEST(Escape, QuotedNamesEmptyAndBlankTextsVisibly)
{
    EXPECT_EQ(quoted(""), "''");
    EXPECT_EQ(quoted("  "), "'  '");
    EXPECT_EQ(quoted("1\n2"), "'1\\n2'");
}
