/*
 * Runs buildMap over headers held in memory and checks its result, the table, and the warnings,
 * traces and opened files that the fake services record. A test first gives the fake its files,
 * environment and, where needed, read sizes or a point of failure, and then scans. The table is
 * not cleared by the scan, so entries put in beforehand show what is kept and what is replaced. A
 * result of 0 means that no header was read and 1 that one was; errors while reading or filing
 * arrive as exceptions, with the earlier entries still in the table.
 */
#include "table/header_scan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

#include "scan_fakes.h"
#include "table/exceptions.h"
#include "table/messages.h"
#include "table/word_map.h"
#include "tests/support/tables.h"

namespace {

using Table = test_support::TableContents;
using test_support::contentsOf;
using test_support::putMessage;

const char* const kHeaderPath = "windows.h";  // the current directory's, by its relative name

// GoogleTest makes a new fixture object for each test, so services and map start fresh. Tests that
// scan more than one header use local ones for the extra scans.
class BuildMap : public ::testing::Test {
protected:
    // Scans content as the current directory's windows.h.
    int scan(const std::string& content)
    {
        services.addFile(kHeaderPath, content);
        return buildMap(map, services);
    }

    FakeScanServices services;
    CMapWordToOb map;
};

// WM_COMMAND has an expression for its value and WMSZ_LEFT has neither the WM_ prefix nor a
// hexadecimal number, so neither is filed. The lines inside the #ifndef are filed whether or not
// its name is defined.
const char* const kSampleHeader =
    "/* windows.h for the tests */\n"
    "#ifndef NOWINMESSAGES\n"
    "#define WM_NULL             0x0000\n"
    "#define WM_CREATE           0x0001\n"
    "#define WM_SIZE             0x0005\n"
    "#define WM_KEYFIRST         0x0100\n"
    "#define WM_USER             0x0400\n"
    "#define WM_COMMAND          (WM_USER-0x300)\n"
    "#define WMSZ_LEFT           1\n"
    "int FAR PASCAL MessageBox(HWND, LPCSTR, LPCSTR, UINT);\n"
    "\n"
    "#endif\n";

const Table kSampleTable = {
    {0x0000, "WM_NULL"}, {0x0001, "WM_CREATE"}, {0x0005, "WM_SIZE"}, {0x0100, "WM_KEYFIRST"}, {0x0400, "WM_USER"},
};

}  // namespace

TEST_F(BuildMap, NotFoundWarnsAndLeavesTheTable)
{
    // An entry from before the scan shows that a failed search does not empty the table.
    putMessage(map, 7, "WM_KEPT");
    services.env["INCLUDE"] = "/a;/b";
    EXPECT_EQ(buildMap(map, services), 0);
    EXPECT_EQ(services.warnings, std::vector<std::string>{"Cannot Find File.|Msg Scout|48"});
    EXPECT_TRUE(services.traces.empty());
    EXPECT_TRUE(services.opened.empty());
    EXPECT_EQ(contentsOf(map), (Table{{7, "WM_KEPT"}}));
}

TEST_F(BuildMap, OpenFailureTracesAndDoesNotGoOnToInclude)
{
    // Found in the current directory (a directory, say) but not openable.
    services.entries.insert(kHeaderPath);
    // /inc holds a good header, so a scan that went on after the failed open would fill the table
    // and add to the lists of paths looked up and opened.
    services.env["INCLUDE"] = "/inc";
    services.addFile("/inc/windows.h", kSampleHeader);
    EXPECT_EQ(buildMap(map, services), 0);
    EXPECT_EQ(services.traces, std::vector<std::string>{"File could not be opened "});
    EXPECT_TRUE(services.warnings.empty());
    EXPECT_EQ(services.opened, std::vector<std::string>{kHeaderPath});
    EXPECT_EQ(services.lookedUp, std::vector<std::string>{kHeaderPath});
    EXPECT_TRUE(map.IsEmpty());
}

