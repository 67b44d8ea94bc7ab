// Whole-process timing of two commands run in turn, A B A B ..., each with its
// standard output into a pipe that is read to its end (as a shell pipeline
// would), its standard error to /dev/null. Prints the medians of both, and
// the median and quartiles of the ratio B/A taken pair by pair: on a shared,
// noisy machine a pair's two runs meet the same load, so their ratio is
// steadier than either time.
//
//   paired_runs PAIRS -- A... -- B...        (run it under taskset to pin both)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "two_commands.h"

extern char** environ;

namespace {

// Wall time of one run in milliseconds, its output read and dropped.
double runOnce(const std::vector<char*>& argv)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror(argv[0]);
        std::exit(1);
    }
    ::close(pipeFds[1]);
    static char buffer[1 << 16];
    while (::read(pipeFds[0], buffer, sizeof buffer) > 0) {
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    ::close(pipeFds[0]);
    posix_spawn_file_actions_destroy(&actions);
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    const double at = q * static_cast<double>(v.size() - 1);
    const auto lo = static_cast<std::size_t>(at);
    const std::size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (at - static_cast<double>(lo));
}

}  // namespace

int main(int argc, char** argv)
{
    std::optional<TwoCommands> commands = readTwoCommands(argc, argv);
    if (!commands || commands->a.empty() || commands->b.empty() || commands->count < 1) {
        std::fprintf(stderr, "usage: paired_runs PAIRS -- A... -- B...\n");
        return 2;
    }
    const int pairs = commands->count;
    std::vector<char*>& a = commands->a;
    std::vector<char*>& b = commands->b;
    a.push_back(nullptr);
    b.push_back(nullptr);
    for (int w = 0; w < 3; ++w) {  // warm the page cache and the loader
        runOnce(a);
        runOnce(b);
    }
    std::vector<double> ta;
    std::vector<double> tb;
    std::vector<double> ratio;
    for (int k = 0; k < pairs; ++k) {
        ta.push_back(runOnce(a));
        tb.push_back(runOnce(b));
        ratio.push_back(tb.back() / ta.back());
    }
    std::printf("A median %.3f ms, B median %.3f ms, B/A pair by pair: median %.3f (quartiles %.3f-%.3f), %d pairs\n",
                quantile(ta, 0.5), quantile(tb, 0.5), quantile(ratio, 0.5), quantile(ratio, 0.25),
                quantile(ratio, 0.75), pairs);
    return 0;
}
