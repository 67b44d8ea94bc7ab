#include "table/message_id.h"

#include <cstdint>

#include "table/char_class.h"

namespace {

constexpr std::size_t nFieldChars = 19;  // the field's buffer of 20 less its zero byte
constexpr std::size_t nMaxScanned = 16;  // sign, prefix and digits together

MessageIdReading readHex(std::string_view text)
{
    MessageIdReading r;
    text = text.substr(0, nFieldChars);
    r.seen = text.size();
    std::size_t i = 0;
    while (i < text.size() && isWhite(static_cast<unsigned char>(text[i])))
        ++i;
    r.numberStart = r.digitsStart = r.stop = i;
    if (i == text.size()) {
        r.fault = MessageIdFault::blank;
        return r;
    }

    const std::size_t start = i;
    auto scanned = [&] { return i - start; };
    auto at = [&](std::size_t k) -> unsigned char { return k < text.size() ? static_cast<unsigned char>(text[k]) : '\0'; };

    if (at(i) == '+' || at(i) == '-') {
        r.negative = at(i) == '-';
        ++i;
    }
    if (at(i) == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X'))
        i += 2;
    r.digitsStart = i;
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
    r.stop = i;

    if (digits == 0) {
        r.fault = MessageIdFault::noDigit;
        return r;
    }
    if (scanned() >= nMaxScanned) {
        r.fault = MessageIdFault::sixteenCharacters;
        return r;
    }
    if (d > 0xFFFFFFFFull) {
        r.fault = MessageIdFault::outOfRange;
        return r;
    }
    const std::uint32_t v = r.negative ? static_cast<std::uint32_t>(0x100000000ull - d) : static_cast<std::uint32_t>(d);
    if (v >= 0x10000u && v <= 0xFFFF8000u) {
        r.fault = MessageIdFault::outOfRange;
        return r;
    }
    r.value = static_cast<WORD>(v & 0xFFFFu);
    return r;
}

// Stands in for the dialog's unsigned integer read. What it takes: white space
// (0x09-0x0D, 0x20) before and after, and between them decimal digits only, at
// least one, of value 0 to 65535; no sign, nothing else. The whole text is read.
// A character it does not take is the fault named even when digits before it
// are already worth too much: -d 99999x is first of all not a decimal number.
MessageIdReading readDecimal(std::string_view text)
{
    MessageIdReading r;
    r.seen = text.size();
    std::size_t i = 0;
    while (i < text.size() && isWhite(static_cast<unsigned char>(text[i])))
        ++i;
    r.numberStart = r.digitsStart = i;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    std::optional<std::size_t> tooLarge;  // the digit that took the value past 65535
    for (; i < text.size() && isDecimalDigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
        if (tooLarge)
            continue;
        value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
        if (value > 0xFFFFu)
            tooLarge = i;
    }
    while (i < text.size() && isWhite(static_cast<unsigned char>(text[i])))
        ++i;
    r.stop = i;
    if (i != text.size()) {
        r.fault = MessageIdFault::notDecimal;
    } else if (digits == 0) {
        r.fault = MessageIdFault::blank;
    } else if (tooLarge) {
        r.fault = MessageIdFault::aboveDecimalMax;
        r.stop = *tooLarge;
    } else {
        r.value = static_cast<WORD>(value);
    }
    return r;
}

}  // namespace

MessageIdReading readMessageId(std::string_view text, bool decimal)
{
    return decimal ? readDecimal(text) : readHex(text);
}

std::optional<WORD> parseMessageId(std::string_view text, bool decimal) { return readMessageId(text, decimal).value; }

std::optional<WORD> readUnsignedDecimal(std::string_view text) { return readDecimal(text).value; }
