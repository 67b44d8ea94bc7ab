// The character classes of the header scan and the number entry. Fixed byte
// tests rather than <cctype>: the locale must never widen them, and no byte of
// 0x80 or above is white space or a digit.
#pragma once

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
