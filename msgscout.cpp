#include "msgscout.h"

#include "cli/command_line.h"

// The one application object; it touches no window system until AfxWinMain, so
// the command line runs where there is no display.
CTheApp anApp;

int main(int argc, char** argv)
{
    if (wantsCommandLine(argc, argv))
        return runCommandLine(argc, argv);
    return AfxWinMain(argc, argv);
}
