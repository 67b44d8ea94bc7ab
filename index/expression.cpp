/*
 * Computes the 64-bit signed value of a macro's replacement text, or the first reason it has none.
 * The Lexer cuts the text into tokens on demand, and the Parser works out values as it reads them,
 * one token ahead, with no tree in between. A name's value is asked of the caller's NameValues; a
 * Value without a number passes straight up through the Parser and ends the evaluation. namesIn
 * runs the same Lexer without the Parser, while mayBeANumber looks at single bytes, so a change to
 * the Lexer's punctuators must reach isNumberTextByte too.
 */
#include "index/expression.h"

#include <array>
#include <limits>

#include "table/char_class.h"

namespace {

// The text is a view into the lexed text, so a token is good only as long as that text; it is
// empty for end.
struct Token {
    enum class Kind { end, number, name, punct, bad };
    Kind kind = Kind::end;
    std::string_view text;
};

class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    // Blanks are only space and tab; a line end or other stray byte comes out as bad. Once the
    // text is used up, each further call gives end again.
    Token next()
    {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t'))
            ++pos_;
        if (pos_ >= text_.size())
            return {Token::Kind::end, {}};
        const std::size_t start = pos_;
        const char c = text_[pos_];
        if (isDecimalDigit(static_cast<unsigned char>(c))) {
            // A preprocessing number: digits, letters and '_' run together.
            while (pos_ < text_.size() && (isNameChar(text_[pos_]) || text_[pos_] == '.'))
                ++pos_;
            // A malformed run such as 1.5 or 12abc stays one token, which parseLiteral then
            // refuses as a whole at the '.' or 'a'.
            return {Token::Kind::number, text_.substr(start, pos_ - start)};
        }
        if (isNameStart(c)) {
            while (pos_ < text_.size() && isNameChar(text_[pos_]))
                ++pos_;
            return {Token::Kind::name, text_.substr(start, pos_ - start)};
        }
        // Only the doubled forms are operators: a lone '<' or '>' falls through to bad, as it is
        // not among the single punctuators.
        if ((c == '<' || c == '>') && pos_ + 1 < text_.size() && text_[pos_ + 1] == c) {
            pos_ += 2;
            return {Token::Kind::punct, text_.substr(start, 2)};
        }
        ++pos_;
        constexpr std::string_view single = "()+-*~|&";
        if (single.find(c) != std::string_view::npos)
            return {Token::Kind::punct, text_.substr(start, 1)};
        return {Token::Kind::bad, text_.substr(start, 1)};
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The bytes of the tokens a number's text may hold (see Lexer): names and
// literals, blanks, the punctuators above, and the '.' of a literal.
constexpr bool isNumberTextByte(char c)
{
    // A byte missing here would make mayBeANumber turn down texts that do have a value; one too
    // many only costs a wasted evaluation.
    switch (c) {
    case ' ': case '\t': case '(': case ')': case '+': case '-': case '*': case '~': case '|': case '&': case '<':
    case '>': case '.':
        return true;
    default:
        return isNameChar(c);
    }
}

// The integer types a cast may name: C's own words and the Windows headers'
// typedefs, with the width they have in a 32-bit or 64-bit Windows program.
struct TypeName {
    std::string_view name;
    int bits;
    bool isSigned;
};

// The pointer-sized types (WPARAM, UINT_PTR, SIZE_T ...) stand at 64 bits, so a cast to one leaves
// the value as it is. A type added here must also fit the length bounds and first letters
// windowsType checks, or it is never found.
constexpr std::array<TypeName, 37> windowsTypes{{
    {"BYTE", 8, false},      {"UCHAR", 8, false},      {"CHAR", 8, true},       {"INT8", 8, true},
    {"UINT8", 8, false},     {"WORD", 16, false},      {"USHORT", 16, false},   {"SHORT", 16, true},
    {"WCHAR", 16, false},    {"ATOM", 16, false},      {"INT16", 16, true},     {"UINT16", 16, false},
    {"UINT", 32, false},     {"INT", 32, true},        {"DWORD", 32, false},    {"LONG", 32, true},
    {"ULONG", 32, false},    {"BOOL", 32, true},       {"HRESULT", 32, true},   {"INT32", 32, true},
    {"UINT32", 32, false},   {"LONG32", 32, true},     {"ULONG32", 32, false},  {"DWORD32", 32, false},
    {"WPARAM", 64, false},   {"LPARAM", 64, true},     {"LRESULT", 64, true},   {"UINT_PTR", 64, false},
    {"INT_PTR", 64, true},   {"LONG_PTR", 64, true},   {"ULONG_PTR", 64, false}, {"DWORD_PTR", 64, false},
    {"SIZE_T", 64, false},   {"LONGLONG", 64, true},   {"ULONGLONG", 64, false}, {"INT64", 64, true},
    {"UINT64", 64, false},
}};

constexpr std::array<std::string_view, 6> cTypeWords{"signed", "unsigned", "char", "short", "int", "long"};

bool isCTypeWord(std::string_view word)
{
    // Turns most words away before the six comparisons. A word added to cTypeWords must fit these
    // lengths and first letters.
    if (word.size() < 3 || word.size() > 8 || word.front() < 'c' || word.front() > 'u')
        return false;  // int .. unsigned
    for (const std::string_view w : cTypeWords)
        if (w == word)
            return true;
    return false;
}

const TypeName* windowsType(std::string_view word)
{
    // Asked of every name of every text valued: most are longer, or begin
    // with a letter none of the types does.
    constexpr std::size_t nShortest = 3;  // INT
    constexpr std::size_t nLongest = 9;   // ULONGLONG, ULONG_PTR, DWORD_PTR
    if (word.size() < nShortest || word.size() > nLongest)
        return nullptr;
    switch (word.front()) {
    case 'A': case 'B': case 'C': case 'D': case 'H': case 'I': case 'L': case 'S': case 'U': case 'W': break;
    default: return nullptr;
    }
    for (const TypeName& t : windowsTypes)
        if (t.name == word)
            return &t;
    return nullptr;
}

bool isTypeWord(std::string_view word) { return isCTypeWord(word) || windowsType(word) != nullptr; }

std::int64_t castTo(std::int64_t value, int bits, bool isSigned)
{
    // A shift by 64 would be undefined, so this case must leave before the mask is made. An
    // unsigned 64-bit type keeps a negative value negative: (UINT64)-1 stays -1.
    if (bits >= 64)
        return value;
    const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
    std::uint64_t u = static_cast<std::uint64_t>(value) & mask;
    // Fills the bits above the type with its sign bit. (SHORT)0x8000 has mask 0xFFFF and top bit
    // 1, so it becomes 0xFFFFFFFFFFFF8000, which is -32768; (WORD)0x8000 skips this and stays
    // 32768.
    if (isSigned && (u >> (bits - 1)) != 0)
        u |= ~mask;
    return static_cast<std::int64_t>(u);
}

// A C integer literal: 0x hexadecimal, a leading 0 octal, else decimal, then
// any of the suffixes u, l, ul, ll, ull in either case and order.
Value parseLiteral(std::string_view text)
{
    // The text must not be empty, as text[0] is read unchecked below; the Lexer's number tokens
    // start with a digit.
    unsigned base = 10;
    std::size_t i = 0;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (text[0] == '0') {
        // The leading 0 is not skipped, so it counts as a digit and "0" alone is the number 0.
        base = 8;
    }
    const std::size_t digitsStart = i;
    std::uint64_t value = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            break;
        if (digit >= base)
            return Value::notANumber(ValueProblem::syntax);  // 8 or 9 in an octal literal
        // Tests before multiplying whether value * base + digit still fits 64 unsigned bits. For
        // 18446744073709551616 the last digit 6 gives the limit 1844674407370955160, which the
        // value 1844674407370955161 exceeds. The loop runs on, so that a bad digit or suffix
        // further along is still reported as syntax.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / base)
            overflow = true;
        value = value * base + digit;
    }
    if (i == digitsStart)
        return Value::notANumber(ValueProblem::syntax);  // "0x" alone
    // The suffix: at most one u and one l or ll, in any order.
    std::string_view suffix = text.substr(i);
    bool seenU = false;
    bool seenL = false;
    // The double l is tried before the single one; otherwise the second l of "LL" would be refused
    // as a repeat. A mixed "lL" is refused for just that reason.
    while (!suffix.empty()) {
        if ((suffix[0] == 'u' || suffix[0] == 'U') && !seenU) {
            seenU = true;
            suffix.remove_prefix(1);
        } else if ((suffix.starts_with("ll") || suffix.starts_with("LL")) && !seenL) {
            seenL = true;
            suffix.remove_prefix(2);
        } else if ((suffix[0] == 'l' || suffix[0] == 'L') && !seenL) {
            seenL = true;
            suffix.remove_prefix(1);
        } else {
            return Value::notANumber(ValueProblem::syntax);
        }
    }
    // The sign is not part of a literal, so -9223372036854775808 is overflow although the negative
    // number itself would fit.
    if (overflow || value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return Value::notANumber(ValueProblem::overflow);
    return Value::of(static_cast<std::int64_t>(value));
}

// Between steps token_ is the first token not yet used, which the constructor sets up by reading
// one. A Parser serves one text and one call of parse().
class Parser {
public:
    Parser(std::string_view text, NameValues& names) : lexer_(text), names_(names) { advance(); }

    Value parse()
    {
        if (token_.kind == Token::Kind::end)
            return Value::notANumber(ValueProblem::empty);
        Value v = parseBinary(0);
        // Catches what is left after a complete expression, as in "1 2" or "1)". An earlier
        // problem is kept, since it was met first.
        if (v.number && token_.kind != Token::Kind::end)
            return Value::notANumber(ValueProblem::syntax);
        return v;
    }

private:
    void advance() { token_ = lexer_.next(); }
    bool at(std::string_view punct) const { return token_.kind == Token::Kind::punct && token_.text == punct; }

    // Binary operators by precedence level, lowest first: | & (<< >>) (+ -) *.
    static int levelOf(std::string_view op)
    {
        if (op == "|")
            return 1;
        if (op == "&")
            return 2;
        if (op == "<<" || op == ">>")
            return 3;
        if (op == "+" || op == "-")
            return 4;
        if (op == "*")
            return 5;
        // Level 0 is never above minLevel, so ")" and the other punctuators that join no operands
        // end parseBinary's loop.
        return 0;
    }

    // Left-associative operators of level above minLevel, by precedence
    // climbing; each level is a loop, so long chains (1+1+1...) cost no stack.
    Value parseBinary(int minLevel)
    {
        // For 1+2*3-4, the '+' asks for a right side above level 4; that call takes 2*3 and stops
        // at '-', which is level 4 itself. The 6 comes back, left becomes 7, and the loop goes on
        // with '-' to reach 3.
        Value left = parseUnary();
        for (;;) {
            if (!left.number || token_.kind != Token::Kind::punct)
                return left;
            const std::string_view op = token_.text;
            const int level = levelOf(op);
            if (level <= minLevel)
                return left;
            advance();
            // The count is given back after each right operand, so a long chain stays shallow. A
            // tooDeep return leaves it raised, which does no harm because nothing more is parsed
            // after a problem.
            if (++depth_ > nMaxNesting)
                return Value::notANumber(ValueProblem::tooDeep);
            const Value right = parseBinary(level);
            --depth_;
            if (!right.number)
                return right;
            // An overflow here is returned by the check at the top of the next turn.
            left = apply(op, *left.number, *right.number);
        }
    }

    // The operator is one levelOf gave a level above 0, so whatever is left after | & + - * is a
    // shift.
    static Value apply(std::string_view op, std::int64_t a, std::int64_t b)
    {
        std::int64_t r = 0;
        if (op == "|")
            return Value::of(a | b);
        if (op == "&")
            return Value::of(a & b);
        // The builtins return true when the result does not fit, where plain signed arithmetic
        // would be undefined.
        if (op == "+")
            return __builtin_add_overflow(a, b, &r) ? Value::notANumber(ValueProblem::overflow) : Value::of(r);
        if (op == "-")
            return __builtin_sub_overflow(a, b, &r) ? Value::notANumber(ValueProblem::overflow) : Value::of(r);
        if (op == "*")
            return __builtin_mul_overflow(a, b, &r) ? Value::notANumber(ValueProblem::overflow) : Value::of(r);
        // Shifts by a negative count or by 64 and more have no value.
        if (b < 0 || b > 63)
            return Value::notANumber(ValueProblem::overflow);
        // The sign is kept: -8 >> 1 is -4.
        if (op == ">>")
            return Value::of(a >> b);
        if (b == 63) {
            // 2 to the 63rd is no int64, but -1 times it is the smallest one.
            if (a == 0 || a == -1)
                return Value::of(a == 0 ? 0 : std::numeric_limits<std::int64_t>::min());
            return Value::notANumber(ValueProblem::overflow);
        }
        // Shifting left as a multiplication shows when bits are lost: 1 << 62 fits, 2 << 62 is
        // overflow, and -2 << 62 is just the smallest int64.
        if (__builtin_mul_overflow(a, std::int64_t{1} << b, &r))
            return Value::notANumber(ValueProblem::overflow);
        return Value::of(r);
    }

    // Keeps the depth count in one place, so that the many returns of parseUnaryBody need not
    // restore it.
    Value parseUnary()
    {
        if (++depth_ > nMaxNesting)
            return Value::notANumber(ValueProblem::tooDeep);
        Value v = parseUnaryBody();
        --depth_;
        return v;
    }

    Value parseUnaryBody()
    {
        if (at("-") || at("+") || at("~")) {
            const char op = token_.text[0];
            advance();
            // The operand is a unary one, so the sign binds tighter than any binary operator: -1+2
            // is 1.
            Value v = parseUnary();
            if (!v.number)
                return v;
            // Works on all 64 bits: ~0 is -1, and only a cast as in (DWORD)~0 makes it 4294967295.
            if (op == '~')
                return Value::of(~*v.number);
            if (op == '-') {
                // The smallest int64 has no positive counterpart; -(-1 << 63) gets here.
                if (*v.number == std::numeric_limits<std::int64_t>::min())
                    return Value::notANumber(ValueProblem::overflow);
                return Value::of(-*v.number);
            }
            return v;
        }
        if (at("(")) {
            advance();
            // The first word alone decides: (UINT)5 is a cast, while (WM_USER+1) is a group, as
            // WM_USER is no type word.
            if (token_.kind == Token::Kind::name && isTypeWord(token_.text))
                return parseCast();
            Value v = parseBinary(0);
            if (!v.number)
                return v;
            if (!at(")"))
                return Value::notANumber(ValueProblem::syntax);
            advance();
            return v;
        }
        if (token_.kind == Token::Kind::number) {
            const Value v = parseLiteral(token_.text);
            advance();
            return v;
        }
        if (token_.kind == Token::Kind::name) {
            const std::string_view name = token_.text;
            advance();
            // A type word outside a cast is refused without asking the caller for a value.
            if (isTypeWord(name))
                return Value::notANumber(ValueProblem::syntax);
            return names_.valueOf(name);
        }
        return Value::notANumber(ValueProblem::syntax);  // an operator, a stray byte, or nothing where a value goes
    }

    // After "(" and at a type word: the type up to ")", then its operand.
    Value parseCast()
    {
        int bits = 32;
        // Plain char counts as signed, so (char)0xFF is -1.
        bool isSigned = true;
        bool sawC = false;
        int longs = 0;
        bool sawShort = false;
        bool sawChar = false;
        const TypeName* named = nullptr;
        while (token_.kind == Token::Kind::name && isTypeWord(token_.text)) {
            const std::string_view word = token_.text;
            if (const TypeName* t = windowsType(word)) {
                // A Windows type must stand alone: both (unsigned DWORD) and (DWORD int) are
                // syntax errors, whichever word comes first.
                if (named != nullptr || sawC)
                    return Value::notANumber(ValueProblem::syntax);
                named = t;
            } else {
                if (named != nullptr)
                    return Value::notANumber(ValueProblem::syntax);
                // C's words are gathered in whatever order they stand, so "long unsigned long" is
                // the same type as "unsigned long long"; "signed" and "int" leave the defaults as
                // they are.
                sawC = true;
                if (word == "unsigned")
                    isSigned = false;
                else if (word == "long")
                    ++longs;
                else if (word == "short")
                    sawShort = true;
                else if (word == "char")
                    sawChar = true;
            }
            advance();
        }
        // A pointer type such as (int*) fails here, at the '*'.
        if (!at(")"))
            return Value::notANumber(ValueProblem::syntax);
        advance();
        if (named != nullptr) {
            bits = named->bits;
            isSigned = named->isSigned;
        } else {
            // Windows is LLP64: long is 32 bits, long long 64.
            bits = sawChar ? 8 : sawShort ? 16 : longs >= 2 ? 64 : 32;
        }
        // The cast covers only the next unary operand: (BYTE)1+255 is 256, but (BYTE)(1+255) is 0.
        Value v = parseUnary();
        if (!v.number)
            return v;
        return Value::of(castTo(*v.number, bits, isSigned));
    }

    Lexer lexer_;
    // Not owned: it must live as long as the Parser.
    NameValues& names_;
    Token token_;
    int depth_ = 0;
};

}  // namespace

std::string_view describeProblem(ValueProblem problem)
{
    switch (problem) {
    case ValueProblem::none: return "a number";
    case ValueProblem::empty: return "empty";
    case ValueProblem::syntax: return "not an integer expression";
    case ValueProblem::undefinedName: return "undefined name";
    case ValueProblem::cycle: return "defined in terms of itself";
    case ValueProblem::overflow: return "overflow";
    case ValueProblem::functionLike: return "a macro with parameters";
    case ValueProblem::tooLong: return "too long";
    case ValueProblem::tooDeep: return "nested too deeply";
    }
    // Reached only by a value that is none of the enumerators.
    return "not a number";
}

Value evaluateExpression(std::string_view text, NameValues& names)
{
    // The depth starts from 0 in each call, so nMaxNesting bounds one text, not a chain of names
    // that a NameValues follows by calling back here.
    Parser parser(text, names);
    return parser.parse();
}

bool isIntegerTypeWord(std::string_view word) { return isTypeWord(word); }

std::vector<std::string_view> namesIn(std::string_view text)
{
    // The names are views into text and must not outlive it.
    std::vector<std::string_view> names;
    namesIn(text, names);
    return names;
}

void namesIn(std::string_view text, std::vector<std::string_view>& names)
{
    // Repeats are looked for only from here on, so a name an earlier call appended can be appended
    // again.
    const std::size_t first = names.size();
    Lexer lexer(text);
    // Bad tokens are passed over, so names are also found in texts that are no expression, even
    // between the quotes of a string.
    for (Token t = lexer.next(); t.kind != Token::Kind::end; t = lexer.next()) {
        if (t.kind != Token::Kind::name || isTypeWord(t.text))
            continue;
        bool seen = false;
        for (std::size_t k = first; k < names.size(); ++k)
            seen |= names[k] == t.text;
        if (!seen)
            names.push_back(t.text);
    }
}

bool mayBeANumber(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text)
        if (!isNumberTextByte(c))
            return false;
    // True is no promise: "()" passes and still evaluates to a syntax problem.
    return true;
}
