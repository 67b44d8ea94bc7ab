// The files of a header tree, read along their #include directives as a
// preprocessor would meet them, and every #define in them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "index/definitions.h"
#include "index/header_file.h"
#include "index/kept_text.h"

struct IncludeProblem {
    enum class Kind {
        missing,     // no such file along the search
        cycle,       // kept for readers of older output; a file met again is never reported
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
// 32 bits each: a tree's definitions have one each, a quarter of a million.
struct Place {
    std::uint32_t file = 0;
    std::uint32_t line = 0;
};

struct HeaderTree {
    std::vector<std::string> files;         // every file read, in the order first met
    // What the definitions' names and values point into: copies of those
    // texts alone, so the files' bytes are not kept. Adopted blocks never
    // move, so views stay valid when the tree is moved.
    KeptText text;
    std::vector<Definition> definitions;    // in the order a preprocessor meets them
    std::vector<Place> places;              // beside definitions
    // The #if conditions around each definition (see Directive), beside
    // definitions: an index into conditionTexts, whose first is the empty
    // text of a definition outside any condition. The definitions of one
    // #if group share one text. Only a definition whose text may be a
    // number has them (see HeaderFile): no other is listed with them.
    std::vector<std::uint32_t> conditions;
    std::vector<std::string_view> conditionTexts{std::string_view()};
    std::vector<IncludeProblem> problems;   // in the order met
    // What a kept index of this tree must find unchanged to be used: every
    // header read, every directory listed or searched, in the order met.
    std::vector<SourceStamp> stamps;
};

// How much of the tree is read.
struct TreeReading {
    // Besides what the root includes, every header (*.h, any case of the
    // suffix) under each include directory, subdirectories included, and in
    // the root's own directory: with its subdirectories only when it is an
    // include directory too, since a windows.h in the current directory may
    // stand at the top of a large source tree or a home folder.
    bool wholeTree = false;
    // Threads that read and parse the files of the whole tree; 0: one per
    // core. With more than two, the walk's copies go to a thread of their
    // own too. The result is the same for any number, order included.
    unsigned threads = 0;
};

// As deep as compilers allow nesting; deeper includes are reported, not read.
inline constexpr std::size_t nMaxIncludeDepth = 200;

// Reads root and everything it includes, each file once (by device and inode,
// so a file met under two names is one file), as IncludeSearch finds them;
// with how.wholeTree, then every other header of the tree in byte order of
// their paths. A file included again, even from inside itself (as include
// guards allow), is passed over without a word. Missing and unreadable files
// are skipped and listed in problems. The walk keeps its own stack: the depth
// of the include chain costs no call depth.
HeaderTree readHeaderTree(const std::string& root, const std::vector<std::string>& includeDirs,
                          const TreeReading& how = {});
