/*
 * Checks how typed text becomes a 16-bit message number, in hexadecimal or in decimal. Tables of
 * texts go through parseMessageId, the decimal ones also through readUnsignedDecimal, which must
 * agree; the last tests look at readMessageId, whose fault and positions tell why and where an
 * entry was turned down. The hexadecimal read ignores what follows the number but limits how many
 * characters it takes, while the decimal read covers the whole text and accepts nothing but digits
 * and surrounding white space.
 */
#include "table/message_id.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct Case {
    std::string text;
    std::optional<WORD> result;
};

constexpr std::nullopt_t invalid = std::nullopt;

// The trace carries the text because all rows fail at the same EXPECT line.
void expectParsed(const Case& c, bool decimal)
{
    SCOPED_TRACE("text \"" + c.text + "\"");
    EXPECT_EQ(parseMessageId(c.text, decimal), c.result);
}

}  // namespace

TEST(MessageIdHex, TypedTexts)
{
    // The range cases fit a 32-bit reading with the sign applied modulo 2^32: the signed result
    // must lie between -7fff and ffff, and its low 16 bits are the number. So ffff8001 is -7fff
    // and gives 8001, while ffff8000 is -8000 and fails; -ffff0001 wraps to ffff and passes, while
    // -ffff0000 wraps to 10000 and fails.
    const Case cases[] = {
        {"1f", 0x001F},
        {" 1f", 0x001F},
        {"\t1f", 0x001F},
        {"1f ", 0x001F},
        {"0X1F", 0x001F},
        {"0x1f", 0x001F},
        {"+0x1f", 0x001F},
        {"-0x1f", 0xFFE1},
        {"ffff", 0xFFFF},
        {"0", 0x0000},
        {"-0", 0x0000},
        {"10000", invalid},
        {"-1", 0xFFFF},
        {"-7fff", 0x8001},
        {"-8000", invalid},
        {"ffff8000", invalid},
        {"ffff8001", 0x8001},
        {"ffffffff", 0xFFFF},
        {"100000000", invalid},
        {"-ffff0000", invalid},
        {"-ffff0001", 0xFFFF},
        {"-ffffffff", 0x0001},
        {"", invalid},
        {"   ", invalid},
        {"zz", invalid},
        {"x1f", invalid},
        {"12zz", 0x0012},
        {"12 34", 0x0012},
        {"0x", invalid},
        {"0xg", invalid},
        {"+", invalid},
        {"-", invalid},
        {"--1", invalid},
        {"00x1", 0x0000},
        {"0x0x1", 0x0000},
        {std::string(14, '0') + "1", 0x0001},
        {std::string(15, '0') + "1", invalid},
        {"-0x1234567890abc", invalid},
        {"-0x0000000000001", invalid},
        {std::string(15, 'f'), invalid},
        {std::string(19, ' ') + "1", invalid},
        {"\x80" "1", invalid},
        {"1\x80", 0x0001},
    };
    for (const Case& c : cases)
        expectParsed(c, false);
}

TEST(MessageIdHex, LimitsAndClasses)
{
    // Leading blanks use up the 19 characters looked at but do not count towards the 16 at which a
    // number is refused. Sign, prefix and leading zeros do count, however small the value: a plus,
    // 13 zeros and a 1 make 15 and pass, one more zero makes 16 and fails.
    const Case cases[] = {
        {std::string(18, ' ') + "1", 0x0001},                  // the 19th character is still seen
        {std::string(18, ' ') + "12", 0x0001},                 // the 20th is not
        {"0x" + std::string(13, '0') + "1", invalid},          // prefix and 14 digits: 16 taken
        {"0x" + std::string(12, '0') + "1", 0x0001},
        {"+" + std::string(13, '0') + "1", 0x0001},            // 15 taken
        {"+" + std::string(14, '0') + "1", invalid},
        {"7fffffff", invalid},
        {"ffff8001zz", 0x8001},
        {"-ffff8000", 0x8000},
        {"-7fff ", 0x8001},
        {"\v\f\r\n1", 0x0001},
        {"\xA0" "1", invalid},  // 0xA0 is no white space
        {"ABCD", 0xABCD},
        {"+-1", invalid},
        {"0X", invalid},
        {"-0x", invalid},
    };
    for (const Case& c : cases)
        expectParsed(c, false);
}

