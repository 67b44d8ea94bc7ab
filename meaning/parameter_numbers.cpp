/*
 * Turns the text of a number into a value of a given width, or into a sentence saying why it was
 * refused. Blanks are cut from both ends, then a sign and, in hexadecimal, a 0x are taken off, and
 * what is left is added up digit by digit from the left. The first failure returns at once with no
 * value and a reason; success leaves the reason empty.
 */
#include "meaning/parameter_numbers.h"

#include <cstdio>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

int digitValue(char c, bool decimal)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (decimal)
        return -1;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string printable(char c)
{
    if (c > 0x20 && c < 0x7F)
        return std::string("'") + c + "'";
    char text[16];
    // Without the cast through unsigned char, a byte such as 0xe9 could be sign-extended and print
    // as 0xffffffe9.
    std::snprintf(text, sizeof text, "byte 0x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

ParameterNumber readParameterNumber(std::string_view text, bool decimal, unsigned bits)
{
    const char* rule = decimal ? "a decimal number" : "a hexadecimal number, with or without 0x";
    std::size_t at = 0;
    std::size_t end = text.size();
    while (at < end && isBlank(text[at]))
        ++at;
    while (end > at && isBlank(text[end - 1]))
        --end;
    if (at == end)
        return {std::nullopt, std::string("empty: give ") + rule};
    bool negative = false;
    if (text[at] == '-' || text[at] == '+') {
        negative = text[at] == '-';
        ++at;
    }
    // The sign comes before the prefix, so -0x10 is read and 0x-10 is refused; a bare 0x fails the
    // next test.
    if (!decimal && end - at >= 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X'))
        at += 2;
    if (at == end)
        return {std::nullopt, std::string("no digit: give ") + rule};
    const unsigned base = decimal ? 10 : 16;
    const std::uint64_t max = bits >= 64 ? UINT64_MAX : (std::uint64_t{1} << bits) - 1;
    // A negative number may reach -2^(bits-1).
    const std::uint64_t limit = negative ? (std::uint64_t{1} << (bits - 1)) : max;
    std::uint64_t value = 0;
    for (std::size_t i = at; i < end; ++i) {
        const int digit = digitValue(text[i], decimal);
        if (digit < 0)
            return {std::nullopt, printable(text[i]) + " is not a " + (decimal ? "decimal" : "hexadecimal") +
                                      " digit: give " + rule + (decimal ? "" : ", or decimal with -d")};
        if (value > (limit - static_cast<unsigned>(digit)) / base)
            return {std::nullopt, std::string(negative ? "below " : "above ") + std::to_string(bits) +
                                      " bits: a value is " + (negative ? "at least -2^" + std::to_string(bits - 1)
                                                                       : "at most 2^" + std::to_string(bits) + "-1")};
        value = value * base + static_cast<unsigned>(digit);
    }
    // Two's complement cut to the width: with 8 bits, -1 becomes 255 and -128 becomes 128.
    if (negative)
        value = (~value + 1) & max;
    return {value, {}};
}
