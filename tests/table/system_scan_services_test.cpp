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
        std::ofstream(path, std::ios::binary) << content;
    }

    temp_files::WorkDir work_{"scan"};
    const fs::path dir_ = work_.path();
    RecordingSystemServices services;
    CMapWordToOb map;
};

const char* const kHeader = "#define WM_SIZE 0x0005\r\n#define WM_PAINT 0x000F\n";

}  // namespace

TEST_F(SystemScan, ReadsTheHeaderInTheCurrentDirectory)
{
    write(dir_ / "windows.h", kHeader);
    EXPECT_EQ(services.currentDirectory(), dir_.string());
    EXPECT_EQ(buildMap(map, services), 1);
    EXPECT_EQ(map.GetCount(), 2);
    ASSERT_NE(LookupMessage(map, 0x000F), nullptr);
    EXPECT_EQ(LookupMessage(map, 0x000F)->messageText, "WM_PAINT");
}

TEST_F(SystemScan, RelativeIncludeEntry)
{
    write(dir_ / "inc" / "windows.h", kHeader);
    ::setenv("INCLUDE", "missing;inc", 1);
    EXPECT_TRUE(services.exists("inc/windows.h"));
    EXPECT_EQ(buildMap(map, services), 1);
    EXPECT_EQ(map.GetCount(), 2);
}

TEST_F(SystemScan, NotFound)
{
    ::setenv("INCLUDE", (dir_ / "nowhere").c_str(), 1);
    EXPECT_EQ(buildMap(map, services), 0);
    EXPECT_EQ(services.warnings, std::vector<std::string>{"Cannot Find File."});
}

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
    void expectOpenFailure()
    {
        write(dir_ / "inc" / "windows.h", kHeader);
        ::setenv("INCLUDE", (dir_ / "inc").c_str(), 1);
        EXPECT_TRUE(services.exists((dir_ / "windows.h").string()));
        EXPECT_EQ(services.openForReading((dir_ / "windows.h").string()), nullptr);
        EXPECT_EQ(buildMap(map, services), 0);
        EXPECT_EQ(services.traces, std::vector<std::string>{"File could not be opened "});
        EXPECT_TRUE(services.warnings.empty());
        EXPECT_TRUE(map.IsEmpty());
    }
};

TEST_F(UnreadableHeader, Directory)
{
    fs::create_directory(dir_ / "windows.h");
    expectOpenFailure();
}

TEST_F(UnreadableHeader, FifoDoesNotBlock)
{
    ASSERT_EQ(::mkfifo((dir_ / "windows.h").c_str(), 0600), 0);
    expectOpenFailure();
}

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
    if (!source)
        GTEST_SKIP() << "/proc/self/mem is not readable here";
    char buffer[64];
    try {
        source->read(buffer, sizeof buffer);
        ADD_FAILURE() << "the read succeeded";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::generic);
        EXPECT_EQ(e.m_lOsError, EIO);
        EXPECT_NE(std::string(e.what()).find("/proc/self/mem"), std::string::npos);
    }
}
