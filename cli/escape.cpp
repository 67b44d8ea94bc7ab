#include "cli/escape.h"

#include "table/rows.h"

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// The tab, "0x" and the digits that formatRow puts after every name.
std::size_t numberColumnSize()
{
    static const std::size_t size = formatRow("", 0).size();
    return size;
}

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at the start of text, with its
// code point, or 0 when there is none there: a stray continuation byte, a
// sequence cut short, an overlong form, a surrogate or a value above U+10FFFF.
std::size_t utf8Sequence(std::string_view text, char32_t& codePoint)
{
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = at(0);
    std::size_t length = 0;
    unsigned char low = 0x80;  // the bounds of the second byte, which rule out
    unsigned char high = 0xBF; // overlong forms, surrogates and too large values
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || at(1) < low || at(1) > high)
        return 0;
    char32_t value = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if (!isContinuation(at(k)))
            return 0;
        value = (value << 6) | (at(k) & 0x3F);
    }
    codePoint = value;
    return length;
}

// Characters that a terminal takes as commands, or that turn the text after
// them around: the C1 controls (U+009B starts a control sequence as ESC [
// does) and the bidirectional embeddings, overrides and isolates.
bool isHiddenControl(char32_t c)
{
    return (c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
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

void appendEscapedRow(std::string& out, std::string_view row)
{
    const std::string_view name = rowName(row);
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7E || u == '\\') {
            out += escapeRow(row);
            return;
        }
    }
    out.append(row);
}

std::string quoted(std::string_view text) { return "'" + escapeText(text) + "'"; }
