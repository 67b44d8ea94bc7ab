#include "index/directive_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace {

struct Seen {
    std::string name;
    std::string value;
    unsigned line;
    bool functionLike;
};

// Both readings, which must agree on every text: each case below runs
// through each of them.
constexpr Reading readings[] = {Reading::quickWhereItCan, Reading::carefulOnly};

const char* nameOf(Reading r) { return r == Reading::carefulOnly ? "careful reading" : "quick reading"; }

std::vector<Seen> definesIn(const std::string& text, Reading reading)
{
    std::vector<Seen> seen;
    const FileDirectives file = readDirectives(text, reading);
    for (const Directive& d : file.directives)
        if (d.kind == Directive::Kind::define)
            seen.push_back({std::string(d.name), std::string(d.value), d.line, d.functionLike});
    return seen;
}

// The conditions of each definition of text, by name.
std::vector<std::string> conditionsIn(const std::string& text, Reading reading)
{
    std::vector<std::string> all;
    const FileDirectives file = readDirectives(text, reading);
    for (const Directive& d : file.directives)
        if (d.kind == Directive::Kind::define)
            all.push_back(std::string(d.name) + ": " + std::string(d.conditions) + (d.fallback ? " [fallback]" : ""));
    return all;
}

TEST(DirectiveReader, ReadsDefinesAsThePreprocessorSeesThem)
{
    struct Case {
        const char* text;
        const char* name;   // "" when no definition is read
        const char* value;
        bool functionLike;
    };
    const Case cases[] = {
        {"#define WM_SIZE 0x0005\n", "WM_SIZE", "0x0005", false},
        {"#define WM_SIZE 0x0005", "WM_SIZE", "0x0005", false},  // no LF at the end
        {"  #  define\tWM_SIZE\t\t0x0005  \n", "WM_SIZE", "0x0005", false},
        {"#define WM_X 0x1 /* a comment */\n", "WM_X", "0x1", false},
        {"#define WM_X 0x1 // a comment\n", "WM_X", "0x1", false},
        {"#define WM_X /* before */ (WM_USER + 1)\n", "WM_X", "(WM_USER + 1)", false},
        {"#define WM_X (WM_USER /* inside */ + 1)\n", "WM_X", "(WM_USER + 1)", false},
        {"#define WM_X \\\n  0x0010\n", "WM_X", "0x0010", false},
        {"#define WM_X (WM_USER \\\r\n + 2)\r\n", "WM_X", "(WM_USER + 2)", false},
        {"#define WM_X 0x1 /* a comment\n   over two lines */\n", "WM_X", "0x1", false},
        {"/**/#define WM_X 1\n", "", "", false},   // the '#' does not start its line
        {"x #define WM_X 1\n", "", "", false},
        {"#define\n", "", "", false},
        {"#define WM_F(a) ((a) + 1)\n", "WM_F", "(a) ((a) + 1)", true},
        {"#define WM_F (a)\n", "WM_F", "(a)", false},  // a blank: object-like
        {"#define WM_EMPTY\n", "WM_EMPTY", "", false},
        {"#define WM_S \"/*\" 1\n", "WM_S", "\"/*\" 1", false},
        {"#defineWM_X 1\n", "", "", false},        // another directive's name
        {"#if 0\n#define WM_OFF 0x9\n#endif\n", "WM_OFF", "0x9", false},
        {"#def\\\nine WM_SPLIT 7\n", "WM_SPLIT", "7", false},
        {"#define\fWM_FF 1\n", "WM_FF", "1", false},  // a form feed is a blank to both readings
    };
    for (const Reading reading : readings) {
        for (const Case& c : cases) {
            const std::vector<Seen> seen = definesIn(c.text, reading);
            if (*c.name == '\0') {
                EXPECT_TRUE(seen.empty()) << nameOf(reading) << ": " << c.text;
                continue;
            }
            ASSERT_EQ(seen.size(), 1u) << nameOf(reading) << ": " << c.text;
            EXPECT_EQ(seen[0].name, c.name) << nameOf(reading) << ": " << c.text;
            EXPECT_EQ(seen[0].value, c.value) << nameOf(reading) << ": " << c.text;
            EXPECT_EQ(seen[0].functionLike, c.functionLike) << nameOf(reading) << ": " << c.text;
        }
    }
}

