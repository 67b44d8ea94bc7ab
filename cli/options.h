// The command line's options and operands, read GNU style.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

struct Options {
    enum class Mode { numbers, names, list, help, version, all, forgetIndex, notifications, decode, classes, annotate };
    Mode mode = Mode::numbers;
    bool decimal = false;               // NUMBER operands are decimal
    bool json = false;                  // one JSON document instead of rows
    bool verbose = false;               // say which includes were skipped
    bool conditions = false;            // --conditions: -a and -n rows end with their #if conditions
    bool includedOnly = false;          // -a/-n: windows.h's includes alone, not the whole tree
    bool noIndex = false;               // -a/-n: read afresh; no kept index read or written
    std::optional<std::string> windowClass;  // -c/--class NAME: its families' names first
    bool win16 = false;                 // --win16: parameters packed as 16-bit Windows packs them (-x, --annotate)
    std::optional<std::string> namesFile;  // --names FILE: the user's NAME=NUMBER lines, for --annotate
    std::vector<std::string> operands;  // numbers, names with --name, codes with -N, triples with -x, trace files with --annotate
};

// What went wrong with the command line: the text to print after "msgscout: ",
// and sometimes a hint for a second line.
struct UsageError {
    std::string message;
    std::string hint;
};

// Reads args (without the program name). Short options bundle (-dl), long ones
// may be abbreviated to any unambiguous prefix, "--" ends the options, and a lone
// "-" is an operand. An option that takes a value reads it from the same word
// (--class=Edit, -cEdit) or the next (--class Edit, -c Edit). The first --help
// or --version wins over what follows it.
std::variant<Options, UsageError> parseOptions(const std::vector<std::string>& args);
