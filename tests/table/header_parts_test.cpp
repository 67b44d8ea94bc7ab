// The scan of a large header in parts side by side against one reading from
// start to end: the same table, walk order included, whatever the parts, the
// blocks and the threads, and wherever a CR LF, a long line or a 0x1A falls.
#include "table/header_parts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "table/exceptions.h"
#include "table/header_scan.h"
#include "table/message_filing.h"
#include "table/messages.h"
#include "table/rows.h"
#include "table/word_map.h"
#include "tests/support/tables.h"
#include "tests/table/scan_fakes.h"
#include "tests/table/temp_files.h"

namespace {

using Walk = test_support::TableWalk;
using test_support::putMessage;
using test_support::walkOf;

// The table as the reader makes it, reading the header from start to end.
Walk byOneReading(const std::string& header, bool prefilled = false)
{
    CMapWordToOb map;
    if (prefilled) {
        putMessage(map, 0x0002, "WM_EARLIER");
        putMessage(map, 0x0777, "WM_KEPT");
    }
    FakeScanServices services;
    services.addFile("windows.h", header);
    EXPECT_EQ(buildMap(map, services), 1);
    return walkOf(map);
}

Walk inParts(const std::string& header, const ScanLayout& layout, bool prefilled = false)
{
    CMapWordToOb map;
    if (prefilled) {
        putMessage(map, 0x0002, "WM_EARLIER");
        putMessage(map, 0x0777, "WM_KEPT");
    }
    fileHeaderBytes(map, header, layout);
    return walkOf(map);
}

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

const ScanLayout kLayouts[] = {
    {1, 1, 1}, {7, 13, 1}, {64, 5, 2}, {199, 200, 1}, {200, 199, 3}, {1000, 64, 2}, {1 << 20, 4096, 1},
};

}  // namespace

TEST(HeaderParts, EveryLayoutGivesTheTableOfOneReading)
{
    struct Case {
        const char* what;
        std::string header;
    };
    const Case cases[] = {
        {"plain and CR LF lines, later lines replacing earlier ones",
         "/* windows.h */\n#define WM_NULL 0x0000\r\n#define WM_SIZE 0x0005\n#ifdef X\r\n"
         "#define WM_NULL2 0x0000\n#define WM_USER 0x0400\r\n#define WM_SIZE 0x0005 /* again */\n"},
        {"a definition at columns 199 and 398 of a long line, and one at 200",
         repeat('x', 199) + "#define WM_AT199 0x0199" + repeat('y', 176) + "#define WM_AT398 0x0398\n" +
             repeat('z', 200) + "#define WM_AT200 0x0200\n#define WM_AFTER 0x0001\n"},
        {"a definition at column 199 of a line that starts far before it",
         "#define WM_A 0x0001\n" + repeat('q', 199) + "#define WM_B 0x0002\n" + repeat('r', 398) + "#define WM_C 0x3\n"},
        {"a line of 199 characters, and one of 198 with its CR LF",
         repeat('a', 199) + "\n#define WM_ONE 0x0001\n" + repeat('b', 198) + "\r\n#define WM_TWO 0x0002\r\n"},
        {"a CR LF where a piece ends",
         repeat('c', 197) + "\r\n#define WM_CR 0x0003\r\n" + repeat('d', 199) + "\r\n#define WM_D 0x0004\n"},
        {"a lone CR inside a line and at its start",
         "#define WM_C\r0x0003\n\r#define WM_NOT 0x0009\n#define\rWM_E 0x000E\r\r\n"},
        {"0x1A ends the text, also inside a piece",
         "#define WM_A 0x0001\n#define WM_B 0x0002\x1A\n#define WM_LOST 0x0003\n"},
        {"0x1A right after a line end", "#define WM_A 0x0001\n\x1A#define WM_LOST 0x0003\n"},
        {"a NUL ends what a match sees", std::string("#define WM_\0X 0x0001\n#define WM_Y\0 0x2\n#define WM_Z 0x0\0\n", 56)},
        {"no line end at the end", "#define WM_A 0x0001\n#define WM_LAST 0x0002"},
        {"pieces of a long line made only of '#'", repeat('#', 1000) + "\n#define WM_A 0x0001\n"},
        {"nothing at all", ""},
    };
    for (const Case& c : cases)
        for (const ScanLayout& layout : kLayouts) {
            const std::string label = std::string(c.what) + ", parts of " + std::to_string(layout.partBytes) +
                                      ", blocks of " + std::to_string(layout.blockBytes);
            EXPECT_EQ(inParts(c.header, layout), byOneReading(c.header)) << label;
            EXPECT_EQ(inParts(c.header, layout, true), byOneReading(c.header, true)) << label << ", prefilled";
        }
}

