// Runs a program where no thread can be started, as on a system out of
// them (see tests/support/no_thread_starts.h).
//
//   without_threads PROGRAM ARGS...
#include <unistd.h>

#include <cstdio>

#include "tests/support/no_thread_starts.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: without_threads PROGRAM ARGS...\n", stderr);
        return 2;
    }
    if (!forbidThreadStarts()) {
        std::perror("without_threads: seccomp");
        return 2;
    }
    ::execv(argv[1], argv + 1);
    std::perror("without_threads: exec");
    return 127;
}
