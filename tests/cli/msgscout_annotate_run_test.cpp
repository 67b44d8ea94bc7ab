// The built msgscout as a filter over traces (--annotate), run as a user runs
// it: files and standard input, statuses, streaming through a pipe, a closed
// pipe and a full disk. The trace lines are written by us in the formats the
// annotator reads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "run_program.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// EM_SETSEL and TB_ENABLEBUTTON both come to 0x0401, so an annotation of that number has to give
// two names.
const char windowsH[] =
    "#define WM_SIZE 0x0005\n"
    "#define WM_CLOSE 0x0010\n"
    "#define WM_USER 0x0400\n"
    "#define EM_SETSEL (WM_USER+1)\n"
    "#define TB_ENABLEBUTTON (WM_USER + 1)\n";

// Each line is a case of its own: a window class in braces, a registered name before a CR LF, the
// same number without its name, a number in prose, and a last line without a line end.
const char traceLog[] =
    "0009:trace:message:SPY_EnterMessage (0x10052) {Edit} [0401] WM_USER+0001 sent from self wp=00000000 lp=00000005\n"
    "<00009> 0002029A S message:0xC0F1 [Registered:\"MyAppRefresh\"] wParam:00000000 lParam:00000000\r\n"
    "msg=0xc0f1 wParam=0x1 lParam=0x0\n"
    "a bare 0x0401 in prose\n"
    "uMsg = WM_SIZE (5), wParam = 00000000 (0), lParam = 01E00280 (31457920)";

// A note goes before the line end, so CR LF stays last. The third line gets MyAppRefresh although
// only the second spells it out, so a name learnt from the trace serves later lines. In the last
// line lParam 01E00280 splits into the height 0x01E0 = 480 and the width 0x0280 = 640.
const char annotated[] =
    "0009:trace:message:SPY_EnterMessage (0x10052) {Edit} [0401] WM_USER+0001 sent from self wp=00000000 lp=00000005"
    "\t# 0x0401 EM_SETSEL TB_ENABLEBUTTON | start=0 0x00000000, end=5 0x00000005\n"
    "<00009> 0002029A S message:0xC0F1 [Registered:\"MyAppRefresh\"] wParam:00000000 lParam:00000000"
    "\t# 0xc0f1 MyAppRefresh\r\n"
    "msg=0xc0f1 wParam=0x1 lParam=0x0\t# 0xc0f1 MyAppRefresh\n"
    "a bare 0x0401 in prose\n"
    "uMsg = WM_SIZE (5), wParam = 00000000 (0), lParam = 01E00280 (31457920)\t# 0x0005 WM_SIZE"
    " | type=0x00000000 SIZE_RESTORED, width=640 0x0280, height=480 0x01e0";

class MsgscoutAnnotate : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir / "home");
        write("windows.h", windowsH);
        write("trace.log", traceLog);
    }

    void write(const fs::path& relative, const std::string& bytes) { temp.write(relative, bytes); }

    std::vector<std::string> environment() const
    {
        // HOME and the cache directory lie in the temporary directory, so what a run keeps stays
        // with its test. LC_ALL=C holds system messages to the wording the tests compare.
        return withSanitizerSettings({"PATH=/usr/bin:/bin", "HOME=" + (dir / "home").string(),
                                      "XDG_CACHE_HOME=" + (dir / "home/.cache").string(), "LC_ALL=C", "INCLUDE="});
    }

    ProgramRun run(const std::vector<std::string>& args, std::optional<fs::path> stdoutFile = std::nullopt)
    {
        ProgramSetting setting;
        setting.directory = dir;
        setting.environment = environment();
        setting.stdoutFile = stdoutFile;
        return runProgram(MSGSCOUT_EXE, args, setting);
    }

    // Must stay declared before dir, which is initialised from it.
    test_support::TempDir temp{"annotate"};
    fs::path dir = temp.path();
};

