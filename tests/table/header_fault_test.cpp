// The whole scan, on the real file system, over headers that cannot be read:
// it ends the way the rules say and leaves no file open behind it.
#include "table/header_scan.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "table/exceptions.h"
#include "table/word_map.h"
#include "tests/table/scan_fakes.h"
#include "tests/table/temp_files.h"

namespace fs = std::filesystem;

namespace {

using temp_files::openDescriptors;

// A fresh current directory whose INCLUDE names a second directory holding a
// good windows.h, so a scan that wrongly goes on would be seen filling the table.
class HeaderFault : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(dir_ / "inc");
        std::ofstream(dir_ / "inc" / "windows.h") << "#define WM_SIZE 0x0005\n";
        ::setenv("INCLUDE", (dir_ / "inc").c_str(), 1);
    }

    temp_files::WorkDir work_{"header"};
    const fs::path dir_ = work_.path();
    RecordingSystemServices services;
    CMapWordToOb map;
};

}  // namespace

TEST_F(HeaderFault, ReadErrorEndsTheScanWithAFileErrorAndClosesTheHeader)
{
    // /proc/self/mem opens as a regular file and fails its first read at
    // offset 0 with EIO, as a bad sector does.
    fs::create_symlink("/proc/self/mem", dir_ / "windows.h");
    if (!services.openForReading((dir_ / "windows.h").string()))
        GTEST_SKIP() << "/proc/self/mem cannot be opened here";
    const std::size_t nOpen = openDescriptors();
    try {
        buildMap(map, services);
        ADD_FAILURE() << "the scan ended normally";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::generic);
        EXPECT_EQ(e.m_lOsError, EIO);
    }
    EXPECT_EQ(openDescriptors(), nOpen);
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_TRUE(services.warnings.empty());
    EXPECT_TRUE(services.traces.empty());
}

TEST_F(HeaderFault, HeaderWithoutReadPermissionFailsToOpen)
{
    // Root reads anything, so the scan runs in a child that has given up root.
    std::ofstream(dir_ / "windows.h") << "#define WM_PAINT 0x000F\n";
    ::chmod((dir_ / "windows.h").c_str(), 0);
    ::chmod(dir_.c_str(), 0755);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(4);
        const int result = buildMap(map, services);
        const bool bAsTheRulesSay = result == 0 && map.IsEmpty() && services.warnings.empty() &&
                                    services.traces == std::vector<std::string>{"File could not be opened "};
        ::_exit(bAsTheRulesSay ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not an open failure, 4: no other user";
}