TEST_F(BuildMap, FilesEveryMessageDefinition)
{
    EXPECT_EQ(scan(kSampleHeader), 1);
    EXPECT_EQ(contentsOf(map), kSampleTable);
    EXPECT_TRUE(services.warnings.empty());
    EXPECT_TRUE(services.traces.empty());
    EXPECT_TRUE(services.fileClosed);
}

TEST_F(BuildMap, ReadsTheHeaderFoundOnInclude)
{
    // /none holds no header, so the search must reach the second directory. That one ends in a
    // slash, while the file is registered with a single slash before its name.
    services.env["INCLUDE"] = "/none;/inc/";
    services.addFile("/inc/windows.h", kSampleHeader);
    EXPECT_EQ(buildMap(map, services), 1);
    EXPECT_EQ(contentsOf(map), kSampleTable);
}

TEST_F(BuildMap, HeadersWithoutEntriesStillSucceed)
{
    // An empty text, one that ends at its first byte, and one whose number lacks the 0x. Each gets
    // its own table and services, so nothing carries over from the round before.
    for (const char* content : {"", "\x1A#define WM_SIZE 0x0005\n", "int x;\n#define WM_X 5\n"}) {
        SCOPED_TRACE(content);
        CMapWordToOb empty;
        FakeScanServices s;
        s.addFile(kHeaderPath, content);
        EXPECT_EQ(buildMap(empty, s), 1);
        EXPECT_TRUE(empty.IsEmpty());
        EXPECT_TRUE(s.warnings.empty());
    }
}

TEST_F(BuildMap, LastDefinitionOfANumberWins)
{
    // Number 5 goes from WM_OLD to WM_SIZE to WM_RESIZE, since 0x05 and 0x0005 are the same key.
    // WM_X has no 0x and WM_Y has no digits after it, so neither is filed; taking the bare 0x as
    // zero would add a second entry.
    putMessage(map, 0x0005, "WM_OLD");
    EXPECT_EQ(scan("#define WM_SIZE 0x0005\n#define WM_X 5\n#define WM_RESIZE 0x05\n#define WM_Y 0x\n"), 1);
    EXPECT_EQ(contentsOf(map), (Table{{0x0005, "WM_RESIZE"}}));
    EXPECT_EQ(map.GetCount(), 1);
}

TEST_F(BuildMap, ReplacesARecordOfAnotherKind)
{
    // The map owns any CObject, so the record under a number need not be a CMessages. The scan has
    // to replace such a record, not write a name into it.
    struct Other : CObject {};
    map.SetAt(0x0005, std::make_unique<Other>());
    EXPECT_EQ(scan("#define WM_SIZE 0x0005\n"), 1);
    EXPECT_EQ(contentsOf(map), (Table{{0x0005, "WM_SIZE"}}));
}

TEST_F(BuildMap, CRLFLineEndsGiveTheSameTable)
{
    std::string crlf;
    for (const char* p = kSampleHeader; *p; ++p)
        crlf += *p == '\n' ? std::string("\r\n") : std::string(1, *p);
    // Reads of one byte put the CR and the LF of every line end into different reads.
    services.chunkSize = [] { return std::size_t{1}; };
    EXPECT_EQ(scan(crlf), 1);
    EXPECT_EQ(contentsOf(map), kSampleTable);
}

TEST_F(BuildMap, NothingAfter0x1AIsRead)
{
    // The 0x1A comes straight after the number of WM_B, so that line is cut short yet still filed.
    EXPECT_EQ(scan("#define WM_A 0x1\n#define WM_B 0x2\x1A\n#define WM_C 0x3\n"), 1);
    EXPECT_EQ(contentsOf(map), (Table{{1, "WM_A"}, {2, "WM_B"}}));
}

TEST_F(BuildMap, LastLineWithoutLineEnd)
{
    EXPECT_EQ(scan("int x;\n#define WM_LAST 0xFFFF"), 1);
    EXPECT_EQ(contentsOf(map), (Table{{0xFFFF, "WM_LAST"}}));
}

