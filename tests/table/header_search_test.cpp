#include "table/header_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan_fakes.h"

using Paths = std::vector<std::string>;

TEST(HeaderSearch, CurrentDirectoryComesFirst)
{
    FakeScanServices s;
    s.entries = {"/home/dev/project/windows.h", "/inc/windows.h"};
    s.env["INCLUDE"] = "/inc";
    EXPECT_EQ(findHeader(s), "/home/dev/project/windows.h");
    EXPECT_EQ(s.existsAsked, Paths{"/home/dev/project/windows.h"});
}

TEST(HeaderSearch, RootDirectoryGetsNoSecondSlash)
{
    FakeScanServices s;
    s.cwd = "/";
    s.entries = {"/windows.h"};
    EXPECT_EQ(findHeader(s), "/windows.h");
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
        if (c.include)
            s.env["INCLUDE"] = *c.include;
        s.env["include"] = "/lower";  // the name is compared exactly
        s.entries = {"/lower/windows.h"};
        EXPECT_EQ(findHeader(s), std::nullopt);
        EXPECT_EQ(s.existsAsked, Paths{"/home/dev/project/windows.h"});
    }
}

TEST(HeaderSearch, EntriesInOrderSkippingEmptyOnes)
{
    FakeScanServices s;
    s.env["INCLUDE"] = ";A;;B;";
    s.entries = {"B/windows.h"};
    EXPECT_EQ(findHeader(s), "B/windows.h");  // relative stays relative
    EXPECT_EQ(s.existsAsked, (Paths{"/home/dev/project/windows.h", "A/windows.h", "B/windows.h"}));

    s.existsAsked.clear();
    s.entries.insert("A/windows.h");
    EXPECT_EQ(findHeader(s), "A/windows.h");
    EXPECT_EQ(s.existsAsked.back(), "A/windows.h");
}

TEST(HeaderSearch, CandidateIsBuiltCharacterForCharacter)
{
    struct Case {
        const char* entry;
        const char* candidate;
    };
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
    const std::string deep = "/" + std::string(300, 'd');
    FakeScanServices s;
    s.cwd = deep;
    s.entries = {deep + "/windows.h"};
    EXPECT_EQ(findHeader(s), deep + "/windows.h");

    FakeScanServices t;
    t.env["INCLUDE"] = "/x;" + deep;
    t.entries = {deep + "/windows.h"};
    EXPECT_EQ(findHeader(t), deep + "/windows.h");
}

TEST(HeaderSearch, UnknownCurrentDirectoryIsSkipped)
{
    FakeScanServices s;
    s.cwd = "";
    s.env["INCLUDE"] = "/inc";
    s.entries = {"/windows.h", "/inc/windows.h"};
    EXPECT_EQ(findHeader(s), "/inc/windows.h");
    EXPECT_EQ(s.existsAsked, Paths{"/inc/windows.h"});
}