// A '#' in the first piece of a long line (its first 199 characters) is no
// sign of where the next piece starts: the definition at offset 199 is its own
// piece and is filed, by one reading and in every layout of parts.
TEST(HeaderParts, HashInTheFirstPieceLeavesTheDefinitionAtOffset199)
{
    const std::string around = "#define WM_BEFORE 0x0001\n#define WM_AT199 0x0199\n#define WM_AFTER 0x0002\n";
    const Walk expected = byOneReading(around);
    ASSERT_EQ(expected.size(), 3u);
    for (const std::size_t hashAt : {0, 1, 7, 100, 190, 198}) {
        std::string first = repeat('x', 199);
        // A lone '#', or the start of a definition cut off by the piece's end.
        first.replace(hashAt, std::min<std::size_t>(8, 199 - hashAt), std::string("#define ").substr(0, 199 - hashAt));
        const std::string header = "#define WM_BEFORE 0x0001\n" + first + "#define WM_AT199 0x0199\n#define WM_AFTER 0x0002\n";
        ASSERT_EQ(header.find("#define WM_AT199") - header.find('\n') - 1, 199u);
        EXPECT_EQ(byOneReading(header), expected) << "'#' at " << hashAt;
        for (const ScanLayout& layout : kLayouts)
            EXPECT_EQ(inParts(header, layout), expected) << "'#' at " << hashAt << ", parts of " << layout.partBytes;
    }
}

TEST(HeaderParts, RandomHeadersInRandomLayouts)
{
    std::mt19937 random(1995);
    const std::string pieces[] = {"#define WM_", "#define", " ", "\t", "0x", "\r\n", "\n", "\r", "#", "A", "B1",
                                  "-", std::string(1, '\0'), "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ"};
    for (int round = 0; round < 300; ++round) {
        std::string header;
        const int n = static_cast<int>(random() % 400);
        for (int i = 0; i < n; ++i) {
            if (random() % 3 == 0) {
                char line[40];
                std::snprintf(line, sizeof line, "#define WM_N%u 0x%x\n", static_cast<unsigned>(random() % 50),
                              static_cast<unsigned>(random() % 64));
                header += line;
            } else {
                header += pieces[random() % std::size(pieces)];
            }
        }
        if (random() % 10 == 0)
            header.insert(random() % (header.size() + 1), 1, '\x1A');
        const ScanLayout layout{1 + random() % 600, 1 + random() % 300, 1 + static_cast<unsigned>(random() % 3)};
        ASSERT_EQ(inParts(header, layout), byOneReading(header))
            << "round " << round << ", parts of " << layout.partBytes << ", blocks of " << layout.blockBytes;
    }
}

// The '#' are found 64 bytes at a time where the processor allows: around
// the edges of those 64 bytes, of a block and of the text, with a 0x1A and a
// definition cut off by the text's end, that search and the plain one give
// the table of one reading, in layouts whose blocks end anywhere.
TEST(HeaderParts, BothSearchesForHashesFindTheSame)
{
    std::vector<std::string> headers;
    for (const std::size_t lead : {0, 1, 30, 31, 32, 33, 62, 63, 64, 65, 127, 128}) {
        std::string header = repeat(' ', lead) + "\n";
        for (int i = 0; i < 40; ++i)
            header += "#define WM_N" + std::to_string(i) + repeat(' ', static_cast<std::size_t>(i % 7)) + " 0x" +
                      std::to_string(i) + "\n#" + repeat('#', static_cast<std::size_t>(i % 3)) + "\n";
        headers.push_back(header);
        headers.push_back(header + "#define WM_LAST 0x7");  // ends inside its last definition
        headers.push_back(header.substr(0, header.size() / 2) + "\x1A" + header.substr(header.size() / 2));
        headers.push_back(repeat('#', lead) + "\n#define WM_X 0x1\n" + repeat('#', 64 + lead));
    }
    for (const std::string& header : headers) {
        const Walk expected = byOneReading(header);
        for (ScanLayout layout : {ScanLayout{1 << 20, 64, 1}, ScanLayout{1 << 20, 65, 1}, ScanLayout{1 << 20, 4096, 1},
                                  ScanLayout{300, 63, 2}, ScanLayout{97, 1, 3}}) {
            for (const bool plain : {false, true}) {
                layout.plainSearch = plain;
                EXPECT_EQ(inParts(header, layout), expected)
                    << header.size() << " bytes, blocks of " << layout.blockBytes << (plain ? ", plain" : "");
            }
        }
    }
}

