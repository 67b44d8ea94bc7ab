/*
 * Feeds tables of header text to matchPiece and matchIncludePiece and compares each outcome. For a
 * define, the count tells how far the match got: 2 for a name and a number, 1 for a name alone, 0
 * when a character did not fit, and -1 when the text ended before a name began. The tables go from
 * ordinary header lines to early ends, number forms, name bytes and NULs, and expectMatch checks
 * each row. Include lines have a table and a loop of their own, since their result is a yes or no
 * with a name and a bracket kind.
 */
#include "table/piece_match.h"

#include <gtest/gtest.h>

#include <string>

#include "table/header_scan.h"

namespace {

struct Case {
    std::string piece;
    int count;
    std::string name;  // when count >= 1
    WORD id;           // when count == 2
};

void expectMatch(const Case& c)
{
    // The expectations below report the same lines for every row, so the trace adds the piece that
    // failed.
    SCOPED_TRACE("piece \"" + c.piece + "\"");
    // The result's name comes without the prefix: WM_SIZE is expected back as SIZE.
    const PieceMatch m = matchPiece(c.piece, msgType);
    EXPECT_EQ(m.count, c.count);
    if (c.count >= 1) {
        EXPECT_EQ(m.name, c.name);
    }
    if (c.count == 2) {
        EXPECT_EQ(m.messageId, c.id);
    }
}

}  // namespace

// White space between the parts may be any run or none, so #defineWM_X matches, and so does WM_ X,
// where the blank before the name is skipped. Before '#' nothing is skipped. The 0x must be there
// in lower case: 5 and 0X5 leave the count at 1.
TEST(PieceMatch, HeaderLineExamples)
{
    // Only the low 16 bits of a number are kept, so 0x12345 gives 0x2345 and 0x-1 gives 0xFFFF.
    // Digits end at the first character that is not hexadecimal: 0x1Fz gives 0x001F.
    const Case cases[] = {
        {"#define WM_SIZE 0x0005\n", 2, "SIZE", 0x0005},
        {"#define WM_USER             0x0400\n", 2, "USER", 0x0400},
        {"#define WM_KEYFIRST 0x0100 /* comment */\n", 2, "KEYFIRST", 0x0100},
        {"  #define WM_X 0x1\n", 0, "", 0},
        {"#define  WM_X 0x1\n", 2, "X", 0x0001},
        {"#define\tWM_X\t0x1\n", 2, "X", 0x0001},
        {"#defineWM_X 0x1\n", 2, "X", 0x0001},
        {"#define WM_ X 0x1\n", 2, "X", 0x0001},
        {"#define WM_X(a) 0x1\n", 2, "X(a)", 0x0001},
        {"#define WM_X 5\n", 1, "X", 0},
        {"#define WM_X 0X5\n", 1, "X", 0},
        {"#define WM_X (WM_USER+1)\n", 1, "X", 0},
        {"#define WM_X 0x\n", 1, "X", 0},
        {"#define WMSZ_LEFT 1\n", 0, "", 0},
        {"#define wm_x 0x1\n", 0, "", 0},
        {"#define WM_X 0x12345\n", 2, "X", 0x2345},
        {"#define WM_X 0x1Fz\n", 2, "X", 0x001F},
        {"#define WM_X 0x 1F\n", 2, "X", 0x001F},
        {"#define WM_X 0x0x1F\n", 2, "X", 0x001F},
        {"#define WM_X 0x-1\n", 2, "X", 0xFFFF},
        {"#define WM_\n", -1, "", 0},
        {"\n", 0, "", 0},
    };
    for (const Case& c : cases)
        expectMatch(c);
}

