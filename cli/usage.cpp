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
           "WM_SIZE. It is 0 to FFFF, or -1 to -7FFF, which count down from 0x10000\n"
           "(-1 is 0xffff); put -- before operands that begin with '-'. The number ends\n"
           "at the first character that is not a hexadecimal digit: 1O (letter O) is 1,\n"
           "with a note of what was ignored. An invalid NUMBER is reported with the\n"
           "reason and what to type instead.\n"
           "\n"
           "The table comes from msgscout.jnk in the current directory, or, when that\n"
           "cannot be opened or is damaged, from windows.h in the current directory or\n"
           "in a directory of INCLUDE (separated by ';'). msgscout.jnk is never written\n"
           "here; the window offers to create it. Once it loads, windows.h is not read:\n"
           "a note says when it holds no message or the header is newer. Delete\n"
           "msgscout.jnk to have the header scanned again.\n"
           "\n"
           "Control characters in names are written as \\t \\n \\r \\xHH or \\uHHHH (C1\n"
           "and bidirectional controls), a backslash as \\\\; \\xHH also stands for a\n"
           "byte that is not UTF-8.\n"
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
