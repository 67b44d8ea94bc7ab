// The program's entry: operands ask for the command line, none for the window.
// The window, its application object and Qt live in the window module, loaded
// only here, so the command line starts as fast as a small C program.
#include "cli/command_line.h"
#include "window_module.h"

int main(int argc, char** argv)
{
    if (wantsCommandLine(argc, argv))
        return runCommandLine(argc, argv);
    return runWindowModule(argc, argv);
}
