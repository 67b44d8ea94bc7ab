// A windows.h that defines no message itself, as MinGW-w64's and Wine's do:
// the scan follows its #include lines and reads the headers they name as if
// their lines stood at the #include. One with an entry of its own is read
// alone, as it always was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "table/header_parts.h"
#include "table/header_scan.h"
#include "table/message_filing.h"
#include "table/messages.h"
#include "table/word_map.h"
#include "tests/support/tables.h"
#include "tests/table/scan_fakes.h"
#include "tests/table/temp_files.h"

namespace {

namespace fs = std::filesystem;
using Walk = test_support::TableWalk;
using test_support::walkOf;

// The table of one header read alone, from memory.
Walk byOneReading(const std::string& header)
{
    // The fake is given windows.h and nothing else, so an #include in the text has no header
    // behind it and the expected table comes from these lines alone. That lets a test pass the
    // flattened text, or the text of windows.h itself, as the yardstick.
    CMapWordToOb map;
    FakeScanServices services;
    services.addFile("windows.h", header);
    EXPECT_EQ(buildMap(map, services), 1);
    return walkOf(map);
}

// Works on real files, because links, FIFOs and the case of names matter here. The expected tables
// come from byOneReading, which touches no disk.
class HeaderFollowTest : public ::testing::Test {
protected:
    temp_files::WorkDir work_{"follow"};

