#include "trace/line_recogniser.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "table/char_class.h"

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The first place at or after from where lead stands, letter case ignored:
// the next place of either case of its first byte (memchr), then the rest.
std::size_t findIgnoringCase(std::string_view line, std::size_t from, std::string_view lead)
{
    const char lower = asciiLower(lead[0]);
    const char upper = lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 'a' + 'A') : lower;
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    const auto nextOf = [&](char c, const char* at) {
        const void* found = at < end ? std::memchr(at, c, static_cast<std::size_t>(end - at)) : nullptr;
        return found != nullptr ? static_cast<const char*>(found) : end;
    };
    const char* nextLower = nextOf(lower, begin + from);
    const char* nextUpper = lower == upper ? end : nextOf(upper, begin + from);
    for (;;) {
        const char* at = std::min(nextLower, nextUpper);
        if (at == end || static_cast<std::size_t>(end - at) < lead.size())
            return std::string_view::npos;
        std::size_t k = 1;
        while (k < lead.size() && asciiLower(at[k]) == asciiLower(lead[k]))
            ++k;
        if (k == lead.size())
            return static_cast<std::size_t>(at - begin);
        if (at == nextLower)
            nextLower = nextOf(lower, at + 1);
        else
            nextUpper = nextOf(upper, at + 1);
    }
}

// The first place at or after from where lead stands. memchr for the lead's
// first byte that is not a space, then a comparison: cheaper on a short line
// than memmem's set-up, and than string_view::find, which would try every
// space of the line for " sent from ".
std::size_t findExactly(std::string_view line, std::size_t from, std::string_view lead)
{
    std::size_t key = 0;
    while (key + 1 < lead.size() && lead[key] == ' ')
        ++key;
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    const char* at = begin + from + key;
    while (at < end) {
        const void* found = std::memchr(at, lead[key], static_cast<std::size_t>(end - at));
        if (found == nullptr)
            return std::string_view::npos;
        const char* start = static_cast<const char*>(found) - key;
        if (static_cast<std::size_t>(end - start) < lead.size())
            return std::string_view::npos;
        if (std::memcmp(start, lead.data(), lead.size()) == 0)
            return static_cast<std::size_t>(start - begin);
        at = static_cast<const char*>(found) + 1;
    }
    return std::string_view::npos;
}

// The first place at or after from where lead stands (as a word start when it
// begins with a letter), or npos.
std::size_t findLead(std::string_view line, std::size_t from, const FieldRule& rule)
{
    const std::string_view lead = rule.lead;
    while (from <= line.size()) {
        const std::size_t at = rule.ignoreCase ? findIgnoringCase(line, from, lead) : findExactly(line, from, lead);
        if (at == std::string_view::npos)
            return at;
        if (!isLetter(lead[0]) || at == 0 || !isNameChar(line[at - 1]))
            return at;
        from = at + 1;
    }
    return std::string_view::npos;
}

struct Read {
    std::uint64_t value = 0;
    std::size_t end = 0;        // just after the value's text
    std::size_t digitsAt = 0;   // where its digits (or its prefix) begin
    std::string_view text;      // for names: the text read
};

// Hex digits at at (after an optional 0x when prefixAllowed), 1 to 16 of them,
// ending where no word byte follows.
std::optional<Read> readHex(std::string_view line, std::size_t at, bool prefixAllowed)
{
    Read read;
    read.digitsAt = at;
    if (prefixAllowed && at + 1 < line.size() && line[at] == '0' && (line[at + 1] == 'x' || line[at + 1] == 'X'))
        at += 2;
    std::size_t digits = 0;
    while (at < line.size() && hexDigitValue(static_cast<unsigned char>(line[at])) >= 0) {
        if (++digits > 16)
            return std::nullopt;
        read.value = read.value << 4 | static_cast<unsigned>(hexDigitValue(static_cast<unsigned char>(line[at])));
        ++at;
    }
    if (digits == 0 || (at < line.size() && isNameChar(line[at])))
        return std::nullopt;
    read.end = at;
    return read;
}

