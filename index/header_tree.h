// The files of a header tree, read along their #include directives as a
// preprocessor would meet them, and every #define in them.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "index/definitions.h"
#include "index/mapped_file.h"

struct IncludeProblem {
    enum class Kind {
        missing,     // no such file along the search
        cycle,       // the file is already being read further up this chain
        unreadable,  // found, but not a regular file, or it could not be read
        tooDeep,     // more than nMaxIncludeDepth files deep
        unclosed,    // the name has no closing quote or '>' on its line
    };
    Kind kind = Kind::missing;
    std::string name;      // as the directive writes it, or the root's path
    bool angled = false;
    std::size_t file = 0;  // the including file; none for the root itself
    unsigned line = 0;
    std::string detail;    // unreadable: why
    static constexpr std::size_t none = static_cast<std::size_t>(-1);
};

// The place of a definition: an index into HeaderTree::files, and the line.
struct Place {
    std::size_t file = 0;
    unsigned line = 0;
};

struct HeaderTree {
    std::vector<std::string> files;         // every file read, in the order first met
    // What the definitions' names and values point into: the files, kept
    // mapped, and the few texts that had to be rebuilt, one deque per file.
    // Deques, because growing one never moves what it holds.
    std::vector<MappedFile> texts;
    std::deque<std::deque<std::string>> spelled;
    std::vector<Definition> definitions;    // in the order a preprocessor meets them
    std::vector<Place> places;              // beside definitions
    std::vector<IncludeProblem> problems;   // in the order met
};

// As deep as compilers allow nesting; deeper includes are reported, not read.
inline constexpr std::size_t nMaxIncludeDepth = 200;

// The directories of an INCLUDE value: entries separated by ';', empty ones
// passed over, each taken byte for byte.
std::vector<std::string> includeDirectories(std::string_view includeVariable);

// Reads root and everything it includes, each file once (by device and inode,
// so a file met under two names is one file). #include "x" is looked for in
// the including file's directory, then in includeDirs, then in root's own
// directory; #include <x> in includeDirs, then in root's directory, so a tree
// kept in one folder needs no INCLUDE. Every part of x's path is matched
// exactly, or else ignoring case (WINUSER.H for winuser.h); '\' separates
// parts as '/' does. Missing files, cycles and unreadable files are skipped
// and listed in problems. The walk keeps its own stack: the depth of the
// include chain costs no call depth.
HeaderTree readHeaderTree(const std::string& root, const std::vector<std::string>& includeDirs);
