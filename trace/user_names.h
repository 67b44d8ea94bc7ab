// Names for message numbers that no header gives: the user's own (--names
// FILE), read from NAME=NUMBER lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "table/types.h"

struct UserName {
    std::string name;
    WORD number = 0;
};

struct UserNamesProblem {
    std::size_t line = 0;  // from 1
    std::string what;
};

struct UserNamesFile {
    std::vector<UserName> names;  // in the file's order
    std::vector<UserNamesProblem> problems;
};

// Reads text as lines of NAME=NUMBER. NAME is letters, digits and
// underscores, not starting with a digit; NUMBER is hexadecimal, with or
// without 0x, as every number the command line reads (0 to FFFF), blanks
// allowed around both. A '#' starts a comment that runs to the line's end;
// blank lines and comments are skipped; a CR before the line end is ignored.
// Any other line is a problem, named by its line number.
UserNamesFile readUserNames(std::string_view text);