TEST(MessageIdDecimal, Texts)
{
    // Texts the hexadecimal read would cut short, such as 15x, are refused whole here. The row of
    // twenty nines exceeds even 64 bits, so a sum that wrapped round could not pass unnoticed as a
    // small number.
    const Case cases[] = {
        {"15", 0x000F},
        {"0", 0x0000},
        {"65535", 0xFFFF},
        {"65536", invalid},
        {"99999999999999999999", invalid},
        {"000000000000000000000000042", 42},  // the whole text is read, no 19-character limit
        {std::string(30, ' ') + "7", 7},
        {" 15\t", 15},
        {"1f", invalid},
        {"0x1f", invalid},
        {"", invalid},
        {"  ", invalid},
        {"+15", invalid},
        {"-1", invalid},
        {"1 5", invalid},
        {"15x", invalid},
        {"\xB9", invalid},
    };
    for (const Case& c : cases) {
        expectParsed(c, true);
        EXPECT_EQ(readUnsignedDecimal(c.text), c.result) << c.text;
    }
}

namespace {

// One expected outcome of readMessageId. The value is not listed, since the test compares it with
// parseMessageId and with the fault.
struct Reading {
    std::string text;
    bool decimal;
    MessageIdFault fault;
    std::size_t stop;  // where the scan ended, or the character turned down
};

}  // namespace

// The reading behind every result above: which rule turned an entry down, and
// how far the text was read. The command line explains its answers from it.
TEST(MessageIdReading, FaultAndStop)
{
    using F = MessageIdFault;
    // stop is an index into the whole text, leading blanks included: in " -0x1fzz" it is 6, the
    // first z. A hexadecimal number out of range is still read to its end, so 10000 stops at 5,
    // but decimal 65536 stops at 4, on the digit that takes 6553 past 65535. Trailing white space
    // is read through in decimal only.
    const Reading cases[] = {
        {"1O", false, F::none, 1},             // the letter O ends the number
        {"12 34", false, F::none, 2},
        {" -0x1fzz", false, F::none, 6},
        {"1f ", false, F::none, 2},
        {"", false, F::blank, 0},
        {"   ", false, F::blank, 3},
        {std::string(19, ' ') + "1", false, F::blank, 19},  // the 1 is never seen
        {"zz", false, F::noDigit, 0},
        {"WM_SIZE", false, F::noDigit, 0},
        {"0xg", false, F::noDigit, 2},
        {"--1", false, F::noDigit, 1},
        {"+", false, F::noDigit, 1},
        {std::string(15, '0') + "1", false, F::sixteenCharacters, 16},
        {"10000", false, F::outOfRange, 5},
        {"-8000", false, F::outOfRange, 5},
        {"100000000", false, F::outOfRange, 9},
        {"ffff8000", false, F::outOfRange, 8},
        {"15", true, F::none, 2},
        {" 15\t", true, F::none, 4},
        {"", true, F::blank, 0},
        {"  ", true, F::blank, 2},
        {"0x10", true, F::notDecimal, 1},
        {"-1", true, F::notDecimal, 0},
        {"1 5", true, F::notDecimal, 2},
        {"65536", true, F::aboveDecimalMax, 4},
        {"99999x", true, F::notDecimal, 5},  // a character not taken comes before the size
    };
    for (const Reading& c : cases) {
        SCOPED_TRACE(std::string(c.decimal ? "decimal" : "hex") + " \"" + c.text + "\"");
        const MessageIdReading r = readMessageId(c.text, c.decimal);
        EXPECT_EQ(r.fault, c.fault);
        EXPECT_EQ(r.stop, c.stop);
        EXPECT_EQ(r.value, parseMessageId(c.text, c.decimal));
        // A value is present exactly when there is no fault, so testing either one is enough.
        EXPECT_EQ(r.value.has_value(), c.fault == F::none);
    }
}

TEST(MessageIdReading, SignPrefixAndWhatTakesPart)
{
    // Two blanks put the sign at 2, the prefix at 3 and 4 and the first digit at 5: numberStart
    // includes the sign, digitsStart skips sign and prefix.
    MessageIdReading r = readMessageId("  -0x8000", false);
    EXPECT_EQ(r.fault, MessageIdFault::outOfRange);
    EXPECT_TRUE(r.negative);
    EXPECT_EQ(r.numberStart, 2u);
    EXPECT_EQ(r.digitsStart, 5u);
    EXPECT_EQ(r.seen, 9u);

    r = readMessageId(std::string(25, '1'), false);
    EXPECT_EQ(r.seen, 19u);  // the field holds 19 characters
    r = readMessageId(std::string(25, '1'), true);
    EXPECT_EQ(r.seen, 25u);  // the decimal read takes the whole text
    // 10000 is out of range just as -0x8000 is; negative tells the two ends apart.
    EXPECT_FALSE(readMessageId("10000", false).negative);
}
