#include "table/rows.h"

#include <algorithm>

#include "table/messages.h"
#include "table/word_map.h"

namespace {

// The sort key of one byte: tab lowest, then every byte by its lower-case value.
inline unsigned sortKey(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (u == '\t')
        return 0;
    return (u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u) + 1u;
}

}  // namespace

std::string formatRow(std::string_view name, WORD id)
{
    static const char digits[] = "0123456789abcdef";
    std::string row;
    row.reserve(name.size() + 7);
    row.append(name);
    row += "\t0x";
    for (int shift = 12; shift >= 0; shift -= 4)
        row += digits[(id >> shift) & 0xF];
    return row;
}

bool rowLess(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned ka = sortKey(a[i]);
        const unsigned kb = sortKey(b[i]);
        if (ka != kb)
            return ka < kb;
    }
    return a.size() < b.size();
}

bool rowStartsWith(std::string_view row, std::string_view prefix)
{
    if (prefix.size() > row.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (sortKey(row[i]) != sortKey(prefix[i]))
            return false;
    return true;
}

std::vector<std::string> tableRows(const CMapWordToOb& map)
{
    std::vector<std::string> rows;
    rows.reserve(static_cast<std::size_t>(map.GetCount()));
    for (POSITION pos = map.GetStartPosition(); pos != nullptr;) {
        WORD id = 0;
        CObject* value = nullptr;
        map.GetNextAssoc(pos, id, value);
        if (const auto* pMessage = dynamic_cast<const CMessages*>(value))
            rows.push_back(formatRow(pMessage->messageText, id));
    }
    return rows;
}

std::vector<std::string> sortedRows(const CMapWordToOb& map, bool withNotFoundRow)
{
    std::vector<std::string> rows = tableRows(map);
    if (withNotFoundRow)
        rows.emplace_back(lpszNotFound);
    std::stable_sort(rows.begin(), rows.end(), [](const std::string& a, const std::string& b) { return rowLess(a, b); });
    return rows;
}