TEST(DirectiveReader, CountsLinesAcrossSplicesCommentsAndCrLf)
{
    const std::string text =
        "/* one\n"
        "   two */\n"
        "#define A 1\r\n"
        "#define B \\\n"
        "  2\n"
        "\n"
        "#define C 3 /* four\n"
        "five */\n"
        "#define D 4\n";
    for (const Reading reading : readings) {
        const std::vector<Seen> seen = definesIn(text, reading);
        ASSERT_EQ(seen.size(), 4u) << nameOf(reading);
        EXPECT_EQ(seen[0].line, 3u) << nameOf(reading);
        EXPECT_EQ(seen[1].line, 4u) << nameOf(reading);
        EXPECT_EQ(seen[2].line, 7u) << nameOf(reading);
        EXPECT_EQ(seen[3].line, 9u) << nameOf(reading);
        // Long stretches between directives, counted eight bytes at a time.
        const std::string longer = std::string(1000, '\n') + "x\n\n\n#define E 5\n";
        EXPECT_EQ(definesIn(longer, reading).at(0).line, 1004u) << nameOf(reading);
    }
}

TEST(DirectiveReader, ReadsIncludesQuotedAndAngled)
{
    for (const Reading reading : readings) {
        const FileDirectives file = readDirectives(
            "#include <winuser.h>\n"
            "# include \"local.h\" /* why */\n"
            "#include <sys/types.h>\n"
            "#include NAME_OF_IT\n"
            "#include <>\n"
            "#include_next <skipped.h>\n",
            reading);
        ASSERT_EQ(file.directives.size(), 3u) << nameOf(reading);
        EXPECT_EQ(file.directives[0].name, "winuser.h");
        EXPECT_TRUE(file.directives[0].angled);
        EXPECT_EQ(file.directives[1].name, "local.h");
        EXPECT_FALSE(file.directives[1].angled);
        EXPECT_EQ(file.directives[1].line, 2u);
        EXPECT_EQ(file.directives[2].name, "sys/types.h");
    }
}

// Texts the fuzz target found the two readings to disagree on.
TEST(DirectiveReader, WhatTheQuickReadingCannotTellGoesToTheCarefulOne)
{
    const char* const texts[] = {
        // A literal holding "/*/*" beside a comment that stays open: the
        // definitions after it are inside the comment.
        "#pragma x \"/*/*a\" /*/* open\n#define WM_HIDDEN 1\n*/\n#define WM_SEEN 2\n",
        // A comment inside <...> is one blank.
        "#include <a/**/b.h>\n#define WM_SEEN 2\n",
    };
    for (const char* text : texts) {
        const FileDirectives quick = readDirectives(text, Reading::quickWhereItCan);
        const FileDirectives careful = readDirectives(text, Reading::carefulOnly);
        ASSERT_EQ(quick.directives.size(), careful.directives.size()) << text;
        for (std::size_t i = 0; i < quick.directives.size(); ++i) {
            EXPECT_EQ(quick.directives[i].name, careful.directives[i].name) << text;
            EXPECT_EQ(quick.directives[i].line, careful.directives[i].line) << text;
        }
        EXPECT_EQ(quick.directives.back().name, "WM_SEEN") << text;
    }
    EXPECT_EQ(readDirectives(texts[0]).directives.size(), 1u);
    EXPECT_EQ(readDirectives(texts[1]).directives[0].name, "a b.h");
}