// The 64-byte search notes a 0x1A as it goes, and a block where it met one
// is searched again as far as its text goes: a 0x1A anywhere, in a block's
// own bytes, in the piece that runs past its end or in its last few bytes,
// ends the text exactly where one reading ends it.
TEST(HeaderParts, A0x1AAnywhereEndsTheTextAsOneReadingEndsIt)
{
    std::string header;
    for (int i = 0; i < 12; ++i)
        header += "#define WM_N" + std::to_string(i) + repeat(' ', static_cast<std::size_t>(i % 5)) + " 0x" +
                  std::to_string(i + 1) + "\n";
    for (std::size_t at = 0; at <= header.size(); ++at) {
        const std::string cut = header.substr(0, at) + "\x1A" + header.substr(at);
        const Walk expected = byOneReading(cut);
        for (ScanLayout layout : {ScanLayout{1 << 20, 64, 1}, ScanLayout{1 << 20, 100, 1}, ScanLayout{150, 37, 2}}) {
            for (const bool plain : {false, true}) {
                layout.plainSearch = plain;
                ASSERT_EQ(inParts(cut, layout), expected)
                    << "0x1A at " << at << ", blocks of " << layout.blockBytes << (plain ? ", plain" : "");
            }
        }
    }
}

TEST(HeaderParts, FullTableStopsWhereOneReadingStops)
{
    // Numbers that come again after the table is full keep the name they had
    // when it filled up.
    std::string header = "#define WM_FIRST 0x0001\n";
    for (unsigned id = 0; id <= static_cast<unsigned>(CMapWordToOb::nMaxCount); ++id) {
        char line[48];
        std::snprintf(line, sizeof line, "#define WM_N%u 0x%x\n", id, id);
        header += line;
    }
    header += "#define WM_AFTER 0x1\n";

    CMapWordToOb reading;
    FakeScanServices services;
    services.addFile("windows.h", header);
    EXPECT_THROW(buildMap(reading, services), std::length_error);

    CMapWordToOb parts;
    EXPECT_THROW(fileHeaderBytes(parts, header, ScanLayout{100000, 8192, 3}), std::length_error);
    EXPECT_EQ(walkOf(parts), walkOf(reading));
    EXPECT_EQ(LookupMessage(parts, 1)->messageText, "WM_N1");
}

namespace {

// A file that can be read at any offset and fails for the bytes from failFrom on.
class FailingFile : public ByteSource {
public:
    FailingFile(std::string content, std::size_t failFrom) : content_(std::move(content)), failFrom_(failFrom) {}
    std::size_t read(char*, std::size_t) override { throw std::logic_error("read at offsets only"); }
    std::optional<std::uint64_t> sizeForReadsAt() override { return content_.size(); }
    std::size_t readAt(char* buffer, std::size_t size, std::uint64_t offset) override
    {
        if (offset + size > failFrom_)
            throw CFileException(CFileException::generic, EIO, "windows.h: read failed");
        return content_.copy(buffer, size, static_cast<std::size_t>(offset));
    }

private:
    std::string content_;
    std::size_t failFrom_;
};

}  // namespace

TEST(HeaderParts, ReadErrorKeepsTheEntriesOfTheTextBeforeIt)
{
    std::string header;
    for (unsigned id = 0; id < 2000; ++id) {
        char line[48];
        std::snprintf(line, sizeof line, "#define WM_N%u 0x%x\n", id, id);
        header += line;
    }
    for (const std::size_t failFrom : {std::size_t{0}, std::size_t{10}, header.size() / 3, header.size() - 5}) {
        FailingFile file(header, failFrom);
        CMapWordToOb map;
        EXPECT_THROW(fileHeaderFile(map, file, header.size(), ScanLayout{4096, 512, 3}), CFileException);
        // The entries are those of the first lines, all read before the failure.
        const auto kept = static_cast<unsigned>(map.GetCount());
        ASSERT_LT(kept, 2000u);
        const std::string before = header.substr(0, header.find("#define WM_N" + std::to_string(kept) + " "));
        EXPECT_LE(before.size(), failFrom);
        EXPECT_EQ(walkOf(map), byOneReading(before)) << failFrom;
    }
}

