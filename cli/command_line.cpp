#include "cli/command_line.h"

#include <cstdio>

bool wantsCommandLine(int argc, char**) { return argc > 1; }

int runCommandLine(int, char**)
{
    std::fputs("msgscout: the command line is not built yet\n", stderr);
    return 2;
}