// The quick reading looks at a line sixteen bytes at a time for the bytes
// that matter (LF, '/', quotes) and counts line ends between directives the
// same way: each such byte at every place across those steps, and gaps of
// every length, must read as the careful reading reads them.
TEST(DirectiveReader, EveryPlaceOfAByteThatMattersReadsAlike)
{
    const std::string tails[] = {"/* c */", "// c", "\"s\"", "'c'", "/", "/* open\n*/", "\\\n+ 1", "\r"};
    std::string text;
    std::vector<unsigned> lines;  // of each definition, counted here
    const auto lineHere = [&] { return static_cast<unsigned>(std::count(text.begin(), text.end(), '\n')) + 1; };
    for (std::size_t width = 0; width < 40; ++width) {
        for (const std::string& tail : tails) {
            lines.push_back(lineHere());
            text += "#define WM_" + std::to_string(text.size()) + " " + std::string(width, 'x') + tail + "\n";
            text += std::string(width, '\n') + std::string(width * 3, 'y') + "\n";  // a gap between directives
            text += "#if X" + std::string(width, ' ') + tail + "\n";
            lines.push_back(lineHere());
            text += "#define IN_" + std::to_string(width) + " 1\n#endif\n";
        }
    }
    const FileDirectives quick = readDirectives(text, Reading::quickWhereItCan);
    const FileDirectives careful = readDirectives(text, Reading::carefulOnly);
    ASSERT_EQ(quick.directives.size(), careful.directives.size());
    ASSERT_EQ(quick.directives.size(), 40u * std::size(tails) * 2);
    for (std::size_t i = 0; i < quick.directives.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(quick.directives[i].name, careful.directives[i].name);
        EXPECT_EQ(quick.directives[i].value, careful.directives[i].value);
        EXPECT_EQ(quick.directives[i].conditions, careful.directives[i].conditions);
        EXPECT_EQ(quick.directives[i].line, careful.directives[i].line);
        EXPECT_EQ(quick.directives[i].line, lines[i]);
    }
}

TEST(DirectiveReader, AnIncludeWhoseNameALineEndBreaksIsKeptToBeReported)
{
    for (const Reading reading : readings) {
        const FileDirectives file = readDirectives(
            "#include \"win\nuser.h\"\n"
            "#include <commctrl.h\r\n"
            "#include \"spl\\\nit.h\"\n",  // a splice is no break
            reading);
        ASSERT_EQ(file.directives.size(), 3u) << nameOf(reading);
        EXPECT_EQ(file.directives[0].kind, Directive::Kind::unclosedInclude);
        EXPECT_EQ(file.directives[0].name, "win");
        EXPECT_FALSE(file.directives[0].angled);
        EXPECT_EQ(file.directives[1].kind, Directive::Kind::unclosedInclude);
        EXPECT_EQ(file.directives[1].name, "commctrl.h");
        EXPECT_TRUE(file.directives[1].angled);
        EXPECT_EQ(file.directives[1].line, 3u);
        EXPECT_EQ(file.directives[2].kind, Directive::Kind::include);
        EXPECT_EQ(file.directives[2].name, "split.h");
    }
}

TEST(DirectiveReader, EachDefinitionKnowsTheConditionsAroundIt)
{
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"#define A 1\n", {"A: "}},
        {"#ifdef X\n#define A 1\n#endif\n#define B 2\n", {"A: defined(X)", "B: "}},
        {"#ifndef X\n#define A 1\n#else\n#define B 2\n#endif\n", {"A: !defined(X)", "B: defined(X)"}},
        {"#if (WINVER >= 0x0400)\n#define A 1\n#endif\n", {"A: (WINVER >= 0x0400)"}},
        {"#if E\n#define A 1\n#elif F\n#define B 2\n#elif G\n#define C 3\n#else\n#define D 4\n#endif\n",
         {"A: E", "B: !(E) && (F)", "C: !(E) && !(F) && (G)", "D: !(E) && !(F) && !(G)"}},
        {"#ifdef X\n#elif Y\n#define A 1\n#endif\n", {"A: !defined(X) && (Y)"}},
        {"#if defined (X)\n#else\n#define A 1\n#endif\n", {"A: !defined(X)"}},
        // Outermost first; blanks as one space, comments out.
        {"#ifndef NOUSER\n#if  _WIN32_WINNT\t>= 0x0600 /* Vista */\n#define A 1\n#endif\n#define B 2\n#endif\n",
         {"A: !defined(NOUSER) && _WIN32_WINNT >= 0x0600", "B: !defined(NOUSER)"}},
        // || keeps its meaning beside &&.
        {"#if A || B\n#define C 1\n#ifdef D\n#define E 2\n#endif\n#endif\n", {"C: A || B", "E: (A || B) && defined(D)"}},
        {"#if \\\n  X\n#define A 1\n#endif\n", {"A: X"}},
        // A stray #endif or #else changes nothing.
        {"#endif\n#else\n#define A 1\n", {"A: "}},
    };
    for (const Reading reading : readings)
        for (const Case& c : cases)
            EXPECT_EQ(conditionsIn(c.text, reading), c.expected) << nameOf(reading) << ": " << c.text;
}

