// parseMessageId against a second, deliberately plain reading of the entry rules:
// the scanned characters are collected as a string, the value is judged by its
// count of significant digits and the list of accepted ranges, never by a running
// 32-bit value. Any disagreement aborts with the text that caused it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "table/message_id.h"

namespace {

bool isBlank(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u == 0x20 || (u >= 0x09 && u <= 0x0D);
}

int hexDigitValue(char c)
{
    static const std::string_view lower = "0123456789abcdef";
    static const std::string_view upper = "0123456789ABCDEF";
    if (const auto i = lower.find(c); i != std::string_view::npos)
        return static_cast<int>(i);
    if (const auto i = upper.find(c); i != std::string_view::npos)
        return static_cast<int>(i);
    return -1;
}

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<WORD> referenceHex(std::string_view typed)
{
    const std::string text(typed.substr(0, 19));  // the field's buffer holds no more
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i == text.size())
        return std::nullopt;

    std::string scanned;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        scanned += text[i++];
    }
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        scanned += text.substr(i, 2);
        i += 2;
    }
    std::string digits;
    while (i < text.size() && scanned.size() < 16 && hexDigitValue(text[i]) >= 0) {
        scanned += text[i];
        digits += text[i++];
    }
    if (digits.empty() || scanned.size() == 16)
        return std::nullopt;

    const std::size_t firstSignificant = digits.find_first_not_of('0');
    const std::string significant =
        firstSignificant == std::string::npos ? std::string() : digits.substr(firstSignificant);
    if (significant.size() > 8)
        return std::nullopt;  // above 0xFFFFFFFF
    std::uint64_t d = 0;
    for (char c : significant)
        d = d * 16 + static_cast<std::uint64_t>(hexDigitValue(c));

    if (!negative) {
        if (d <= 0xFFFF)
            return static_cast<WORD>(d);
        if (d >= 0xFFFF8001 && d <= 0xFFFFFFFF)
            return static_cast<WORD>(d - 0xFFFF0000);
        return std::nullopt;
    }
    if (d == 0)
        return WORD{0};
    if (d <= 0x7FFF)
        return static_cast<WORD>(0x10000 - d);
    if (d >= 0xFFFF0001 && d <= 0xFFFFFFFF)
        return static_cast<WORD>(0x10000 - (d - 0xFFFF0000));
    return std::nullopt;
}

// A plain run of decimal digits of value 65535 or less, of any length.
bool isPlainDecimal(std::string_view text, WORD& value)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!isDecimalDigit(c))
            return false;
    const std::size_t first = text.find_first_not_of('0');
    const std::string_view significant = first == std::string_view::npos ? std::string_view() : text.substr(first);
    if (significant.size() > 5)
        return false;
    unsigned long v = 0;
    for (char c : significant)
        v = v * 10 + static_cast<unsigned long>(c - '0');
    if (v > 0xFFFF)
        return false;
    value = static_cast<WORD>(v);
    return true;
}

// Decimal mode fixes plain digit runs of value 65535 or less, of any length.
// Beyond them the program's dialog read also takes white space on either side
// and nothing else, which the reference follows.
std::optional<WORD> referenceDecimal(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    if (WORD value = 0; isPlainDecimal(text, value))
        return value;
    return std::nullopt;
}

std::string shown(std::optional<WORD> r)
{
    if (!r)
        return "invalid";
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(*r));
    return buf;
}

[[noreturn]] void disagree(std::string_view text, bool decimal, std::optional<WORD> got, std::optional<WORD> want)
{
    std::fprintf(stderr, "parseMessageId(\"");
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && c != '"' && c != '\\')
            std::fputc(c, stderr);
        else
            std::fprintf(stderr, "\\x%02X", u);
    }
    std::fprintf(stderr, "\", %s) gave %s, the rules say %s\n", decimal ? "true" : "false", shown(got).c_str(),
                 shown(want).c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::optional<WORD> hex = parseMessageId(text, false);
    const std::optional<WORD> hexWanted = referenceHex(text);
    if (hex != hexWanted)
        disagree(text, false, hex, hexWanted);

    const std::optional<WORD> dec = parseMessageId(text, true);
    const std::optional<WORD> decWanted = referenceDecimal(text);
    if (dec != decWanted)
        disagree(text, true, dec, decWanted);
    if (readUnsignedDecimal(text) != dec)
        disagree(text, true, readUnsignedDecimal(text), dec);

    // Pure: asking again gives the same answer.
    if (parseMessageId(text, false) != hex)
        disagree(text, false, parseMessageId(text, false), hex);
    if (parseMessageId(text, true) != dec)
        disagree(text, true, parseMessageId(text, true), dec);
    return 0;
}
