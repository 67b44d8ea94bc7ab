/*
 * Checks how a tree of C headers is read: which file an #include leads to, in what order
 * definitions, places and problems come out, and that the number of threads does not show in the
 * result. The fixtures' tests write small headers into a temporary directory, read them from a
 * root header with readHeaderTree and compare the tree's arrays. Definitions, places and
 * conditions run in parallel under one index, while places and problems point into files by
 * position. One fixture reads only what the root includes; the one derived from it reads the other
 * headers of the include directories too. Where threads are varied, the reading on one thread is
 * the reference. Headers must be written before the reading, and aged before it where stamps are
 * compared whole.
 */
#include "index/header_tree.h"
#include "table/header_search.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a temporary directory of its own and short ways to write headers there, read
// them and list what came out.
class HeaderTreeTest : public ::testing::Test {
protected:
    // Returns the path of the written file as a string; the relative name may hold folders, as in
    // "inc/second.h".
    std::string write(const std::string& relative, const std::string& text)
    {
        return temp.write(relative, text).string();
    }

    // The root is taken relative to the temporary directory, but the include directories go
    // through as they are, so tests pass them as full paths.
    HeaderTree read(const std::string& root, const std::vector<std::string>& include = {})
    {
        return readHeaderTree((dir / root).string(), include);
    }

    // Makes a string of each name, so the list can be compared with plain literals and does not
    // depend on the tree afterwards.
    static std::vector<std::string> names(const HeaderTree& tree)
    {
        std::vector<std::string> n;
        for (const Definition& d : tree.definitions)
            n.emplace_back(d.name());
        return n;
    }

    // Paths are made relative to the temporary directory, whose own name the expected lists could
    // not contain. The order stays that of tree.files, so a position here is also a file number in
    // places and problems.
    std::vector<std::string> fileNames(const HeaderTree& tree) const
    {
        std::vector<std::string> n;
        for (const std::string& f : tree.files)
            n.push_back(fs::relative(f, dir).string());
        return n;
    }

    // Must stay declared before dir: members are initialised in the order of their declaration,
    // and dir takes its value from temp.
    test_support::TempDir temp{"header-tree"};
    fs::path dir = temp.path();
};

