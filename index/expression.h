// The value of a #define's replacement text, evaluated as the headers write
// message numbers: literals, parentheses, casts to integer types, unary - ~ +,
// and the binary operators * + - << >> & |, with names given their values by
// the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Why a text is not a number; none when it is.
enum class ValueProblem {
    none,
    empty,          // #define NAME with nothing after it
    syntax,         // not an expression of the kind above
    undefinedName,  // a name no object-like #define gives
    cycle,          // a name that comes back to itself
    overflow,       // a literal or a result outside 64-bit signed integers
    functionLike,   // a name that is a macro with parameters
    tooLong,        // a replacement text longer than the reader keeps
    tooDeep,        // nested more deeply than nMaxNesting
};

// Text for a problem, for messages and JSON: "undefined name", "cycle" ...
std::string_view describeProblem(ValueProblem problem);

struct Value {
    std::optional<std::int64_t> number;
    ValueProblem problem = ValueProblem::none;
    // undefinedName, cycle: the name that has no value, as the caller's
    // NameValues gave it (a view into its text); empty when not known.
    std::string_view name;

    static Value of(std::int64_t n) { return {n, ValueProblem::none, {}}; }
    static Value notANumber(ValueProblem why, std::string_view name = {}) { return {std::nullopt, why, name}; }
};

// The values of the names an expression refers to.
class NameValues {
public:
    virtual ~NameValues() = default;
    virtual Value valueOf(std::string_view name) = 0;
};

// Parentheses, casts and unary operators nest at most this deep; deeper is
// tooDeep, so no text can exhaust the stack.
inline constexpr int nMaxNesting = 256;

// Arithmetic is on 64-bit signed integers, as the preprocessor's own #if
// arithmetic is; a U or L suffix is accepted and changes nothing, and any
// result outside that range is overflow rather than a wrapped value. A cast
// keeps the value's low 8, 16, 32 or 64 bits as its type does, the signed
// types sign-extending. The first problem met is the answer.
Value evaluateExpression(std::string_view text, NameValues& names);

// False when evaluateExpression could never make a number of text, whatever
// its names' values: it is empty or holds a byte no token of a number's text
// is made of (a string, a brace, a comma, a '/'). Cheap: one look at each byte.
bool mayBeANumber(std::string_view text);

// The names text refers to, in order of first appearance, without the type
// names of casts.
std::vector<std::string_view> namesIn(std::string_view text);
// The same, appended to names (what is there already left as it is): a
// caller looking at many texts reuses one vector.
void namesIn(std::string_view text, std::vector<std::string_view>& names);

// Whether word is one of the integer types a cast may name (C's own words and
// the Windows headers' typedefs: DWORD, UINT_PTR ...). Such a word is always
// read as the type, never as a name with a value, even where a header also
// #defines it: the headers name them by typedef, and a cast must read them
// the same way wherever they stand.
bool isIntegerTypeWord(std::string_view word);
