// The header index: every message name a header tree defines, with its number
// and its place, for the command line's questions that the table, with its
// one name per number, cannot answer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "index/header_tree.h"
#include "index/unwritten_allocator.h"
#include "table/types.h"

struct IndexedMessage {
    std::string name;
    WORD number = 0;
    Place place;
    // The #if conditions around the definition, outermost first, joined by
    // " && "; empty outside any condition.
    std::string conditions;
};

// A #define whose value is a number, message or not: the field constants and
// notification codes that say what a message's parameters mean.
struct IndexedDefinition {
    std::string name;
    std::int64_t value = 0;
    Place place;
    std::string conditions;
};

// A name of a message family that has no value, and why, for -v.
struct UnvaluedMessage {
    std::string name;
    Place place;
    std::string why;
};

struct HeaderIndex {
    std::vector<std::string> files;        // the headers read, in the order first met
    std::vector<IncludeProblem> problems;  // includes skipped, in the order met
    // Every message in the order a preprocessor meets its definitions; a name
    // defined with the same number in several #if branches appears once, at
    // its first definition, and once more for each other number it is given.
    std::vector<IndexedMessage> messages;
    std::vector<IndexedDefinition> definitions;  // in the order a preprocessor meets them
    std::vector<UnvaluedMessage> unvalued;       // in the order met
};

// The same index with its texts as views into the tree's kept text, which it
// holds: a cold build encodes its kept index straight from these, with no
// copy of each row's name and conditions made and freed on the way.
struct HeaderIndexViews {
    struct Message {
        std::string_view name;
        WORD number = 0;
        Place place;
        std::string_view conditions;
    };
    struct Definition {
        std::string_view name;
        std::int64_t value = 0;
        Place place;
        std::string_view conditions;
    };
    struct Unvalued {
        std::string_view name;
        Place place;
        std::string_view why;
    };
    std::vector<std::string> files;
    std::vector<IncludeProblem> problems;
    std::vector<Message, UnwrittenAllocator<Message>> messages;  // as HeaderIndex's, row for row
    std::vector<Definition, UnwrittenAllocator<Definition>> definitions;
    std::vector<Unvalued, UnwrittenAllocator<Unvalued>> unvalued;
    KeptText text;  // what every view above points into
    // The definitions' rows in the runs they were made in, each with the
    // bytes of its rows' names and conditions: the encoding's parts are
    // whole runs, their texts' places known without reading the rows again.
    // Empty, or not adding up to the rows: the encoding counts for itself.
    struct Run {
        std::size_t count = 0;
        std::size_t textSize = 0;
    };
    std::vector<Run> definitionRuns;
};

// The index of a tree already read.
HeaderIndex indexHeaderTree(HeaderTree tree);
// The same rows as views (indexHeaderTree copies them from these).
HeaderIndexViews indexHeaderTreeViews(HeaderTree tree);

// Reads root and its includes (see readHeaderTree) and indexes them.
HeaderIndex buildHeaderIndex(const std::string& root, const std::vector<std::string>& includeDirs,
                             const TreeReading& how = {});

// The messages with number, in index order.
std::vector<const IndexedMessage*> messagesNumbered(const HeaderIndex& index, WORD number);