std::optional<Read> readDecimal(std::string_view line, std::size_t at)
{
    Read read;
    read.digitsAt = at;
    std::size_t digits = 0;
    while (at < line.size() && isDecimalDigit(static_cast<unsigned char>(line[at]))) {
        const unsigned digit = static_cast<unsigned>(line[at] - '0');
        if (read.value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return std::nullopt;
        read.value = read.value * 10 + digit;
        ++digits;
        ++at;
    }
    if (digits == 0 || (at < line.size() && isNameChar(line[at])))
        return std::nullopt;
    read.end = at;
    return read;
}

bool hasHexPrefix(std::string_view line, std::size_t at)
{
    return at + 1 < line.size() && line[at] == '0' && (line[at + 1] == 'x' || line[at + 1] == 'X');
}

// A printable name of at most nMaxTraceName characters, up to close.
std::optional<Read> readUpTo(std::string_view line, std::size_t at, char close, bool spaceAllowed)
{
    const std::size_t end = line.find(close, at);
    if (end == std::string_view::npos || end == at || end - at > nMaxTraceName)
        return std::nullopt;
    for (std::size_t i = at; i < end; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 || c > 0x7E || c == '\\' || (c == ' ' && !spaceAllowed))
            return std::nullopt;
    }
    Read read;
    read.digitsAt = at;
    read.end = end + 1;
    read.text = line.substr(at, end - at);
    return read;
}

