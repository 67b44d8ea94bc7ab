// The character classes of the header scan, the number entry, the index's
// readers of header text and the comparisons of file names. Fixed byte tests
// rather than <cctype>: the locale must never widen them, and no byte of 0x80
// or above is white space, a digit or part of a name.
#pragma once

#include <cstddef>
#include <string_view>

inline constexpr bool isWhite(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20; }

// The value of a hexadecimal digit 0-9, a-f, A-F, or -1 for any other byte.
inline constexpr int hexDigitValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline constexpr bool isDecimalDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The bytes of a C name. They take an int, so that a reader's end-of-line mark
// (-1) and a char of either signedness belong to no class.
inline constexpr bool isNameStart(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
inline constexpr bool isNameChar(int c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

// ASCII letters to lower case, every other byte as it is: DOS names ignore
// the case of ASCII letters only.
inline constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether a and b are the same but for the case of ASCII letters.
inline constexpr bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}
