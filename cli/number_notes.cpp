#include "cli/number_notes.h"


#include "cli/escape.h"
#include "table/char_class.h"
#include "table/message_id.h"
#include "table/rows.h"

namespace {

constexpr const char* hexRule = "a number is 0 to FFFF in hexadecimal, or -1 to -7FFF";
constexpr const char* decimalRule = "-d reads decimal digits, 0 to 65535";

bool onlyWhite(std::string_view text)
{
    for (const char c : text)
        if (!isWhite(static_cast<unsigned char>(c)))
            return false;
    return true;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isWhite(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && isWhite(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Letters, digits and underscores, not starting with a digit, and not all of
// them hexadecimal digits (ffff8000 is a number too large, not a name): what a
// message name looks like, and safe to show in a command without quotes.
bool looksLikeName(std::string_view text)
{
    if (text.empty() || isDecimalDigit(static_cast<unsigned char>(text.front())))
        return false;
    bool beyondHex = false;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (!(isDecimalDigit(u) || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_'))
            return false;
        beyondHex |= hexDigitValue(u) < 0;
    }
    return beyondHex;
}

// The character at the start of text, all its bytes when it is a UTF-8 one:
// "'\u009b' is not a decimal digit" says more than its lead byte alone would.
std::string_view firstCharacter(std::string_view text)
{
    std::size_t length = 1;
    if (!text.empty() && static_cast<unsigned char>(text.front()) >= 0xC0)
        while (length < 4 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            ++length;
    return text.substr(0, length);
}

std::string blankReason(std::string_view text, const MessageIdReading& r)
{
    if (text.empty())
        return "Nothing to read";
    if (r.seen < text.size())
        return "Its first " + std::to_string(r.seen) + " characters, the only ones read, are white space";
    return "Only white space";
}

std::string hexReason(std::string_view text, const MessageIdReading& r)
{
    switch (r.fault) {
    case MessageIdFault::blank: return blankReason(text, r);
    case MessageIdFault::noDigit:
        if (r.digitsStart == r.numberStart)
            return "No hexadecimal digit at its start";
        return "No hexadecimal digit after " + quoted(text.substr(r.numberStart, r.digitsStart - r.numberStart));
    case MessageIdFault::sixteenCharacters: return "Sign, 0x and digits take 16 characters or more, leading zeros too";
    case MessageIdFault::outOfRange: return r.negative ? "Below -7FFF" : "Above FFFF";
    default: return {};
    }
}

std::string decimalReason(std::string_view text, const MessageIdReading& r)
{
    switch (r.fault) {
    case MessageIdFault::blank: return blankReason(text, r);
    case MessageIdFault::notDecimal: return quoted(firstCharacter(text.substr(r.stop))) + " is not a decimal digit";
    case MessageIdFault::aboveDecimalMax: return "Above 65535";
    default: return {};
    }
}

// A name, or the other mode where it would take the text as it stands: a
// hexadecimal number too large may be a decimal one (10000), and a text that
// -d turns down for a letter or 0x may be hexadecimal (0x10). Other faults get
// no such hint: sixteen zeros and a 1 are no decimal number meant.
std::string wayOut(std::string_view text, bool decimal, MessageIdFault fault)
{
    const std::string_view given = trimmed(text);
    if (looksLikeName(given))
        return "For a name, use -n " + std::string(given);
    if (fault != (decimal ? MessageIdFault::notDecimal : MessageIdFault::outOfRange))
        return {};
    const MessageIdReading other = readMessageId(text, !decimal);
    if (!other.value)
        return {};
    if (!decimal)
        return "With -d it reads as decimal " + std::string(given) + " (" + hexNumber(*other.value) + ")";
    // Only when hexadecimal reads all of it: "1 5" would give 0x0001 and is no way out.
    if (!onlyWhite(text.substr(other.stop)))
        return {};
    return "Without -d it reads as hexadecimal " + hexNumber(*other.value);
}

}  // namespace

std::string invalidEntryReason(std::string_view text, bool decimal)
{
    const MessageIdReading r = readMessageId(text, decimal);
    if (r.value)
        return {};
    std::string reason = (decimal ? decimalReason(text, r) : hexReason(text, r)) + ": " +
                         (decimal ? decimalRule : hexRule) + ".";
    if (const std::string way = wayOut(text, decimal, r.fault); !way.empty())
        reason += " " + way + ".";
    return reason;
}

std::string ignoredTextNote(std::string_view text, bool decimal)
{
    const MessageIdReading r = readMessageId(text, decimal);
    if (!r.value || onlyWhite(text.substr(r.stop)))
        return {};
    const std::string why = r.stop == r.seen ? "only the first " + std::to_string(r.seen) + " characters are read"
                                             : "the number ends at " + quoted(firstCharacter(text.substr(r.stop)));
    return "read " + quoted(text.substr(r.numberStart, r.stop - r.numberStart)) + " and ignored " +
           quoted(text.substr(r.stop)) + " (" + why + ")";
}