TEST(DirectiveReader, TheIncludeGuardIsNoCondition)
{
    for (const Reading reading : readings) {
        EXPECT_EQ(conditionsIn("/* winuser.h */\n#include <a.h>\n#ifndef _WINUSER_\n#define _WINUSER_\n"
                               "#ifdef STRICT\n#define A 1\n#endif\n#define B 2\n#endif /* _WINUSER_ */\n",
                               reading),
                  (std::vector<std::string>{"_WINUSER_:  [fallback]", "A: defined(STRICT)", "B: "}))
            << nameOf(reading);
        // Not a guard: another directive follows its #endif, or the name defined is another.
        EXPECT_EQ(conditionsIn("#ifndef WINVER\n#define WINVER 0x0400\n#endif\n#define B 2\n", reading),
                  (std::vector<std::string>{"WINVER: !defined(WINVER) [fallback]", "B: "}))
            << nameOf(reading);
        EXPECT_EQ(conditionsIn("#ifndef G\n#define H 1\n#endif\n", reading),
                  (std::vector<std::string>{"H: !defined(G)"}))
            << nameOf(reading);
    }
}

TEST(DirectiveReader, AFallbackIsTheFirstBranchOfIfndefOfItsOwnName)
{
    for (const Reading reading : readings)
        EXPECT_EQ(conditionsIn("#define X 0\n"
                               "#ifndef EM_SCROLLCARET\n#define EM_SCROLLCARET (WM_USER+49)\n#else\n"
                               "#define EM_OTHER 1\n#endif\n"
                               "#if !defined( EM_GETLIMITTEXT )\n#ifdef Y\n#define EM_GETLIMITTEXT 5\n#endif\n#endif\n",
                               reading),
                  (std::vector<std::string>{
                      "X: ", "EM_SCROLLCARET: !defined(EM_SCROLLCARET) [fallback]",
                      "EM_OTHER: defined(EM_SCROLLCARET)",
                      "EM_GETLIMITTEXT: !defined( EM_GETLIMITTEXT ) && defined(Y) [fallback]"}))
            << nameOf(reading);
}

TEST(DirectiveReader, KeepsNoValueLongerThanTheLimit)
{
    const std::string huge = "#define WM_HUGE " + std::string(nMaxValue + 1, '1') + "\n#define WM_NEXT 2\n";
    for (const Reading reading : readings) {
        const FileDirectives file = readDirectives(huge, reading);
        ASSERT_EQ(file.directives.size(), 2u) << nameOf(reading);
        EXPECT_TRUE(file.directives[0].valueTooLong) << nameOf(reading);
        EXPECT_TRUE(file.directives[0].value.empty()) << nameOf(reading);
        EXPECT_EQ(file.directives[1].value, "2") << nameOf(reading);
    }

    // The same through the slow road: a splice in the middle of the line.
    const std::string spliced = "#define WM_HUGE 1\\\n" + std::string(nMaxValue + 1, '1') + "\n";
    EXPECT_TRUE(readDirectives(spliced).directives.at(0).valueTooLong);
}

