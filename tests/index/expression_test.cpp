/*
 * Checks the evaluation of constant expressions as they stand in C headers: literals, operators,
 * casts, names, and the limits of range and nesting. Most tests are a table of texts with the
 * number or the problem expected; each row goes through one helper, which evaluates it against a
 * small fixed set of names. The last tests call the evaluator, the name listing and the quick byte
 * test directly, as their inputs are built at run time or their results are not a single number.
 */
#include "index/expression.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>
#include <string>

namespace {

// Names with fixed values; any other is undefined.
class FixedNames : public NameValues {
public:
    Value valueOf(std::string_view name) override
    {
        if (name == "WM_USER")
            return Value::of(0x400);
        // No definition here leads back to itself: the cycle is simply reported, so a row with
        // this name tests that the evaluator hands on the problem it was given.
        if (name == "BROKEN")
            return Value::notANumber(ValueProblem::cycle);
        return Value::notANumber(ValueProblem::undefinedName);
    }
};

// A row has either a number and no problem, or no number and the problem that explains it.
struct Case {
    const char* text;
    std::optional<std::int64_t> value;
    ValueProblem problem;
};

// Uses EXPECT, not ASSERT, so one failing row doesn't hide those after it; the text is printed
// because all rows fail at the same place.
void check(const Case& c)
{
    FixedNames names;
    const Value v = evaluateExpression(c.text, names);
    EXPECT_EQ(v.number, c.value) << c.text;
    EXPECT_EQ(v.problem, c.problem) << c.text;
    // Every text that has a number passes the quick test that lets the
    // reader keep no conditions for the others.
    EXPECT_TRUE(!v.number || mayBeANumber(c.text)) << c.text;
}

constexpr ValueProblem ok = ValueProblem::none;

// A suffix may hold one U and up to two Ls, in either case. The two long hex rows sit on both
// sides of the largest signed 64-bit number: one more is an overflow, not a negative value.
TEST(Expression, Literals)
{
    const Case cases[] = {
        {"0x0005", 5, ok},
        {"0X1f", 31, ok},
        {"17", 17, ok},
        {"017", 15, ok},  // octal
        {"0", 0, ok},
        {"0x401U", 0x401, ok},
        {"0x401L", 0x401, ok},
        {"0x401ul", 0x401, ok},
        {"0x401LU", 0x401, ok},
        {"0x401ull", 0x401, ok},
        {"0x401uu", std::nullopt, ValueProblem::syntax},
        {"0x401LLL", std::nullopt, ValueProblem::syntax},
        {"0x", std::nullopt, ValueProblem::syntax},
        {"09", std::nullopt, ValueProblem::syntax},
        {"1.5", std::nullopt, ValueProblem::syntax},
        {"0x7FFFFFFFFFFFFFFF", 0x7FFFFFFFFFFFFFFF, ok},
        {"0x8000000000000000", std::nullopt, ValueProblem::overflow},
        {"99999999999999999999999", std::nullopt, ValueProblem::overflow},
        {"", std::nullopt, ValueProblem::empty},
        {"'a'", std::nullopt, ValueProblem::syntax},
    };
    for (const Case& c : cases)
        check(c);
}

// The rows without parentheses are chosen so that a wrong grouping gives another number: 1 << 2 +
// 1 would be 5 with the shift first, and 0x10 - 1 - 1 would be 16 from right to left.
TEST(Expression, EachOperatorAndItsPrecedence)
{
    const Case cases[] = {
        {"(WM_USER+1)", 0x401, ok},
        {"WM_USER - 1", 0x3FF, ok},
        {"2 * 3", 6, ok},
        {"1 << 4", 16, ok},
        {"0x100 >> 4", 16, ok},
        {"0x10 | 0x01", 0x11, ok},
        {"0x13 & 0x06", 0x02, ok},
        {"-1", -1, ok},
        {"~0", -1, ok},
        {"+5", 5, ok},
        {"- -5", 5, ok},
        {"1 + 2 * 3", 7, ok},
        {"(1 + 2) * 3", 9, ok},
        {"1 << 2 + 1", 8, ok},       // + binds tighter than <<
        {"1 | 2 & 3", 3, ok},        // & tighter than |
        {"1 | 2 & 0", 1, ok},        // (1 | 2) & 0 would be 0
        {"0 & 1 | 2", 2, ok},
        {"0x10 - 1 - 1", 0xE, ok},   // left to right
        {"8 >> 1 >> 1", 2, ok},
        {"~0x0F & 0xFF", 0xF0, ok},
        {"((((7))))", 7, ok},
        {"1 +", std::nullopt, ValueProblem::syntax},
        {"(1", std::nullopt, ValueProblem::syntax},
        {"1)", std::nullopt, ValueProblem::syntax},
        {"1 / 2", std::nullopt, ValueProblem::syntax},
        {"1 || 2", std::nullopt, ValueProblem::syntax},
        {"1 2", std::nullopt, ValueProblem::syntax},
    };
    for (const Case& c : cases)
        check(c);
}

// A cast keeps the low bits of its type and then reads them with its sign: 0x12345 as unsigned
// short leaves 0x2345, while 0xFFFF as short is -1.
TEST(Expression, Casts)
{
    const Case cases[] = {
        {"((UINT)0x401)", 0x401, ok},
        {"(WORD)-1", 0xFFFF, ok},
        {"(UINT)-1", 0xFFFFFFFF, ok},
        {"(unsigned int)-1", 0xFFFFFFFF, ok},
        {"(unsigned short)0x12345", 0x2345, ok},
        {"(short)0xFFFF", -1, ok},
        {"(BYTE)0x1FF", 0xFF, ok},
        {"(char)0xFF", -1, ok},
        {"(long)0xFFFFFFFF", -1, ok},       // 32 bits on Windows
        {"(long long)-1", -1, ok},
        {"(LPARAM)-1", -1, ok},
        {"(WPARAM)WM_USER", 0x400, ok},
        {"(UINT)", std::nullopt, ValueProblem::syntax},
        {"(UINT WORD)1", std::nullopt, ValueProblem::syntax},
        {"(LPVOID)1", std::nullopt, ValueProblem::undefinedName},  // not an integer type, so a name
        {"UINT", std::nullopt, ValueProblem::syntax},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(Expression, NamesAndWhatGoesWrongWithThem)
{
    const Case cases[] = {
        {"WM_USER", 0x400, ok},
        {"NOSUCH", std::nullopt, ValueProblem::undefinedName},
        {"WM_USER + NOSUCH", std::nullopt, ValueProblem::undefinedName},
        {"BROKEN + 1", std::nullopt, ValueProblem::cycle},
        {"MAKELONG(1, 2)", std::nullopt, ValueProblem::undefinedName},
    };
    for (const Case& c : cases)
        check(c);
}

// The limit is the result, not the operand: -1 << 63 is exactly the smallest 64-bit number and
// fits, 1 << 63 is one above the largest, and -3 << 62 falls below the smallest. Shift counts
// outside 0 to 63 are refused in both directions, since C++ leaves them undefined.
TEST(Expression, OverflowIsNotANumberRatherThanWrapped)
{
    const Case cases[] = {
        {"0x7FFFFFFFFFFFFFFF + 1", std::nullopt, ValueProblem::overflow},
        {"-0x7FFFFFFFFFFFFFFF - 2", std::nullopt, ValueProblem::overflow},
        {"0x100000000 * 0x100000000", std::nullopt, ValueProblem::overflow},
        {"1 << 63", std::nullopt, ValueProblem::overflow},
        {"1 << 64", std::nullopt, ValueProblem::overflow},
        {"1 << -1", std::nullopt, ValueProblem::overflow},
        {"0x40000000 << 33", std::nullopt, ValueProblem::overflow},
        {"1 >> 64", std::nullopt, ValueProblem::overflow},
        {"-(-0x7FFFFFFFFFFFFFFF - 1)", std::nullopt, ValueProblem::overflow},
        {"-8 >> 1", -4, ok},
        {"-1 << 4", -16, ok},
        {"0 << 63", 0, ok},
        {"(-1) << 63", std::numeric_limits<std::int64_t>::min(), ok},  // found by fuzzing
        {"(-2) << 62", std::numeric_limits<std::int64_t>::min(), ok},
        {"(-3) << 62", std::nullopt, ValueProblem::overflow},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(Expression, DeepNestingIsRefusedNotRecursedInto)
{
    FixedNames names;
    const std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
    EXPECT_EQ(evaluateExpression(deep, names).problem, ValueProblem::tooDeep);
    // Prefix operators nest without any parenthesis, so they need the same limit.
    const std::string minuses = std::string(100000, '-') + "1";
    EXPECT_EQ(evaluateExpression(minuses, names).problem, ValueProblem::tooDeep);
    // Well inside the limit a nesting must still evaluate; the exact edge is not tested.
    const std::string nested = std::string(nMaxNesting / 2, '(') + "1" + std::string(nMaxNesting / 2, ')');
    EXPECT_EQ(evaluateExpression(nested, names).number, 1);
    // A long flat chain is a loop, not a nesting.
    std::string chain = "0";
    for (int i = 0; i < 10000; ++i)
        chain += " + 1";
    EXPECT_EQ(evaluateExpression(chain, names).number, 10000);
}

// WM_USER stands twice in the text and is expected once. The expected order is both alphabetical
// and that of first appearance, so this test doesn't tell which one holds.
TEST(Expression, NamesInLeavesOutCastTypes)
{
    const std::vector<std::string_view> names = namesIn("((UINT)(WM_USER + WM_X) | WM_USER | (unsigned)0x1)");
    EXPECT_EQ(names, (std::vector<std::string_view>{"WM_USER", "WM_X"}));
}

}  // namespace

// The quick test is sure only when it says no. A yes may still fail to evaluate: 1.0 passes here,
// though the evaluator refuses 1.5 as syntax.
TEST(Expression, TextsThatCanNeverBeNumbersAreToldByABytesLook)
{
    for (const char* text : {"", "\"a string\"", "L'x'", "{0, 1}", "WM_USER / 2", "A, B", "x ? 1 : 2", "!WM_USER",
                             "1 == 1", "WM_USER % 2", "a[1]", "\\", "#x"})
        EXPECT_FALSE(mayBeANumber(text)) << text;
    // Names whose values are not known yet may still make a number.
    for (const char* text : {"WM_USER", "(WM_USER + 1)", "(UINT)-1", "1.0", "0x10L << 2", "A(B)", "\t1"})
        EXPECT_TRUE(mayBeANumber(text)) << text;
}
