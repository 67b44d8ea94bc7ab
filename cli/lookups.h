// The command line's two questions to the table alone: a number, the list.
// Names (-n) are the header index's (cli/index_answers.h).
// Rows go to out, one per line; what cannot be answered goes to err.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "table/rows.h"
#include "table/types.h"

class CMapWordToOb;

enum class Outcome { found, unknown, invalid };

// The number text names (hexadecimal unless decimal), by the window's entry
// rules, for every question that takes a NUMBER. nullopt after an "Invalid
// Message Id." line naming text, with the reason and the way out, on err. A
// number followed by more than white space is read, with a note on err of what
// was read and what was ignored.
std::optional<WORD> readNumberOperand(std::string_view text, bool decimal, std::ostream& err);

// The "Message Not Found!" line for id on err, with the range it lies in.
void reportNumberNotFound(WORD id, std::ostream& err);

// The row of the number that text names (hexadecimal unless decimal), by the
// window's entry rules. Unknown: a "Message Not Found!" line with the number's
// range on err. Invalid: an "Invalid Message Id." line naming text, with the
// reason and the way out, on err. A number followed by more than white space is
// answered, with a note on err of what was read and what was ignored.
Outcome lookUpNumber(const CMapWordToOb& map, std::string_view text, bool decimal, std::ostream& out,
                     std::ostream& err);

// The same over messages given one view per number.
Outcome lookUpNumber(std::span<const MessageView> messages, std::string_view text, bool decimal, std::ostream& out,
                     std::ostream& err);

// Every known message in the window's list order, without the not-found row.
void listTable(const CMapWordToOb& map, std::ostream& out);
// threads: how many the sort and the rows may use (see sortInRuns).
void listTable(std::span<const MessageView> messages, std::ostream& out, unsigned threads = 1);
// The same, the messages' list order given (as listOrder gives it).
void listTable(std::span<const MessageView> messages, std::span<const std::uint32_t> order, std::ostream& out);