TEST(DirectiveReader, ACommentOpenerInALiteralOpensNoComment)
{
    for (const Reading reading : readings) {
        const std::vector<Seen> seen = definesIn("#define WM_S \"/*\" 1\n#define WM_T 2 /* */\n", reading);
        ASSERT_EQ(seen.size(), 2u) << nameOf(reading);
        EXPECT_EQ(seen[1].value, "2") << nameOf(reading);
    }
}

TEST(DirectiveReader, AnUnclosedCommentEndsTheTextNotTheReader)
{
    for (const Reading reading : readings) {
        const std::vector<Seen> seen = definesIn("#define A 1 /* never closed\n#define B 2\n", reading);
        ASSERT_EQ(seen.size(), 1u) << nameOf(reading);
        EXPECT_EQ(seen[0].value, "1") << nameOf(reading);
    }
}

}  // namespace

namespace {

// Every field of every directive, the value exactly as given: the quick
// reading must give what the careful one gives wherever it takes a line
// itself, not only the same modulo blanks.
std::string everythingIn(const std::string& text, Reading reading)
{
    std::string all;
    for (const Directive& d : readDirectives(text, reading).directives)
        all += std::to_string(static_cast<int>(d.kind)) + " " + std::to_string(d.line) + " [" + std::string(d.name) +
               "] [" + std::string(d.value) + "] " + (d.functionLike ? "f" : "") + (d.valueTooLong ? "l" : "") +
               (d.angled ? "a" : "") + (d.fallback ? "b" : "") + " [" + std::string(d.conditions) + "]\n";
    return all;
}

}  // namespace

TEST(DirectiveReader, WhatFollowsElseAndEndifOnlyEndsTheirLine)
{
    struct Case {
        const char* text;
        std::vector<std::string> expected;  // conditions of each definition
    };
    const Case cases[] = {
        {"#ifdef X\n#define A 1\n#else /* X */\n#define B 2\n#endif // X\n#define C 3\n",
         {"A: defined(X)", "B: !defined(X)", "C: "}},
        // A comment left open hides what follows, to its close.
        {"#ifdef X\n#else /* open\n#define HIDDEN 1\n*/\n#define B 2\n#endif\n", {"B: !defined(X)"}},
        {"#ifdef X\n#endif /* open\n#endif\n*/ #define HIDDEN 1\n#define C 3\n", {"C: "}},
        // A splice carries the line on.
        {"#ifdef X\n#endif \\\n#define HIDDEN 1\n#define C 3\n", {"C: "}},
        {"#ifdef X\n#endif // x \\\n#define HIDDEN 1\n#define C 3\n", {"C: "}},
        // A literal: "/*" in it opens nothing, and what follows is no more read.
        {"#ifdef X\n#else \"/*\" junk\n#define B 2\n#endif 'x /* y'\n#define C 3\n", {"B: !defined(X)", "C: "}},
        {"#ifdef X\n#endif /* a */ junk /* b\n*/\n#define C 3\n", {"C: "}},
        {"#ifdef X\n#endif\r\n#define C 3\r\n", {"C: "}},
    };
    for (const Case& c : cases) {
        for (const Reading reading : readings)
            EXPECT_EQ(conditionsIn(c.text, reading), c.expected) << nameOf(reading) << ": " << c.text;
        EXPECT_EQ(everythingIn(c.text, Reading::quickWhereItCan), everythingIn(c.text, Reading::carefulOnly)) << c.text;
    }
}