// Running out and not fitting are told apart: #def ends while all of it still fits and gives -1,
// while #undef differs at its second character and gives 0. Once a name has been read, running out
// gives 1 instead.
TEST(PieceMatch, EndOfInputAndFailureOutcomes)
{
    // In the rows with more text after a LF, that text would change the outcome if it were read:
    // 0x1, LF, 2 must stay 0x0001 and not become 0x0012.
    const Case cases[] = {
        {"#define", -1, "", 0},            // a last line without LF
        {"#def", -1, "", 0},               // ran out inside the literal
        {"#define \t", -1, "", 0},
        {"#define WM", -1, "", 0},
        {"#define WM_ \t\v\f\r", -1, "", 0},
        {"#define WM_X", 1, "X", 0},       // ran out after the name
        {"#define WM_X 0", 1, "X", 0},
        {"#define WM_X 0x-", 1, "X", 0},   // a sign and no digit
        {"#define WM_X 0x0x", 1, "X", 0},  // a second prefix and no digit
        {"#define WM_X 0x- 1", 1, "X", 0}, // no white space after the sign
        {"#define WM_X 0x+-1", 1, "X", 0}, // one sign only
        {"#undef WM_X 0x1", 0, "", 0},
        {"#Define WM_X 0x1", 0, "", 0},
        {"", -1, "", 0},
        // The first LF ends the piece, whatever follows it.
        {"#define WM_\n#define WM_X 0x1\n", -1, "", 0},
        {"#define" + std::string(16, ' ') + "\nWM_X 0x1", -1, "", 0},
        {"#define WM_X" + std::string(12, ' ') + "\n0x4", 1, "X", 0},
        {"#define WM_X 0x\n1", 1, "X", 0},
        {"#define WM_X 0x1\n2", 2, "X", 0x0001},
    };
    for (const Case& c : cases)
        expectMatch(c);
}

// After the 0x come optional white space, at most one sign, an optional second prefix, then
// digits. So 0x-0x10 is minus 16, kept as 0xFFF0, and 0x-10000 has nothing left in its low 16 bits
// and gives 0x0000.
TEST(PieceMatch, NumberRules)
{
    const Case cases[] = {
        {"#define WM_X 0x+1F\n", 2, "X", 0x001F},
        {"#define WM_X 0x-0\n", 2, "X", 0x0000},
        {"#define WM_X 0x-0x10\n", 2, "X", 0xFFF0},
        {"#define WM_X 0x0X1f\n", 2, "X", 0x001F},      // the second prefix in either case
        {"#define WM_X 0x00x1\n", 2, "X", 0x0000},      // 0 then 0: digits, the x ends them
        {"#define WM_X 0x0\n", 2, "X", 0x0000},
        {"#define WM_X 0x123456789abcdef\n", 2, "X", 0xCDEF},  // far past 32 bits: the last four digits
        {"#define WM_X 0xFFFFFFFFFFFF\n", 2, "X", 0xFFFF},
        {"#define WM_X 0x-10000\n", 2, "X", 0x0000},
        {"#define WM_X 0x\v\f1\n", 2, "X", 0x0001},
        {"#define WM_X\r0x1\r\n", 2, "X", 0x0001},
        {"#define WM_X" + std::string(20, ' ') + "\t" + std::string(10, ' ') + "\v0x4\n", 2, "X", 0x0004},
        {"#define" + std::string(17, ' ') + "WM_X" + std::string(9, '\t') + "0x" + std::string(12, ' ') + "4\n", 2, "X", 0x0004},
    };
    for (const Case& c : cases)
        expectMatch(c);
}

// A name runs up to the next white space or the end of the piece, and any other byte belongs to
// it, punctuation, control and high bytes included. Where 0xA0 stands between name and number, the
// number therefore becomes part of the name and the count stays 1.
TEST(PieceMatch, NameRules)
{
    const std::string longName(150, 'N');
    // The literal after \xA0 is split because a hex escape takes every hex digit that follows;
    // unsplit, the 0 of 0x2 would join the escape.
    const Case cases[] = {
        {"#define WM_" + longName + " 0x7\n", 2, longName, 0x0007},  // kept whole, well past 39
        {"#define WM_\xC4\xFF 0x2\n", 2, "\xC4\xFF", 0x0002},         // high bytes are name bytes
        {"#define WM_A\xA0" "0x2\n", 1, "A\xA0" "0x2", 0},            // 0xA0 is no white space
        {"#define\xA0WM_X 0x1\n", 0, "", 0},
        {"#define WM_a,b;c 0x3\n", 2, "a,b;c", 0x0003},
        {"#define WM_ABCDEFGH\x01IJKLMNOP\x1F 0x2\n", 2, "ABCDEFGH\x01IJKLMNOP\x1F", 0x0002},  // control bytes are no white space
        {"#define WM_ABCDEFGHIJKLMNOPQRSTUVWXY\x7F\x80\xFF\t0x3", 2, "ABCDEFGHIJKLMNOPQRSTUVWXY\x7F\x80\xFF", 0x0003},
    };
    for (const Case& c : cases)
        expectMatch(c);
}

