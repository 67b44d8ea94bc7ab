// parseMessageId against a second, deliberately plain reading of the entry rules:
// the scanned characters are collected as a string, the value is judged by its
// count of significant digits and the list of accepted ranges, never by a running
// 32-bit value. The reference also names the rule that turns an entry down and
// where the scan ended, and readMessageId, which the command line explains its
// answers by, must agree on both. Any disagreement aborts with the text that
// caused it.
#include <algorithm>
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

struct Expected {
    std::optional<WORD> value;
    MessageIdFault fault = MessageIdFault::none;
    std::size_t stop = 0;  // hexadecimal only: the end of the scanned characters
};

Expected invalidBy(MessageIdFault fault, std::size_t stop = 0) { return {std::nullopt, fault, stop}; }

Expected referenceHex(std::string_view typed)
{
    const std::string text(typed.substr(0, 19));  // the field's buffer holds no more
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i == text.size())
        return invalidBy(MessageIdFault::blank, i);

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
    if (digits.empty())
        return invalidBy(MessageIdFault::noDigit, i);
    if (scanned.size() == 16)
        return invalidBy(MessageIdFault::sixteenCharacters, i);
    const auto valid = [i](WORD value) { return Expected{value, MessageIdFault::none, i}; };
    const Expected outOfRange = invalidBy(MessageIdFault::outOfRange, i);

    const std::size_t firstSignificant = digits.find_first_not_of('0');
    const std::string significant =
        firstSignificant == std::string::npos ? std::string() : digits.substr(firstSignificant);
    if (significant.size() > 8)
        return outOfRange;  // above 0xFFFFFFFF
    std::uint64_t d = 0;
    for (char c : significant)
        d = d * 16 + static_cast<std::uint64_t>(hexDigitValue(c));

    if (!negative) {
        if (d <= 0xFFFF)
            return valid(static_cast<WORD>(d));
        if (d >= 0xFFFF8001 && d <= 0xFFFFFFFF)
            return valid(static_cast<WORD>(d - 0xFFFF0000));
        return outOfRange;
    }
    if (d == 0)
        return valid(WORD{0});
    if (d <= 0x7FFF)
        return valid(static_cast<WORD>(0x10000 - d));
    if (d >= 0xFFFF0001 && d <= 0xFFFFFFFF)
        return valid(static_cast<WORD>(0x10000 - (d - 0xFFFF0000)));
    return outOfRange;
}

// A run of decimal digits, of any length: its value if it is 65535 or less,
// else the fault. Empty: blank; anything but digits: notDecimal.
Expected plainDecimal(std::string_view text)
{
    if (text.empty())
        return invalidBy(MessageIdFault::blank);
    for (char c : text)
        if (!isDecimalDigit(c))
            return invalidBy(MessageIdFault::notDecimal);
    const std::size_t first = text.find_first_not_of('0');
    const std::string_view significant = first == std::string_view::npos ? std::string_view() : text.substr(first);
    if (significant.size() > 5)
        return invalidBy(MessageIdFault::aboveDecimalMax);
    unsigned long v = 0;
    for (char c : significant)
        v = v * 10 + static_cast<unsigned long>(c - '0');
    if (v > 0xFFFF)
        return invalidBy(MessageIdFault::aboveDecimalMax);
    return {static_cast<WORD>(v), MessageIdFault::none, 0};
}

// Decimal mode fixes plain digit runs of value 65535 or less, of any length.
// Beyond them the program's dialog read also takes white space on either side
// and nothing else, which the reference follows. A character it does not take
// is named before a value that is too large.
Expected referenceDecimal(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return plainDecimal(text);
}

std::string shown(std::optional<WORD> r)
{
    if (!r)
        return "invalid";
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(*r));
    return buf;
}

void printText(const char* function, std::string_view text)
{
    std::fprintf(stderr, "%s(\"", function);
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && c != '"' && c != '\\')
            std::fputc(c, stderr);
        else
            std::fprintf(stderr, "\\x%02X", u);
    }
}

[[noreturn]] void disagree(std::string_view text, bool decimal, std::optional<WORD> got, std::optional<WORD> want)
{
    printText("parseMessageId", text);
    std::fprintf(stderr, "\", %s) gave %s, the rules say %s\n", decimal ? "true" : "false", shown(got).c_str(),
                 shown(want).c_str());
    std::abort();
}

[[noreturn]] void disagreeOnFault(std::string_view text, bool decimal, MessageIdFault got, MessageIdFault want)
{
    printText("readMessageId", text);
    std::fprintf(stderr, "\", %s) gave fault %d, the rules say %d\n", decimal ? "true" : "false",
                 static_cast<int>(got), static_cast<int>(want));
    std::abort();
}

[[noreturn]] void disagreeOnStop(std::string_view text, std::size_t got, std::size_t want)
{
    printText("readMessageId", text);
    std::fprintf(stderr, "\", false) stopped at %zu, the rules say %zu\n", got, want);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::optional<WORD> hex = parseMessageId(text, false);
    const Expected hexWanted = referenceHex(text);
    if (hex != hexWanted.value)
        disagree(text, false, hex, hexWanted.value);
    const MessageIdReading hexReading = readMessageId(text, false);
    if (hexReading.value != hex)
        disagree(text, false, hexReading.value, hex);
    if (hexReading.fault != hexWanted.fault)
        disagreeOnFault(text, false, hexReading.fault, hexWanted.fault);
    if (hexReading.stop != hexWanted.stop)
        disagreeOnStop(text, hexReading.stop, hexWanted.stop);
    // What follows the scanned characters is ignored: without it the answer is the same.
    if (hex && parseMessageId(text.substr(0, hexReading.stop), false) != hex)
        disagree(text.substr(0, hexReading.stop), false, parseMessageId(text.substr(0, hexReading.stop), false), hex);
    if (!(hexReading.numberStart <= hexReading.digitsStart && hexReading.digitsStart <= hexReading.stop &&
          hexReading.stop <= hexReading.seen && hexReading.seen == std::min<std::size_t>(text.size(), 19)))
        disagreeOnStop(text, hexReading.stop, hexReading.seen);

    const std::optional<WORD> dec = parseMessageId(text, true);
    const Expected decWanted = referenceDecimal(text);
    if (dec != decWanted.value)
        disagree(text, true, dec, decWanted.value);
    const MessageIdReading decReading = readMessageId(text, true);
    if (decReading.value != dec)
        disagree(text, true, decReading.value, dec);
    if (decReading.fault != decWanted.fault)
        disagreeOnFault(text, true, decReading.fault, decWanted.fault);
    if (readUnsignedDecimal(text) != dec)
        disagree(text, true, readUnsignedDecimal(text), dec);

    // Pure: asking again gives the same answer.
    if (parseMessageId(text, false) != hex)
        disagree(text, false, parseMessageId(text, false), hex);
    if (parseMessageId(text, true) != dec)
        disagree(text, true, parseMessageId(text, true), dec);
    return 0;
}