TEST(DirectiveReader, ALiteralDefinitionIsSpelledWithSingleBlanksByBothReadings)
{
    struct Case {
        const char* text;
        const char* value;
    };
    const Case cases[] = {
        {"#define S \"a b\"\n", "\"a b\""},
        {"#define S \"a  b\"\n", "\"a b\""},  // a run of blanks, even inside the literal
        {"#define S \"a\tb\"\n", "\"a b\""},
        {"#define S L\"a\" \"b\"  \n", "L\"a\" \"b\""},
        {"#define S TEXT( \"x\" )\r\n", "TEXT( \"x\" )"},
        {"#define C '\\''\n", "'\\''"},
        {"#define C '\"'\n", "'\"'"},
        {"#define S \"/*\" /* c */\n", "\"/*\""},
        {"#define S \"a\" // c\n", "\"a\""},
        {"#define S \"a\\\nb\"\n", "\"ab\""},  // spliced inside the literal
        {"#define S \"unclosed\n#define T 1\n", "\"unclosed"},
    };
    for (const Case& c : cases) {
        for (const Reading reading : readings) {
            const std::vector<Seen> seen = definesIn(c.text, reading);
            ASSERT_FALSE(seen.empty()) << nameOf(reading) << ": " << c.text;
            EXPECT_EQ(seen[0].name, std::string(c.text).substr(8, 1)) << nameOf(reading) << ": " << c.text;
            EXPECT_EQ(seen[0].value, c.value) << nameOf(reading) << ": " << c.text;
        }
        EXPECT_EQ(everythingIn(c.text, Reading::quickWhereItCan), everythingIn(c.text, Reading::carefulOnly)) << c.text;
    }
    // The limit counts the value as it is spelled.
    const std::string atLimit = "#define S \"" + std::string(nMaxValue - 2, 'x') + "\"\n";
    const std::string overLimit = "#define S \"" + std::string(nMaxValue - 1, 'x') + "\"\n";
    const std::string overUnlessSpelled = "#define S \"" + std::string(nMaxValue - 4, 'x') + "   a\"\n";
    for (const Reading reading : readings) {
        EXPECT_FALSE(readDirectives(atLimit, reading).directives.at(0).valueTooLong) << nameOf(reading);
        EXPECT_TRUE(readDirectives(overLimit, reading).directives.at(0).valueTooLong) << nameOf(reading);
        EXPECT_FALSE(readDirectives(overUnlessSpelled, reading).directives.at(0).valueTooLong) << nameOf(reading);
    }
}

// Names are read sixteen bytes at a time: each length across those steps,
// ended by each kind of byte, and bytes just outside the name's classes.
TEST(DirectiveReader, ANameEndsAtItsFirstByteOfNoNameAtAnyLength)
{
    const std::string enders[] = {" 1", "\t1", "(a) a", "/* c */ 1", "\\\n 1", "", "\r", "@", "[", "`", "{",
                                  "/", ":", "\x80", "\xff", "-1", std::string(1, '\0')};
    const std::string alphabet = "AZaz09_Mm5Q";
    for (std::size_t length = 1; length <= 40; ++length) {
        std::string name = "N";
        for (std::size_t i = 1; i < length; ++i)
            name += alphabet[i % alphabet.size()];
        for (const std::string& ender : enders) {
            for (std::size_t indent = 0; indent < 3; ++indent) {
                const std::string text = std::string(indent, ' ') + "#define " + name + ender + "\n#ifdef " + name +
                                         ender + "\n#define IN 1\n#endif\n";
                SCOPED_TRACE(text);
                for (const Reading reading : readings) {
                    const std::vector<Seen> seen = definesIn(text, reading);
                    ASSERT_EQ(seen.size(), 2u) << nameOf(reading);
                    EXPECT_EQ(seen[0].name, name) << nameOf(reading);
                    EXPECT_EQ(seen[0].functionLike, ender[0] == '(') << nameOf(reading);
                    EXPECT_EQ(conditionsIn(text, reading).at(1), "IN: defined(" + name + ")") << nameOf(reading);
                }
                EXPECT_EQ(everythingIn(text, Reading::quickWhereItCan), everythingIn(text, Reading::carefulOnly));
            }
        }
    }
}