TEST_F(MsgscoutAnnotate, AnnotatesEachMessageLineAndKeepsTheRest)
{
    const ProgramRun r = run({"--annotate", "trace.log"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, annotated);
    EXPECT_EQ(r.err, "");
    // "-" is standard input (here empty), between the files.
    const ProgramRun twice = run({"--annotate", "trace.log", "-", "trace.log"});
    EXPECT_EQ(twice.status, 0);
    // The trace has no line end at its close and none is added, so the second copy follows
    // directly on the note of the first.
    EXPECT_EQ(twice.out, std::string(annotated) + annotated);
}

TEST_F(MsgscoutAnnotate, ClassNamesFileAndDecimalApplyToTheLines)
{
    write("names.txt", "# ours\nMYAPP_SETMODE=0x0402\n");
    // 1025 is 0x0401 in decimal, while 0x402 keeps its hexadecimal reading under -d because of its
    // prefix.
    write("own.log", "msg=0x402\nmsg=1025\n");
    const ProgramRun r = run({"--annotate", "--names", "names.txt", "-d", "own.log"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "msg=0x402\t# 0x0402 MYAPP_SETMODE\nmsg=1025\t# 0x0401 EM_SETSEL TB_ENABLEBUTTON\n");
    // Only the status counts here: --win16 is accepted beside --annotate, whereas with a plain
    // number it is a wrong command line.
    EXPECT_EQ(run({"--annotate", "-c", "Edit", "--win16", "own.log"}).status, 0);
}

// The header tree's reading options apply to the annotation as to -a: a
// header windows.h does not include is left out with --included-only, and
// --no-index keeps nothing.
TEST_F(MsgscoutAnnotate, TheTreeOptionsChooseWhatTheNamesComeFrom)
{
    // 18 is 0x12, so this is 0x0412. The windows.h of SetUp does not include toolbar.h, which is
    // what tells the runs below apart.
    write("toolbar.h", "#define TB_GETSTATE (WM_USER + 18)\n");
    write("own.log", "msg=0x412\n");
    const fs::path kept = dir / "home/.cache/msgscout";
    const ProgramRun fresh = run({"--annotate", "--no-index", "own.log"});
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(fresh.out, "msg=0x412\t# 0x0412 TB_GETSTATE\n");
    // This has to be checked before the runs without --no-index, which leave the directory filled.
    // A missing directory and an empty one both count as nothing kept.
    EXPECT_FALSE(fs::exists(kept) && !fs::is_empty(kept));
    const ProgramRun included = run({"--annotate", "--included-only", "own.log"});
    EXPECT_EQ(included.status, 0) << included.err;
    EXPECT_EQ(included.out, "msg=0x412\t# 0x0412 (no name)\n");
    EXPECT_EQ(run({"--annotate", "own.log"}).out, fresh.out);
    EXPECT_TRUE(fs::exists(kept) && !fs::is_empty(kept));
}

TEST_F(MsgscoutAnnotate, AFileThatCannotBeReadIsNamedAfterTheOthersAreAnnotated)
{
    fs::create_directories(dir / "folder.log");
    // The unreadable names stand on both sides of the good one, so the run has to go on after a
    // failure and still end with status 2.
    const ProgramRun r = run({"--annotate", "missing.log", "trace.log", "folder.log"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, annotated);
    EXPECT_NE(r.err.find("msgscout: missing.log: No such file or directory\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("msgscout: folder.log: Is a directory\n"), std::string::npos) << r.err;
}

TEST_F(MsgscoutAnnotate, WithNoTableTheLinesPassUnchangedWithStatusThree)
{
    fs::remove(dir / "windows.h");
    const ProgramRun r = run({"--annotate", "trace.log"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, traceLog);
    const std::string why = "lines pass unchanged";
    const std::size_t at = r.err.find(why);
    // An ASSERT, because with npos the at + 1 below would wrap to 0 and the check for a single
    // mention would pass without any.
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(why, at + 1), std::string::npos) << "said once";
    const ProgramRun json = run({"--annotate", "--json", "trace.log"});
    EXPECT_EQ(json.status, 3);
    EXPECT_EQ(json.out.substr(0, json.out.find('\n')), "{\"table\":null,\"headers\":[],\"skipped\":[]}");
}

TEST_F(MsgscoutAnnotate, AWrongNamesFileIsAWrongCommandLine)
{
    write("names.txt", "GOOD=1\nBAD LINE\n");
    ProgramRun r = run({"--annotate", "--names", "names.txt", "trace.log"});
    EXPECT_EQ(r.status, 2);
    // Nothing was written, so the names file is judged before the first trace line is passed on.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "msgscout: names.txt:2: no '=': a line is NAME=NUMBER\n");
    r = run({"--annotate", "--names", "nosuch.txt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "msgscout: nosuch.txt: No such file or directory\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--annotate", "-l"}, {"--names", "names.txt", "5"}, {"--win16", "5"}})
        EXPECT_EQ(run(args).status, 2);
}

TEST_F(MsgscoutAnnotate, JsonLinesNameTheSourcesThenEachLine)
{
    const ProgramRun r = run({"--annotate", "--json", "trace.log"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<nlohmann::ordered_json> lines;
    std::size_t at = 0;
    while (at < r.out.size()) {
        const std::size_t end = r.out.find('\n', at);
        lines.push_back(nlohmann::ordered_json::parse(r.out.substr(at, end - at)));
        at = end + 1;
    }
    // One line for the sources and one for each of the five trace lines, so lines[n] belongs to
    // trace line n. The indexing below needs the count to hold.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0]["table"]["source"], "header");
    EXPECT_EQ(lines[0]["headers"][0], "windows.h");
    EXPECT_TRUE(lines[0]["skipped"].is_array());
    EXPECT_EQ(lines[1]["class"], "Edit");
    EXPECT_EQ(lines[1]["names"][0]["name"], "EM_SETSEL");
    // The trace line's own ending is kept as data: CR LF here, empty for the last line, which has
    // none.
    EXPECT_EQ(lines[2]["end"], "\r\n");
    EXPECT_EQ(lines[3]["names"][0]["source"], "trace");
    EXPECT_EQ(lines[4]["message"], false);
    EXPECT_EQ(lines[5]["end"], "");
}

TEST_F(MsgscoutAnnotate, AFullDiskIsAWriteErrorWithStatusTwo)
{
    // On Linux every write to /dev/full fails for lack of space, so the error comes from the
    // output and not from reading the trace.
    const ProgramRun r = run({"--annotate", "trace.log"}, fs::path("/dev/full"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "msgscout: write error: No space left on device\n");
}

// A child with pipes on both standard input and standard output.
struct Filter {
    pid_t pid = -1;
    int in = -1;   // its standard input
    int out = -1;  // its standard output
    int err = -1;
};

// The caller owns the three descriptors returned: it has to close them and collect the child with
// waitStatus.
Filter startFilter(const std::vector<std::string>& args, const fs::path& dir, std::vector<std::string> env)
{
    int in[2], out[2], err[2];
    // Close-on-exec rids the program of the spare pipe ends; if it kept the write end of its own
    // input, it would never see that input end. dup2 clears the flag on the copies 0, 1 and 2, so
    // those stay open.
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    std::vector<std::string> argvStrings{MSGSCOUT_EXE};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    const std::vector<char*> argv = execList(argvStrings);
    const std::vector<char*> envp = execList(env);
    Filter filter;
    filter.pid = fork();
    if (filter.pid == 0) {
        // A failed set-up shows as status 126 and a failed execve as 127. _exit leaves the test
        // program's exit handlers and copied buffers alone.
        if (dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0 || chdir(dir.c_str()) != 0)
            _exit(126);
        execve(argvStrings[0].c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // While this process held out[1] or err[1], reading the other end would never come to an end
    // of file, even after the child is gone.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    filter.in = in[1];
    filter.out = out[0];
    filter.err = err[0];
    return filter;
}

// What fd gives within the time allowed, up to and including want's end.
std::string readUntil(int fd, const std::string& want, std::chrono::seconds allowed)
{
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + allowed;
    while (got.find(want) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Waiting 100 ms at a time lets the loop look at the deadline again when nothing comes. A
        // want that never appears makes the function read to the end of file or the deadline.
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

int waitStatus(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    // A signal counts as 128 plus its number, as shells report it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(MsgscoutAnnotate, EachLineComesOutWhileTheInputPauses)
{
    Filter filter = startFilter({"--annotate"}, dir, environment());
    const std::string first = "msg=0x5\n";
    ASSERT_EQ(::write(filter.in, first.data(), first.size()), static_cast<ssize_t>(first.size()));
    // The input is still open here, so the line can arrive only if it is written out without
    // waiting for more input.
    EXPECT_EQ(readUntil(filter.out, "\n", std::chrono::seconds(20)), "msg=0x5\t# 0x0005 WM_SIZE\n");
    // A line that comes in two writes comes out once it has ended.
    ASSERT_EQ(::write(filter.in, "msg=0", 5), 5);
    // With half a line sent, this waits out its whole second and must get nothing; the next write
    // completes the number to 0x10.
    EXPECT_EQ(readUntil(filter.out, "\n", std::chrono::seconds(1)), "");
    ASSERT_EQ(::write(filter.in, "x10\r\n", 5), 5);
    EXPECT_EQ(readUntil(filter.out, "\n", std::chrono::seconds(20)), "msg=0x10\t# 0x0010 WM_CLOSE\r\n");
    close(filter.in);
    // With the input closed, this reads to the end of the output, which must hold nothing more.
    EXPECT_EQ(readUntil(filter.out, "never", std::chrono::seconds(20)), "");
    close(filter.out);
    close(filter.err);
    EXPECT_EQ(waitStatus(filter.pid), 0);
}

TEST_F(MsgscoutAnnotate, AClosedPipeEndsTheRunQuietly)
{
    std::string big;
    // 16 MiB is far more than a pipe holds, so msgscout still has output to write when the reading
    // end closes.
    while (big.size() < 16 * 1024 * 1024)
        big += traceLog + std::string("\n");
    write("big.log", big);
    for (const bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile ? "from a file" : "from a pipe");
        Filter filter = startFilter(fromFile ? std::vector<std::string>{"--annotate", "big.log"}
                                             : std::vector<std::string>{"--annotate"},
                                    dir, environment());
        if (!fromFile) {
            // Fed on from a child of ours, so this thread can close the output early.
            if (fork() == 0) {
                close(filter.out);  // else the output stays open and nothing ever ends
                close(filter.err);
                std::size_t at = 0;
                while (at < big.size()) {
                    const ssize_t n = ::write(filter.in, big.data() + at, big.size() - at);
                    // Once msgscout is gone, the write either ends this child by SIGPIPE or fails
                    // and ends the loop. A write may take only part of the rest, hence the running
                    // offset.
                    if (n <= 0)
                        break;
                    at += static_cast<std::size_t>(n);
                }
                // Without this the child would go on through the test as a second copy of it.
                _exit(0);
            }
        }
        close(filter.in);
        // Waiting for a first line makes sure the output is under way before it is closed.
        EXPECT_FALSE(readUntil(filter.out, "\n", std::chrono::seconds(20)).empty());
        close(filter.out);
        // 141 is 128 + 13, the number of SIGPIPE; a program that exits with 141 itself gives the
        // same.
        EXPECT_EQ(waitStatus(filter.pid), 141);
        EXPECT_EQ(readUntil(filter.err, "never", std::chrono::seconds(20)), "");
        close(filter.err);
        // msgscout has been collected by waitStatus, so the child left to wait for is the one that
        // fed it.
        if (!fromFile)
            wait(nullptr);
    }
}

}  // namespace
