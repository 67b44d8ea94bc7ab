// Whole-process timings of two commands, each writing into a pipe that this
// program reads, run in turn (A B A B ...): the median of each and the median
// of the paired ratios A/B, and the peak memory (maximum resident set) of each.
//
//   pipe_ratio RUNS -- COMMAND_A... -- COMMAND_B...
//
// The pipe is widened to 1 MiB and read 1 MiB at a time, so the reader costs
// as little as a reader can: what is timed is the command and the pipe.
#include <fcntl.h>
#include <sys/resource.h>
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

namespace {

struct Timing {
    double seconds = 0;
    long peakKb = 0;
    unsigned long long bytes = 0;
};

Timing runOnce(std::vector<char*> argv)
{
    argv.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        std::perror("pipe2");
        std::exit(2);
    }
    fcntl(fds[0], F_SETPIPE_SZ, 1024 * 1024);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    Timing timing;
    std::vector<char> buffer(1024 * 1024);
    for (;;) {
        const ssize_t n = read(fds[0], buffer.data(), buffer.size());
        if (n <= 0)
            break;
        timing.bytes += static_cast<unsigned long long>(n);
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    timing.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    timing.peakKb = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        std::fprintf(stderr, "pipe_ratio: %s ended with status %d\n", argv[0], status);
        std::exit(2);
    }
    return timing;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<TwoCommands> commands = readTwoCommands(argc, argv);
    if (!commands) {
        std::fprintf(stderr, "usage: pipe_ratio RUNS -- COMMAND_A... -- COMMAND_B...\n");
        return 2;
    }
    const int runs = commands->count;
    const std::vector<char*>& a = commands->a;
    const std::vector<char*>& b = commands->b;
    if (a.empty() || b.empty())
        return 2;
    runOnce(a);  // warm-up: the input in the page cache
    runOnce(b);
    std::vector<double> timesA, timesB, ratios;
    long peakA = 0, peakB = 0;
    unsigned long long bytesA = 0, bytesB = 0;
    for (int run = 0; run < runs; ++run) {
        const Timing ta = runOnce(a);
        const Timing tb = runOnce(b);
        timesA.push_back(ta.seconds);
        timesB.push_back(tb.seconds);
        ratios.push_back(ta.seconds / tb.seconds);
        peakA = std::max(peakA, ta.peakKb);
        peakB = std::max(peakB, tb.peakKb);
        bytesA = ta.bytes;
        bytesB = tb.bytes;
    }
    std::printf("A: median %.1f ms, peak %.1f MB, %llu bytes out\n", median(timesA) * 1000, peakA / 1024.0, bytesA);
    std::printf("B: median %.1f ms, peak %.1f MB, %llu bytes out\n", median(timesB) * 1000, peakB / 1024.0, bytesB);
    std::printf("A/B: median of %d paired ratios %.2f (min %.2f, max %.2f)\n", runs, median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    return 0;
}
