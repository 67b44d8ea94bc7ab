#include "table/rows.h"

#include <algorithm>
#include <array>

#include "table/messages.h"
#include "table/word_map.h"

namespace {

// The same order as one byte per byte: tab 0, the bytes 0x00-0x08 one up, every
// other byte its lower-case value. No two sort keys share a byte, so rows
// compare as these bytes compare.
constexpr std::array<unsigned char, 256> kOrderByte = [] {
    std::array<unsigned char, 256> table{};
    for (unsigned c = 0; c < 256; ++c) {
        const unsigned folded = c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
        table[c] = static_cast<unsigned char>(c == '\t' ? 0 : c < '\t' ? c + 1 : folded);
    }
    return table;
}();

// Eight order bytes of a row from byte from on, the first the highest, zero
// after the end: a row that sorts before another never has the larger word.
std::uint64_t orderWord(std::string_view row, std::size_t from)
{
    std::uint64_t word = 0;
    const std::size_t n = row.size() > from ? std::min<std::size_t>(row.size() - from, 8) : 0;
    for (std::size_t i = 0; i < n; ++i)
        word |= std::uint64_t{kOrderByte[static_cast<unsigned char>(row[from + i])]} << (56 - 8 * i);
    return word;
}

// Below zero, zero or above as a sorts before, with or after b, from byte from
// on (the bytes before it being equal).
int rowCompare(std::string_view a, std::string_view b, std::size_t from)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = from; i < n; ++i) {
        const int ka = kOrderByte[static_cast<unsigned char>(a[i])];
        const int kb = kOrderByte[static_cast<unsigned char>(b[i])];
        if (ka != kb)
            return ka - kb;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace

namespace {

void appendRow(std::string& out, std::string_view name, WORD id)
{
    static const char digits[] = "0123456789abcdef";
    const char column[7] = {'\t', '0', 'x', digits[id >> 12], digits[(id >> 8) & 0xF], digits[(id >> 4) & 0xF],
                            digits[id & 0xF]};
    out.append(name);
    out.append(column, sizeof column);
}

constexpr std::size_t numberStart = 1;  // the column's number, after its tab

void formatRowInto(std::string& row, std::string_view name, WORD id)
{
    row.clear();
    appendRow(row, name, id);
}

}  // namespace

std::string hexNumber(WORD id)
{
    std::string row;
    appendRow(row, {}, id);
    return row.substr(numberStart);
}

std::string formatRow(std::string_view name, WORD id)
{
    std::string row;
    row.reserve(name.size() + 7);
    formatRowInto(row, name, id);
    return row;
}

namespace {

// The record of a table value, or null. Every value the program stores is a
// CMessages itself, told by its class at once; anything else takes the cast.
const CMessages* messageOf(const CObject* value)
{
    if (value != nullptr && value->GetRuntimeClass() == &CMessages::classCMessages)
        return static_cast<const CMessages*>(value);
    return dynamic_cast<const CMessages*>(value);
}

// Each entry's name and number in the table's walk order.
template <class Take>
void forEachMessage(const CMapWordToOb& map, Take&& take)
{
    for (POSITION pos = map.GetStartPosition(); pos != nullptr;) {
        WORD id = 0;
        CObject* value = nullptr;
        map.GetNextAssoc(pos, id, value);
        if (const CMessages* pMessage = messageOf(value))
            take(std::string_view(pMessage->messageText), id);
    }
}

}  // namespace

void forEachRow(const CMapWordToOb& map, const std::function<void(std::string_view row)>& take)
{
    std::string row;
    forEachMessage(map, [&row, &take](std::string_view name, WORD id) {
        formatRowInto(row, name, id);
        take(row);
    });
}

bool rowLess(std::string_view a, std::string_view b) { return rowCompare(a, b, 0) < 0; }

namespace {

template <class Row>
std::vector<std::uint32_t> orderOf(std::span<const Row> rows)
{
    // Most comparisons settle on the first sixteen order bytes, held beside
    // the index so the sort seldom looks at the rows themselves; equal ones go
    // on over the whole rows, and the index keeps equal rows in their order.
    constexpr std::size_t nKeyBytes = 16;
    struct Key {
        std::uint64_t high;
        std::uint64_t low;
        std::uint32_t index;
    };
    std::vector<Key> keys(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        keys[i] = Key{orderWord(std::string_view(rows[i]), 0), orderWord(std::string_view(rows[i]), 8), static_cast<std::uint32_t>(i)};
    std::sort(keys.begin(), keys.end(), [rows](const Key& a, const Key& b) {
        if (a.high != b.high)
            return a.high < b.high;
        if (a.low != b.low)
            return a.low < b.low;
        // The rows agree on their first sixteen bytes, or up to the end of
        // the shorter one.
        const std::string_view ra(rows[a.index]);
        const std::string_view rb(rows[b.index]);
        const int c = rowCompare(ra, rb, std::min({ra.size(), rb.size(), nKeyBytes}));
        return c != 0 ? c < 0 : a.index < b.index;
    });
    std::vector<std::uint32_t> order(rows.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        order[i] = keys[i].index;
    return order;
}

}  // namespace

std::vector<std::uint32_t> listOrder(std::span<const std::string_view> rows) { return orderOf(rows); }

bool rowStartsWith(std::string_view row, std::string_view prefix)
{
    if (prefix.size() > row.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (kOrderByte[static_cast<unsigned char>(row[i])] != kOrderByte[static_cast<unsigned char>(prefix[i])])
            return false;
    return true;
}

namespace {

// The table's rows in one text, with each row's number, and their list order.
struct SortedRows {
    std::string text;
    std::vector<std::string_view> rows;
    std::vector<WORD> ids;
    std::vector<std::uint32_t> order;
};

SortedRows sortedRowsOf(const CMapWordToOb& map)
{
    // Room for rows of a usual length at once: growing the text would copy
    // it and touch fresh pages each time, and room never written costs no page.
    constexpr std::size_t nUsualRow = 40;
    SortedRows sorted;
    sorted.text.reserve(static_cast<std::size_t>(map.GetCount()) * nUsualRow);
    std::vector<std::size_t> ends;
    ends.reserve(static_cast<std::size_t>(map.GetCount()));
    sorted.ids.reserve(static_cast<std::size_t>(map.GetCount()));
    forEachMessage(map, [&](std::string_view name, WORD id) {
        appendRow(sorted.text, name, id);
        ends.push_back(sorted.text.size());
        sorted.ids.push_back(id);
    });
    sorted.rows.reserve(ends.size());
    for (std::size_t i = 0, start = 0; i < ends.size(); start = ends[i++])
        sorted.rows.emplace_back(sorted.text.data() + start, ends[i] - start);
    sorted.order = listOrder(sorted.rows);
    return sorted;
}

}  // namespace

void forEachSortedRow(const CMapWordToOb& map, const std::function<void(std::string_view row)>& take)
{
    const SortedRows sorted = sortedRowsOf(map);
    for (const std::uint32_t i : sorted.order)
        take(sorted.rows[i]);
}

void forEachSortedMessage(const CMapWordToOb& map, const std::function<void(std::string_view name, WORD id)>& take)
{
    const SortedRows sorted = sortedRowsOf(map);
    const std::size_t column = formatRow("", 0).size();
    for (const std::uint32_t i : sorted.order)
        take(sorted.rows[i].substr(0, sorted.rows[i].size() - column), sorted.ids[i]);
}

std::vector<std::string> tableRows(const CMapWordToOb& map)
{
    std::vector<std::string> rows;
    rows.reserve(static_cast<std::size_t>(map.GetCount()));
    forEachRow(map, [&rows](std::string_view row) { rows.emplace_back(row); });
    return rows;
}

std::vector<std::string> sortedRows(const CMapWordToOb& map, bool withNotFoundRow)
{
    std::vector<std::string> rows = tableRows(map);
    if (withNotFoundRow)
        rows.emplace_back(lpszNotFound);
    // The rows move into their places along the cycles of the order, so the
    // sort needs no second array of rows.
    std::vector<std::uint32_t> order = orderOf(std::span<const std::string>(rows));
    constexpr std::uint32_t placed = UINT32_MAX;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (order[i] == placed)
            continue;
        std::string first = std::move(rows[i]);
        std::size_t j = i;
        for (;;) {
            const std::size_t from = order[j];
            order[j] = placed;
            if (from == i) {
                rows[j] = std::move(first);
                break;
            }
            rows[j] = std::move(rows[from]);
            j = from;
        }
    }
    return rows;
}
