#include "trace/line_recogniser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "table/char_class.h"

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A lead that begins with a letter must begin a word there.
bool beginsWord(std::string_view line, std::size_t at, std::string_view lead)
{
    return !isLetter(lead[0]) || at == 0 || !isNameChar(line[at - 1]);
}

// The first place at or after from where lead stands (as a word start when it
// begins with a letter), letter case ignored: the next place of either case of
// its first byte (memchr), then the rest. A place that fails takes the search
// on from the next place of its own case only.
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
        if (k == lead.size() && beginsWord(line, static_cast<std::size_t>(at - begin), lead))
            return static_cast<std::size_t>(at - begin);
        if (at == nextLower)
            nextLower = nextOf(lower, at + 1);
        else
            nextUpper = nextOf(upper, at + 1);
    }
}

// The first place at or after from where lead stands (as a word start when it
// begins with a letter). memchr for the lead's first byte that is not a space,
// then a comparison: cheaper on a short line than memmem's set-up, and than
// string_view::find, which would try every space of the line for " sent from ".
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
        // The rest compared here: most leads are a few bytes, "[" one.
        std::size_t k = 0;
        while (k < lead.size() && (k == key || start[k] == lead[k]))
            ++k;
        if (k == lead.size() && beginsWord(line, static_cast<std::size_t>(start - begin), lead))
            return static_cast<std::size_t>(start - begin);
        at = static_cast<const char*>(found) + 1;
    }
    return std::string_view::npos;
}

// The first place at or after from where rule's lead stands, or npos.
std::size_t findLead(std::string_view line, std::size_t from, const FieldRule& rule)
{
    if (from > line.size())
        return std::string_view::npos;
    return rule.ignoreCase ? findIgnoringCase(line, from, rule.lead) : findExactly(line, from, rule.lead);
}

// The readers below fill a Read and say whether they read one, rather than
// return an optional: an optional of this size, made and copied in each of
// the nested readers for every line, cost more than the reading itself (its
// flag, a byte written, then read back with the rest as one wide load).
struct Read {
    std::uint64_t value = 0;
    std::size_t end = 0;        // just after the value's text
    std::size_t digitsAt = 0;   // where its digits (or its prefix) begin
    std::string_view text;      // for names: the text read
};

// Each byte's hexadecimal value, -1 for a byte that is no hex digit: looked
// up once per byte of every number of every line.
constexpr std::array<signed char, 256> hexValues = [] {
    std::array<signed char, 256> values{};
    for (int c = 0; c < 256; ++c)
        values[static_cast<std::size_t>(c)] = static_cast<signed char>(hexDigitValue(static_cast<unsigned char>(c)));
    return values;
}();

// Hex digits at at (after an optional 0x when prefixAllowed), 1 to 16 of them,
// ending where no word byte follows.
bool readHex(std::string_view line, std::size_t at, bool prefixAllowed, Read& read)
{
    read = Read{};
    read.digitsAt = at;
    if (prefixAllowed && at + 1 < line.size() && line[at] == '0' && (line[at + 1] == 'x' || line[at + 1] == 'X'))
        at += 2;
    std::size_t digits = 0;
    std::uint64_t value = 0;
    for (; at < line.size(); ++at) {
        const int digit = hexValues[static_cast<unsigned char>(line[at])];
        if (digit < 0)
            break;
        if (++digits > 16)
            return false;
        value = value << 4 | static_cast<unsigned>(digit);
    }
    if (digits == 0 || (at < line.size() && isNameChar(line[at])))
        return false;
    read.value = value;
    read.end = at;
    return true;
}

bool readDecimal(std::string_view line, std::size_t at, Read& read)
{
    read = Read{};
    read.digitsAt = at;
    std::size_t digits = 0;
    while (at < line.size() && isDecimalDigit(static_cast<unsigned char>(line[at]))) {
        const unsigned digit = static_cast<unsigned>(line[at] - '0');
        if (read.value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return false;
        read.value = read.value * 10 + digit;
        ++digits;
        ++at;
    }
    if (digits == 0 || (at < line.size() && isNameChar(line[at])))
        return false;
    read.end = at;
    return true;
}

bool hasHexPrefix(std::string_view line, std::size_t at)
{
    return at + 1 < line.size() && line[at] == '0' && (line[at + 1] == 'x' || line[at + 1] == 'X');
}

// A printable name of at most nMaxTraceName characters, up to close.
bool readUpTo(std::string_view line, std::size_t at, char close, bool spaceAllowed, Read& read)
{
    const std::size_t end = line.find(close, at);
    if (end == std::string_view::npos || end == at || end - at > nMaxTraceName)
        return false;
    for (std::size_t i = at; i < end; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 || c > 0x7E || c == '\\' || (c == ' ' && !spaceAllowed))
            return false;
    }
    read = Read{};
    read.digitsAt = at;
    read.end = end + 1;
    read.text = line.substr(at, end - at);
    return true;
}

