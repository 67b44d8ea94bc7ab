/*
 * Runs findHeader over a fake set of directory entries and environment variables and checks which
 * path to windows.h comes back. The cases fill a FakeScanServices, with or without INCLUDE, and
 * compare the result; the earlier tests also compare lookedUp, the names asked for in order.
 * Together they fix the search order: the bare name first, then the INCLUDE entries from left to
 * right, ending at the first hit.
 */
#include "table/header_search.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "scan_fakes.h"

using Paths = std::vector<std::string>;

TEST(HeaderSearch, CurrentDirectoryComesFirstByItsRelativeName)
{
    FakeScanServices s;
    s.entries = {"windows.h", "/inc/windows.h"};
    s.env["INCLUDE"] = "/inc";
    EXPECT_EQ(findHeader(s), "windows.h");
    // A single lookup shows that the search stops at the hit: /inc/windows.h exists too but is not
    // asked for.
    EXPECT_EQ(s.lookedUp, Paths{"windows.h"});
}

TEST(HeaderSearch, RootDirectoryInIncludeGetsNoSecondSlash)
{
    FakeScanServices s;
    s.env["INCLUDE"] = "/";
    s.entries = {"/windows.h"};
    EXPECT_EQ(findHeader(s), "/windows.h");
    EXPECT_EQ(s.lookedUp, (Paths{"windows.h", "/windows.h"}));
}

TEST(HeaderSearch, FailsWithoutUsableInclude)
{
    struct Case {
        const char* what;
        std::optional<std::string> include;
    };
    const Case cases[] = {
        {"not set", std::nullopt},
        {"empty", ""},
        {"semicolons only", ";;;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeScanServices s;
        // Unset and empty are separate cases, so for the first the variable is left out of env
        // altogether.
        if (c.include)
            s.env["INCLUDE"] = *c.include;
        s.env["include"] = "/lower";  // the name is compared exactly
        s.entries = {"/lower/windows.h"};
        EXPECT_EQ(findHeader(s), std::nullopt);
        EXPECT_EQ(s.lookedUp, Paths{"windows.h"});
    }
}

TEST(HeaderSearch, EntriesInOrderSkippingEmptyOnes)
{
    FakeScanServices s;
    // Splits into empty, A, empty, B, empty; only A and B may appear among the lookups.
    s.env["INCLUDE"] = ";A;;B;";
    s.entries = {"B/windows.h"};
    EXPECT_EQ(findHeader(s), "B/windows.h");  // relative stays relative
    EXPECT_EQ(s.lookedUp, (Paths{"windows.h", "A/windows.h", "B/windows.h"}));

    // Cleared so that the last check sees the second search alone, which must end at A and not go
    // on to B.
    s.lookedUp.clear();
    s.entries.insert("A/windows.h");
    EXPECT_EQ(findHeader(s), "A/windows.h");
    EXPECT_EQ(s.lookedUp.back(), "A/windows.h");
}

TEST(HeaderSearch, CandidateIsBuiltCharacterForCharacter)
{
    struct Case {
        const char* entry;
        const char* candidate;
    };
    // A slash is added unless the entry ends in a slash, a backslash or a colon. C: therefore
    // gives C:windows.h, which on Windows is relative to that drive's current directory.
    const Case cases[] = {
        {"/usr/include", "/usr/include/windows.h"},
        {"/usr/include/", "/usr/include/windows.h"},
        {"C:\\MSVC\\INCLUDE\\", "C:\\MSVC\\INCLUDE\\windows.h"},
        {"C:\\MSVC\\INCLUDE", "C:\\MSVC\\INCLUDE/windows.h"},
        {"C:", "C:windows.h"},
        {" /inc ", " /inc /windows.h"},       // blanks belong to the entry
        {"\"/my inc\"", "\"/my inc\"/windows.h"},  // so do quotation marks
        {".", "./windows.h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        FakeScanServices s;
        s.env["INCLUDE"] = c.entry;
        s.entries = {c.candidate};
        EXPECT_EQ(findHeader(s), c.candidate);
    }
}

TEST(HeaderSearch, LongPathsAreUsedWhole)
{
    // The candidate has 301 + 10 = 311 characters, so a path cut to 260 would miss the entry.
    const std::string deep = "/" + std::string(300, 'd');
    FakeScanServices t;
    t.env["INCLUDE"] = "/x;" + deep;
    t.entries = {deep + "/windows.h"};
    EXPECT_EQ(findHeader(t), deep + "/windows.h");
}

TEST(HeaderSearch, DosNamesAreFoundInEachDirectoryExactNameFirst)
{
    struct Case {
        const char* what;
        std::set<std::string> entries;
        std::optional<std::string> include;
        std::optional<std::string> found;
    };
    // One directory is finished, exact name and then other spellings, before the next begins:
    // /a/Windows.H beats the exact /b/windows.h. In byte order I (0x49) comes before i (0x69), so
    // WINDOWS.H precedes Windows.h.
    const Case cases[] = {
        {"upper case here", {"WINDOWS.H"}, std::nullopt, "WINDOWS.H"},
        {"the exact name wins", {"WINDOWS.H", "windows.h"}, std::nullopt, "windows.h"},
        {"of two other spellings the first in byte order", {"Windows.h", "WINDOWS.H"}, std::nullopt, "WINDOWS.H"},
        {"here in any case before INCLUDE", {"WINDOWS.H", "/inc/windows.h"}, "/inc", "WINDOWS.H"},
        {"upper case along INCLUDE", {"/inc/WINDOWS.H"}, "/inc", "/inc/WINDOWS.H"},
        {"the earlier INCLUDE entry in any case", {"/a/Windows.H", "/b/windows.h"}, "/a;/b", "/a/Windows.H"},
        {"a relative entry with a trailing slash", {"inc/WINDOWS.H"}, "inc/", "inc/WINDOWS.H"},
        {"a bare drive: the name after it", {"C:WINDOWS.H"}, "C:", "C:WINDOWS.H"},
        {"only the last name ignores case", {"/INC/windows.h"}, "/inc", std::nullopt},
        {"another name is no match", {"WINDOWS.HPP", "/inc/WINDOW.H"}, "/inc", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeScanServices s;
        s.entries = c.entries;
        if (c.include)
            s.env["INCLUDE"] = *c.include;
        EXPECT_EQ(findHeader(s), c.found);
    }
}
