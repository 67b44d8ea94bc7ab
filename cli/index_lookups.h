// The command line's questions to the header index: every name of a number
// (-a), and every name that matches a pattern or holds a text (-n).
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/lookups.h"
#include "table/types.h"

class CMapWordToOb;
class IndexView;
struct WindowClass;

// One answer: a message name, its number, and where it is defined. line is
// empty for a name that only the table has (a cache file's, or one the
// table's scan reads in a form the index does not); file then names the
// table's source.
struct FoundMessage {
    std::string name;
    WORD number = 0;
    std::string file;
    std::optional<unsigned> line;
    std::string conditions;  // the index's; empty for a table-only name
};

// The index and the table, and where the table came from (the cache file or
// the header that was scanned). index is null when there is no windows.h.
struct MessageSources {
    const CMapWordToOb& table;
    const IndexView* index;
    std::string tableFile;
    const WindowClass* windowClass = nullptr;  // --class: its families' names first
};

// Every message numbered id: the table's name first, then the index's in the
// order a preprocessor meets them, each (name, number) once. With a class,
// the names of its families come first, in that order among themselves.
std::vector<FoundMessage> namesOfNumber(const MessageSources& sources, WORD id);

// found with the names of the class's families first; as it is without a class.
std::vector<FoundMessage> rankedByClass(std::vector<FoundMessage> found, const WindowClass* windowClass);

// Every message whose name matches pattern: a shell pattern (with * ? or [)
// against the whole name, else a text anywhere in it; letter case ignored
// both ways. In the list's order; a name the index and the table both have,
// once.
std::vector<FoundMessage> messagesMatching(const MessageSources& sources, std::string_view pattern);

// What the rows of -a and -n hold: with conditions (--conditions), every row
// is "NAME\t0xNNNN\tFILE:LINE\tCONDITIONS", -n's too, so that the column of
// conditions is the fourth in both.
enum class RowColumns { plain, withConditions };
// Every message named name, letter case ignored: the index's in its order,
// then a name only the table has. Each (name, number) once.
std::vector<FoundMessage> messagesNamed(const MessageSources& sources, std::string_view name);

// -a: "NAME\t0xNNNN\tFILE:LINE" lines on out (no ":LINE" for a table-only
// name); an unknown number gets the range line on err, an invalid one the
// "Invalid Message Id." line with its reason, and a number followed by more
// the note of what was ignored, as for a plain number. A name operand (see
// isNameOperand) gives every name of each of its numbers.
Outcome lookUpAll(const MessageSources& sources, std::string_view text, bool decimal, std::ostream& out,
                  std::ostream& err, RowColumns columns = RowColumns::plain);

// A plain lookup of a name operand: the rows "NAME\t0xNNNN" of
// messagesNamed on out, or "Message Not Found!" with a note on err.
Outcome lookUpName(const MessageSources& sources, std::string_view name, std::ostream& out, std::ostream& err);

// -n: the rows "NAME\t0xNNNN" of messagesMatching on out, or "Message Not
// Found!" on err.
Outcome lookUpPattern(const MessageSources& sources, std::string_view pattern, std::ostream& out, std::ostream& err,
                      RowColumns columns = RowColumns::plain);
