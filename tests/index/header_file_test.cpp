#include "index/header_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class HeaderFileTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text) { return temp.write(name, text).string(); }

    test_support::TempDir temp{"header-file"};
    fs::path dir = temp.path();
};

TEST_F(HeaderFileTest, PiecesJoinWithoutLosingADirectiveOrALine)
{
    // Definitions on both sides of every piece boundary, one continued by a
    // backslash across it, and lines counted through all pieces.
    std::string text;
    unsigned line = 1;
    std::vector<std::pair<std::string, unsigned>> expected;
    for (int i = 0; text.size() < 3 * nReadPiece + 100; ++i) {
        const std::string name = "N" + std::to_string(i);
        if (i % 1000 == 999) {
            text += "#define " + name + " \\\n  (1 + \\\n   2)\n";
            expected.emplace_back(name, line);
            line += 3;
        } else {
            text += "#define " + name + " " + std::string(static_cast<std::size_t>(i % 50), 'x') + "\n";
            expected.emplace_back(name, line++);
        }
    }
    PieceBuffer buffer;
    const HeaderFile file = readHeaderFile(write("big.h", text), buffer);
    ASSERT_TRUE(file.read) << file.error;
    ASSERT_EQ(file.definitions.size(), expected.size());
    ASSERT_EQ(file.lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(file.definitions[i].name(), expected[i].first);
        ASSERT_EQ(file.lines[i], expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(file.definitions[999].value(), "(1 + 2)");
    EXPECT_EQ(file.stamp.size, text.size());
    EXPECT_EQ(buffer.size, nReadPiece);  // grown once, not to the file's size
}

// A file longer than a piece is read as the one text it is: the #if groups
// open across a piece's end, its include guard (told by the #endif at the
// file's very end) and its fallbacks come out as a reading of the whole.
TEST_F(HeaderFileTest, PiecesReadConditionsAsTheWholeTextDoes)
{
    std::string text = "#ifndef BIG_H\n#define BIG_H\n#ifdef _WIN64\n";
    const std::string filler = "#define FILLER_" + std::string(40, 'x');
    for (int i = 0; text.size() < nReadPiece + 1000; ++i)
        text += filler + std::to_string(i) + " " + std::to_string(i) + "\n";
    text += "#define ACROSS_A_PIECE 1\n"
            "#elif defined(UNICODE) || defined(_UNICODE)\n"
            "#define IN_ELIF 2\n"
            "#else\n"
            "#ifndef FALLBACK\n#define FALLBACK 3\n#endif\n"
            "#endif\n";
    for (int i = 0; text.size() < 2 * nReadPiece + 1000; ++i)
        text += filler + std::to_string(i) + " " + std::to_string(i) + "\n";
    text += "#define AFTER 4\n#endif /* BIG_H */\n";

    const FileDirectives whole = readDirectives(text);
    PieceBuffer buffer;
    const HeaderFile file = readHeaderFile(write("big.h", text), buffer);
    ASSERT_TRUE(file.read) << file.error;
    ASSERT_EQ(file.definitions.size(), whole.directives.size());
    for (std::size_t i = 0; i < whole.directives.size(); ++i) {
        const Definition& a = file.definitions[i];
        const Directive& b = whole.directives[i];
        ASSERT_EQ(a.name(), b.name);
        ASSERT_EQ(file.lines[i], b.line) << b.name;
        ASSERT_EQ(file.conditionsOf(i), b.conditions) << b.name;
        ASSERT_EQ(a.fallback(), b.fallback) << b.name;
    }
    auto named = [&](std::string_view name) {
        for (std::size_t i = 0; i < file.definitions.size(); ++i)
            if (file.definitions[i].name() == name)
                return i;
        return file.definitions.size();
    };
    EXPECT_EQ(file.conditionsOf(named("ACROSS_A_PIECE")), "defined(_WIN64)");
    EXPECT_EQ(file.conditionsOf(named("IN_ELIF")), "!defined(_WIN64) && (defined(UNICODE) || defined(_UNICODE))");
    EXPECT_TRUE(file.definitions.at(named("FALLBACK")).fallback());
    EXPECT_EQ(file.conditionsOf(named("AFTER")), "");  // the guard is no condition
}

TEST_F(HeaderFileTest, AFileTruncatedWhileItIsReadEndsTheReadingNotTheProcess)
{
    // A mapped file raises SIGBUS when cut short under the reader; read with
    // pread it just ends sooner. Cut and refilled over and over while read.
    std::string text;
    while (text.size() < 8 * nReadPiece)
        text += "#define WM_X 1\n";
    const std::string path = write("cut.h", text);
    std::atomic<bool> done{false};
    std::thread cutter([&] {
        while (!done) {
            ::truncate(path.c_str(), 0);
            std::ofstream(path, std::ios::binary) << text;
        }
    });
    PieceBuffer buffer;
    for (int i = 0; i < 50; ++i) {
        const HeaderFile file = readHeaderFile(path, buffer);
        EXPECT_TRUE(file.read);
        for (const Definition& d : file.definitions)
            ASSERT_EQ(std::string_view("WM_X").substr(0, d.name().size()), d.name());  // whole, or cut at the end
    }
    done = true;
    cutter.join();
}

TEST_F(HeaderFileTest, AHeaderOfTwoGigabytesCostsAPieceNotItsSize)
{
    const std::string path = write("huge.h", "#define WM_FIRST_LINE 1\n");
    // Mostly a hole: two gigabytes of zero bytes, then one more definition.
    ASSERT_EQ(::truncate(path.c_str(), (2LL << 30)), 0);
    std::ofstream(path, std::ios::binary | std::ios::app) << "\n#define WM_LAST_LINE 2\n";
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    PieceBuffer buffer;
    const HeaderFile file = readHeaderFile(path, buffer);
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    ASSERT_TRUE(file.read);
    ASSERT_EQ(file.definitions.size(), 2u);
    EXPECT_EQ(file.definitions[1].name(), "WM_LAST_LINE");
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);  // KiB: far below the file's 2 GiB
}

TEST_F(HeaderFileTest, OnlyRegularFilesAreRead)
{
    ASSERT_EQ(::mkfifo((dir / "fifo.h").c_str(), 0600), 0);
    PieceBuffer buffer;
    EXPECT_EQ(readHeaderFile((dir / "fifo.h").string(), buffer).error, "not a regular file");
    EXPECT_EQ(readHeaderFile(dir.string(), buffer).error, "not a regular file");
    EXPECT_FALSE(readHeaderFile((dir / "none.h").string(), buffer).read);
}

TEST_F(HeaderFileTest, StampsChangeWithAnyEditAndAbsenceIsAStampToo)
{
    const std::string path = write("a.h", "#define A 1\n");
    const SourceStamp first = stampOf(path, SourceStamp::Kind::file);
    EXPECT_TRUE(stillStamped(first));
    write("a.h", "#define A 2\n");  // same size
    timespec times[2] = {{0, UTIME_OMIT}, {1000, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_FALSE(stillStamped(first));
    const SourceStamp absent = stampOf((dir / "none.h").string(), SourceStamp::Kind::file);
    EXPECT_EQ(absent.kind, SourceStamp::Kind::absent);
    EXPECT_TRUE(stillStamped(absent));
    write("none.h", "");
    EXPECT_FALSE(stillStamped(absent));
}

TEST(ReadHeaderFiles, EachResultAtItsPathsPlace)
{
    const test_support::TempDir temp("header-files");
    const fs::path& dir = temp.path();
    std::vector<std::string> paths;
    for (int i = 0; i < 100; ++i) {
        paths.push_back((dir / ("h" + std::to_string(i) + ".h")).string());
        std::ofstream(paths.back()) << "#define H" << i << " 1\n";
    }
    paths.push_back((dir / "missing.h").string());
    const std::vector<HeaderFile> files = readHeaderFiles(paths, 8);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(files[i].definitions.at(0).name(), "H" + std::to_string(i));
    EXPECT_FALSE(files.back().read);
}

}  // namespace

namespace {

// The read-ahead reads the files the includes lead to first, on any thread
// and in an order of its own; each file it gives is the file as read alone.
TEST(HeaderReadAhead, FollowingIncludesChangesNoFileAndAFailureIsReported)
{
    const test_support::TempDir temp("read-ahead");
    const fs::path& dir = temp.path();
    std::vector<std::string> paths;
    for (int i = 0; i < 200; ++i) {
        paths.push_back((dir / ("h" + std::to_string(100 + i) + ".h")).string());
        // Each includes two files further on, and one that is not there.
        std::ofstream(paths.back()) << "#define H" << i << " " << i << "\n#include <h" << 100 + (i * 37 + 11) % 200
                                    << ".h>\n#include <gone.h>\n#define AFTER" << i << " 1\n#include <h"
                                    << 100 + (i * 53 + 7) % 200 << ".h>\n";
    }
    const auto follow = [&](const std::string&, const std::vector<HeaderInclude>& includes,
                            std::vector<std::string>& included) {
        for (const HeaderInclude& d : includes)
            included.push_back((dir / d.name).string());  // gone.h among them: not a path of the list
    };
    PieceBuffer buffer;
    std::vector<HeaderFile> alone;
    for (const std::string& path : paths)
        alone.push_back(readHeaderFile(path, buffer));
    const auto same = [](const HeaderFile& a, const HeaderFile& b) {
        ASSERT_EQ(a.read, b.read);
        ASSERT_EQ(a.definitions.size(), b.definitions.size());
        for (std::size_t i = 0; i < a.definitions.size(); ++i) {
            EXPECT_EQ(a.definitions[i].name(), b.definitions[i].name());
            EXPECT_EQ(a.definitions[i].value(), b.definitions[i].value());
        }
        EXPECT_EQ(a.lines, b.lines);
        ASSERT_EQ(a.includes.size(), b.includes.size());
        for (std::size_t i = 0; i < a.includes.size(); ++i) {
            EXPECT_EQ(a.includes[i].name, b.includes[i].name);
            EXPECT_EQ(a.includes[i].before, b.includes[i].before);
        }
        EXPECT_EQ(a.stamp, b.stamp);
    };
    for (const unsigned threads : {1u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        HeaderReadAhead ahead(paths, threads, [&] { return follow; }, paths[150]);
        // Taken as a walk would, from the first file along the includes.
        for (const std::size_t i : {150u, 61u, 100u, 0u, 199u, 1u})
            same(ahead.take(i), alone[i]);
        for (std::size_t i = 0; i < paths.size(); ++i)
            if (i != 150 && i != 61 && i != 100 && i != 0 && i != 199 && i != 1)
                same(ahead.take(i), alone[i]);
        EXPECT_NO_THROW(ahead.finish());
    }

    // Running out of memory while following, on a reading thread, is said by
    // finish(); the files are still given out whole or as not read.
    std::atomic<bool> thrown{false};
    const auto failing = [&](const std::string& path, const std::vector<HeaderInclude>& includes,
                             std::vector<std::string>& included) {
        if (path == paths[40]) {
            thrown = true;
            throw std::bad_alloc();
        }
        follow(path, includes, included);
    };
    HeaderReadAhead ahead(paths, 4, [&] { return failing; }, paths[40]);
    while (!thrown)
        std::this_thread::yield();  // so that a thread, not this one, meets it
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const HeaderFile file = ahead.take(i);
        if (file.read)
            same(file, alone[i]);
    }
    EXPECT_THROW(ahead.finish(), std::bad_alloc);
}

// The large files are read first and the rest in the paths' order, by
// threads or by the caller when it comes first: each file as read alone,
// whatever the sizes, the threads and the order taken in, and once all are
// taken the definitions expected are their count, those the caller read
// itself included.
TEST(HeaderReadAhead, LargeFilesFirstChangeNoFileAndAllAreCounted)
{
    const test_support::TempDir temp("read-ahead-sizes");
    const fs::path& dir = temp.path();
    std::vector<std::string> paths;
    std::size_t definitions = 0;
    for (int i = 0; i < 60; ++i) {
        paths.push_back((dir / ("s" + std::to_string(100 + i) + ".h")).string());
        std::ofstream out(paths.back());
        // Large (over a quarter of a megabyte, some in more than one piece)
        // first, last and here and there; one empty.
        const bool large = i == 0 || i == 59 || i % 13 == 5;
        const int count = i == 30 ? 0 : large ? 2500 * (1 + i % 4) : 1 + i % 7;
        for (int d = 0; d < count; ++d)
            out << "#define S" << i << "_" << d << " " << d << (large ? " /* " + std::string(100, 'x') + " */" : "")
                << "\n";
        if (count > 0)
            out << "#include <s" << 100 + (i * 17 + 3) % 60 << ".h>\n";
        definitions += static_cast<std::size_t>(count);
    }
    paths.push_back((dir / "t-gone.h").string());  // no size, not read
    const auto follow = [&](const std::string&, const std::vector<HeaderInclude>& includes,
                            std::vector<std::string>& included) {
        for (const HeaderInclude& d : includes)
            included.push_back((dir / d.name).string());
    };
    PieceBuffer buffer;
    std::vector<HeaderFile> alone;
    for (const std::string& path : paths)
        alone.push_back(readHeaderFile(path, buffer));
    ASSERT_GT(alone[0].stamp.size, 256u << 10);
    for (const unsigned threads : {1u, 2u, 3u, 8u}) {
        for (const bool backwards : {false, true}) {
            SCOPED_TRACE(std::to_string(threads) + (backwards ? " backwards" : ""));
            HeaderReadAhead ahead(paths, threads, [&] { return follow; }, paths[7]);
            for (std::size_t k = 0; k < paths.size(); ++k) {
                const std::size_t i = backwards ? paths.size() - 1 - k : k;
                const HeaderFile file = ahead.take(i);
                ASSERT_EQ(file.read, alone[i].read) << paths[i];
                EXPECT_EQ(file.stamp, alone[i].stamp);
                ASSERT_EQ(file.definitions.size(), alone[i].definitions.size()) << paths[i];
                for (std::size_t d = 0; d < file.definitions.size(); ++d)
                    ASSERT_EQ(file.definitions[d].name(), alone[i].definitions[d].name());
                EXPECT_EQ(file.lines, alone[i].lines);
                ASSERT_EQ(file.includes.size(), alone[i].includes.size());
                for (std::size_t d = 0; d < file.includes.size(); ++d)
                    EXPECT_EQ(file.includes[d].name, alone[i].includes[d].name);
            }
            EXPECT_TRUE(ahead.allRead());
            EXPECT_EQ(ahead.definitionsExpected(), definitions);
            EXPECT_NO_THROW(ahead.finish());
        }
    }
}

}  // namespace
