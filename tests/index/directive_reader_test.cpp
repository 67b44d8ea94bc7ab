#include "index/directive_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Seen {
    std::string name;
    std::string value;
    unsigned line;
    bool functionLike;
};

std::vector<Seen> definesIn(const std::string& text)
{
    std::vector<Seen> seen;
    const FileDirectives file = readDirectives(text);
    for (const Directive& d : file.directives)
        if (d.kind == Directive::Kind::define)
            seen.push_back({std::string(d.name), std::string(d.value), d.line, d.functionLike});
    return seen;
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
    };
    for (const Case& c : cases) {
        const std::vector<Seen> seen = definesIn(c.text);
        if (*c.name == '\0') {
            EXPECT_TRUE(seen.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(seen.size(), 1u) << c.text;
        EXPECT_EQ(seen[0].name, c.name) << c.text;
        EXPECT_EQ(seen[0].value, c.value) << c.text;
        EXPECT_EQ(seen[0].functionLike, c.functionLike) << c.text;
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
    const std::vector<Seen> seen = definesIn(text);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].line, 3u);
    EXPECT_EQ(seen[1].line, 4u);
    EXPECT_EQ(seen[2].line, 7u);
    EXPECT_EQ(seen[3].line, 9u);
    // Long stretches between directives, counted eight bytes at a time.
    const std::string longer = std::string(1000, '\n') + "x\n\n\n#define E 5\n";
    EXPECT_EQ(definesIn(longer).at(0).line, 1004u);
}

TEST(DirectiveReader, ReadsIncludesQuotedAndAngled)
{
    const FileDirectives file = readDirectives(
        "#include <winuser.h>\n"
        "# include \"local.h\" /* why */\n"
        "#include <sys/types.h>\n"
        "#include NAME_OF_IT\n"
        "#include <>\n"
        "#include \"unclosed.h\n"
        "#include_next <skipped.h>\n");
    ASSERT_EQ(file.directives.size(), 3u);
    EXPECT_EQ(file.directives[0].name, "winuser.h");
    EXPECT_TRUE(file.directives[0].angled);
    EXPECT_EQ(file.directives[1].name, "local.h");
    EXPECT_FALSE(file.directives[1].angled);
    EXPECT_EQ(file.directives[1].line, 2u);
    EXPECT_EQ(file.directives[2].name, "sys/types.h");
}

TEST(DirectiveReader, KeepsNoValueLongerThanTheLimit)
{
    const std::string huge = "#define WM_HUGE " + std::string(nMaxValue + 1, '1') + "\n#define WM_NEXT 2\n";
    const FileDirectives file = readDirectives(huge);
    ASSERT_EQ(file.directives.size(), 2u);
    EXPECT_TRUE(file.directives[0].valueTooLong);
    EXPECT_TRUE(file.directives[0].value.empty());
    EXPECT_EQ(file.directives[1].value, "2");

    // The same through the slow road: a splice in the middle of the line.
    const std::string spliced = "#define WM_HUGE 1\\\n" + std::string(nMaxValue + 1, '1') + "\n";
    EXPECT_TRUE(readDirectives(spliced).directives.at(0).valueTooLong);
}

TEST(DirectiveReader, ACommentOpenerInALiteralOpensNoComment)
{
    const std::vector<Seen> seen = definesIn("#define WM_S \"/*\" 1\n#define WM_T 2 /* */\n");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].value, "2");
}

TEST(DirectiveReader, AnUnclosedCommentEndsTheTextNotTheReader)
{
    const std::vector<Seen> seen = definesIn("#define A 1 /* never closed\n#define B 2\n");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].value, "1");
}

}  // namespace
