// The built program where no display can be had: one clear line and exit code
// -1 (255 to the shell), never an abort.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/cli/run_program.h"

namespace {

class NoDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory = std::filesystem::temp_directory_path() /
                    ("msgscout-nodisplay-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(directory);
        std::ofstream(directory / "windows.h") << "#define WM_SIZE 0x0005\n";
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    ProgramRun run(std::vector<std::string> environment)
    {
        environment.push_back("HOME=" + directory.string());
        environment.push_back("PATH=/usr/bin:/bin");
        return runProgram(MSGSCOUT_EXE, {}, ProgramSetting{directory, environment, std::nullopt});
    }

    std::filesystem::path directory;
};

}  // namespace

TEST_F(NoDisplayTest, NoDisplayAtAllGivesOneLineAndMinusOne)
{
    const ProgramRun r = run({});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "msgscout: cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are not set)\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(directory / "msgscout.jnk"));  // nothing started, nothing asked
}

TEST_F(NoDisplayTest, ADisplayThatDoesNotAnswerGivesMinusOneNotAnAbort)
{
    const ProgramRun r = run({"DISPLAY=:97", "XDG_RUNTIME_DIR=" + directory.string()});
    EXPECT_EQ(r.status, 255) << r.err;  // an abort would be 128 + SIGABRT
    EXPECT_NE(r.err.find("msgscout: cannot start the window system: "), std::string::npos) << r.err;
}
