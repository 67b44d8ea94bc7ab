/*
 * Writes the fixed texts of the command line: the help, the version and the report of a wrong
 * command line. Each function writes to the stream it is given and returns nothing, so the caller
 * picks the stream and sets the exit status, and a failed write shows only in the stream's state.
 * MSGSCOUT_VERSION has to be a string literal, because it is joined to the literals around it; a
 * build that does not define it stops at the #error.
 */
#include "cli/usage.h"

#include <ostream>

#include "cli/options.h"

#ifndef MSGSCOUT_VERSION
#error "MSGSCOUT_VERSION is set by the build from the project version"
#endif

// The text is written by hand, not made from knownOptions in cli/options.cpp, so a change to an
// option there does not show up here by itself. The same goes for the exit statuses and the cache
// file's name, which stand here as plain words.
void printHelp(std::ostream& out)
{
    // One literal joined from adjacent pieces: each needs its own line end, or two lines of help
    // run together, and a backslash the user should see is written twice. The negative numbers can
    // be checked by hand: -1 is 0x10000 - 1 = 0xffff, and -7FFF is 0x10000 - 0x7fff = 0x8001.
    out << "Usage: msgscout [-d] NUMBER...\n"
           "  or:  msgscout -a [-d] NUMBER...\n"
           "  or:  msgscout -n NAME...\n"
           "  or:  msgscout -l\n"
           "  or:  msgscout --annotate [--names FILE] [-c CLASS] [--win16] [FILE]...\n"
           "  or:  msgscout\n"
           "Look up window messages in windows.h.\n"
           "\n"
           "With no arguments, open the lookup window. Otherwise print the row of each\n"
           "NUMBER (or NAME) on standard output: the name, a tab and the number.\n"
           "\n"
           "  -a, --all       every name of each NUMBER in windows.h and the headers it\n"
           "                  includes: NAME, tab, number, tab, FILE:LINE; the table's\n"
           "                  name first, then the others in the order they are defined\n"
           "  -d, --decimal   read each NUMBER in decimal, not hexadecimal\n"
           "  -l, --list      print every known message, in the window's list order\n"
           "  -n, --name      the operands are names, looked for in windows.h and the\n"
           "                  headers it includes: a shell pattern (* ? [...]) matches\n"
           "                  the whole name, any other text anywhere in it; any case\n"
           "      --json      print one JSON document instead of rows (shape: man msgscout);\n"
           "                  with --annotate, JSON Lines: the sources, then one per line\n"
           "  -v, --verbose   say which included headers were missing or in a cycle\n"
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
           "-a and -n also read every header windows.h includes (\"x\" beside the file\n"
           "that includes it, then INCLUDE, then windows.h's own directory; <x> the same\n"
           "without the first) and every #define in every #if branch, with its value\n"
           "worked out. A name is a message when its value is 0x0000 to 0xFFFF and it\n"
           "is a WM_ name, or a name of another message family (EM_ LB_ CB_ BM_ STM_\n"
           "SBM_ DM_, the common controls' LVM_ TVM_ HDM_ TCM_ TB_ TTM_ SB_ PBM_ ...,\n"
           "OCM_ NIN_) defined from WM_USER, a _FIRST base or another message, or as a\n"
           "plain number in its family's own block; bases and bounds (_FIRST _LAST\n"
           "MSGMAX) are not. So SB_LINEUP, LB_ERR, CB_OKAY and DM_COPY stay out.\n"
           "\n"
           "--annotate copies each FILE (standard input when there is none, or for -)\n"
           "to standard output, every line with its bytes unchanged, and after each line\n"
           "that holds a message, before its line end, a TAB, '# ', the number and its\n"
           "names (and decoded fields after ' | '). A message is a number in a message\n"
           "context: the compatibility layer's spy lines ([0401] ... sent from,\n"
           "dispatched, returned; {Class}), a spy log's message:0x0402, a number after\n"
           "msg, message or uMsg (any case) and = : or a space, or NAME (5). Each line\n"
           "is written as soon as the input pauses.\n"
           "      --annotate  annotate traces (files, or standard input)\n"
           "      --names FILE  NAME=NUMBER lines (hexadecimal, # comments): the user's\n"
           "                  own names, first among a number's names\n"
           "  -c, --class NAME  with --annotate: the window class of lines that name none\n"
           "      --win16     with --annotate: parameters packed as 16-bit Windows does\n"
           "  -d              with --annotate: bare numbers of programs' logging are decimal\n"
           "A name a trace gives a registered message ([Registered:\"Name\"]) is kept for\n"
           "the rest of the run.\n"
           "\n"
           "Control characters in names are written as \\t \\n \\r \\xHH or \\uHHHH (C1\n"
           "and bidirectional controls), a backslash as \\\\; \\xHH also stands for a\n"
           "byte that is not UTF-8.\n"
           "\n"
           "Exit status: 0 all found, 1 a message not found, 2 an invalid number or a\n"
           "wrong command line, 3 no table at all. With --annotate: 0 every input read\n"
           "to its end, 2 a FILE that could not be read or a write error, 3 no table (the\n"
           "lines pass unchanged), 141 the reader closed the output (| head), quietly.\n";
}

void printVersion(std::ostream& out)
{
    // The macro stands between literals with no operator, so the compiler joins them: a version
    // defined as "1.2" would make the first line "msgscout 1.2".
    out << "msgscout " MSGSCOUT_VERSION "\n"
           "Looks Up Messages in Windows.h\n";
}

// Writes two or three lines: the message, the hint if there is one, then where to find help. For
// msgscout -a -l the message is "--list and --all cannot be used together" with no hint, so two
// lines come out.
void printUsageError(std::ostream& err, const UsageError& error)
{
    // The text is written as it comes, with no escaping at this point. Whoever builds the
    // UsageError decides how the user's own words appear in it; parseOptions passes them through
    // quoted or escapeText.
    err << "msgscout: " << error.message << '\n';
    // An empty hint means there is none; without the test a bare "msgscout: " line would appear.
    if (!error.hint.empty())
        err << "msgscout: " << error.hint << '\n';
    err << "Try 'msgscout --help' for more information.\n";
}