TEST_F(BuildMap, LongLineIsMatchedPieceByPiece)
{
    // Characters 200 on of a 250-character line have the form of a definition.
    std::string line(199, ' ');
    // A piece holds 199 characters, so the spaces fill the first one and the definition begins the
    // second. It is 20 characters long, which leaves 31 spaces to bring the line to 250.
    line += "#define WM_TAIL 0x77";
    line += std::string(250 - line.size(), ' ');
    line += "\n";
    const std::string longName(60, 'L');
    EXPECT_EQ(scan("#define WM_" + longName + " 0x1\n" + line), 1);
    EXPECT_EQ(contentsOf(map), (Table{{0x0001, "WM_" + longName}, {0x0077, "WM_TAIL"}}));
}

TEST_F(BuildMap, AnyChunkingGivesTheSameTable)
{
    std::string header;
    std::mt19937 random(7);
    // 3000 definitions share 2048 possible numbers, so many replace earlier ones and the order of
    // filing matters. Every third one ends in CR LF.
    for (int i = 0; i < 3000; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "#define WM_M%d 0x%04x%s", i, static_cast<unsigned>(random() % 0x800),
                      i % 3 ? "\n" : "\r\n");
        header += line;
        header += i % 5 ? "int f(void);\n" : "\r\n";
    }
    Table whole;
    {
        CMapWordToOb m;
        FakeScanServices s;
        s.addFile(kHeaderPath, header);
        ASSERT_EQ(buildMap(m, s), 1);
        whole = contentsOf(m);
    }
    ASSERT_GT(whole.size(), 1000u);
    // Sizes run from 1 to 97 bytes, never 0, so reads end at changing places within lines and line
    // ends.
    services.chunkSize = [&] { return std::size_t{1} + random() % 97; };
    EXPECT_EQ(scan(header), 1);
    EXPECT_EQ(contentsOf(map), whole);
}

TEST_F(BuildMap, ReadErrorPropagatesAndKeepsWhatWasFiled)
{
    const std::string header = "#define WM_A 0x1\n#define WM_B 0x2\n#define WM_C 0x3\n";
    services.addFile(kHeaderPath, header);
    // Set after addFile, since it changes the entry made there. Each line has 17 characters, so
    // the failure is at offset 34, just after two whole lines.
    services.files[kHeaderPath].failAt = header.find("#define WM_C");
    services.chunkSize = [] { return std::size_t{5}; };
    EXPECT_THROW(buildMap(map, services), CFileException);
    EXPECT_EQ(contentsOf(map), (Table{{1, "WM_A"}, {2, "WM_B"}}));
    EXPECT_TRUE(services.fileClosed);
}

TEST_F(BuildMap, FullTablePropagatesAndKeepsWhatWasFiled)
{
    std::string header;
    // The loop includes nMaxCount itself, which makes one distinct number more than the table can
    // hold, and filing that last one throws.
    for (unsigned id = 0; id <= static_cast<unsigned>(CMapWordToOb::nMaxCount); ++id) {
        char line[48];
        std::snprintf(line, sizeof line, "#define WM_N%u 0x%x\n", id, id);
        header += line;
    }
    header += "#define WM_AFTER 0x1\n";
    EXPECT_THROW(scan(header), std::length_error);
    EXPECT_EQ(map.GetCount(), CMapWordToOb::nMaxCount);
    // Numbers start at 0, so the last one that fits is nMaxCount - 1, here 32766, and the next has
    // no entry.
    const CMessages* last = LookupMessage(map, static_cast<WORD>(CMapWordToOb::nMaxCount - 1));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->messageText, "WM_N32766");
    EXPECT_EQ(LookupMessage(map, static_cast<WORD>(CMapWordToOb::nMaxCount)), nullptr);
    EXPECT_EQ(LookupMessage(map, 1)->messageText, "WM_N1");  // the line after the failure never ran
    EXPECT_TRUE(services.fileClosed);
}