bool isNameByte(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// "NAME (5)" with open the place of '('.
std::optional<Read> readNameThenNumber(std::string_view line, std::size_t open)
{
    std::size_t at = open + 1;
    const std::optional<Read> number = hasHexPrefix(line, at) ? readHex(line, at, true) : readDecimal(line, at);
    if (!number || number->end >= line.size() || line[number->end] != ')')
        return std::nullopt;
    std::size_t nameEnd = open;
    while (nameEnd > 0 && (line[nameEnd - 1] == ' ' || line[nameEnd - 1] == '\t'))
        --nameEnd;
    std::size_t nameStart = nameEnd;
    bool underscore = false;
    while (nameStart > 0 && isNameByte(line[nameStart - 1])) {
        underscore = underscore || line[nameStart - 1] == '_';
        --nameStart;
    }
    if (nameStart == nameEnd || !underscore || !(line[nameStart] >= 'A' && line[nameStart] <= 'Z') ||
        (nameStart > 0 && isNameChar(line[nameStart - 1])))
        return std::nullopt;
    Read read = *number;
    read.end = number->end + 1;
    return read;
}

// The value of rule's field whose lead stands at at.
std::optional<Read> readValue(std::string_view line, std::size_t at, const FieldRule& rule, bool decimal)
{
    std::size_t pos = at + rule.lead.size();
    bool blanksOnly = true;
    if (!rule.separators.empty()) {
        const std::size_t start = pos;
        while (pos < line.size() && rule.separators.find(line[pos]) != std::string_view::npos) {
            blanksOnly = blanksOnly && (line[pos] == ' ' || line[pos] == '\t');
            ++pos;
        }
        if (pos == start)
            return std::nullopt;
    }
    switch (rule.syntax) {
    case ValueSyntax::fourHexDigitsBracketed: {
        if (pos + 5 > line.size() || line[pos + 4] != ']')
            return std::nullopt;
        Read read;
        read.digitsAt = pos;
        for (std::size_t i = pos; i < pos + 4; ++i) {
            const int digit = hexDigitValue(static_cast<unsigned char>(line[i]));
            if (digit < 0)
                return std::nullopt;
            read.value = read.value << 4 | static_cast<unsigned>(digit);
        }
        read.end = pos + 5;
        return read;
    }
    case ValueSyntax::hexDigits: return readHex(line, pos, true);
    case ValueSyntax::loggedNumber:
        if (pos >= line.size() || (blanksOnly && !isDecimalDigit(static_cast<unsigned char>(line[pos]))))
            return std::nullopt;
        if (hasHexPrefix(line, pos) || !decimal)
            return readHex(line, pos, true);
        return readDecimal(line, pos);
    case ValueSyntax::nameThenNumber: return readNameThenNumber(line, at);
    case ValueSyntax::upToBrace: return readUpTo(line, pos, '}', true);
    case ValueSyntax::upToQuote: return readUpTo(line, pos, '"', false);  // a name is one word
    case ValueSyntax::none: {
        Read read;
        read.end = pos;
        return read;
    }
    }
    return std::nullopt;
}

// The first place where rule's field has a value, searching from from; for a
// rule with no lead of its own (a name before "(5)"), every '(' is a lead.
std::optional<Read> findField(std::string_view line, std::size_t from, const FieldRule& rule, bool decimal,
                              std::size_t& leadAt)
{
    for (;;) {
        const std::size_t at = rule.lead.empty() ? line.find('(', from) : findLead(line, from, rule);
        if (at == std::string_view::npos)
            return std::nullopt;
        if (std::optional<Read> read = readValue(line, at, rule, decimal)) {
            leadAt = at;
            return read;
        }
        from = at + 1;
    }
}

// A message number's value: the field must fit in 16 bits.
std::optional<Read> findMessage(std::string_view line, const FieldRule& rule, bool decimal, std::size_t& leadAt)
{
    std::size_t from = 0;
    for (;;) {
        std::optional<Read> read = findField(line, from, rule, decimal, leadAt);
        if (!read || read->value <= 0xFFFF)
            return read;
        from = leadAt + 1;
    }
}

void take(RecognisedMessage& found, TraceField field, const Read& read)
{
    switch (field) {
    case TraceField::wParam:
        if (!found.wParam)
            found.wParam = read.value;
        break;
    case TraceField::lParam:
        if (!found.lParam)
            found.lParam = read.value;
        break;
    case TraceField::windowClass: found.windowClass = read.text; break;
    case TraceField::registeredName:
        // Only a registered message (0xC000-0xFFFF) has a name of its own.
        if (found.number >= 0xC000)
            found.registeredName = read.text;
        break;
    case TraceField::message:
    case TraceField::marker: break;
    }
}

std::optional<RecognisedMessage> tryFormat(std::string_view line, std::span<const FieldRule> rules, bool decimal)
{
    std::optional<Read> message;
    std::size_t messageLead = 0;
    for (const FieldRule& rule : rules)
        if (rule.field == TraceField::message && (message = findMessage(line, rule, decimal, messageLead)))
            break;
    if (!message)
        return std::nullopt;
    bool needsMarker = false;
    bool marked = false;
    for (const FieldRule& rule : rules) {
        if (rule.field != TraceField::marker || marked)
            continue;
        needsMarker = true;
        marked = findLead(line, rule.place == FieldPlace::afterMessage ? message->end : 0, rule) !=
                 std::string_view::npos;
    }
    if (needsMarker && !marked)
        return std::nullopt;

    RecognisedMessage found;
    found.format = rules.front().format;
    found.number = static_cast<WORD>(message->value);
    found.numberAt = message->digitsAt;
    for (const FieldRule& rule : rules) {
        if (rule.field == TraceField::message || rule.field == TraceField::marker)
            continue;
        // A parameter keeps the first rule's value (see take): no other rule need search for it.
        if ((rule.field == TraceField::wParam && found.wParam) || (rule.field == TraceField::lParam && found.lParam))
            continue;
        std::size_t leadAt = 0;
        std::optional<Read> read;
        switch (rule.place) {
        case FieldPlace::anywhere: read = findField(line, 0, rule, decimal, leadAt); break;
        case FieldPlace::afterMessage: read = findField(line, message->end, rule, decimal, leadAt); break;
        case FieldPlace::rightAfterMessage:
            if (line.substr(message->end).starts_with(rule.lead))
                read = readValue(line, message->end, rule, decimal);
            break;
        case FieldPlace::beforeMessage: {
            const std::string_view before = line.substr(0, messageLead);
            for (std::size_t from = 0; std::optional<Read> next = findField(before, from, rule, decimal, leadAt);
                 from = leadAt + 1)
                read = next;
            break;
        }
        }
        if (read)
            take(found, rule.field, *read);
    }
    return found;
}

}  // namespace

std::optional<RecognisedMessage> recogniseLine(std::string_view line, bool decimal)
{
    const std::span<const FieldRule> all = traceFieldRules();
    std::size_t first = 0;
    while (first < all.size()) {
        std::size_t end = first;
        while (end < all.size() && all[end].format == all[first].format)
            ++end;
        if (std::optional<RecognisedMessage> found = tryFormat(line, all.subspan(first, end - first), decimal))
            return found;
        first = end;
    }
    return std::nullopt;
}
