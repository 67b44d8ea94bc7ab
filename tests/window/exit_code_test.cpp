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
    EXPECT_EQ(r.err,
              "msgscout: cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are not set); "
              "the command line (msgscout --help) needs no display\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(directory / "msgscout.jnk"));  // nothing started, nothing asked
}

TEST_F(NoDisplayTest, ADisplayThatDoesNotAnswerGivesOurOneLineAndMinusOne)
{
    // Without XDG_RUNTIME_DIR Qt has a warning of its own to give as well.
    for (const bool runtimeDir : {true, false}) {
        std::vector<std::string> environment = {"DISPLAY=:97"};
        if (runtimeDir)
            environment.push_back("XDG_RUNTIME_DIR=" + directory.string());
        const ProgramRun r = run(environment);
        EXPECT_EQ(r.status, 255) << r.err;  // an abort would be 128 + SIGABRT
        // Only our line: none of Qt's ("could not connect", "Reinstalling the application ...").
        EXPECT_EQ(r.err,
                  "msgscout: cannot open a window: no display answers (DISPLAY=:97); "
                  "the command line (msgscout --help) needs no display\n");
        EXPECT_EQ(r.out, "");
    }
}
