/*
 * Runs buildMap with the system's own services against real directories, files and the INCLUDE
 * variable. Most tests lay out headers in a temporary directory, scan, and then check the return
 * value, the map, and the warnings or traces the services recorded. Together they fix the search
 * order: the current directory first, then the entries of INCLUDE. They also separate a header
 * that is nowhere, which warns, from one that is found but cannot be opened, which only leaves a
 * trace.
 */
#include "table/header_scan.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "table/exceptions.h"
#include "table/messages.h"
#include "table/word_map.h"
#include "tests/table/scan_fakes.h"
#include "tests/table/temp_files.h"

namespace fs = std::filesystem;

namespace {

// A fresh temporary directory as the current directory, with INCLUDE saved
// and restored around each test.
class SystemScan : public ::testing::Test {
protected:
    static void write(const fs::path& path, const std::string& content)
    {
        fs::create_directories(path.parent_path());
        // The stream is a temporary, closed at the end of this statement, so the content is in the
        // file before a scan reads it.
        std::ofstream(path, std::ios::binary) << content;
    }

    temp_files::WorkDir work_{"scan"};
    // Must stay below work_: members are initialised in the order they are declared, and this one
    // reads work_.
    const fs::path dir_ = work_.path();
    RecordingSystemServices services;
    CMapWordToOb map;
};

// One line ends in CRLF and the other in LF; both must be filed, hence the counts of 2 below.
const char* const kHeader = "#define WM_SIZE 0x0005\r\n#define WM_PAINT 0x000F\n";

}  // namespace

TEST_F(SystemScan, ReadsTheHeaderInTheCurrentDirectory)
{
    write(dir_ / "windows.h", kHeader);
    EXPECT_EQ(buildMap(map, services), 1);
    EXPECT_EQ(map.GetCount(), 2);
    ASSERT_NE(LookupMessage(map, 0x000F), nullptr);
    EXPECT_EQ(LookupMessage(map, 0x000F)->messageText, "WM_PAINT");
}

// INCLUDE is a list separated by semicolons. Its first entry here does not exist and must be
// passed over, and the second is relative to the current directory.
TEST_F(SystemScan, RelativeIncludeEntry)
{
    write(dir_ / "inc" / "windows.h", kHeader);
    ::setenv("INCLUDE", "missing;inc", 1);
    EXPECT_EQ(services.entryNamedIgnoringCase("inc/", "windows.h"), "windows.h");
    EXPECT_EQ(buildMap(map, services), 1);
    EXPECT_EQ(map.GetCount(), 2);
}

// Each header files a different name under 0x0005, so the name found there tells which file was
// read. The steps add headers of rising precedence: one along INCLUDE, one here in another case,
// then the exact name here.
TEST_F(SystemScan, DosNamedHeadersAreReadHereAndAlongInclude)
{
    write(dir_ / "inc" / "Windows.H", "#define WM_FROM_INC 0x0005\n");
    ::setenv("INCLUDE", (dir_ / "inc").c_str(), 1);
    EXPECT_EQ(buildMap(map, services), 1);
    ASSERT_NE(LookupMessage(map, 0x0005), nullptr);
    EXPECT_EQ(LookupMessage(map, 0x0005)->messageText, "WM_FROM_INC");

    write(dir_ / "WINDOWS.H", "#define WM_FROM_HERE 0x0005\n");
    EXPECT_EQ(buildMap(map, services), 1);
    EXPECT_EQ(LookupMessage(map, 0x0005)->messageText, "WM_FROM_HERE");

    write(dir_ / "windows.h", "#define WM_EXACT 0x0005\n");  // the exact name wins
    EXPECT_EQ(buildMap(map, services), 1);
    EXPECT_EQ(LookupMessage(map, 0x0005)->messageText, "WM_EXACT");
    EXPECT_TRUE(services.warnings.empty());
}

TEST_F(SystemScan, CurrentDirectoryLongerThanAnyAbsolutePathIsSearchedFirst)
{
    // 21 levels of 240 characters: a current directory of over 5,000
    // characters, which no call taking an absolute path accepts.
    write(dir_ / "inc" / "windows.h", "#define WM_FROM_INCLUDE 0x0005\n");
    ::setenv("INCLUDE", (dir_ / "inc").c_str(), 1);
    // 21 levels of 240 characters and a slash make 5,061, beyond Linux's limit of 4,096 for a
    // path, while each single name stays within the usual 255.
    const std::string level(240, 'd');
    // Declared outside the loop so that the way back up undoes exactly the levels that were
    // entered.
    int depth = 0;
    for (; depth < 21; ++depth) {
        ASSERT_EQ(::mkdir(level.c_str(), 0700), 0);
        ASSERT_EQ(::chdir(level.c_str()), 0);
    }
    std::ofstream("windows.h", std::ios::binary) << "#define WM_FROM_DEEP 0x0005\n";
    // The result is kept and checked only after the climb back, because a failed ASSERT returns at
    // once and would leave the process deep in the tree.
    const int result = buildMap(map, services);
    ::unlink("windows.h");
    for (; depth > 0; --depth) {  // back up by relative names, removing on the way
        ASSERT_EQ(::chdir(".."), 0);
        ASSERT_EQ(::rmdir(level.c_str()), 0);
    }
    EXPECT_EQ(result, 1);
    ASSERT_NE(LookupMessage(map, 0x0005), nullptr);
    EXPECT_EQ(LookupMessage(map, 0x0005)->messageText, "WM_FROM_DEEP");
}

