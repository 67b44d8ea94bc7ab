#include "table/include_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class IncludeSearchTest : public ::testing::Test {
protected:
    void write(const std::string& relative) { temp.write(relative, "#define X 1\n"); }
    std::string at(const std::string& relative) const { return (dir / relative).string(); }

    // What name found from a file in from is, relative to dir; "" when none.
    std::string found(IncludeSearch& search, const std::string& from, const std::string& name, bool angled) const
    {
        const std::optional<std::string> path = search.find(at(from), name, angled);
        return path ? fs::path(*path).lexically_relative(dir).string() : std::string();
    }

    test_support::TempDir temp{"include-search"};
    fs::path dir = temp.path();
};

TEST_F(IncludeSearchTest, BesideTheIncludingFileThenIncludeThenTheRootsDirectory)
{
    write("root/here.h");
    write("root/rootonly.h");
    write("sub/here.h");
    write("one/here.h");
    write("one/first.h");
    write("two/first.h");
    write("two/second.h");
    IncludeSearch search({at("one"), at("two")}, at("root"));
    struct Case {
        const char* name;
        bool angled;
        const char* path;
    };
    const Case cases[] = {
        {"here.h", false, "sub/here.h"},  // quotes: beside the including file first
        {"here.h", true, "one/here.h"},   // angled brackets: never there
        {"first.h", true, "one/first.h"},
        {"second.h", true, "two/second.h"},
        {"rootonly.h", true, "root/rootonly.h"},
        {"nosuch.h", false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(found(search, "sub", c.name, c.angled), c.path) << c.name << (c.angled ? " <>" : " \"\"");
}

TEST_F(IncludeSearchTest, EachPartMatchesExactlyOrElseIgnoringCase)
{
    write("inc/SUB/PART.H");
    write("inc/winuser.h");
    write("inc/WINUSER.H");
    IncludeSearch search({at("inc")}, at("root"));
    EXPECT_EQ(found(search, "root", "Sub\\Part.h", true), "inc/SUB/PART.H");
    EXPECT_EQ(found(search, "root", "sub/part.h", true), "inc/SUB/PART.H");
    EXPECT_EQ(found(search, "root", "WINUSER.H", true), "inc/WINUSER.H");  // the exact name first
    EXPECT_EQ(found(search, "root", "WinUser.h", true), "inc/WINUSER.H");  // else the first in byte order
}

// A preprocessor cannot open a dangling link and goes on to the next
// directory; the search does the same rather than stopping at the link.
TEST_F(IncludeSearchTest, ADanglingLinkHidesNoLaterHeader)
{
    fs::create_directories(dir / "one");
    fs::create_symlink(dir / "gone.h", dir / "one" / "x.h");
    fs::create_symlink(dir / "gone", dir / "one" / "sub");
    write("two/x.h");
    write("two/sub/y.h");
    IncludeSearch search({at("one"), at("two")}, at("root"));
    EXPECT_EQ(found(search, "root", "x.h", true), "two/x.h");
    EXPECT_EQ(found(search, "root", "sub/y.h", true), "two/sub/y.h");

    // Nothing but the link: not found, as a missing file is.
    IncludeSearch alone({at("one")}, at("root"));
    EXPECT_EQ(found(alone, "root", "x.h", true), "");

    // A link that leads to a file is that file.
    fs::create_symlink(dir / "two" / "x.h", dir / "one" / "good.h");
    EXPECT_EQ(found(alone, "root", "good.h", true), "one/good.h");
}

// A tree's reading threads share one search: whatever thread asks first, and
// however many ask at once, each answer is the one a search of its own gives,
// past dangling links, missing directories and names that differ by case.
TEST_F(IncludeSearchTest, OneSearchSharedByThreadsAnswersAsASearchOfItsOwn)
{
    fs::create_directories(dir / "one");
    fs::create_symlink(dir / "gone.h", dir / "one" / "x.h");
    fs::create_symlink(dir / "gone", dir / "one" / "sub");
    fs::create_symlink(dir / "two" / "y.h", dir / "one" / "linked.h");
    write("two/x.h");
    write("two/y.h");
    write("two/sub/y.h");
    write("two/UPPER.H");
    write("root/here.h");
    write("root/sub/here.h");
    const std::vector<std::string> dirs = {at("one"), at("missing"), at("two")};
    struct Ask {
        const char* from;
        const char* name;
        bool angled;
    };
    const Ask asks[] = {
        {"root", "x.h", true},         {"root", "sub/y.h", true}, {"root", "SUB\\Y.H", true},
        {"root", "linked.h", true},    {"root", "upper.h", true}, {"root", "here.h", false},
        {"root/sub", "here.h", false}, {"root", "here.h", true},  {"root", "nosuch.h", true},
        {"missing", "y.h", false},     {"root", "gone.h", true},  {"root", "one/x.h", false},
    };
    std::vector<std::string> alone;
    for (const Ask& a : asks) {
        IncludeSearch fresh(dirs, at("root"));
        alone.push_back(found(fresh, a.from, a.name, a.angled));
    }
    EXPECT_EQ(alone[0], "two/x.h");
    EXPECT_EQ(alone[3], "one/linked.h");
    EXPECT_EQ(alone[4], "two/UPPER.H");
    EXPECT_EQ(alone[8], "");

    IncludeSearch shared(dirs, at("root"));
    constexpr int nThreads = 8;
    constexpr int nRounds = 20;
    std::vector<std::vector<std::string>> answers(nThreads);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < nThreads; ++t)
            threads.emplace_back([&, t] {
                // Each thread in an order of its own, so that some ask first
                // what others ask last.
                for (int round = 0; round < nRounds; ++round)
                    for (std::size_t k = 0; k < std::size(asks); ++k) {
                        const Ask& a = asks[(k + static_cast<std::size_t>(t) * 5) % std::size(asks)];
                        answers[t].push_back(found(shared, a.from, a.name, a.angled));
                    }
            });
    }
    for (int t = 0; t < nThreads; ++t)
        for (std::size_t i = 0; i < answers[t].size(); ++i) {
            const std::size_t k = (i % std::size(asks) + static_cast<std::size_t>(t) * 5) % std::size(asks);
            ASSERT_EQ(answers[t][i], alone[k]) << asks[k].from << " " << asks[k].name << " on thread " << t;
        }
}

TEST(DirectoryOf, TheDirectoryOfAPath)
{
    EXPECT_EQ(directoryOf("a/b/c.h"), "a/b");
    EXPECT_EQ(directoryOf("/c.h"), "/");
    EXPECT_EQ(directoryOf("c.h"), "");
}

}  // namespace