// The search for the next '#' counts the line ends it passes 32 bytes a
// step, in counters that are summed every 127 steps: a '#' at every place
// of a step, beside LFs at every place, and stretches far longer than the
// counters' span, must all give the lines a byte count gives.
TEST(DirectiveReader, LinesAreCountedRightWhereverTheNextHashStands)
{
    std::string text;
    std::vector<unsigned> lines;
    const auto lineHere = [&] { return static_cast<unsigned>(std::count(text.begin(), text.end(), '\n')) + 1; };
    for (std::size_t at = 0; at < 70; ++at) {
        for (std::size_t feed = 0; feed < 70; feed += 3) {
            std::string stretch(at, 'x');
            for (std::size_t i = feed; i < stretch.size(); i += 7)
                stretch[i] = '\n';
            text += stretch + "# x\n";  // a '#' that starts its line only where a LF stands before it
            lines.push_back(lineHere());
            text += "#define L" + std::to_string(lines.size()) + " 1\n";
        }
    }
    for (const std::size_t gap : {4063u, 4064u, 4065u, 8129u, 70000u}) {
        text += std::string(gap, '\n');
        lines.push_back(lineHere());
        text += "#define G" + std::to_string(gap) + " 1\n";
        text += std::string(gap, 'y') + " # not a directive\n";
        lines.push_back(lineHere());
        text += "#define H" + std::to_string(gap) + " 1";  // no LF at the end of the text
        if (gap != 70000u)
            text += "\n";
    }
    for (const Reading reading : readings) {
        const FileDirectives file = readDirectives(text, reading);
        ASSERT_EQ(file.directives.size(), lines.size()) << nameOf(reading);
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(file.directives[i].line, lines[i]) << nameOf(reading) << ", directive " << i;
    }
}

// The search takes 32 bytes a step, the last bytes of a text one by one. A
// '#' at every place of four steps, with a LF at every place before it, a
// stray '#' inside a line, a spliced or commented directive line across a
// step's edge, and texts that end at every length after their last
// directive, must all give the lines and names a byte count gives.
TEST(DirectiveReader, EveryDirectiveIsFoundAtEveryPlaceOfTheSearchSteps)
{
    std::string text;
    std::vector<std::pair<std::string, unsigned>> expected;
    const auto lineHere = [&] { return static_cast<unsigned>(std::count(text.begin(), text.end(), '\n')) + 1; };
    const auto define = [&](const std::string& tail) {
        const std::string name = "D" + std::to_string(expected.size());
        expected.emplace_back(name, lineHere());
        text += "#define " + name + tail;
    };
    for (std::size_t at = 0; at < 140; ++at) {
        for (std::size_t feed = 0; feed <= at; feed += 5) {
            std::string stretch(at, 'x');
            stretch[feed == at ? 0 : feed] = '\n';
            if (at > 2)
                stretch[at / 2] = '#';  // inside its line: no directive
            text += "\n" + stretch + "\n";
            define(at % 3 == 0 ? " \\\n  1\n" : at % 3 == 1 ? " 1 /* two\nlines */\n" : " 1\n");
        }
    }
    for (const Reading reading : readings) {
        const FileDirectives file = readDirectives(text, reading);
        ASSERT_EQ(file.directives.size(), expected.size()) << nameOf(reading);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(file.directives[i].name, expected[i].first) << nameOf(reading);
            EXPECT_EQ(file.directives[i].line, expected[i].second) << nameOf(reading) << ", " << expected[i].first;
        }
    }
    // The end of the text at every length after the last directive, with and
    // without a LF to end it, and a '#' in the last bytes that starts no line.
    for (std::size_t tail = 0; tail < 140; ++tail) {
        std::string shortText = std::string(tail, '\n') + "#define LAST 1";
        if (tail % 2 == 1)
            shortText += "\n" + std::string(tail, 'z') + "#";
        for (const Reading reading : readings) {
            const FileDirectives file = readDirectives(shortText, reading);
            ASSERT_EQ(file.directives.size(), 1u) << nameOf(reading) << ", " << tail;
            EXPECT_EQ(file.directives[0].line, tail + 1) << nameOf(reading) << ", " << tail;
        }
    }
}

