#include "cli/usage.h"

#include <ostream>

#include "cli/options.h"

#ifndef MSGSCOUT_VERSION
#error "MSGSCOUT_VERSION is set by the build from the project version"
#endif

void printHelp(std::ostream& out)
{
    out << "Usage: msgscout [-d] NUMBER...\n"
           "  or:  msgscout -n NAME...\n"
           "  or:  msgscout -l\n"
           "  or:  msgscout\n"
           "Look up window messages in windows.h.\n"
           "\n"
           "With no arguments, open the lookup window. Otherwise print the row of each\n"
           "NUMBER (or NAME) on standard output: the name, a tab and the number.\n"
           "\n"
           "  -d, --decimal   read each NUMBER in decimal, not hexadecimal\n"
           "  -l, --list      print every known message, in the window's list order\n"
           "  -n, --name      the operands are names: any letter case, WM_ optional\n"
           "  -h, --help      display this help and exit\n"
           "      --version   output version information and exit\n"
           "\n"
           "A NUMBER is hexadecimal, with or without 0x: 5, 0x0005 and +5 are all\n"
           "WM_SIZE. A negative number counts down from 0x10000 (-1 is 0xffff); put --\n"
           "before operands that begin with '-'.\n"
           "\n"
           "The table comes from msgscout.jnk in the current directory, or, when that\n"
           "cannot be opened or is damaged, from windows.h in the current directory or\n"
           "in a directory of INCLUDE (separated by ';'). msgscout.jnk is never written\n"
           "here; the window offers to create it.\n"
           "\n"
           "Control bytes in names are written as \\t \\n \\r \\xHH, a backslash as \\\\.\n"
           "\n"
           "Exit status: 0 all found, 1 a message not found, 2 an invalid number or a\n"
           "wrong command line, 3 no table at all.\n";
}

void printVersion(std::ostream& out)
{
    out << "msgscout " MSGSCOUT_VERSION "\n"
           "Looks Up Messages in Windows.h\n";
}

void printUsageError(std::ostream& err, const UsageError& error)
{
    err << "msgscout: " << error.message << '\n';
    if (!error.hint.empty())
        err << "msgscout: " << error.hint << '\n';
    err << "Try 'msgscout --help' for more information.\n";
}
