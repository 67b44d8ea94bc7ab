/*
 * Checks, byte for byte, what looking up a number and listing the table write to the output and
 * error streams. The fixture fills a small map and collects both streams in strings; these grow
 * over the calls of one test, so a test compares the joined text of its calls. The listing on
 * several threads is tested without the fixture, on generated names.
 */
#include "cli/lookups.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "table/messages.h"
#include "table/rows.h"
#include "table/sorted_runs.h"
#include "table/word_map.h"

namespace {

class Lookups : public testing::Test {
protected:
    void SetUp() override
    {
        add(0x0005, "WM_SIZE");
        add(0x030B, "WM_SIZECLIPBOARD");
        add(0x0010, "WM_DUP");
        add(0x0011, "wm_Dup");
        // The length of 14 takes in the zero byte and the END after it; a plain literal would stop
        // at the zero.
        add(0x0012, std::string("WM_TAB\tNUL\0END", 14));
        add(0x0013, "WM_WM_ODD");
    }

    void add(WORD id, const std::string& name)
    {
        auto record = std::make_unique<CMessages>();
        record->messageText = name;
        map.SetAt(id, std::move(record));
    }

    Outcome number(std::string_view text, bool decimal = false)
    {
        return lookUpNumber(map, text, decimal, out, err);
    }

    CMapWordToOb map;
    std::ostringstream out;
    std::ostringstream err;
};

}  // namespace

TEST_F(Lookups, FoundNumberPrintsTheWindowsRow)
{
    EXPECT_EQ(number("5"), Outcome::found);
    EXPECT_EQ(number("30b"), Outcome::found);
    // 779 is 3 * 256 + 11, that is 0x030B, so the decimal reading must give the same row as 30b.
    EXPECT_EQ(number("779", true), Outcome::found);
    EXPECT_EQ(out.str(), "WM_SIZE\t0x0005\nWM_SIZECLIPBOARD\t0x030b\nWM_SIZECLIPBOARD\t0x030b\n");
    EXPECT_EQ(err.str(), "");
}

TEST_F(Lookups, UnknownNumberNamesItAndItsRange)
{
    EXPECT_EQ(number("401"), Outcome::unknown);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(),
              "msgscout: 0x0401: Message Not Found! (WM_USER+0x1: private to a window class, 0x0400-0x7FFF)\n");
}

TEST_F(Lookups, InvalidTextIsNamedAsTyped)
{
    EXPECT_EQ(number("zz"), Outcome::invalid);
    EXPECT_EQ(number(""), Outcome::invalid);
    // A hexadecimal digit under -d makes the whole text invalid, while the O in 1O below only
    // earns a note.
    EXPECT_EQ(number("1f", true), Outcome::invalid);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(),
              "msgscout: 'zz': Invalid Message Id. No hexadecimal digit at its start: a number is 0 to FFFF in "
              "hexadecimal, or -1 to -7FFF. For a name, use -n zz.\n"
              "msgscout: '': Invalid Message Id. Nothing to read: a number is 0 to FFFF in hexadecimal, or -1 to "
              "-7FFF.\n"
              "msgscout: '1f': Invalid Message Id. 'f' is not a decimal digit: -d reads decimal digits, 0 to 65535. "
              "Without -d it reads as hexadecimal 0x001f.\n");
}

TEST_F(Lookups, NumberFollowedByMoreIsAnsweredWithANote)
{
    EXPECT_EQ(number("1O"), Outcome::unknown);  // 0x0001 is not in this table
    EXPECT_EQ(number("5 and more"), Outcome::found);
    EXPECT_EQ(out.str(), "WM_SIZE\t0x0005\n");
    EXPECT_EQ(err.str(),
              "msgscout: '1O': read '1' and ignored 'O' (the number ends at 'O')\n"
              "msgscout: 0x0001: Message Not Found! (system range 0x0000-0x03FF)\n"
              "msgscout: '5 and more': read '5' and ignored ' and more' (the number ends at ' ')\n");
}

TEST_F(Lookups, NamesWithControlBytesAreEscapedAndNotCut)
{
    EXPECT_EQ(number("12"), Outcome::found);
    EXPECT_EQ(out.str(), "WM_TAB\\tNUL\\x00END\t0x0012\n");
}

// A long list sorted and made on several threads, or written in an order
// given, is byte for byte the list made on one: escapes, equal rows and all.
TEST(LongLists, OnThreadsTheSameBytesAsOnOne)
{
    // Four names in five share a prefix of 31 characters, so comparing them has to go past it;
    // every fifth holds a tab to be escaped. The name depends on i modulo 4000 alone, as 5 divides
    // 4000.
    std::vector<std::string> names;
    for (unsigned i = 0; i < 3 * nMinMessagesForRuns; ++i)
        names.push_back((i % 5 ? "WM_MOUSEWHEEL_LONG_NAME_SHARED_" : "wm_Tab\t") + std::to_string(i % 4000 * 7919 % 10007));
    names.emplace_back(std::string("WM_NUL\0END", 10));
    std::vector<MessageView> messages;
    // The factor scatters the ids: i = 0, 1, 2 gives 0, 7735, 7278, so the input does not come
    // sorted by number.
    for (std::size_t i = 0; i < names.size(); ++i)
        messages.push_back(MessageView{names[i], static_cast<WORD>(i * 40503 % 0x2000)});
    std::ostringstream one;
    listTable(messages, one);
    for (const unsigned threads : {2u, 3u, 8u}) {
        std::ostringstream many;
        listTable(messages, many, threads);
        EXPECT_EQ(many.str(), one.str()) << threads << " threads";
    }
    // And from an order made beforehand (as a scan makes it beside its search).
    std::ostringstream given;
    listTable(messages, listOrder(std::span<const MessageView>(messages)), given);
    EXPECT_EQ(given.str(), one.str());
}

TEST_F(Lookups, ListIsSortedRowsEscapedWithoutTheNotFoundRow)
{
    listTable(map, out);
    std::string expected;
    // Only the row of 0x0012 holds a zero byte, so the search picks out that row, and its escaped
    // text is spelt out by hand; the other rows need no escaping.
    for (const std::string& row : sortedRows(map, false))
        expected += (row.find('\0') != std::string::npos ? "WM_TAB\\tNUL\\x00END\t0x0012" : row) + "\n";
    EXPECT_EQ(out.str(), expected);
    EXPECT_EQ(out.str().find(lpszNotFound), std::string::npos);
}
