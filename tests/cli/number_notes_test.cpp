/*
 * Checks the sentences that explain how an entry typed as a message number was read: why it is
 * invalid, and what text a valid one left unread. Two tests compare whole sentences with tables of
 * entries. The third builds many texts and holds both explanations against parseMessageId, which
 * decides validity, so that a change to the parser alone shows up here.
 */
#include "cli/number_notes.h"

#include <gtest/gtest.h>

#include "table/message_id.h"

namespace {

// The reason is a template in which {hex} and {dec} stand for the two rules below. An empty reason
// means that the entry is valid.
struct Explained {
    std::string text;
    bool decimal;
    const char* reason;
};

// Both rules start with a colon because they are spliced onto the end of a clause: "Above
// FFFF{hex}" becomes "Above FFFF: a number is 0 to FFFF in hexadecimal, or -1 to -7FFF."
constexpr const char* hexRule = ": a number is 0 to FFFF in hexadecimal, or -1 to -7FFF.";
constexpr const char* decimalRule = ": -d reads decimal digits, 0 to 65535.";

}  // namespace

// The closing advice appears only when it would work. 10000 is too large in hexadecimal but fits
// as decimal 10000, so -d is offered; 100000000 is all digits too, yet above 65535 in decimal, so
// its reason stops after the rule.
TEST(NumberNotes, InvalidEntriesSayWhyAndWhatToTypeInstead)
{
    const Explained cases[] = {
        {"zz", false, "No hexadecimal digit at its start{hex} For a name, use -n zz."},
        {"WM_SIZE", false, "No hexadecimal digit at its start{hex} For a name, use -n WM_SIZE."},
        {" size ", false, "No hexadecimal digit at its start{hex} For a name, use -n size."},
        {"10000", false, "Above FFFF{hex} With -d it reads as decimal 10000 (0x2710)."},
        {"65535", false, "Above FFFF{hex} With -d it reads as decimal 65535 (0xffff)."},
        {"ffff8000", false, "Above FFFF{hex}"},
        {"100000000", false, "Above FFFF{hex}"},  // above 0xFFFFFFFF too, and still too large
        {"-8000", false, "Below -7FFF{hex}"},
        {"0x", false, "No hexadecimal digit after '0x'{hex}"},
        {"--1", false, "No hexadecimal digit after '-'{hex}"},
        {"x1f", false, "No hexadecimal digit at its start{hex} For a name, use -n x1f."},
        {std::string(15, '0') + "1", false, "Sign, 0x and digits take 16 characters or more, leading zeros too{hex}"},
        {"", false, "Nothing to read{hex}"},
        {"   ", false, "Only white space{hex}"},
        {std::string(19, ' ') + "1", false, "Its first 19 characters, the only ones read, are white space{hex}"},
        {"\x1b[1", false, "No hexadecimal digit at its start{hex}"},
        {"0x10", true, "'x' is not a decimal digit{dec} Without -d it reads as hexadecimal 0x0010."},
        {"1f", true, "'f' is not a decimal digit{dec} Without -d it reads as hexadecimal 0x001f."},
        {"1 5", true, "'5' is not a decimal digit{dec}"},  // hexadecimal would ignore the 5: no way out
        {"WM_SIZE", true, "'W' is not a decimal digit{dec} For a name, use -n WM_SIZE."},
        {"65536", true, "Above 65535{dec}"},
        {"1\xc3\xa9", true, "'\xc3\xa9' is not a decimal digit{dec}"},  // the whole character, not its lead byte
        {"1\xe2\x80\xae", true, "'\\u202e' is not a decimal digit{dec}"},
        {"1\xc3", true, "'\\xc3' is not a decimal digit{dec}"},
        {"", true, "Nothing to read{dec}"},
        {"\t", true, "Only white space{dec}"},
        {"\n5", false, ""},  // valid: nothing to explain
    };
    for (const Explained& c : cases) {
        std::string expected = c.reason;
        // Only the first occurrence of each mark is replaced, which is enough as long as a reason
        // holds each mark at most once.
        for (const auto& [mark, rule] : {std::pair{"{hex}", hexRule}, std::pair{"{dec}", decimalRule}})
            if (const auto at = expected.find(mark); at != std::string::npos)
                expected.replace(at, std::string_view(mark).size(), rule);
        EXPECT_EQ(invalidEntryReason(c.text, c.decimal), expected)
            << (c.decimal ? "-d " : "") << testing::PrintToString(c.text);
    }
}

TEST(NumberNotes, WhatAValidNumberLeftUnread)
{
    // The literal "5\xc2\x9b" "2J" is split because a hexadecimal escape takes in every hex digit
    // after it, and would otherwise swallow the 2. With 18 spaces before "12", the 1 is the 19th
    // character and the 2 falls past the limit.
    const std::pair<std::string, const char*> cases[] = {
        {"1O", "read '1' and ignored 'O' (the number ends at 'O')"},
        {"12 34", "read '12' and ignored ' 34' (the number ends at ' ')"},
        {" 0x0x1", "read '0x0' and ignored 'x1' (the number ends at 'x')"},
        {std::string(18, ' ') + "12", "read '1' and ignored '2' (only the first 19 characters are read)"},
        {"5\x01", "read '5' and ignored '\\x01' (the number ends at '\\x01')"},
        {"5\xc2\x9b" "2J", "read '5' and ignored '\\u009b2J' (the number ends at '\\u009b')"},
        {"1f", ""},
        {" 1f \t", ""},  // white space after the number is no surprise
        {"zz", ""},      // invalid: the reason says it all
    };
    for (const auto& [text, note] : cases)
        EXPECT_EQ(ignoredTextNote(text, false), note) << testing::PrintToString(text);
    EXPECT_EQ(ignoredTextNote(" 15 ", true), "");  // decimal reads the whole text
}

// The explanations follow the reading that decides validity: over a spread of
// texts, a reason exactly when the text is invalid, a note only when it is valid.
TEST(NumberNotes, NeverDisagreeWithTheAnswer)
{
    // Three pieces out of 14 give 2744 texts, each read both ways. The empty piece brings in the
    // shorter ones: "-", "8000" and "" make -8000, just below the hexadecimal range.
    const std::string pieces[] = {"", " ", "-", "+", "0", "0x", "1", "f", "g", "x", "7fff", "8000", "ffff", "_"};
    for (const std::string& a : pieces)
        for (const std::string& b : pieces)
            for (const std::string& c : pieces) {
                const std::string text = a + b + c;
                for (const bool decimal : {false, true}) {
                    const bool valid = parseMessageId(text, decimal).has_value();
                    // Comparing the two booleans checks both directions: an invalid text without a
                    // reason fails, and so does a valid text with one.
                    EXPECT_EQ(invalidEntryReason(text, decimal).empty(), valid) << testing::PrintToString(text);
                    // A valid text is not checked for a note here, since it may rightly have one
                    // or none.
                    if (!valid) {
                        EXPECT_EQ(ignoredTextNote(text, decimal), "") << testing::PrintToString(text);
                    }
                }
            }
}
