// The define reader and the evaluator over arbitrary header text. The reader
// must hand out well-formed definitions in line order, the same through its
// quick and its careful reading (one grammar); the evaluator must
// value every one of them without a crash, a hang or deep recursion, and its
// answers are held against a second reading: each binary operator redone in
// 128-bit arithmetic on two values it gave, and every plain alias given the
// value of the definition it names.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/definitions.h"
#include "index/directive_reader.h"
#include "index/expression.h"

namespace {

[[noreturn]] void finding(const char* what, std::string_view text = {})
{
    std::fprintf(stderr, "define reader: %s: '%.*s'\n", what, static_cast<int>(text.size()), text.data());
    std::abort();
}

bool isName(std::string_view s)
{
    if (s.empty() || !((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z') || s[0] == '_'))
        return false;
    for (const char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

class NoNames : public NameValues {
public:
    Value valueOf(std::string_view) override { return Value::notANumber(ValueProblem::undefinedName); }
};

std::string literal(std::int64_t v)
{
    // Written as the headers write it; a negative value as a negated literal.
    if (v == std::numeric_limits<std::int64_t>::min())
        return "(-0x7FFFFFFFFFFFFFFF - 1)";
    return v < 0 ? "(-" + std::to_string(-v) + ")" : std::to_string(v);
}

// The operator redone in 128 bits: nullopt where the evaluator must refuse.
std::optional<std::int64_t> expected(char op, std::int64_t a, std::int64_t b)
{
    const __int128 x = a;
    const __int128 y = b;
    __int128 r = 0;
    switch (op) {
    case '+': r = x + y; break;
    case '-': r = x - y; break;
    case '*': r = x * y; break;
    case '|': return a | b;
    case '&': return a & b;
    case '<':
        if (b < 0 || b > 63)
            return std::nullopt;
        r = x * (static_cast<__int128>(1) << b);
        break;
    case '>':
        if (b < 0 || b > 63)
            return std::nullopt;
        return a >> b;
    }
    if (r > std::numeric_limits<std::int64_t>::max() || r < std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    return static_cast<std::int64_t>(r);
}

void checkOperators(std::int64_t a, std::int64_t b)
{
    NoNames none;
    static const char* const spellings[] = {"+", "-", "*", "|", "&", "<<", ">>"};
    for (const char* op : spellings) {
        const std::string text = literal(a) + " " + op + " " + literal(b);
        const Value v = evaluateExpression(text, none);
        const std::optional<std::int64_t> want = expected(op[0], a, b);
        if (v.number != want)
            finding("an operator's value differs from 128-bit arithmetic", text);
        if (!v.number && v.problem != ValueProblem::overflow)
            finding("a refused operation that is not an overflow", text);
    }
}

// text with each run of blanks as one space: the careful reading rebuilds a
// value that way, the quick one keeps the text's own blanks.
std::string singleBlanks(std::string_view text)
{
    std::string out;
    bool pendingBlank = false;
    for (const char c : text) {
        if (isBlank(c)) {
            pendingBlank = !out.empty();
            continue;
        }
        if (pendingBlank)
            out += ' ';
        pendingBlank = false;
        out += c;
    }
    return out;
}

void checkBothReadingsAgree(std::string_view text, const FileDirectives& quick)
{
    const FileDirectives careful = readDirectives(text, Reading::carefulOnly);
    if (careful.directives.size() != quick.directives.size())
        finding("the two readings find different directives", text);
    for (std::size_t i = 0; i < quick.directives.size(); ++i) {
        const Directive& q = quick.directives[i];
        const Directive& c = careful.directives[i];
        if (q.kind != c.kind || q.line != c.line || q.name != c.name || q.functionLike != c.functionLike ||
            q.valueTooLong != c.valueTooLong || q.angled != c.angled || q.fallback != c.fallback)
            finding("the two readings differ on a directive", q.name);
        if (singleBlanks(q.value) != singleBlanks(c.value))
            finding("the two readings differ on a value", q.value);
        if (q.conditions != c.conditions)
            finding("the two readings differ on conditions", q.conditions);
    }
}

// A reader asked for the conditions of only some definitions, as the index's
// reading asks, gives those the texts the reader that gives them all gives.
void checkConditionsWhenAsked(std::string_view text, const FileDirectives& all)
{
    DirectiveReader reader(text);
    reader.giveConditionsWhenAsked();
    std::deque<std::string> spelled;
    Directive d;
    std::size_t i = 0;
    for (; reader.next(d, spelled); ++i) {
        if (i >= all.directives.size() || d.name != all.directives[i].name)
            finding("a reader asked for conditions finds other directives", d.name);
        // Asked for some and not others, by a pattern the input sets.
        if (d.kind == Directive::Kind::define && ((d.line ^ i) % 3) != 0 &&
            reader.conditionsOfLast(spelled) != all.directives[i].conditions)
            finding("conditions asked for later differ", d.name);
    }
    if (i != all.directives.size())
        finding("a reader asked for conditions finds fewer directives", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const FileDirectives file = readDirectives(text);
    checkBothReadingsAgree(text, file);
    checkConditionsWhenAsked(text, file);

    unsigned lines = 1;
    for (const char c : text)
        lines += c == '\n';
    unsigned lastLine = 0;
    std::vector<Definition> defs;
    for (const Directive& d : file.directives) {
        if (d.line < lastLine || d.line > lines)
            finding("a directive out of line order", d.name);
        lastLine = d.line;
        if (d.kind == Directive::Kind::include && d.name.empty())
            finding("an include without a name");
        if (d.kind == Directive::Kind::unclosedInclude && d.name.find('\n') != std::string_view::npos)
            finding("an unclosed include whose name runs over its line", d.name);
        if (d.kind != Directive::Kind::define)
            continue;
        if (d.conditions.find('\n') != std::string_view::npos)
            finding("conditions that run over a line", d.conditions);
        if (!isName(d.name))
            finding("a definition whose name is no identifier", d.name);
        if (d.value.size() > nMaxValue || (d.valueTooLong && !d.value.empty()))
            finding("a value longer than the reader keeps", d.name);
        if (!d.value.empty() && (isBlank(d.value.front()) || isBlank(d.value.back())))
            finding("a value with blanks at an end", d.value);
        if (d.value.find('\n') != std::string_view::npos)
            finding("a value that runs over its line", d.value);
        defs.push_back({d.name, d.value, d.functionLike, d.valueTooLong});
    }

    Definitions all(defs);
    std::vector<std::int64_t> numbers;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Value v = all.valueOf(i);
        if (v.number.has_value() != (v.problem == ValueProblem::none))
            finding("a value that is both a number and a problem", all[i].value());
        if (v.number && numbers.size() < 4)
            numbers.push_back(*v.number);
        // A plain alias is the value of what it names; a type word is read
        // as a type even where a header defines it (isIntegerTypeWord).
        if (!all[i].functionLike() && !all[i].valueTooLong() && isName(all[i].value()) &&
            !isIntegerTypeWord(all[i].value())) {
            const std::size_t target = all.resolve(all[i].value(), i);
            if (target != Definitions::none && target != i) {
                const Value t = all.valueOf(target);
                if (t.number && v.number != t.number)
                    finding("an alias differs from what it names", all[i].name());
            }
        }
    }
    // Asked again, the same answers.
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all.valueOf(i).number != all.valueOf(i).number)
            finding("a value changed when asked again", all[i].name());

    for (std::size_t i = 0; i < numbers.size(); ++i)
        for (std::size_t j = 0; j < numbers.size(); ++j)
            checkOperators(numbers[i], numbers[j]);
    return 0;
}