// A NUL counts as the end of the text even though the string goes on: WM_SI, NUL, ZE gives the
// name SI and no number.
TEST(PieceMatch, NulEndsTheText)
{
    using namespace std::string_literals;
    // The s suffix keeps the bytes after each NUL; a plain literal would reach std::string cut at
    // the first one, and the rows would test nothing. "\0" "2" is split since \02 would be a
    // single octal escape.
    const Case cases[] = {
        {"#define WM_SIZE 0x5\0garbage\n"s, 2, "SIZE", 0x0005},
        {"#define WM_SI\0ZE 0x5\n"s, 1, "SI", 0},
        {"#define WM_SIZE 0x1\0" "2\n"s, 2, "SIZE", 0x0001},
        {"#defi\0ne WM_X 0x1\n"s, -1, "", 0},
        {"\0#define WM_X 0x1\n"s, -1, "", 0},
        {"#define WM_ABCDEFGHIJ\0KLMNOP 0x2\n"s, 1, "ABCDEFGHIJ", 0},
        {"#define WM_X        \0     0x2\n"s, 1, "X", 0},
    };
    for (const Case& c : cases)
        expectMatch(c);
}

// With the prefix used by the other tests, a WMSZ_ line gives 0; here the same kind of line
// matches because the prefix is passed in.
TEST(PieceMatch, PrefixComesFromTheCaller)
{
    const PieceMatch m = matchPiece("#define WMSZ_LEFT 0x1\n", "WMSZ_");
    EXPECT_EQ(m.count, 2);
    EXPECT_EQ(m.name, "LEFT");
}

// The name is the text between the delimiters, taken as it stands: the two backslashes in the
// quoted row come back as two. It must be non-empty and closed before the LF or a NUL, and only
// white space may come between the word include and the opening delimiter.
TEST(IncludePiece, WhatAnIncludeLineIs)
{
    using namespace std::string_literals;
    struct Case {
        std::string piece;
        bool matched;
        const char* name;
        bool angled;
    };
    const Case cases[] = {
        {"#include <winuser.h>\n", true, "winuser.h", true},
        {"#include \"sub\\\\x.h\"\r\n", true, "sub\\\\x.h", false},
        {"# \t include\t<a.h> /* why */\n", true, "a.h", true},
        {"#include<a.h>", true, "a.h", true},  // the last line, without LF
        {"#include <a.h>\n#include <b.h>\n", true, "a.h", true},  // the text may run on past the piece
        {"  #include <a.h>\n", false, "", false},  // nothing skipped before '#'
        {"#include_next <a.h>\n", false, "", false},
        {"#include WINUSER_H\n", false, "", false},
        {"#include <a.h\n>\n", false, "", false},  // not closed on its line
        {"#include <>\n", false, "", false},
        {"#inc\0lude <a.h>\n"s, false, "", false},
        {"#include <a\0.h>\n"s, false, "", false},
        {"#Include <a.h>\n", false, "", false},
        {"#define WM_X 0x1\n", false, "", false},
    };
    for (const Case& c : cases) {
        const IncludeMatch m = matchIncludePiece(c.piece);
        EXPECT_EQ(m.matched, c.matched) << c.piece;
        // For a row that must not match, the name and bracket kind are left unchecked.
        if (c.matched) {
            EXPECT_EQ(m.name, c.name) << c.piece;
            EXPECT_EQ(m.angled, c.angled) << c.piece;
        }
    }
}
