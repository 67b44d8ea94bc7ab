#include "cli/escape.h"

#include "cli/utf8.h"
#include "table/rows.h"

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// The tab, "0x" and the digits that formatRow puts after every name.
std::size_t numberColumnSize()
{
    static const std::size_t size = formatRow("", 0).size();
    return size;
}

void appendByteEscape(std::string& out, unsigned char u)
{
    out += "\\x";
    out += hexDigits[u >> 4];
    out += hexDigits[u & 0xF];
}

// By its code point rather than its two or three bytes: \xHH stays kept for
// bytes that belong to no character, so a reader can tell a damaged name from
// one that merely holds a control character.
void appendCodePointEscape(std::string& out, char32_t c)
{
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += hexDigits[(c >> shift) & 0xF];
}

}  // namespace

std::string escapeText(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    while (!text.empty()) {
        const auto u = static_cast<unsigned char>(text.front());
        switch (u) {
        case '\t': escaped += "\\t"; text.remove_prefix(1); continue;
        case '\n': escaped += "\\n"; text.remove_prefix(1); continue;
        case '\r': escaped += "\\r"; text.remove_prefix(1); continue;
        case '\\': escaped += "\\\\"; text.remove_prefix(1); continue;
        default: break;
        }
        char32_t codePoint = 0;
        const std::size_t length = utf8Sequence(text, codePoint);
        if (length == 0 || u < 0x20 || u == 0x7F) {
            // One byte at a time: the next may start a well-formed sequence.
            appendByteEscape(escaped, u);
            text.remove_prefix(1);
        } else {
            if (isHiddenControl(codePoint))
                appendCodePointEscape(escaped, codePoint);
            else
                escaped.append(text.substr(0, length));
            text.remove_prefix(length);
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

namespace {

// Whether a name is printable ASCII without a backslash, as nearly every name
// is, and so stands in a row as it is.
bool printsAsItIs(std::string_view name)
{
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7E || u == '\\')
            return false;
    }
    return true;
}

}  // namespace

void appendEscapedRow(std::string& out, std::string_view row)
{
    if (printsAsItIs(rowName(row)))
        out.append(row);
    else
        out += escapeRow(row);
}

void appendEscapedRow(std::string& out, std::string_view name, WORD id)
{
    if (printsAsItIs(name))
        appendRow(out, name, id);
    else
        out += escapeRow(formatRow(name, id));
}

std::string quoted(std::string_view text) { return "'" + escapeText(text) + "'"; }
