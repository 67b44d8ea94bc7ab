/*
 * Checks where tableFromCacheOrHeader takes its message table from, and what it says on err: with
 * a cache that loads, a damaged one, an empty one or none, and with a header that is older, newer,
 * missing or unreadable. The fixture joins fake scan services, an error stream and a cache path in
 * a temporary directory. A test sets up a header, a cache written by storeCache, or both, then
 * calls table() and looks at the map, err and the services' record of opened files. The last test
 * stands apart and checks the wording of whereTheHeaderWasLookedFor.
 */
#include "cli/table_source.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "table/messages.h"
#include "table/word_map.h"
#include "tests/support/temp_dir.h"
#include "tests/table/scan_fakes.h"

namespace fs = std::filesystem;

namespace {

// A header along INCLUDE ("/inc/" takes windows.h without a separator) and a
// cache path in a directory of the test's own.
class TableSource : public testing::Test {
protected:
    void SetUp() override
    {
        cache = dir / "msgscout.jnk";
        services.env["INCLUDE"] = "/inc/";
    }

    // Each call makes the choice afresh from the fixture's present state, but err gathers text
    // across calls, so a test that calls more than once clears it in between.
    std::unique_ptr<CMapWordToOb> table() { return tableFromCacheOrHeader(services, err, cache); }

    FakeScanServices services;
    std::ostringstream err;
    // Must stay above dir: members are initialised in order of declaration, and dir takes its path
    // from temp.
    test_support::TempDir temp{"source"};
    fs::path dir = temp.path();
    fs::path cache;
};

}  // namespace

TEST_F(TableSource, HeaderWhenThereIsNoCache)
{
    services.addFile("/inc/windows.h", "#define WM_SIZE 0x0005\n");
    const auto map = table();
    ASSERT_NE(map, nullptr);
    ASSERT_NE(LookupMessage(*map, 5), nullptr);
    EXPECT_EQ(LookupMessage(*map, 5)->messageText, "WM_SIZE");
    EXPECT_EQ(err.str(), "");
    // Reading the header does not store a cache by itself; in these tests that takes a call to
    // storeCache.
    EXPECT_FALSE(fs::exists(cache));
}

TEST_F(TableSource, CacheThatLoadsLeavesTheHeaderAlone)
{
    {
        CMapWordToOb stored;
        auto record = std::make_unique<CMessages>();
        record->messageText = "WM_CACHED";
        stored.SetAt(7, std::move(record));
        storeCache(cache, stored);
    }
    services.addFile("/inc/windows.h", "#define WM_SIZE 0x0005\n");
    const auto map = table();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetCount(), 1);
    // The header would also give a table of one message, so the count cannot tell the two sources
    // apart; that nothing was opened does.
    EXPECT_TRUE(services.opened.empty());
    EXPECT_EQ(err.str(), "");
}

TEST_F(TableSource, DamagedCacheIsNamedThenTheHeaderRead)
{
    std::ofstream(cache, std::ios::binary) << "\x03\x80";
    services.addFile("/inc/windows.h", "#define WM_SIZE 0x0005\n");
    const auto map = table();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetCount(), 1);
    // The reason in the brackets is left open: only the text before and after it is checked.
    EXPECT_NE(err.str().find("msgscout.jnk is damaged ("), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("); reading windows.h instead\n"), std::string::npos) << err.str();
}

TEST_F(TableSource, NoHeaderIsNoTable)
{
    EXPECT_EQ(table(), nullptr);
    // The missing header is reported once, through the services' warnings.
    EXPECT_EQ(services.warnings.size(), 1u);
}

TEST_F(TableSource, HeaderThatFailsHalfWayIsNoTable)
{
    services.addFile("/inc/windows.h", "#define WM_SIZE 0x0005\n#define WM_MOVE 0x0003\n");
    // The first line is 23 bytes with its newline, so WM_SIZE has gone by when the read fails; the
    // result must still be null, not a table of what was read so far.
    services.files["/inc/windows.h"].failAt = 24;  // after the first line
    EXPECT_EQ(table(), nullptr);
    EXPECT_EQ(err.str(), "msgscout: Cannot read test header: I/O error\n");
}

TEST_F(TableSource, HeaderWithMoreNumbersThanTheTableHoldsIsNoTable)
{
    std::string header;
    char line[40];
    // The <= makes one number too many: ids 0 to 32767 are 32768 different keys for a table that
    // holds 32767.
    for (unsigned id = 0; id <= static_cast<unsigned>(CMapWordToOb::nMaxCount); ++id) {
        std::snprintf(line, sizeof line, "#define WM_M%u 0x%04x\n", id, id);
        header += line;
    }
    services.addFile("/inc/windows.h", header);
    EXPECT_EQ(table(), nullptr);
    EXPECT_NE(err.str().find("more message numbers than the table can hold (32767)"), std::string::npos)
        << err.str();
}