bool isNameByte(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// "NAME (5)" with open the place of '('.
bool readNameThenNumber(std::string_view line, std::size_t open, Read& read)
{
    std::size_t at = open + 1;
    const bool number = hasHexPrefix(line, at) ? readHex(line, at, true, read) : readDecimal(line, at, read);
    if (!number || read.end >= line.size() || line[read.end] != ')')
        return false;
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
        return false;
    read.end += 1;
    return true;
}

// The value of rule's field whose lead stands at at.
bool readValue(std::string_view line, std::size_t at, const FieldRule& rule, bool decimal, Read& read)
{
    std::size_t pos = at + rule.lead.size();
    bool blanksOnly = true;
    if (!rule.separators.empty()) {
        const std::size_t start = pos;
        // A few separators, compared one by one: a find would call memchr for each byte.
        const auto isSeparator = [&](char c) {
            return std::find(rule.separators.begin(), rule.separators.end(), c) != rule.separators.end();
        };
        while (pos < line.size() && isSeparator(line[pos])) {
            blanksOnly = blanksOnly && (line[pos] == ' ' || line[pos] == '\t');
            ++pos;
        }
        if (pos == start)
            return false;
    }
    switch (rule.syntax) {
    case ValueSyntax::fourHexDigitsBracketed: {
        if (pos + 5 > line.size() || line[pos + 4] != ']')
            return false;
        std::uint64_t value = 0;
        for (std::size_t i = pos; i < pos + 4; ++i) {
            const int digit = hexValues[static_cast<unsigned char>(line[i])];
            if (digit < 0)
                return false;
            value = value << 4 | static_cast<unsigned>(digit);
        }
        read = Read{};
        read.value = value;
        read.digitsAt = pos;
        read.end = pos + 5;
        return true;
    }
    case ValueSyntax::hexDigits: return readHex(line, pos, true, read);
    case ValueSyntax::loggedNumber:
        if (pos >= line.size() || (blanksOnly && !isDecimalDigit(static_cast<unsigned char>(line[pos]))))
            return false;
        if (hasHexPrefix(line, pos) || !decimal)
            return readHex(line, pos, true, read);
        return readDecimal(line, pos, read);
    case ValueSyntax::nameThenNumber: return readNameThenNumber(line, at, read);
    case ValueSyntax::upToBrace: return readUpTo(line, pos, '}', true, read);
    case ValueSyntax::upToQuote: return readUpTo(line, pos, '"', false, read);  // a name is one word
    case ValueSyntax::none:
        read = Read{};
        read.end = pos;
        return true;
    }
    return false;
}

// The first place where rule's field has a value, searching from from; for a
// rule with no lead of its own (a name before "(5)"), every '(' is a lead.
bool findField(std::string_view line, std::size_t from, const FieldRule& rule, bool decimal, std::size_t& leadAt,
               Read& read)
{
    for (;;) {
        const std::size_t at = rule.lead.empty() ? line.find('(', from) : findLead(line, from, rule);
        if (at == std::string_view::npos)
            return false;
        if (readValue(line, at, rule, decimal, read)) {
            leadAt = at;
            return true;
        }
        from = at + 1;
    }
}

// A message number's value: the field must fit in 16 bits.
bool findMessage(std::string_view line, const FieldRule& rule, bool decimal, std::size_t& leadAt, Read& read)
{
    std::size_t from = 0;
    for (;;) {
        if (!findField(line, from, rule, decimal, leadAt, read))
            return false;
        if (read.value <= 0xFFFF)
            return true;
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

bool tryFormat(std::string_view line, std::span<const FieldRule> rules, bool decimal, RecognisedMessage& found)
{
    Read message;
    bool hasMessage = false;
    std::size_t messageLead = 0;
    for (const FieldRule& rule : rules)
        if (rule.field == TraceField::message && (hasMessage = findMessage(line, rule, decimal, messageLead, message)))
            break;
    if (!hasMessage)
        return false;
    bool needsMarker = false;
    bool marked = false;
    for (const FieldRule& rule : rules) {
        if (rule.field != TraceField::marker || marked)
            continue;
        needsMarker = true;
        marked = findLead(line, rule.place == FieldPlace::afterMessage ? message.end : 0, rule) !=
                 std::string_view::npos;
    }
    if (needsMarker && !marked)
        return false;

    found = RecognisedMessage{};
    found.format = rules.front().format;
    found.number = static_cast<WORD>(message.value);
    found.numberAt = message.digitsAt;
    for (const FieldRule& rule : rules) {
        if (rule.field == TraceField::message || rule.field == TraceField::marker)
            continue;
        // A parameter keeps the first rule's value (see take): no other rule need search for it.
        if ((rule.field == TraceField::wParam && found.wParam) || (rule.field == TraceField::lParam && found.lParam))
            continue;
        std::size_t leadAt = 0;
        Read read;
        bool hasRead = false;
        switch (rule.place) {
        case FieldPlace::anywhere: hasRead = findField(line, 0, rule, decimal, leadAt, read); break;
        case FieldPlace::afterMessage: hasRead = findField(line, message.end, rule, decimal, leadAt, read); break;
        case FieldPlace::rightAfterMessage:
            if (line.substr(message.end).starts_with(rule.lead))
                hasRead = readValue(line, message.end, rule, decimal, read);
            break;
        case FieldPlace::beforeMessage: {
            // The last place before the number: the reads go on from each one found.
            const std::string_view before = line.substr(0, messageLead);
            Read next;
            for (std::size_t from = 0; findField(before, from, rule, decimal, leadAt, next); from = leadAt + 1) {
                read = next;
                hasRead = true;
            }
            break;
        }
        }
        if (hasRead)
            take(found, rule.field, read);
    }
    return true;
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
        if (RecognisedMessage found; tryFormat(line, all.subspan(first, end - first), decimal, found))
            return found;
        first = end;
    }
    return std::nullopt;
}
