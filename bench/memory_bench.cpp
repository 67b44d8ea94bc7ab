// Peak memory of the built program: the most resident memory the process ever
// held (wait4's ru_maxrss), with the largest table a cache file can hold
// (32,762 records) beside an empty one. Each run is a fresh process in a
// directory of its own holding only msgscout.jnk:
//   version: msgscout --version, which reads no table: the floor of any run;
//   list:    msgscout --list, the whole table on standard output (sent to /dev/null);
//   window:  the whole window start-up offscreen, closed after its first paint
//            (startup_probe), then the normal end.
// The counter peak_kB is the largest of the runs; the time is fork to exit.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "table/cache_file.h"
#include "table/messages.h"
#include "table/word_map.h"

namespace fs = std::filesystem;

namespace {

// A directory with a cache of n records, named like the messages of windows.h.
class CacheDirectory {
public:
    explicit CacheDirectory(int n)
    {
        char pattern[] = "/tmp/msgscout-memory-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
        static const char* const stems[] = {"NULL", "CREATE", "NCLBUTTONDBLCLK", "SIZE", "CTLCOLORSCROLLBAR",
                                            "KEYDOWN", "MDIICONARRANGE", "USER"};
        CMapWordToOb table;
        for (int i = 0; i < n; ++i) {
            auto pRecord = std::make_unique<CMessages>();
            char number[16];
            std::snprintf(number, sizeof number, "%04X", static_cast<unsigned>(i));
            pRecord->messageText = std::string("WM_") + stems[i % 8] + "_" + number;
            table.SetAt(static_cast<WORD>(i), std::move(pRecord));
        }
        storeCache(m_path / cacheFileName, table);
    }
    ~CacheDirectory() { fs::remove_all(m_path); }
    CacheDirectory(const CacheDirectory&) = delete;
    CacheDirectory& operator=(const CacheDirectory&) = delete;

    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// Runs the program in dir; its peak resident memory in kB, or -1 when it did
// not end with status 0.
long peakOfRun(const std::vector<std::string>& args, const fs::path& dir)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0)
            ::_exit(127);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

void BM_PeakMemory(benchmark::State& state, std::vector<std::string> args)
{
    const CacheDirectory dir(static_cast<int>(state.range(0)));
    long peak = 0;
    for (auto _ : state) {
        const long run = peakOfRun(args, dir.path());
        if (run < 0) {
            state.SkipWithError("the program did not end with status 0");
            return;
        }
        peak = std::max(peak, run);
    }
    state.counters["peak_kB"] = static_cast<double>(peak);
}

}  // namespace

// The floor: the process with its libraries and no table at all.
BENCHMARK_CAPTURE(BM_PeakMemory, version, std::vector<std::string>{MSGSCOUT_PROGRAM, "--version"})
    ->Arg(0)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PeakMemory, list, std::vector<std::string>{MSGSCOUT_PROGRAM, "--list"})
    ->Arg(0)->Arg(32762)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PeakMemory, window, std::vector<std::string>{MSGSCOUT_STARTUP_PROBE})
    ->Arg(0)->Arg(32762)->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