namespace {

void storeOne(const fs::path& path)
{
    CMapWordToOb stored;
    auto record = std::make_unique<CMessages>();
    record->messageText = "WM_CACHED";
    stored.SetAt(7, std::move(record));
    storeCache(path, stored);
}

}  // namespace

// An empty cache is not treated like a damaged one: the caller gets a table with count 0, not
// null, and the header is not used in its place.
TEST_F(TableSource, CacheWithNoMessageIsUsedWithANote)
{
    CMapWordToOb empty;
    storeCache(cache, empty);
    const auto map = table();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetCount(), 0);
    EXPECT_EQ(err.str(), "msgscout: " + cache.string() +
                             " loads but holds no message, so windows.h is not read; delete " + cache.string() +
                             " and the next start scans windows.h again\n");
}

// The header search runs for real file names here, so that the header has a
// time stamp to compare; it is looked for, never opened.
TEST_F(TableSource, HeaderNewerThanTheCacheIsNotedNeverRead)
{
    const fs::path header = dir / "windows.h";
    std::ofstream(header) << "#define WM_SIZE 0x0005\n";
    services.env["INCLUDE"] = dir.string();
    // The search finds the header through this entry, while its time stamp comes from the real
    // file just written.
    services.entries.insert(header.string());
    storeOne(cache);
    // The cache's own time is the base, not the clock, so each case sets an exact distance between
    // the two files.
    const auto now = fs::last_write_time(cache);

    struct Case {
        std::chrono::seconds headerAge;  // against the cache's time
        bool noted;
    };
    for (const Case c : {Case{std::chrono::seconds(-3600), true}, Case{std::chrono::seconds(-1), true},
                         Case{std::chrono::seconds(0), false}, Case{std::chrono::seconds(3600), false}}) {
        // The age is subtracted, so -3600 puts the header an hour after the cache and is noted,
        // while 0 gives equal times, which do not count as newer.
        fs::last_write_time(header, now - c.headerAge);
        err.str("");
        const auto map = table();
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->GetCount(), 1);
        EXPECT_EQ(err.str(), c.noted ? "msgscout: " + header.string() + " is newer than " + cache.string() +
                                           ", which is used as it is; delete " + cache.string() +
                                           " and the next start scans windows.h again\n"
                                     : "")
            << c.headerAge.count();
    }
    EXPECT_TRUE(services.opened.empty());

    CMapWordToOb empty;  // both at once make one line
    storeCache(cache, empty);
    // Storing the empty cache gave it a new time, so the header's is set again, after the store
    // and from that new time.
    fs::last_write_time(header, fs::last_write_time(cache) + std::chrono::hours(1));
    err.str("");
    table();
    EXPECT_EQ(err.str(), "msgscout: " + cache.string() + " loads but holds no message, and " + header.string() +
                             " is newer than it; delete " + cache.string() +
                             " and the next start scans windows.h again\n");
}

TEST_F(TableSource, HeaderWithoutATimeStampSaysNothing)
{
    const fs::path header = dir / "windows.h";
    // Reading the time follows the link and fails, so there is nothing to compare: the cache is
    // used and no note or error is printed.
    fs::create_symlink(dir / "nowhere", header);  // found by the search, but no file behind it
    services.env["INCLUDE"] = dir.string();
    services.entries.insert(header.string());
    storeOne(cache);
    ASSERT_NE(table(), nullptr);
    EXPECT_EQ(err.str(), "");
}

// The command line's "Cannot Find File." says where it looked, and names the
// likely slip of a Linux-style path list.
TEST(WhereTheHeaderWasLookedFor, NamesEveryDirectoryOfInclude)
{
    struct Case {
        // No value stands for INCLUDE not set, which is worded differently from INCLUDE set to an
        // empty string.
        std::optional<std::string> include;
        std::string said;
    };
    const std::string here = "no windows.h in the current directory";
    // Empty pieces between semicolons are dropped: ";;" names no directory, and
    // "inc;;/usr/include;" names two. A list with ':' and no ';' is quoted as the single directory
    // it is taken for, followed by the hint.
    const Case cases[] = {
        {std::nullopt, here + ", and INCLUDE is not set"},
        {"", here + ", and INCLUDE names no directory"},
        {";;", here + ", and INCLUDE names no directory"},
        {"inc", here + ", nor along INCLUDE in 'inc'"},
        {"inc;;/usr/include;", here + ", nor along INCLUDE in 'inc', '/usr/include'"},
        {"a b;c\td", here + ", nor along INCLUDE in 'a b', 'c\\td'"},  // taken as they are, control bytes escaped
        {"inc:/usr/include",
         here + ", nor along INCLUDE in 'inc:/usr/include'; INCLUDE separates directories with ';', not ':'"},
        {"C:\\INC;inc", here + ", nor along INCLUDE in 'C:\\\\INC', 'inc'"},  // a ';' list: no hint; '\\' escaped
    };
    for (const Case& c : cases)
        EXPECT_EQ(whereTheHeaderWasLookedFor(c.include), c.said) << c.include.value_or("(unset)");
}
