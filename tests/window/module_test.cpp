// The window lives in a module that only a window run loads: the command line
// loads no Qt library, and a module that is missing or broken gives one line
// and exit code -1 (255 to the shell).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "tests/cli/run_program.h"

namespace fs = std::filesystem;

namespace {

class WindowModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory = fs::temp_directory_path() / ("msgscout-module-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(directory);
        fs::create_directories(directory);
        std::ofstream(directory / "windows.h") << "#define WM_SIZE 0x0005\n";
    }
    void TearDown() override { fs::remove_all(directory); }

    // No display: a window run loads the module and then ends at once.
    ProgramRun run(const std::string& program, std::vector<std::string> args, std::vector<std::string> environment = {})
    {
        environment.push_back("HOME=" + directory.string());
        environment.push_back("PATH=/usr/bin:/bin");
        return runProgram(program, args, ProgramSetting{directory, environment, std::nullopt});
    }
    // The program alone in a folder of its own, with whatever module the test puts beside it.
    std::string copyOfProgram()
    {
        const fs::path bin = directory / "prefix" / "bin";
        fs::create_directories(bin);
        fs::copy_file(MSGSCOUT_EXE, bin / "msgscout");
        return (bin / "msgscout").string();
    }
    fs::path installedModule() const { return directory / "prefix" / "lib" / "msgscout" / "msgscout-window.so"; }

    fs::path directory;
};

bool loadsQt(const std::string& lines) { return lines.find("libQt6") != std::string::npos; }

// A real shared object that is not the window module: the maths library this test uses.
fs::path someOtherSharedObject()
{
    Dl_info info{};
    double (*cosine)(double) = std::cos;
    return dladdr(reinterpret_cast<void*>(cosine), &info) != 0 ? fs::path(info.dli_fname) : fs::path();
}

}  // namespace

TEST_F(WindowModuleTest, TheCommandLineLoadsNoQtLibraryAndTheWindowDoes)
{
    // What ldd lists: the libraries the program needs before it runs.
    const ProgramRun needed = run(MSGSCOUT_EXE, {}, {"LD_TRACE_LOADED_OBJECTS=1"});
    EXPECT_EQ(needed.status, 0);
    EXPECT_NE(needed.out.find("libc.so"), std::string::npos) << needed.out;
    EXPECT_FALSE(loadsQt(needed.out)) << needed.out;

    // What the loader really loads, for a command-line run of each kind.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"}, {"5"}, {"--list"}}) {
        const ProgramRun r = run(MSGSCOUT_EXE, args, {"LD_DEBUG=libs"});
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_NE(r.err.find("calling init"), std::string::npos) << "no loader trace for " << args[0];
        EXPECT_FALSE(loadsQt(r.err)) << args[0] << ":\n" << r.err;
    }

    // A window run loads the module and Qt with it, which shows the trace would see them.
    const ProgramRun window = run(MSGSCOUT_EXE, {}, {"LD_DEBUG=libs"});
    EXPECT_EQ(window.status, 255);
    EXPECT_NE(window.err.find("msgscout-window.so"), std::string::npos);
    EXPECT_TRUE(loadsQt(window.err));
}

TEST_F(WindowModuleTest, AMissingOrBrokenModuleGivesOneLineAndMinusOne)
{
    const std::string program = copyOfProgram();
    const std::string tail = "; the command line (msgscout --help) works without it\n";

    ProgramRun r = run(program, {});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "msgscout: cannot open the window: its module msgscout-window.so is missing (looked in " +
                         installedModule().parent_path().string() + " or " +
                         (directory / "prefix" / "bin" / "lib" / "msgscout").string() + ")" + tail);
    EXPECT_EQ(run(program, {"--version"}).status, 0) << "the command line needs no module";

    fs::create_directories(installedModule().parent_path());
    std::ofstream(installedModule()) << "not a shared object\n";
    r = run(program, {});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err.rfind("msgscout: cannot open the window: its module could not be loaded: " +
                              installedModule().string(), 0),
              0u)
        << r.err;
    EXPECT_TRUE(r.err.ends_with(tail)) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;

    // A shared object that loads but is not the window module.
    fs::remove(installedModule());
    ASSERT_TRUE(fs::exists(someOtherSharedObject()));
    fs::copy_file(someOtherSharedObject(), installedModule());
    r = run(program, {});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "msgscout: cannot open the window: its module " + installedModule().string() +
                         " has no entry point msgscoutWindowMain" + tail);
}

TEST_F(WindowModuleTest, TheInstalledLayoutIsFoundFromTheProgramsFolder)
{
    const std::string program = copyOfProgram();
    fs::create_directories(installedModule().parent_path());
    fs::copy_file(MSGSCOUT_MODULE, installedModule());
    const ProgramRun r = run(program, {});  // no display: the module's own answer
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err.rfind("msgscout: cannot open a window: no display", 0), 0u) << r.err;
}
