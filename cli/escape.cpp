#include "cli/escape.h"

#include <cstdint>
#include <cstring>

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

// This runs over every name and field of every annotation, so eight bytes
// are tested at once: whether any byte of a word is below 0x20, above 0x7E or
// a backslash (each test exact for "any", though a borrow may mark the wrong
// byte); the rest of a text of eight bytes or more as its last eight, a
// shorter text byte by byte.
bool printsAsItIs(std::string_view text)
{
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    const auto plainWord = [&](const char* at) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        const std::uint64_t belowSpace = (word - ones * 0x20) & ~word & highs;
        const std::uint64_t aboveTilde = ((word + ones * (0x7F - 0x7E)) | word) & highs;
        const std::uint64_t backslashes = word ^ (ones * '\\');
        const std::uint64_t backslash = (backslashes - ones) & ~backslashes & highs;
        return (belowSpace | aboveTilde | backslash) == 0;
    };
    const char* at = text.data();
    std::size_t left = text.size();
    for (; left >= 8; at += 8, left -= 8)
        if (!plainWord(at))
            return false;
    // A text of eight bytes or more ends with its last eight, tested again in part.
    if (left > 0 && text.size() >= 8)
        return plainWord(text.data() + text.size() - 8);
    for (; left > 0; ++at, --left)
        if (static_cast<unsigned char>(*at) - 0x20u > 0x7Eu - 0x20u || *at == '\\')
            return false;
    return true;
}

void appendEscapedRow(std::string& out, std::string_view name, WORD id)
{
    if (printsAsItIs(name))
        appendRow(out, name, id);
    else
        out += escapeRow(formatRow(name, id));
}

std::string quoted(std::string_view text) { return "'" + escapeText(text) + "'"; }
