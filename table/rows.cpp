#include "table/rows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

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
std::uint64_t orderWordByBytes(std::string_view row, std::size_t from)
{
    std::uint64_t word = 0;
    const std::size_t n = row.size() > from ? std::min<std::size_t>(row.size() - from, 8) : 0;
    for (std::size_t i = 0; i < n; ++i)
        word |= std::uint64_t{kOrderByte[static_cast<unsigned char>(row[from + i])]} << (56 - 8 * i);
    return word;
}

// The same, eight bytes at a time where the row has eight bytes there and
// none of them is below a tab or above 0x7F (names hold none): capitals
// folded to lower case and tabs made 0 by compares on every byte at once,
// then the bytes put highest first. A row with fewer than eight bytes left
// from there, but eight in all, is read as the eight bytes that end it, those
// before from shifted out.
std::uint64_t orderWord(std::string_view row, std::size_t from)
{
    if constexpr (std::endian::native == std::endian::little) {
        if (row.size() >= 8 && row.size() > from) {
            const std::size_t at = std::min(from, row.size() - 8);
            const unsigned dropped = static_cast<unsigned>(from - at);  // bytes before from, 0 to 7
            std::uint64_t v;
            std::memcpy(&v, row.data() + at, 8);
            constexpr std::uint64_t ones = 0x0101010101010101ull;
            constexpr std::uint64_t highs = 0x8080808080808080ull;
            constexpr std::uint64_t lows = ~highs;
            // Each test sets the high bit of the bytes it holds for, exact as
            // long as no byte is 0x80 or above.
            const bool ascii = (v & highs) == 0;
            const std::uint64_t low = (v + ones * (0x80 - 0x0A)) & highs;  // byte >= 0x0A
            const std::uint64_t x = v ^ (ones * '\t');
            const std::uint64_t tabs = ~(((x & lows) + lows) | x) & highs;  // byte == tab
            if (ascii && (low | tabs) == highs) {
                const std::uint64_t aboveA = (v + ones * (0x80 - 'A')) & highs;      // byte >= 'A'
                const std::uint64_t aboveZ = (v + ones * (0x80 - 'Z' - 1)) & highs;  // byte > 'Z'
                const std::uint64_t capitals = aboveA & ~aboveZ;
                const std::uint64_t folded = (v | (capitals >> 2)) & ~((tabs >> 7) * 0xFF);  // 0x20 the case bit
                return __builtin_bswap64(folded) << (8 * dropped);
            }
        }
    }
    return orderWordByBytes(row, from);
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

// The seven bytes after a message's name in its row: tab, "0x", four digits.
constexpr char kHexDigits[] = "0123456789abcdef";

std::array<char, 7> numberColumn(WORD id)
{
    const char* const digits = kHexDigits;
    return {'\t', '0', 'x', digits[id >> 12], digits[(id >> 8) & 0xF], digits[(id >> 4) & 0xF], digits[id & 0xF]};
}

}  // namespace

void appendRow(std::string& out, std::string_view name, WORD id)
{
    const std::array<char, 7> column = numberColumn(id);
    out.append(name);
    out.append(column.data(), column.size());
}