// A reader that is asked for the conditions only of the definitions that
// want them gives each of those what a reader that gives them all gives:
// asked for every other definition, every third, or none but the last, in
// groups opened, continued by #elif and #else, closed and nested, with an
// include guard and fallbacks (read in pieces, see header_file_test.cpp).
TEST(DirectiveReader, ConditionsAskedForLaterAreTheConditionsGivenAtOnce)
{
    const std::string text =
        "#ifndef GUARD_H\n#define GUARD_H\n#define OUT 0\n"
        "#ifdef A\n#define IN_A 1\n#define IN_A2 2\n#if B || C\n#define IN_BC 3\n#else\n#define NOT_BC 4\n"
        "#endif\n#define IN_A3 5\n#elif D\n#define IN_D 6\n#ifndef F\n#define F 7\n#define G 8\n#endif\n"
        "#define IN_D2 9\n#else\n#define IN_ELSE 10\n#endif\n#define OUT2 11\n#if X\n#define IN_X 12\n#endif\n"
        "#endif\n";
    const FileDirectives whole = readDirectives(text);
    ASSERT_EQ(whole.directives.size(), 14u);
    for (const std::size_t every : {1u, 2u, 3u, 14u}) {
        for (const Reading reading : readings) {
            DirectiveReader reader(text, reading);
            reader.giveConditionsWhenAsked();
            std::deque<std::string> spelled;
            Directive d;
            std::size_t i = 0;
            for (; reader.next(d, spelled); ++i) {
                ASSERT_LT(i, whole.directives.size());
                EXPECT_EQ(d.name, whole.directives[i].name);
                EXPECT_EQ(d.conditions, "");
                EXPECT_EQ(d.fallback, whole.directives[i].fallback) << d.name;
                if ((i + 1) % every == 0) {
                    EXPECT_EQ(reader.conditionsOfLast(spelled), whole.directives[i].conditions)
                        << nameOf(reading) << ", every " << every << ": " << d.name;
                }
            }
            EXPECT_EQ(i, whole.directives.size());
        }
    }
}

// A careful reading takes the plain runs of a definition at once; around
// them blanks, comments, splices and literals must be spelled as before.
TEST(DirectiveReader, ALongContinuedDefinitionIsSpelledWhole)
{
    struct Case {
        const char* text;
        const char* value;
    };
    const Case cases[] = {
        {"#define M(a) \\\n  do { f(a); \\\n       g(a);\t} \\\n  while (0)\n", "(a) do { f(a); g(a); } while (0)"},
        {"#define M a\\\nb\\\r\nc\n", "abc"},
        {"#define M a/**/b // c \\\n d\n", "a b"},
        {"#define M x\\y \"s  /* t */\" \\\n 'q'\n", "x\\y \"s /* t */\" 'q'"},
        {"#define M \\\n\n#define N 1\n", ""},
        {"#define M a  \\\n  \\\n  b\n", "a b"},
    };
    for (const Case& c : cases)
        for (const Reading reading : readings) {
            const std::vector<Seen> seen = definesIn(c.text, reading);
            ASSERT_FALSE(seen.empty()) << nameOf(reading) << ": " << c.text;
            EXPECT_EQ(seen[0].name, "M") << nameOf(reading) << ": " << c.text;
            EXPECT_EQ(std::string(seen[0].functionLike ? "(a) " : "") + seen[0].value.substr(seen[0].functionLike ? 4 : 0),
                      c.value)
                << nameOf(reading) << ": " << c.text;
        }
    // Over the limit once its lines are joined, though no line is.
    std::string pieces = "#define M ";
    for (std::size_t spelled = 0; spelled <= nMaxValue; spelled += 11)
        pieces += "abcdefghij \\\n";
    pieces += "end\n#define N 2\n";
    for (const Reading reading : readings) {
        const FileDirectives file = readDirectives(pieces, reading);
        ASSERT_EQ(file.directives.size(), 2u) << nameOf(reading);
        EXPECT_TRUE(file.directives[0].valueTooLong) << nameOf(reading);
        EXPECT_TRUE(file.directives[0].value.empty()) << nameOf(reading);
        EXPECT_EQ(file.directives[1].value, "2") << nameOf(reading);
    }
}