TEST(HeaderParts, SystemServicesReadALargeHeaderInPartsSideBySide)
{
    // Large enough for the scan to cut it into parts; CR LF here and there.
    temp_files::WorkDir work("parts");
    std::string header;
    std::mt19937 random(3);
    while (header.size() < 9 * 1024 * 1024) {
        char line[80];
        const unsigned id = random() % 6000;
        std::snprintf(line, sizeof line, random() % 4 ? "#define WM_M%u 0x%04x%s" : "int f%u(int, %u);%s", id, id * 7,
                      random() % 8 ? "\n" : "\r\n");
        header += line;
    }
    std::ofstream(work.path() / "windows.h", std::ios::binary) << header;

    // Read, as the window reads it, and mapped, as the command line does.
    for (const bool mapped : {false, true}) {
        RecordingSystemServices services;  // the work directory is the current one
        if (mapped)
            services.leaveMappingsToExit();
        CMapWordToOb map;
        ASSERT_EQ(buildMap(map, services), 1);
        EXPECT_EQ(walkOf(map), byOneReading(header)) << (mapped ? "mapped" : "read");
        EXPECT_GT(map.GetCount(), 5000);

        // The views for a list: the table's names, and their list order.
        MessageViews views;
        views.askForListOrder();
        ASSERT_EQ(scanMessages(views, services), 1);
        ASSERT_EQ(views.size(), static_cast<std::size_t>(map.GetCount()));
        for (const MessageView& m : views.messages()) {
            const CMessages* record = LookupMessage(map, m.id);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(m.name, record->messageText);
        }
        const std::optional<std::vector<std::uint32_t>> order = views.takeListOrder();
        ASSERT_TRUE(order.has_value());
        EXPECT_EQ(*order, listOrder(std::span<const MessageView>(views.messages())));
    }
}

TEST(HeaderParts, AHeaderThatBecameShorterAfterItWasMappedIsReadToItsNewEnd)
{
    // The file is opened (its size taken then), cut short, then read: the
    // pages past its new end cannot be read from the mapping, and the parts
    // that meet them are read again, so the table is that of the text left,
    // as it was when the file was only read. Cut at a page boundary and off
    // one, where the tail of the last page reads as zeros.
    temp_files::WorkDir work("shrunk");
    std::string header;
    std::mt19937 random(5);
    while (header.size() < 3 * 1024 * 1024) {
        char line[64];
        const unsigned id = random() % 9000;
        std::snprintf(line, sizeof line, "#define WM_S%u 0x%04x\n", id, id * 5);
        header += line;
    }
    for (const std::size_t newSize : {std::size_t{1} << 20, (std::size_t{1} << 20) + 1000, header.size() - 3}) {
        std::ofstream(work.path() / "windows.h", std::ios::binary | std::ios::trunc) << header;
        RecordingSystemServices services;
        services.leaveMappingsToExit();  // as the command line does: the header is mapped
        const std::unique_ptr<ByteSource> source = services.openForReading((work.path() / "windows.h").string());
        ASSERT_NE(source, nullptr);
        std::filesystem::resize_file(work.path() / "windows.h", newSize);
        for (const ScanLayout& layout : {ScanLayout{256 * 1024, 32 * 1024, 4}, ScanLayout{4096, 4096, 1}}) {
            CMapWordToOb map;
            fileHeaderFile(map, *source, header.size(), layout);
            EXPECT_EQ(walkOf(map), byOneReading(header.substr(0, newSize))) << newSize << ' ' << layout.partBytes;
        }
    }
}

TEST(HeaderParts, OnlyAHeaderOfModestSizeIsMapped)
{
    // A mapped header counts in the process's resident size: one of
    // gigabytes is read in buffers instead. Sparse files: nothing is read.
    temp_files::WorkDir work("mapped-size");
    RecordingSystemServices services;
    services.leaveMappingsToExit();
    for (const auto& [size, mapped] : {std::pair{std::uint64_t{8} << 20, true},
                                       std::pair{SystemScanServices::nMaxMappedBytes, true},
                                       std::pair{SystemScanServices::nMaxMappedBytes + 1, false}}) {
        std::ofstream(work.path() / "windows.h", std::ios::binary | std::ios::trunc) << "#define WM_A 0x1\n";
        std::filesystem::resize_file(work.path() / "windows.h", size);
        const std::unique_ptr<ByteSource> source = services.openForReading((work.path() / "windows.h").string());
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(!source->mapForReading().empty(), mapped) << size;
    }
}

TEST(HeaderParts, ManyFindsOfFewNumbersAreFiledAsOneReadingFilesThem)
{
    // Enough finds for the scan to file each number once with its last name;
    // the table already holds some of the numbers.
    std::string header;
    std::mt19937 random(11);
    for (int i = 0; i < 20000; ++i) {
        char line[48];
        std::snprintf(line, sizeof line, "#define WM_R%d 0x%x%s", i, static_cast<unsigned>(random() % 300),
                      i % 7 ? "\n" : "\r\n");
        header += line;
    }
    for (const ScanLayout& layout : {ScanLayout{50000, 4096, 3}, ScanLayout{1 << 20, 1000, 1}, ScanLayout{333, 77, 2}})
        EXPECT_EQ(inParts(header, layout, true), byOneReading(header, true)) << layout.partBytes;
}
