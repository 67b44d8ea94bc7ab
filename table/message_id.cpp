#include "table/message_id.h"

#include <cstdint>

#include "table/char_class.h"

namespace {

constexpr std::size_t nFieldChars = 19;  // the field's buffer of 20 less its zero byte
constexpr std::size_t nMaxScanned = 16;  // sign, prefix and digits together

std::optional<WORD> parseHex(std::string_view text)
{
    text = text.substr(0, nFieldChars);
    std::size_t i = 0;
    while (i < text.size() && isWhite(static_cast<unsigned char>(text[i])))
        ++i;
    if (i == text.size())
        return std::nullopt;

    const std::size_t start = i;
    auto scanned = [&] { return i - start; };
    auto at = [&](std::size_t k) -> unsigned char { return k < text.size() ? static_cast<unsigned char>(text[k]) : '\0'; };

    bool negative = false;
    if (at(i) == '+' || at(i) == '-') {
        negative = at(i) == '-';
        ++i;
    }
    if (at(i) == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X'))
        i += 2;
    // At most 15 digits fit below the limit, so the exact value fits in 64 bits.
    std::uint64_t d = 0;
    std::size_t digits = 0;
    while (scanned() < nMaxScanned && i < text.size()) {
        const int value = hexDigitValue(at(i));
        if (value < 0)
            break;
        d = (d << 4) | static_cast<std::uint64_t>(value);
        ++digits;
        ++i;
    }

    if (digits == 0 || scanned() >= nMaxScanned || d > 0xFFFFFFFFull)
        return std::nullopt;
    const std::uint32_t v = negative ? static_cast<std::uint32_t>(0x100000000ull - d) : static_cast<std::uint32_t>(d);
    if (v >= 0x10000u && v <= 0xFFFF8000u)
        return std::nullopt;
    return static_cast<WORD>(v & 0xFFFFu);
}

}  // namespace

std::optional<WORD> parseMessageId(std::string_view text, bool decimal)
{
    return decimal ? readUnsignedDecimal(text) : parseHex(text);
}

// Stands in for the dialog's unsigned integer read. What it takes: white space
// (0x09-0x0D, 0x20) before and after, and between them decimal digits only, at
// least one, of value 0 to 65535; no sign, nothing else. The whole text is read.
std::optional<WORD> readUnsignedDecimal(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isWhite(static_cast<unsigned char>(text[i])))
        ++i;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && isDecimalDigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
        value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
        if (value > 0xFFFFu)
            return std::nullopt;
    }
    while (i < text.size() && isWhite(static_cast<unsigned char>(text[i])))
        ++i;
    if (digits == 0 || i != text.size())
        return std::nullopt;
    return static_cast<WORD>(value);
}
