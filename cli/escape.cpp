#include "cli/escape.h"

#include "table/rows.h"

namespace {

// The tab, "0x" and the digits that formatRow puts after every name.
std::size_t numberColumnSize()
{
    static const std::size_t size = formatRow("", 0).size();
    return size;
}

}  // namespace

std::string escapeText(std::string_view text)
{
    static const char digits[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (u) {
        case '\t': escaped += "\\t"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        case '\\': escaped += "\\\\"; break;
        default:
            if (u < 0x20 || u == 0x7F) {
                escaped += "\\x";
                escaped += digits[u >> 4];
                escaped += digits[u & 0xF];
            } else {
                escaped += c;
            }
        }
    }
    return escaped;
}

std::string_view rowName(std::string_view row)
{
    const std::size_t column = numberColumnSize();
    return row.size() >= column ? row.substr(0, row.size() - column) : row;
}

std::string escapeRow(std::string_view row)
{
    const std::string_view name = rowName(row);
    return escapeText(name) + std::string(row.substr(name.size()));
}

std::string quoted(std::string_view text) { return "'" + escapeText(text) + "'"; }