// An included file's definitions stand at the point of its #include, between those of the file
// around it: B comes between A and C although it is in another file.
TEST_F(HeaderTreeTest, DefinitionsComeInTheOrderAPreprocessorMeetsThem)
{
    write("windows.h", "#define A 1\n#include \"first.h\"\n#define C 3\n#include <second.h>\n#define E 5\n");
    write("first.h", "#define B 2\n");
    write("inc/second.h", "#define D 4\n");
    const HeaderTree tree = read("windows.h", {(dir / "inc").string()});
    EXPECT_EQ(names(tree), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(fileNames(tree), (std::vector<std::string>{"windows.h", "first.h", "inc/second.h"}));
    ASSERT_EQ(tree.places.size(), 5u);
    EXPECT_EQ(tree.places[3].file, 2u);
    EXPECT_EQ(tree.places[3].line, 1u);
    EXPECT_EQ(tree.places[4].line, 5u);
    EXPECT_TRUE(tree.problems.empty());
}

TEST_F(HeaderTreeTest, QuotesLookBesideTheIncludingFileFirstAngledBracketsDoNot)
{
    write("windows.h", "#include <sub/a.h>\n");
    // Both lines ask for b.h from inside inc/sub. The quoted one finds the neighbour inc/sub/b.h,
    // the angled one goes to the include directory and finds inc/b.h. These are two files, so both
    // are read, and the order of the names tells which form found which.
    write("inc/sub/a.h", "#include \"b.h\"\n#include <b.h>\n");
    write("inc/sub/b.h", "#define NEAR_B 1\n");
    write("inc/b.h", "#define FAR_B 1\n");
    const HeaderTree tree = read("windows.h", {(dir / "inc").string()});
    EXPECT_EQ(names(tree), (std::vector<std::string>{"NEAR_B", "FAR_B"}));
}

// x.h stands in both include directories and the earlier one wins, so X_TWO is absent. y.h is in
// neither and is found beside the root, even though it is asked for in angled brackets.
TEST_F(HeaderTreeTest, IncludeDirectoriesInOrderThenTheRootsOwn)
{
    write("windows.h", "#include <x.h>\n#include <y.h>\n");
    write("one/x.h", "#define X_ONE 1\n");
    write("two/x.h", "#define X_TWO 1\n");
    write("y.h", "#define Y_BESIDE_ROOT 1\n");
    const HeaderTree tree = read("windows.h", {(dir / "one").string(), (dir / "two").string()});
    EXPECT_EQ(names(tree), (std::vector<std::string>{"X_ONE", "Y_BESIDE_ROOT"}));
}

TEST_F(HeaderTreeTest, NamesMatchIgnoringCaseWhenTheExactOneIsAbsent)
{
    // After C++ escaping the header holds two backslashes, Sub\\Part.h. They have to act as a
    // folder separator, and both parts have to match without regard to case, to reach SUB/PART.H.
    write("WINDOWS.H", "#include <winuser.h>\n#include \"Sub\\\\Part.h\"\n");
    write("WINUSER.H", "#define FROM_DOS 1\n");
    write("SUB/PART.H", "#define PART 1\n");
    const HeaderTree tree = read("WINDOWS.H");
    EXPECT_EQ(names(tree), (std::vector<std::string>{"FROM_DOS", "PART"}));
    EXPECT_TRUE(tree.problems.empty());
}

// Four includes lead to one file: the same name twice, a symbolic link, and a path with "./" in
// front. A single A shows that a file is known by what it is, not by the spelling of its path, and
// a repeat counts as no problem.
TEST_F(HeaderTreeTest, EachFileIsReadOnceEvenUnderAnotherName)
{
    write("windows.h", "#include \"a.h\"\n#include \"a.h\"\n#include \"link.h\"\n#include \"./a.h\"\n");
    write("a.h", "#define A 1\n");
    fs::create_symlink(dir / "a.h", dir / "link.h");
    const HeaderTree tree = read("windows.h");
    EXPECT_EQ(names(tree), (std::vector<std::string>{"A"}));
    EXPECT_TRUE(tree.problems.empty());
}

TEST_F(HeaderTreeTest, AFileIncludedAgainIsPassedOverMissingFilesAreSaid)
{
    // b.h includes a.h and windows.h while both are still being read, as
    // include guards allow: no cycle to report, each file read once.
    write("windows.h", "#include \"a.h\"\n#include <nosuch.h>\n#define END 1\n");
    write("a.h", "#define A 1\n#include \"b.h\"\n");
    write("b.h", "#include \"a.h\"\n#include \"windows.h\"\n#define B 1\n");
    const HeaderTree tree = read("windows.h");
    // b.h finds both its includes already begun and goes on to its own B; then the walk returns to
    // windows.h for END. Only the file that does not exist is left as a problem.
    EXPECT_EQ(names(tree), (std::vector<std::string>{"A", "B", "END"}));
    ASSERT_EQ(tree.problems.size(), 1u);
    EXPECT_EQ(tree.problems[0].kind, IncludeProblem::Kind::missing);
    EXPECT_EQ(tree.problems[0].name, "nosuch.h");
    EXPECT_TRUE(tree.problems[0].angled);
    // A problem's file is the one holding the #include, as a position in tree.files, not the file
    // that was looked for.
    EXPECT_EQ(tree.files[tree.problems[0].file], (dir / "windows.h").string());
    EXPECT_EQ(tree.problems[0].line, 2u);
}

TEST_F(HeaderTreeTest, FifosAndDirectoriesAreNotReadAndNeverWaitedOn)
{
    write("windows.h", "#include \"fifo.h\"\n#include \"dir.h\"\n#define AFTER 1\n");
    // Opening a FIFO for reading waits until someone writes to it, and nobody does here. A reader
    // that opened it in the ordinary way would hang this test rather than fail it.
    ASSERT_EQ(::mkfifo((dir / "fifo.h").c_str(), 0600), 0);
    fs::create_directory(dir / "dir.h");
    const HeaderTree tree = read("windows.h");
    EXPECT_EQ(names(tree), (std::vector<std::string>{"AFTER"}));
    ASSERT_EQ(tree.problems.size(), 2u);
    EXPECT_EQ(tree.problems[0].kind, IncludeProblem::Kind::unreadable);
    EXPECT_EQ(tree.problems[0].detail, "not a regular file");
    EXPECT_EQ(tree.problems[1].kind, IncludeProblem::Kind::unreadable);

    // The root itself.
    ASSERT_EQ(::mkfifo((dir / "root.h").c_str(), 0600), 0);
    const HeaderTree fifoRoot = read("root.h");
    // With the root unreadable nothing enters files, so the problem has no including file to point
    // at and carries the value none instead.
    EXPECT_TRUE(fifoRoot.files.empty());
    ASSERT_EQ(fifoRoot.problems.size(), 1u);
    EXPECT_EQ(fifoRoot.problems[0].file, IncludeProblem::none);
}

TEST_F(HeaderTreeTest, AChainDeeperThanTheLimitIsCut)
{
    // Every file also includes common.h, read once near the top: met again
    // deep down it is skipped as read, not reported as too deep.
    write("common.h", "#define COMMON 1\n");
    // With the limit at 200 this writes h0 to h204. The walk reads h0 to h199 and refuses h200, so
    // h205, which is not written, is not asked for and adds no second problem.
    for (std::size_t i = 0; i < nMaxIncludeDepth + 5; ++i)
        write("h" + std::to_string(i) + ".h", "#include \"common.h\"\n#define D" + std::to_string(i) +
                                                  " 1\n#include \"h" + std::to_string(i + 1) + ".h\"\n");
    const HeaderTree tree = read("h0.h");
    EXPECT_EQ(tree.files.size(), nMaxIncludeDepth + 1);  // the chain's 200 and common.h
    ASSERT_EQ(tree.problems.size(), 1u);
    EXPECT_EQ(tree.problems[0].kind, IncludeProblem::Kind::tooDeep);
}

// Only the semicolon separates. The colon of a drive letter stays within its entry, and a string
// of nothing but semicolons gives an empty list, not a list of empty names.
TEST(IncludeDirectories, SemicolonsSeparateAndEmptyEntriesGo)
{
    EXPECT_EQ(includeDirectories("a;;b;"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(includeDirectories(";;;"), std::vector<std::string>{});
    EXPECT_EQ(includeDirectories("C:\\INC;/usr/x"), (std::vector<std::string>{"C:\\INC", "/usr/x"}));
}

}  // namespace

namespace {

// Reads with wholeTree set: after what the root includes come the headers that no include reached.
// The plain read() of the base stays usable beside it for comparison.
class WholeTreeTest : public HeaderTreeTest {
protected:
    HeaderTree readWhole(const std::string& root, const std::vector<std::string>& include, unsigned threads = 0)
    {
        TreeReading how;
        how.wholeTree = true;
        how.threads = threads;
        return readHeaderTree((dir / root).string(), include, how);
    }

    // Every file and folder written so far made an hour old. A stamp taken
    // within a second of its file's change is kept as -1 (the next lookup
    // reads again), so readings compared stamp for stamp could otherwise
    // fall either side of that second, as they do under load.
    void ageEverything()
    {
        const timespec past{::time(nullptr) - 3600, 0};
        const timespec times[2] = {past, past};
        // Links are stamped themselves rather than their targets. The iterator does not yield the
        // directory it starts from, so that one needs the separate call after the loop.
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir))
            ASSERT_EQ(::utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
    }
};

TEST_F(WholeTreeTest, IncludesFirstThenEveryOtherHeaderInByteOrderOfPaths)
{
    write("src/windows.h", "#define W 1\n#include <z.h>\n");
    write("src/local.h", "#define LOCAL 1\n");
    write("src/deeper/not_read.h", "#define DEEPER 1\n");  // below windows.h, not INCLUDE: left alone
    write("inc/z.h", "#define Z 1\n");
    write("inc/b.H", "#define B 1\n");                 // any case of the suffix
    write("inc/sub/a.h", "#define SUB 1\n");           // INCLUDE's subdirectories too
    write("inc/notes.txt", "#define TXT 1\n");
    const std::string inc = (dir / "inc").string();
    const HeaderTree tree = readWhole("src/windows.h", {inc});
    // W and Z come by way of the includes. The rest follows by path: inc/b.H, inc/sub/a.h, then
    // src/local.h. The root's own folder is read without its subfolders, so DEEPER is missing, and
    // notes.txt lacks the suffix.
    EXPECT_EQ(names(tree), (std::vector<std::string>{"W", "Z", "B", "SUB", "LOCAL"}));
    EXPECT_EQ(fileNames(tree),
              (std::vector<std::string>{"src/windows.h", "inc/z.h", "inc/b.H", "inc/sub/a.h", "src/local.h"}));

    // Only what windows.h includes, as before.
    const HeaderTree included = read("src/windows.h", {inc});
    EXPECT_EQ(names(included), (std::vector<std::string>{"W", "Z"}));
}

// The counterpart of the case above: the folder is the same, but being named as an include
// directory opens its subfolders. W comes once, though windows.h is both the root and a header of
// that directory.
TEST_F(WholeTreeTest, WindowsHsOwnDirectoryIsReadDownWhenItIsAnIncludeDirectory)
{
    write("inc/windows.h", "#define W 1\n");
    write("inc/deeper/d.h", "#define D 1\n");
    EXPECT_EQ(names(readWhole("inc/windows.h", {(dir / "inc").string()})), (std::vector<std::string>{"W", "D"}));
}

TEST_F(WholeTreeTest, OneThreadOrManyGiveTheSameTreeOrderIncluded)
{
    std::string windows;
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        // The include names the next folder along, so it resolves only where the numbers happen to
        // agree: h3 asks for d4/h39.h, which exists because 39 % 7 is 4, while h1 asks for
        // d2/h13.h, which stands in d6. The tree thus mixes found and missing includes.
        write("inc/d" + std::to_string(i % 7) + "/h" + n + ".h",
              "#define H" + n + " " + n + "\n#include <d" + std::to_string((i + 1) % 7) + "/h" +
                  std::to_string((i * 13) % 300) + ".h>\n#define AFTER" + n + " H" + n + "\n");
        if (i % 11 == 0)
            windows += "#include <d" + std::to_string(i % 7) + "/h" + n + ".h>\n";
    }
    write("inc/windows.h", windows + "#include <missing.h>\n");
    ageEverything();
    const std::vector<std::string> inc{(dir / "inc").string()};
    const HeaderTree one = readWhole("inc/windows.h", inc, 1);
    for (const unsigned threads : {2u, 8u, 0u}) {
        const HeaderTree many = readWhole("inc/windows.h", inc, threads);
        EXPECT_EQ(many.files, one.files);
        // An ASSERT, because the loop below indexes both readings by the size of the first one.
        ASSERT_EQ(many.definitions.size(), one.definitions.size());
        for (std::size_t i = 0; i < one.definitions.size(); ++i) {
            EXPECT_EQ(many.definitions[i].name(), one.definitions[i].name());
            EXPECT_EQ(many.definitions[i].value(), one.definitions[i].value());
            EXPECT_EQ(many.places[i].file, one.places[i].file);
            EXPECT_EQ(many.places[i].line, one.places[i].line);
        }
        ASSERT_EQ(many.problems.size(), one.problems.size());
        EXPECT_EQ(many.stamps, one.stamps);
    }
    // The 300 numbered headers and windows.h, whether an include reached them or not.
    EXPECT_EQ(one.files.size(), 301u);
}

// The read-ahead follows the includes in an order of its own (the latest
// file's first include first), racing the walk: the tree must not show it.
// Here the include order runs against the byte order of the paths, a chain
// runs deeper than the limit (its cut file read later from less deep), one
// file is included from two places, one include is missing, one unclosed.
TEST_F(WholeTreeTest, IncludesFollowedAheadOnAnyThreadsGiveTheSameTree)
{
    // Counting windows.h as depth 1, c0 stands at 2 and c198 at 200, the last one allowed. The six
    // extra files make the chain c0 to c205, of which c199 to c205 lie beyond the limit on the
    // first way down.
    constexpr std::size_t nChain = nMaxIncludeDepth + 6;
    for (std::size_t i = 0; i < nChain; ++i) {
        const std::string n = std::to_string(i);
        // The next link is included before shared.h, so the walk goes to the bottom first and
        // meets shared.h only there. Swapping the two includes would let c0 read shared.h at once,
        // and its tooDeep problem would be gone.
        write("inc/zz/c" + n + ".h", "#ifdef C" + n + "\n#define C" + n + " " + n + "\n#endif\n#include \"c" +
                                         std::to_string(i + 1) + ".h\"\n#include <shared.h>\n#define AFTER_C" + n +
                                         " C" + n + "\n");
    }
    const std::string cut = std::to_string(nMaxIncludeDepth - 1);  // c199: too deep along the chain
    // The order of these lines matters. The chain comes first, so c199 is refused at depth 201
    // before this file includes it at depth 2, from where c200 to c205 follow. The line without
    // its closing bracket reads nothing; the complete line after it brings in a.h.
    write("inc/windows.h", "#define W 1\n#include <zz/c0.h>\n#include \"yy/m.h\"\n#include <nosuch.h>\n"
                           "#include <zz/c" + cut + ".h>\n#include <a.h\n#include <a.h>\n#define W_END 2\n");
    write("inc/yy/m.h", "#include \"../shared.h\"\n#if X > 1\n#define M 3\n#else\n#define M 4\n#endif\n"
                        "#include \"n.h\"\n");
    write("inc/yy/n.h", "#define N 5\n#include <missing_too.h>\n");
    write("inc/shared.h", "#ifndef SHARED\n#define SHARED 6\n#endif\n");
    write("inc/a.h", "#define A 7\n#include <b/b.h>\n");
    write("inc/b/b.h", "#define B 8\n#include <a.h>\n#include <yy/m.h>\n");
    // Starting at 10 keeps the numbers two digits wide, so byte order is number order. Includes
    // still bend it: r10 includes itself, while r11 leads to r17, r19, r33 and back to r11, all
    // read before r12.
    for (int i = 0; i < 40; ++i)  // the rest, each including one of the rest further on
        write("inc/r/r" + std::to_string(10 + i) + ".h", "#define R" + std::to_string(i) + " " + std::to_string(i) +
                                                             "\n#include <r/r" + std::to_string(10 + (i * 7) % 40) +
                                                             ".h>\n");
    ageEverything();
    const std::vector<std::string> inc{(dir / "inc").string()};
    const HeaderTree one = readWhole("inc/windows.h", inc, 1);

    // What the walk alone decides, whatever the reading did.
    const std::vector<std::string> files = fileNames(one);
    ASSERT_GE(files.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(files.begin(), files.begin() + 4),
              (std::vector<std::string>{"inc/windows.h", "inc/zz/c0.h", "inc/zz/c1.h", "inc/zz/c2.h"}));
    // windows.h, the 206 of the chain, then shared.h, m.h, n.h, a.h and b.h, and the 40 of the
    // rest: 252 files, each listed once.
    EXPECT_EQ(files.size(), 1 + nChain + 5 + 40u);
    const auto at = [&](const std::string& name) {
        return std::find(files.begin(), files.end(), name) - files.begin();
    };
    EXPECT_LT(at("inc/zz/c198.h"), at("inc/yy/m.h"));
    EXPECT_LT(at("inc/yy/m.h"), at("inc/zz/c" + cut + ".h"));  // put back, read from windows.h
    EXPECT_LT(at("inc/zz/c" + cut + ".h"), at("inc/a.h"));
    EXPECT_LT(at("inc/a.h"), at("inc/r/r10.h"));
    std::vector<std::pair<IncludeProblem::Kind, std::string>> kinds;
    for (const IncludeProblem& p : one.problems)
        kinds.emplace_back(p.kind, p.name);
    using K = IncludeProblem::Kind;
    // shared.h is first met at the foot of the chain, too deep, then read
    // from one file higher.
    EXPECT_EQ(kinds, (std::vector<std::pair<K, std::string>>{{K::tooDeep, "c" + cut + ".h"},
                                                             {K::tooDeep, "shared.h"},
                                                             {K::missing, "missing_too.h"},
                                                             {K::missing, "nosuch.h"},
                                                             {K::missing, "c" + std::to_string(nChain) + ".h"},
                                                             {K::unclosed, "a.h"}}));

    // 8 and 2 stand twice because threads may fall into another order on each run, so a repeated
    // count is a further check.
    for (const unsigned threads : {2u, 3u, 8u, 0u, 8u, 2u}) {
        SCOPED_TRACE(threads);
        const HeaderTree many = readWhole("inc/windows.h", inc, threads);
        EXPECT_EQ(many.files, one.files);
        ASSERT_EQ(many.definitions.size(), one.definitions.size());
        for (std::size_t i = 0; i < one.definitions.size(); ++i) {
            EXPECT_EQ(many.definitions[i].name(), one.definitions[i].name());
            EXPECT_EQ(many.definitions[i].value(), one.definitions[i].value());
            EXPECT_EQ(many.definitions[i].fallback(), one.definitions[i].fallback());
            EXPECT_EQ(many.places[i].file, one.places[i].file);
            EXPECT_EQ(many.places[i].line, one.places[i].line);
            // conditions holds an index into conditionTexts for each definition. The texts are
            // compared, not the indexes, and at() throws on an index out of range instead of
            // reading past the end.
            EXPECT_EQ(many.conditionTexts.at(many.conditions.at(i)), one.conditionTexts.at(one.conditions.at(i)));
        }
        ASSERT_EQ(many.problems.size(), one.problems.size());
        for (std::size_t i = 0; i < one.problems.size(); ++i) {
            EXPECT_EQ(many.problems[i].kind, one.problems[i].kind);
            EXPECT_EQ(many.problems[i].name, one.problems[i].name);
            EXPECT_EQ(many.problems[i].file, one.problems[i].file);
            EXPECT_EQ(many.problems[i].line, one.problems[i].line);
        }
        EXPECT_EQ(many.stamps, one.stamps);
    }
}

// Tens of thousands of definitions: the copier's arrays move as they grow
// and its last batches are many pages long, copied while the walk frees its
// own tables. Whatever the threads, the same definitions, places and
// conditions, in the same order.
TEST_F(WholeTreeTest, ManyPagesOfDefinitionsGiveTheSameTreeOnAnyThreads)
{
    std::string windows;
    for (int f = 0; f < 120; ++f) {
        std::string text = "#if LEVEL > " + std::to_string(f % 5) + "\n";
        // An #else follows definitions 0, 97, 194, 291 and 388, so the condition changes inside a
        // file. Every branch is read, which keeps the count at 400 definitions and the LAST after
        // the #endif.
        for (int d = 0; d < 400; ++d)
            text += "#define F" + std::to_string(f) + "_" + std::to_string(d) + " " + std::to_string(d) + "\n" +
                    (d % 97 == 0 ? "#else\n" : "");
        text += "#endif\n#define LAST" + std::to_string(f) + " 1\n";
        write("inc/m" + std::to_string(f / 10) + "/f" + std::to_string(f) + ".h", text);
        // Every ninth file, 0 to 117, is reached by an include; the other 106 are left to the pass
        // over the remaining headers.
        if (f % 9 == 0)
            windows += "#include <m" + std::to_string(f / 10) + "/f" + std::to_string(f) + ".h>\n";
    }
    write("inc/windows.h", windows);
    const std::vector<std::string> inc{(dir / "inc").string()};
    const HeaderTree one = readWhole("inc/windows.h", inc, 1);
    // 401 for each of the 120 files, 48,120 in all; windows.h has only includes and adds none.
    ASSERT_EQ(one.definitions.size(), 120u * 401u);
    for (const unsigned threads : {3u, 8u, 0u, 8u, 16u}) {
        SCOPED_TRACE(threads);
        const HeaderTree many = readWhole("inc/windows.h", inc, threads);
        EXPECT_EQ(many.files, one.files);
        ASSERT_EQ(many.definitions.size(), one.definitions.size());
        ASSERT_EQ(many.places.size(), one.places.size());
        ASSERT_EQ(many.conditions.size(), one.conditions.size());
        // Differences are added up and checked once, so a wrong order gives one failure with a
        // number instead of tens of thousands of messages.
        std::size_t differing = 0;
        for (std::size_t i = 0; i < one.definitions.size(); ++i)
            differing += many.definitions[i].name() != one.definitions[i].name() ||
                         many.definitions[i].value() != one.definitions[i].value() ||
                         many.places[i].file != one.places[i].file || many.places[i].line != one.places[i].line ||
                         many.conditionTexts.at(many.conditions[i]) != one.conditionTexts.at(one.conditions[i]);
        EXPECT_EQ(differing, 0u);
    }
}

// Large files are read ahead first, the rest in byte order, while the walk
// takes each in its own order: wherever the large files stand (included or
// not, first or last in byte order), the tree is the one a single thread
// reads.
TEST_F(WholeTreeTest, LargeFilesReadFirstGiveTheSameTreeOnAnyThreads)
{
    for (const int layout : {0, 1}) {
        SCOPED_TRACE(layout);
        std::string windows;
        for (int f = 0; f < 40; ++f) {
            // Layout 0 makes files 0, 9, 18, 27, 36 and 39 large, which includes the first and the
            // last by name. Layout 1 makes it 8, 17, 26, 35 and 38, with small files at both ends.
            const bool large = (f + layout) % 9 == 0 || f == 39 - layout;
            std::string text;
            // The padding comment brings a large file above 300,000 bytes, while a small one stays
            // under 400.
            for (int d = 0; d < (large ? 3000 : 20); ++d)
                text += "#define L" + std::to_string(f) + "_" + std::to_string(d) + " " + std::to_string(d + layout) +
                        (large ? " /* " + std::string(80, '-') + " */\n" : "\n");
            if (f % 4 == 1)
                text += "#include <l" + std::to_string(100 + (f * 7 + layout) % 40) + ".h>\n";
            write("inc/l" + std::to_string(100 + f) + ".h", text);
            // With layout 0 the large file 0 is among those included here, with layout 1 the large
            // file 26; other large files are met through another header or in the pass over the
            // rest.
            if (f % 5 == layout)
                windows += "#include <l" + std::to_string(100 + f) + ".h>\n";
        }
        // Both layouts use the same file names, so the second round replaces the first one's
        // headers and the count stays at 41.
        write("inc/windows.h", windows);
        const std::vector<std::string> inc{(dir / "inc").string()};
        const HeaderTree one = readWhole("inc/windows.h", inc, 1);
        ASSERT_EQ(one.files.size(), 41u);
        for (const unsigned threads : {2u, 3u, 8u, 16u}) {
            SCOPED_TRACE(threads);
            const HeaderTree many = readWhole("inc/windows.h", inc, threads);
            EXPECT_EQ(many.files, one.files);
            ASSERT_EQ(many.definitions.size(), one.definitions.size());
            ASSERT_EQ(many.places.size(), one.places.size());
            std::size_t differing = 0;
            for (std::size_t i = 0; i < one.definitions.size(); ++i)
                differing += many.definitions[i].name() != one.definitions[i].name() ||
                             many.definitions[i].value() != one.definitions[i].value() ||
                             many.places[i].file != one.places[i].file || many.places[i].line != one.places[i].line;
            EXPECT_EQ(differing, 0u);
            // The same files and directories in the same order (a time stamp
            // may read as racy in one reading and not in a later one).
            ASSERT_EQ(many.stamps.size(), one.stamps.size());
            for (std::size_t i = 0; i < one.stamps.size(); ++i) {
                EXPECT_EQ(many.stamps[i].path, one.stamps[i].path);
                EXPECT_EQ(many.stamps[i].id, one.stamps[i].id);
                EXPECT_EQ(many.stamps[i].size, one.stamps[i].size);
            }
        }
    }
}

TEST_F(WholeTreeTest, SixtyFiveThousandSixHundredHeadersAreNoLimit)
{
    // More files than the kernel allows mappings (65,530): none is kept open
    // or mapped after it is read.
    constexpr int nFiles = 65600;
    for (int i = 0; i < nFiles; ++i) {
        const std::string n = std::to_string(i);
        // The stream is a temporary that closes its file at the end of the statement, so the test
        // itself holds no more than one of these files open at a time.
        std::ofstream(dir / ("h" + n + ".h")) << "#define H" << n << " 1\n";
    }
    write("windows.h", "#define W 1\n");
    const HeaderTree tree = readWhole("windows.h", {dir.string()});
    EXPECT_EQ(tree.files.size(), nFiles + 1u);
    EXPECT_EQ(tree.definitions.size(), nFiles + 1u);
    EXPECT_TRUE(tree.problems.empty());
}

TEST_F(WholeTreeTest, StampsNameEveryHeaderAndEveryDirectoryTheReadingDependsOn)
{
    write("inc/windows.h", "#include \"sub/a.h\"\n");
    write("inc/sub/a.h", "#define A 1\n");
    const std::string inc = (dir / "inc").string();
    // The second include directory does not exist. It is still stamped, as absent, so the stamps
    // cover the places looked in and not only those found.
    const HeaderTree tree = readWhole("inc/windows.h", {inc, (dir / "gone").string()});
    std::vector<std::pair<SourceStamp::Kind, std::string>> stamps;
    for (const SourceStamp& s : tree.stamps)
        stamps.emplace_back(s.kind, fs::relative(s.path, dir).string());
    using K = SourceStamp::Kind;
    // The include directories come first in their given order, then the subfolder, then the files
    // as they were read. inc has one stamp although it is both the root's folder and an include
    // directory.
    EXPECT_EQ(stamps, (std::vector<std::pair<K, std::string>>{{K::directory, "inc"},
                                                              {K::absent, "gone"},
                                                              {K::directory, "inc/sub"},
                                                              {K::file, "inc/windows.h"},
                                                              {K::file, "inc/sub/a.h"}}));
    // Written a moment ago, so not to be trusted: the next lookup reads again.
    EXPECT_EQ(tree.stamps[3].modifiedNs, -1);
}

}  // namespace
