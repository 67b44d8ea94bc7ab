#include "cli/usage.h"

#include <ostream>

#include "cli/options.h"

#ifndef MSGSCOUT_VERSION
#error "MSGSCOUT_VERSION is set by the build from the project version"
#endif

void printHelp(std::ostream& out)
{
    out << "Usage: msgscout [-d] NUMBER...\n"
           "  or:  msgscout -a [-d] NUMBER...\n"
           "  or:  msgscout -n NAME...\n"
           "  or:  msgscout -l\n"
           "  or:  msgscout -N [-c CLASS] [-d] CODE...\n"
           "  or:  msgscout -x [-c CLASS] [-d] [--win16] MESSAGE WPARAM LPARAM...\n"
           "  or:  msgscout --class help\n"
           "  or:  msgscout --forget-index\n"
           "  or:  msgscout\n"
           "Look up window messages in windows.h.\n"
           "\n"
           "With no arguments, open the lookup window. Otherwise print the row of each\n"
           "NUMBER (or NAME) on standard output: the name, a tab and the number.\n"
           "\n"
           "  -a, --all       every name of each NUMBER in the header tree: NAME, tab,\n"
           "                  number, tab, FILE:LINE; the table's name first, then the\n"
           "                  others in the order they are defined\n"
           "  -d, --decimal   read each NUMBER in decimal, not hexadecimal\n"
           "  -l, --list      print every known message, in the window's list order\n"
           "  -n, --name      the operands are names, looked for in the header tree: a\n"
           "                  shell pattern (* ? [...]) matches the whole name, any\n"
           "                  other text anywhere in it; any case\n"
           "      --conditions  with -a or -n: rows of NAME, number, FILE:LINE and the\n"
           "                  #if conditions the definition stands under (tab-separated)\n"
           "  -N, --notification  every notification name of each CODE (WM_COMMAND's\n"
           "                  EN_ BN_ LBN_ CBN_ STN_, WM_NOTIFY's NM_ LVN_ TVN_ ...): NAME,\n"
           "                  code in hex, in decimal, carrying message, FILE:LINE\n"
           "  -x, --decode    decode the parameters of each MESSAGE WPARAM LPARAM triple:\n"
           "                  the message's row and where the names came from, then one\n"
           "                  line per field: parameter, bits, field, value, meaning\n"
           "  -c, --class=NAME  with -a, -N, -x: the names of the window class's\n"
           "                  families first (Edit, SysListView32, or listview, toolbar,\n"
           "                  richedit ..., any case); --class help lists the classes\n"
           "      --win16     with -x: 16-bit Windows' packings, a 16-bit WPARAM\n"
           "      --json      print one JSON document instead of rows (shape: man msgscout)\n"
           "  -v, --verbose   say which included headers were missing, why a name of a\n"
           "                  message family has no value, and why the header index\n"
           "                  was not kept\n"
           "      --included-only  -a, -n: windows.h and what it includes, not the tree\n"
           "      --no-index  -a, -n: read the headers afresh, neither using nor keeping\n"
           "                  the kept index\n"
           "      --forget-index  remove every kept header index and exit\n"
           "  -h, --help      display this help and exit\n"
           "      --version   output version information and exit\n"
           "\n"
           "A NUMBER is hexadecimal, with or without 0x: 5, 0x0005 and +5 are all\n"
           "WM_SIZE. It is 0 to FFFF, or -1 to -7FFF, which count down from 0x10000\n"
           "(-1 is 0xffff); put -- before operands that begin with '-'. The number ends\n"
           "at the first character that is not a hexadecimal digit: 1O (letter O) is 1,\n"
           "with a note of what was ignored. An invalid NUMBER is reported with the\n"
           "reason and what to type instead. An operand of letters, digits and '_'\n"
           "that starts with a letter or '_' and holds a '_' is a name instead, looked\n"
           "up in any case: msgscout EM_GETSEL, msgscout -a WM_SIZE.\n"
           "\n"
           "A CODE is read like a NUMBER but whole and up to 32 bits, signed or not:\n"
           "FFFFFFF4, -d -- -12 and FFF4 all name NM_CUSTOMDRAW. WPARAM and LPARAM are\n"
           "hexadecimal as traces print them (or decimal with -d, which applies to all\n"
           "three), up to 64 bits; MESSAGE is a NUMBER or a name. Field names come from\n"
           "the headers' #defines, or from built-in tables where the headers have none.\n"
           "\n"
           "The table comes from msgscout.jnk in the current directory, or, when that\n"
           "cannot be opened or is damaged, from windows.h in the current directory or\n"
           "in a directory of INCLUDE (separated by ';'). A windows.h with no\n"
           "#define WM_name 0xNNNN line of its own has the headers it includes read\n"
           "instead, by the same rule. msgscout.jnk is never written here; the window\n"
           "offers to create it. Once it loads, no header is read for the table: a\n"
           "note says when it holds no message or a header is newer. Delete\n"
           "msgscout.jnk to have the header scanned again.\n"
           "\n"
           "-a and -n also read every header windows.h includes (\"x\" beside the file\n"
           "that includes it, then INCLUDE, then windows.h's own directory; <x> the same\n"
           "without the first), then every other *.h under each INCLUDE directory\n"
           "(subdirectories too) and in windows.h's directory (its subdirectories only\n"
           "when it is an INCLUDE directory), and every #define in every #if branch,\n"
           "with its value worked out. What they read is kept in\n"
           "$XDG_CACHE_HOME/msgscout/ (else ~/.cache/msgscout/) and used while no header\n"
           "or directory of the tree has changed (--forget-index removes them).\n"
           "\n"
           "A name is a message when its value is 0x0000 to 0xFFFF and it\n"
           "is a WM_ name, or a name of another message family (EM_ LB_ CB_ BM_ STM_\n"
           "SBM_ DM_, the common controls' LVM_ TVM_ HDM_ TCM_ TB_ TTM_ SB_ PBM_ ...,\n"
           "OCM_ NIN_) defined from WM_USER, a _FIRST base or another message, or as a\n"
           "plain number in its family's own block; bases and bounds (_FIRST _LAST\n"
           "MSGMAX) are not. So SB_LINEUP, LB_ERR, CB_OKAY and DM_COPY stay out.\n"
           "\n"
           "Control characters in names are written as \\t \\n \\r \\xHH or \\uHHHH (C1\n"
           "and bidirectional controls), a backslash as \\\\; \\xHH also stands for a\n"
           "byte that is not UTF-8.\n"
           "\n"
           "Exit status: 0 all found, 1 a message, name or code not found, 2 an invalid\n"
           "number, code or parameter or a wrong command line, 3 no table at all (-N and\n"
           "-x answer from their built-in tables then).\n";
}

void printVersion(std::ostream& out)
{
    // As GNU tools say it: the program and version, then the licence and
    // that there is no warranty.
    out << "msgscout " MSGSCOUT_VERSION "\n"
           "Looks Up Messages in Windows.h\n"
           "Copyright (c) 2026 The MSGSCOUT developers\n"
           "License MIT: <https://opensource.org/licenses/MIT>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

void printUsageError(std::ostream& err, const UsageError& error)
{
    err << "msgscout: " << error.message << '\n';
    if (!error.hint.empty())
        err << "msgscout: " << error.hint << '\n';
    err << "Try 'msgscout --help' for more information.\n";
}
