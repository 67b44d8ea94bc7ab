// The rows both faces show: "NAME\t0xNNNN", the not-found row, and the one list
// order they are kept in. The window's list and the command line's --list use
// these, so they can never disagree.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "table/types.h"

class CMapWordToOb;

// A message as the rows are made from it: the full name and the number.
struct MessageView {
    std::string_view name;
    WORD id;
};

// The text of the extra row, and what a failed lookup selects.
inline constexpr const char* lpszNotFound = "Message Not Found!";

// A message's row: the full name, a tab, "0x" and four lower-case hex digits.
// Built as a string of any length, so a long name is shown whole.
std::string formatRow(std::string_view name, WORD id);

// The same row appended to out.
void appendRow(std::string& out, std::string_view name, WORD id);

// The number as a row writes it: "0x" and four lower-case hex digits.
std::string hexNumber(WORD id);

// The list order: ascending over the whole row, letters folded to lower case
// (so '_' sorts before letters, as a case-insensitive C comparison does), and the
// tab before every other byte, so WM_SIZE's row precedes WM_SIZECLIPBOARD's.
bool rowLess(std::string_view a, std::string_view b);

// The indices of rows in list order, rows equal by rowLess in their given
// order: the order inserting them one by one after any equal rows gives, with
// one sort.
std::vector<std::uint32_t> listOrder(std::span<const std::string_view> rows);
// The same for the rows of messages, without making them.
std::vector<std::uint32_t> listOrder(std::span<const MessageView> messages);
// The same for rows that lie one after another in text, row i from
// bounds[i] to bounds[i + 1]: bounds holds one more entry than there are rows.
std::vector<std::uint32_t> listOrder(const char* text, std::span<const std::uint32_t> bounds);

// The first twenty-four order bytes of a message's row, zero past its end,
// and its length when it ends inside them: rows sort as their keys compare,
// but for those whose keys are the same and go on past the twenty-four
// bytes. (Twenty-four, so that names that share sixteen bytes and more, by
// the thousand in generated headers, are still told apart.) No member is
// set but by rowKeyOf, so that room for many is not written twice.
struct RowKey {
    std::uint64_t words[3];
    std::uint32_t length;  // kRowGoesOn when the row goes on past the twenty-four bytes

    static constexpr std::uint32_t kRowGoesOn = UINT32_MAX;
    bool operator<(const RowKey& other) const
    {
        if (words[0] != other.words[0])
            return words[0] < other.words[0];
        if (words[1] != other.words[1])
            return words[1] < other.words[1];
        if (words[2] != other.words[2])
            return words[2] < other.words[2];
        return length < other.length;
    }
    bool operator==(const RowKey& other) const = default;
};
RowKey rowKeyOf(const MessageView& m);

// Whether row begins with prefix, ignoring case as rowLess does.
bool rowStartsWith(std::string_view row, std::string_view prefix);

// Each entry's row in the table's walk order, formatted into one buffer that
// is reused from row to row: a list filled from it keeps its own copy.
void forEachRow(const CMapWordToOb& map, const std::function<void(std::string_view row)>& take);

// The number of entries with a row, and the bytes of all their rows: what a
// list filled by forEachRow makes room for first.
struct RowsSize {
    std::size_t rows = 0;
    std::size_t bytes = 0;
};
RowsSize rowsSize(const CMapWordToOb& map);

// Each entry's name and number in list order, the not-found row not among
// them: the rows are sorted without being made, so a caller that writes each
// row as it is taken makes no text of all rows.
void forEachSortedMessage(const CMapWordToOb& map, const std::function<void(std::string_view name, WORD id)>& take);
// The same for messages given as views, one per number, in any order.
void forEachSortedMessage(std::span<const MessageView> messages,
                          const std::function<void(std::string_view name, WORD id)>& take);
// The same with the list order already made (listOrder's, or the scan's).
void forEachMessageInOrder(std::span<const MessageView> messages, std::span<const std::uint32_t> order,
                           const std::function<void(std::string_view name, WORD id)>& take);

// A view of each entry of the table, in its walk order; valid while the table is.
std::vector<MessageView> messageViews(const CMapWordToOb& map);

// One row per entry, in the table's walk order (not sorted).
std::vector<std::string> tableRows(const CMapWordToOb& map);

// The rows of the table sorted in list order, the not-found row first if asked for.
std::vector<std::string> sortedRows(const CMapWordToOb& map, bool withNotFoundRow);