namespace {

void formatRowInto(std::string& row, std::string_view name, WORD id)
{
    row.clear();
    appendRow(row, name, id);
}

constexpr std::size_t numberStart = 1;  // the column's number, after its tab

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

RowsSize rowsSize(const CMapWordToOb& map)
{
    RowsSize size;
    forEachMessage(map, [&size](std::string_view name, WORD) {
        ++size.rows;
        size.bytes += name.size() + numberColumn(0).size();
    });
    return size;
}

bool rowLess(std::string_view a, std::string_view b) { return rowCompare(a, b, 0) < 0; }

namespace {

// Sixteen order bytes of a row from a depth on, the row's length where it
// ends inside them, and its index: sorted on these, rows that end inside the
// sixteen bytes come in their final order (a row's zeros past its end are the
// same as tabs, so the shorter of two such rows sorts first), and rows that go
// on beyond them tie only with rows that agree on all sixteen.
struct SortKey {
    std::uint64_t high;
    std::uint64_t low;
    std::uint32_t length;  // the row's length if it ends inside the sixteen bytes, else kGoesOn
    std::uint32_t index;
};

constexpr std::size_t nKeyBytes = 16;
constexpr std::uint32_t kGoesOn = UINT32_MAX;

bool keyLess(const SortKey& a, const SortKey& b)
{
    if (a.high != b.high)
        return a.high < b.high;
    if (a.low != b.low)
        return a.low < b.low;
    if (a.length != b.length)
        return a.length < b.length;
    return a.index < b.index;
}

template <class Row>
void keyAt(SortKey& key, const Row& row, std::size_t depth)
{
    const std::string_view text(row);
    key.high = orderWord(text, depth);
    key.low = orderWord(text, depth + 8);
    key.length = text.size() <= depth + nKeyBytes ? static_cast<std::uint32_t>(text.size()) : kGoesOn;
}

// The sixteen order bytes of a message's row from a depth on, the row never
// made: the name's order bytes there, with the number's column laid over
// them where the name ends. The column's order bytes are its own bytes but
// for the tab, which is 0.
void keyAt(SortKey& key, const MessageView& m, std::size_t depth)
{
    const std::size_t size = m.name.size() + 7;
    key.length = size <= depth + nKeyBytes ? static_cast<std::uint32_t>(size) : kGoesOn;
    key.high = orderWord(m.name, depth);
    key.low = orderWord(m.name, depth + 8);
    if (m.name.size() >= depth + nKeyBytes || size <= depth)
        return;
    const WORD id = m.id;
    const std::uint64_t column = std::uint64_t{'0'} << 40 | std::uint64_t{'x'} << 32 |
                                 std::uint64_t(kHexDigits[id >> 12]) << 24 |
                                 std::uint64_t(kHexDigits[(id >> 8) & 0xF]) << 16 |
                                 std::uint64_t(kHexDigits[(id >> 4) & 0xF]) << 8 | std::uint64_t(kHexDigits[id & 0xF]);
    // The seven bytes at the top of sixteen, moved to where the name ends.
    __extension__ typedef unsigned __int128 Bytes16;  // sixteen bytes, the first the highest
    Bytes16 laid = Bytes16{column} << 72;
    if (m.name.size() >= depth)
        laid >>= 8 * (m.name.size() - depth);
    else
        laid <<= 8 * (depth - m.name.size());
    key.high |= static_cast<std::uint64_t>(laid >> 64);
    key.low |= static_cast<std::uint64_t>(laid);
}

// A multikey sort: the rows sorted on sixteen order bytes, then each run of
// rows that tie on them and go on re-keyed on the next sixteen and sorted
// again, and so on. Names that share long beginnings (WM_MOUSEWHEEL_...
// generated by the thousand, or any prefix of a header's own) then cost a
// few sorts of sixteen-byte keys instead of compares byte by byte.
// Keys in order: a pile of them dealt by the highest byte in which their
// first order words differ (all share the bytes above it, so the piles come
// in order), each large pile dealt again in the same way, and the rest sorted.
// A table's names share their first bytes ("WM_"), and a pile of an eighth
// of the rows takes three levels of comparisons fewer than all of them. A
// pile that holds all rows but one (the list's not-found row) is dealt on.
void sortRange(SortKey* begin, SortKey* end)
{
    std::sort(begin, end, [](const SortKey& a, const SortKey& b) { return keyLess(a, b); });
}

constexpr std::size_t nWorthDealing = 1024;

// scratch: room for as many keys as the pile holds.
void sortPile(SortKey* begin, SortKey* end, SortKey* scratch)
{
    std::uint64_t differ = 0;
    for (const SortKey* key = begin; key != end; ++key)
        differ |= key->high ^ begin->high;
    const auto n = static_cast<std::size_t>(end - begin);
    if (n < nWorthDealing || differ == 0) {
        sortRange(begin, end);
        return;
    }
    const unsigned shift = 56 - (static_cast<unsigned>(std::countl_zero(differ)) & ~7u);
    std::array<std::uint32_t, 257> start{};
    for (const SortKey* key = begin; key != end; ++key)
        ++start[((key->high >> shift) & 0xFF) + 1];
    for (std::size_t b = 1; b < start.size(); ++b)
        start[b] += start[b - 1];
    std::array<std::uint32_t, 256> next;
    std::copy(start.begin(), start.end() - 1, next.begin());
    for (const SortKey* key = begin; key != end; ++key)
        scratch[next[(key->high >> shift) & 0xFF]++] = *key;
    std::copy(scratch, scratch + n, begin);
    for (std::size_t b = 0; b < 256; ++b) {
        const std::size_t size = start[b + 1] - start[b];
        if (size >= nWorthDealing)
            sortPile(begin + start[b], begin + start[b + 1], scratch);
        else if (size > 1)
            sortRange(begin + start[b], begin + start[b + 1]);
    }
}

void sortKeys(std::vector<SortKey>& keys)
{
    if (keys.size() < nWorthDealing) {
        sortRange(keys.data(), keys.data() + keys.size());
        return;
    }
    std::unique_ptr<SortKey[]> scratch(new SortKey[keys.size()]);  // not zero-filled: written before read
    sortPile(keys.data(), keys.data() + keys.size(), scratch.get());
}

template <class Rows>
std::vector<std::uint32_t> orderOf(const Rows& rows)
{
    std::vector<SortKey> keys(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        keys[i].index = static_cast<std::uint32_t>(i);
        keyAt(keys[i], rows[i], 0);
    }
    sortKeys(keys);

    struct Run {
        std::size_t begin;
        std::size_t end;
        std::size_t depth;
    };
    std::vector<Run> runs;  // a stack, so that no nesting of prefixes costs call depth
    auto pushTies = [&keys, &runs](std::size_t begin, std::size_t end, std::size_t depth) {
        for (std::size_t i = begin; i < end;) {
            std::size_t j = i + 1;
            if (keys[i].length == kGoesOn)
                while (j < end && keys[j].high == keys[i].high && keys[j].low == keys[i].low &&
                       keys[j].length == kGoesOn)
                    ++j;
            if (j - i > 1)
                runs.push_back(Run{i, j, depth + nKeyBytes});
            i = j;
        }
    };
    pushTies(0, keys.size(), 0);
    while (!runs.empty()) {
        const Run run = runs.back();
        runs.pop_back();
        // The run's rows lie anywhere: each is asked for a few keys ahead.
        constexpr std::size_t nAhead = 8;
        for (std::size_t i = run.begin; i < run.end; ++i) {
            if (i + nAhead < run.end)
                rows.prefetch(keys[i + nAhead].index);
            keyAt(keys[i], rows[keys[i].index], run.depth);
        }
        std::sort(keys.begin() + static_cast<std::ptrdiff_t>(run.begin),
                  keys.begin() + static_cast<std::ptrdiff_t>(run.end),
                  [](const SortKey& a, const SortKey& b) { return keyLess(a, b); });
        pushTies(run.begin, run.end, run.depth);
    }

    std::vector<std::uint32_t> order(rows.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        order[i] = keys[i].index;
    return order;
}

// The rows as orderOf reads them: how many, each one, and a row asked for
// ahead of its use.
template <class Row>
struct RowSpan {
    std::span<const Row> rows;
    std::size_t size() const { return rows.size(); }
    const Row& operator[](std::size_t i) const { return rows[i]; }
    void prefetch(std::size_t i) const { __builtin_prefetch(&rows[i]); }
};

struct RowsInText {
    const char* text;
    std::span<const std::uint32_t> bounds;
    std::size_t size() const { return bounds.size() - 1; }
    std::string_view operator[](std::size_t i) const { return {text + bounds[i], bounds[i + 1] - bounds[i]}; }
    void prefetch(std::size_t i) const { __builtin_prefetch(text + bounds[i]); }
};

template <class Row>
std::vector<std::uint32_t> orderOf(std::span<const Row> rows)
{
    return orderOf(RowSpan<Row>{rows});
}

}  // namespace

std::vector<std::uint32_t> listOrder(std::span<const std::string_view> rows) { return orderOf(rows); }

std::vector<std::uint32_t> listOrder(std::span<const MessageView> messages) { return orderOf(messages); }

std::vector<std::uint32_t> listOrder(const char* text, std::span<const std::uint32_t> bounds)
{
    if (bounds.empty())
        return {};
    return orderOf(RowsInText{text, bounds});
}

RowKey rowKeyOf(const MessageView& m)
{
    SortKey first;
    keyAt(first, m, 0);
    SortKey next;
    keyAt(next, m, nKeyBytes);
    const std::size_t size = m.name.size() + numberColumn(m.id).size();
    return RowKey{{first.high, first.low, next.high},
                  size <= 3 * 8 ? static_cast<std::uint32_t>(size) : RowKey::kRowGoesOn};
}

bool rowStartsWith(std::string_view row, std::string_view prefix)
{
    if (prefix.size() > row.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (kOrderByte[static_cast<unsigned char>(row[i])] != kOrderByte[static_cast<unsigned char>(prefix[i])])
            return false;
    return true;
}

void forEachSortedMessage(std::span<const MessageView> messages,
                          const std::function<void(std::string_view name, WORD id)>& take)
{
    forEachMessageInOrder(messages, orderOf(messages), take);
}

void forEachMessageInOrder(std::span<const MessageView> messages, std::span<const std::uint32_t> order,
                           const std::function<void(std::string_view name, WORD id)>& take)
{
    // The names lie in the table's order (or the scan's) and are read in list
    // order: each is asked for a few rows ahead, so that its cache miss is not
    // waited for. The view itself is asked for further ahead, so that reading
    // where its name lies does not wait either.
    constexpr std::size_t nAhead = 8;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k + 2 * nAhead < order.size())
            __builtin_prefetch(&messages[order[k + 2 * nAhead]]);
        if (k + nAhead < order.size())
            __builtin_prefetch(messages[order[k + nAhead]].name.data());
        const MessageView& m = messages[order[k]];
        take(m.name, m.id);
    }
}

std::vector<MessageView> messageViews(const CMapWordToOb& map)
{
    std::vector<MessageView> views;
    views.reserve(static_cast<std::size_t>(map.GetCount()));
    forEachMessage(map, [&views](std::string_view name, WORD id) { views.push_back(MessageView{name, id}); });
    return views;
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

void forEachSortedMessage(const CMapWordToOb& map, const std::function<void(std::string_view name, WORD id)>& take)
{
    const std::vector<MessageView> messages = messageViews(map);
    for (const std::uint32_t i : orderOf(std::span<const MessageView>(messages)))
        take(messages[i].name, messages[i].id);
}
