#include "msgscout.h"

#include <cstdio>

#include "cli/command_line.h"

int main(int argc, char** argv)
{
    if (wantsCommandLine(argc, argv))
        return runCommandLine(argc, argv);
    std::fputs("msgscout: the lookup window is not built yet\n", stderr);
    return 2;
}