    // The parent directories are made first, so relative may name a subdirectory. Binary mode
    // keeps each CR LF as the test wrote it.
    void write(const std::string& relative, const std::string& text)
    {
        const fs::path path = work_.path() / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // Each call fills a table of its own, while services_ outlives it, so a test can ask
    // afterwards which headers were scanned and what was warned or traced.
    Walk scan()
    {
        CMapWordToOb map;
        EXPECT_EQ(buildMap(map, services_), 1);
        return walkOf(map);
    }

    RecordingSystemServices services_;
};

TEST_F(HeaderFollowTest, IncludedHeadersReadAsIfTheirLinesStoodAtTheInclude)
{
    // The lines differ in form on purpose: a CR LF end, spaces after the '#', quotes, and in a.h a
    // tab before the name. nosuch.h exists nowhere and must be passed over without a warning or a
    // trace.
    write("windows.h", "/* no message here */\n#include <a.h>\r\n#  include \"b.h\"\n#include <nosuch.h>\n");
    // The numbers collide so that order shows. WM_C takes 2 and WM_AFTER_C then replaces it; were
    // c.h read after the rest of a.h, WM_C would be left. Number 1 goes from WM_A to WM_C1 to
    // WM_B.
    write("inc/a.h", "#define WM_A 0x0001\n#include\t<c.h>\n#define WM_AFTER_C 0x0002\n");
    write("inc/c.h", "#define WM_C 0x0002\n#define WM_C1 0x0001\n");
    write("b.h", "#define WM_B 0x0001\n#define WM_B3 0x0003\n");
    ::setenv("INCLUDE", (work_.path() / "inc").c_str(), 1);
    EXPECT_EQ(scan(), byOneReading("#define WM_A 0x0001\n#define WM_C 0x0002\n#define WM_C1 0x0001\n"
                                   "#define WM_AFTER_C 0x0002\n#define WM_B 0x0001\n#define WM_B3 0x0003\n"));
    EXPECT_EQ(headersScanned(services_), (std::vector<std::string>{"windows.h", (work_.path() / "inc/a.h").string(),
                                                                    (work_.path() / "inc/c.h").string(),
                                                                    "b.h"}));  // beside windows.h, here
    EXPECT_TRUE(services_.warnings.empty());
    EXPECT_TRUE(services_.traces.empty());
}

TEST_F(HeaderFollowTest, AWindowsHWithOneEntryOfItsOwnIsReadAlone)
{
    // Every 16-bit windows.h: its table, walk and all, is that of its own lines.
    const std::string own = "#include <a.h>\n#define WM_SIZE 0x0005\n#define WM_CREATE 0x0001\n#include \"b.h\"\n";
    // b.h would add number 7 if it were followed. a.h would not show by name, since WM_SIZE comes
    // later with the same number, so the list of scanned headers is checked as well.
    write("windows.h", own);
    write("a.h", "#define WM_FROM_A 0x0005\n");
    write("b.h", "#define WM_FROM_B 0x0007\n");
    EXPECT_EQ(scan(), byOneReading(own));
    EXPECT_EQ(headersScanned(services_), std::vector<std::string>{"windows.h"});
}

TEST_F(HeaderFollowTest, EachFileOnceHoweverNamedCyclesAndDeadEndsPassedOver)
{
    // The names differ from the files in case, and sub\part.h uses a backslash for SUB/PART.H;
    // both must still be found. The #include_next line and the one naming a macro are not
    // followed, so the 3 from x.h stays out of the table.
    write("WINDOWS.H", "#include <WinUser.h>\n#include \"again.h\"\n#include <sub\\part.h>\n#include <fifo.h>\n"
                       "#include <dir.h>\n#include_next <x.h>\n#include WM_MACRO\n");
    // A cycle back to the first header and one to itself: without a record of the files already
    // visited the scan would go round until some limit stopped it.
    write("winuser.h", "#define WM_USER_1 0x0001\n#include \"WINDOWS.H\"\n#include \"winuser.h\"\n");
    fs::create_symlink(work_.path() / "winuser.h", work_.path() / "again.h");
    write("SUB/PART.H", "#define WM_PART 0x0002\n");
    write("x.h", "#define WM_NEXT 0x0003\n");
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so the scan
    // must pass it over instead of hanging. The directory dir.h is the other name that exists but
    // is no regular file.
    ASSERT_EQ(::mkfifo((work_.path() / "fifo.h").c_str(), 0600), 0);
    fs::create_directory(work_.path() / "dir.h");
    EXPECT_EQ(scan(), byOneReading("#define WM_USER_1 0x0001\n#define WM_PART 0x0002\n"));
}

TEST_F(HeaderFollowTest, ADanglingLinkAlongIncludeHidesNoLaterHeader)
{
    write("windows.h", "#include <winuser.h>\n");
    fs::create_directories(work_.path() / "one");
    // The link's target is never created, so one/winuser.h is a directory entry with no file
    // behind it. The search has to go on to the next directory of INCLUDE.
    fs::create_symlink(work_.path() / "gone.h", work_.path() / "one" / "winuser.h");
    write("two/winuser.h", "#define WM_TWO 0x0002\n");
    ::setenv("INCLUDE", ((work_.path() / "one").string() + ";" + (work_.path() / "two").string()).c_str(), 1);
    EXPECT_EQ(scan(), byOneReading("#define WM_TWO 0x0002\n"));
}

TEST_F(HeaderFollowTest, IncludesNestDeeperThanTheLimitAreNotFollowed)
{
    // windows.h counts as depth 1, so h2.h is at depth 2 and so on. The chain is written past the
    // limit, so it is the limit and not a lack of files that ends the scan. The decimal digits of
    // i are read as hexadecimal, which still gives each header a number of its own.
    write("windows.h", "#include \"h2.h\"\n");
    for (std::size_t i = 2; i <= nMaxFollowedDepth + 3; ++i)
        write("h" + std::to_string(i) + ".h", "#define WM_D" + std::to_string(i) + " 0x" + std::to_string(i) +
                                                  "\n#include \"h" + std::to_string(i + 1) + ".h\"\n");
    const Walk walk = scan();
    ASSERT_EQ(walk.size(), nMaxFollowedDepth - 1);  // windows.h is the first of the chain
    EXPECT_EQ(headersScanned(services_).size(), nMaxFollowedDepth);
}

// A followed header large enough to be read in parts gives the table of one
// reading, its includes visited at their places.
TEST_F(HeaderFollowTest, ALargeFollowedHeaderReadInPartsGivesTheTableOfOneReading)
{
    // big is the header as written to disk, and flat is the same text with each #include replaced
    // by the line of the header it names.
    std::string big;
    std::string flat;
    std::mt19937 random(5);
    int nIncludes = 0;
    while (big.size() < 9 * 1024 * 1024) {
        char line[80];
        const unsigned id = random() % 6000;
        if (random() % 50000 == 0) {
            // The count goes up while the name is built, so small0.h defines WM_SMALL1. The lines
            // below all use the raised count and so agree with each other.
            const std::string name = "small" + std::to_string(nIncludes++) + ".h";
            write(name, "#define WM_SMALL" + std::to_string(nIncludes) + " 0x" + std::to_string(id % 100) + "\n");
            big += "#include \"" + name + "\"\r\n";
            flat += "#define WM_SMALL" + std::to_string(nIncludes) + " 0x" + std::to_string(id % 100) + "\n";
            continue;
        }
        // Both formats take the same arguments, and about a quarter of the lines define nothing.
        // The largest number is 5999 * 7 = 41993, which fits in 16 bits. Numbers repeat often, so
        // a part filed out of order can leave the wrong name.
        std::snprintf(line, sizeof line, random() % 4 ? "#define WM_M%u 0x%04x%s" : "int f%u(int, %u);%s", id, id * 7,
                      random() % 8 ? "\n" : "\r\n");
        big += line;
        flat += line;
    }
    ASSERT_GT(nIncludes, 3);
    // windows.h has no entry of its own, which is what makes the scan follow it to big.h.
    write("windows.h", "#include \"big.h\"\n");
    write("big.h", big);
    EXPECT_EQ(scan(), byOneReading(flat));
}

// The parts' filing with includes visited at their places, in every layout:
// a visit that files an entry shows where it came.
TEST(HeaderPartsIncludes, VisitedAtTheirPlacesInEveryLayout)
{
    std::string header;
    std::string flat;
    std::mt19937 random(9);
    for (int i = 0; i < 3000; ++i) {
        const unsigned id = random() % 64;
        std::string line;
        if (random() % 10 == 0) {
            line = "#include <i" + std::to_string(i) + ".h>";
            flat += "#define WM_INC_i" + std::to_string(i) + ".h 0x" + std::to_string(id) + "\n";
        } else {
            line = "#define WM_N" + std::to_string(i) + " 0x" + std::to_string(id);
            flat += line + "\n";
        }
        // The comment with the number goes in before the line end, two characters back for CR LF
        // and one for LF, so the line end stays whole.
        header += line + (random() % 5 ? "\n" : "\r\n");
        // The visit below files under the number its line had.
        if (line.front() == '#' && line[1] == 'i')
            header.insert(header.size() - (header.back() == '\n' && header[header.size() - 2] == '\r' ? 2 : 1),
                          " /* " + std::to_string(id) + " */");
    }
    // From parts of a single byte, which cut every line, to one part larger than the whole header.
    const ScanLayout layouts[] = {{1, 1, 1}, {64, 5, 2}, {199, 200, 3}, {1000, 64, 2}, {1 << 20, 4096, 1}};
    for (const ScanLayout& layout : layouts) {
        CMapWordToOb map;
        IncludeLines includes;
        std::size_t nVisits = 0;
        // The visit files into the same table as the parts do, so an early or late call changes
        // which name a number ends with.
        includes.visit = [&map, &header, &nVisits](const IncludeLine& include) {
            ++nVisits;
            const std::size_t at = header.find("<" + include.name + "> /* ");
            const unsigned id = static_cast<unsigned>(std::stoul(header.substr(at + include.name.size() + 6)));
            // The digits are read again as hexadecimal, as the scan reads them in flat: 37 becomes
            // 0x37, which is 55.
            fileMessage(map, static_cast<WORD>(std::stoul(std::to_string(id), nullptr, 16)), "INC_" + include.name);
        };
        fileHeaderBytes(map, header, layout, includes);
        EXPECT_EQ(walkOf(map), byOneReading(flat)) << layout.partBytes << "/" << layout.blockBytes;
        // About 300 of the 3000 lines are includes; this makes sure the comparison really covered
        // many visits.
        EXPECT_GT(nVisits, 200u);
    }
}

}  // namespace