// A process may stay in a directory that has been removed, but nothing can be found there. INCLUDE
// is absolute here, since a relative entry could not be resolved from such a place.
TEST_F(SystemScan, RemovedCurrentDirectoryHoldsNothingAndIncludeIsNext)
{
    write(dir_ / "inc" / "windows.h", kHeader);
    ::setenv("INCLUDE", (dir_ / "inc").c_str(), 1);
    fs::create_directory(dir_ / "gone");
    fs::current_path(dir_ / "gone");
    fs::remove(dir_ / "gone");
    const int result = buildMap(map, services);
    // Back to a directory that exists before anything is checked.
    fs::current_path(dir_);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(map.GetCount(), 2);
}

// A header that is nowhere returns 0 like one that cannot be opened, but this case shows the
// warning.
TEST_F(SystemScan, NotFound)
{
    ::setenv("INCLUDE", (dir_ / "nowhere").c_str(), 1);
    EXPECT_EQ(buildMap(map, services), 0);
    EXPECT_EQ(services.warnings, std::vector<std::string>{"Cannot Find File."});
}

// The first check also relies on the fixture starting each test with INCLUDE unset.
TEST_F(SystemScan, EnvironmentTellsUnsetFromEmpty)
{
    EXPECT_EQ(services.environment("INCLUDE"), std::nullopt);
    ::setenv("INCLUDE", "", 1);
    EXPECT_EQ(services.environment("INCLUDE"), std::string());
}

// Each of these is found in the current directory but cannot be read as a
// file, so the scan stops there without a box and never reaches INCLUDE.
class UnreadableHeader : public SystemScan {
protected:
    // Call it once windows.h has been made in the current directory. The readable header placed
    // along INCLUDE is a decoy: were the scan to go on to it, the map would not be empty and the
    // result would be 1.
    void expectOpenFailure()
    {
        write(dir_ / "inc" / "windows.h", kHeader);
        ::setenv("INCLUDE", (dir_ / "inc").c_str(), 1);
        EXPECT_EQ(services.entryNamedIgnoringCase("", "windows.h"), "windows.h");
        EXPECT_EQ(services.openForReading("windows.h"), nullptr);
        EXPECT_EQ(buildMap(map, services), 0);
        EXPECT_EQ(services.traces, std::vector<std::string>{"File could not be opened "});
        EXPECT_TRUE(services.warnings.empty());
        EXPECT_TRUE(map.IsEmpty());
    }
};

// Linux lets a directory be opened for reading, so a successful open call alone does not show that
// the entry is a file.
TEST_F(UnreadableHeader, Directory)
{
    fs::create_directory(dir_ / "windows.h");
    expectOpenFailure();
}

// A plain open of a FIFO for reading waits for a writer, and none ever comes here, so a blocking
// open would hang the test.
TEST_F(UnreadableHeader, FifoDoesNotBlock)
{
    ASSERT_EQ(::mkfifo((dir_ / "windows.h").c_str(), 0600), 0);
    expectOpenFailure();
}

// The link itself is an entry with the right name, so the lookup finds it; opening follows it to a
// target that does not exist.
TEST_F(UnreadableHeader, DanglingSymlink)
{
    fs::create_symlink(dir_ / "gone.h", dir_ / "windows.h");
    expectOpenFailure();
}

TEST(SystemScanServices, ReadErrorNamesTheFile)
{
    // Reading /proc/self/mem at offset 0 fails with EIO: a regular file whose
    // read always errs.
    class Services : public SystemScanServices {
        void warn(const std::string&, const std::string&, unsigned) override {}
        void trace(const std::string&) override {}
    } services;
    auto source = services.openForReading("/proc/self/mem");
    // Systems without this file, or that refuse to open it, skip the test instead of failing it.
    if (!source)
        GTEST_SKIP() << "/proc/self/mem is not readable here";
    char buffer[64];
    try {
        source->read(buffer, sizeof buffer);
        // Reached only if read returned without throwing.
        ADD_FAILURE() << "the read succeeded";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::generic);
        // The exception must carry the system's error number, and its text the path that was
        // opened.
        EXPECT_EQ(e.m_lOsError, EIO);
        EXPECT_NE(std::string(e.what()).find("/proc/self/mem"), std::string::npos);
    }
}
