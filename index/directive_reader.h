// The directives of one header that the index needs: every #define (object-
// like or with parameters) and every #include, in the order of the file, with
// their lines. A definition in any #if branch is read; the conditional
// directives only tell each definition the conditions it stands under.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

struct Directive {
    // unclosedInclude: an #include whose "name" or <name> ends at the end of
    // its line; name holds what stood after the opening quote.
    enum class Kind { define, include, unclosedInclude };
    Kind kind = Kind::define;
    unsigned line = 0;            // of the '#', counted from 1
    std::string_view name;        // the macro's name, or the file name as written
    // define: the replacement text without comments and line splices and
    // without blanks at either end; a comment inside it reads as one blank.
    std::string_view value;
    bool functionLike = false;    // define: NAME( with no blank before the '('
    bool valueTooLong = false;    // define: longer than nMaxValue; value left empty
    bool angled = false;          // include: <name> rather than "name"
    // define: the conditions of the #if groups around it, outermost first,
    // joined by " && " (see DirectiveReader); empty outside any.
    std::string_view conditions;
    // define: inside the first branch of #ifndef NAME or #if !defined(NAME)
    // of its own NAME, a default that gives way to a definition elsewhere.
    bool fallback = false;
};

// The directives of a text. Names and values point into the text where they
// stand there whole, as nearly all do, and into spelled where a splice or a
// comment had to be taken out: both must outlive the directives.
struct FileDirectives {
    std::vector<Directive> directives;
    std::deque<std::string> spelled;
};

// Longer replacement texts are not kept: no message number is written so, and
// a header with a line of 100 MB must not cost 100 MB more.
inline constexpr std::size_t nMaxValue = 4096;

// How directives are read. A directive line is read straight from the text
// when nothing in it needs more (nearly every line of a header); one with a
// splice, a comment where a name or keyword goes, or a literal is read
// carefully, through a logical line. Both readings are one grammar:
// carefulOnly reads every line the careful way, so that tests can hold the
// two side by side.
enum class Reading { quickWhereItCan, carefulOnly };

struct DirectiveLine;  // one directive line as either reading reads it

// The directives of a text one at a time, so that a reader of include trees
// can stop at an #include, read that file, and go on where it stopped.
//
// The conditions of a definition: #ifdef X is "defined(X)", #ifndef X
// "!defined(X)", #if E the text of E (blanks as one space); a branch of #elif
// F is the negation of each condition before it and "(F)", all joined by
// " && ", and #else the negation of all before it. The negation of
// "defined(X)" is "!defined(X)" and the other way round; any other E becomes
// "!(E)". A condition holding || or ?: is put in parentheses when it is joined
// to others, so that the joined text means what the nesting meant. The
// include guard (a file whose first conditional is #ifndef X, with no
// #define before it and #define X right after it, and whose last directive
// is #endif) is left out: it says nothing about where a definition is
// available. A file that opens with such a fallback, not a guard, and
// happens to end with an #endif loses that one condition.
class DirectiveReader {
public:
    explicit DirectiveReader(std::string_view text, Reading reading = Reading::quickWhereItCan)
        : text_(text), reading_(reading)
    {
    }

    // The next directive, false at the end. Names, values and conditions
    // point into the text, or into spelled where they had to be rebuilt.
    bool next(Directive& directive, std::deque<std::string>& spelled);

    // For a file read in pieces: once next() has said a piece is read, and
    // before its bytes go, the #if groups still open have their texts copied
    // into spelled; then resume goes on with the next piece, which starts at
    // a line start, the groups carrying over and lines counting from 1 again.
    void keepOpenGroups(std::deque<std::string>& spelled);
    void resume(std::string_view text);

    // Whether the file's last directive is #endif, for a reader that sees the
    // file in pieces and so cannot look at its end itself; a whole text is
    // looked at directly.
    void setFileEndsWithEndif(bool endsWithEndif) { fileEndsWithEndif_ = endsWithEndif ? 1 : 0; }

    // For a reader that keeps the conditions of only some definitions: next()
    // leaves every definition's conditions empty, and conditionsOfLast gives
    // those of the one it gave last, asked before next() is called again.
    // They are the same texts as next() would give, at a fraction of the
    // cost where most definitions want none (a tree's COM macros, types,
    // strings): each #if group's text is made only when first asked for.
    void giveConditionsWhenAsked() { conditionsWhenAsked_ = true; }
    std::string_view conditionsOfLast(std::deque<std::string>& spelled) { return conditions(spelled); }

    // The line ends of the text passed so far: all of them, once next() has
    // said false.
    unsigned lineEndsPassed() const { return line_ - 1; }

private:
    // One branch's condition: as the header wrote it (#if, #elif), or made of
    // #ifdef's or #ifndef's name; form tells a plain defined(NAME) test
    // apart, which negates to !defined(NAME) rather than !(...).
    struct Branch {
        enum class Form : unsigned char { expression, defined, notDefined };
        Form form = Form::expression;
        bool written = true;
        std::string_view text;  // written: as the header has it, blanks and all
        std::string_view name;  // defined, notDefined
    };
    // One open #if group: its branches so far, and the conditions of all
    // groups up to this one, once asked for (see knownGroups_).
    struct Group {
        std::uint32_t firstBranch = 0;  // in branches_
        std::uint32_t branchCount = 0;
        bool inElse = false;
        bool guard = false;
        bool aloneNeedsParentheses = false;  // joined is one condition holding || or ?:
        std::string_view fallbackName;       // of #ifndef NAME while in its first branch
        std::string_view joined;             // points into spelled
    };

    void onConditional(const DirectiveLine& line);
    static void appendBranch(std::string& out, const Branch& branch, bool negated);
    std::string_view conditions(std::deque<std::string>& spelled);
    bool isFallback(std::string_view name) const;
    bool lastDirectiveIsEndif() const;

    std::string_view text_;
    Reading reading_;
    std::size_t pos_ = 0;
    unsigned line_ = 1;  // of pos_
    std::vector<Group> groups_;
    // The groups, from the outermost, whose joined text is made: only the
    // innermost changes (#elif, #else) or comes and goes.
    std::size_t knownGroups_ = 0;
    std::vector<Branch> branches_;
    std::string scratch_;
    bool seenConditional_ = false;
    bool seenDefine_ = false;
    bool guardPending_ = false;  // the first group may be the include guard
    bool conditionsWhenAsked_ = false;
    signed char fileEndsWithEndif_ = -1;  // -1: look at text_
};

// Whether the last directive of text is #endif.
bool lastDirectiveIsEndif(std::string_view text);

// A directive is a '#' with nothing but blanks before it on its line, then
// (after optional blanks or comments) "define" or "include", or one of the
// conditionals "if", "ifdef", "ifndef", "elif", "else" and "endif". Comments (/* */,
// also across lines, and //) count as one blank, a backslash at the end of a
// line joins the next one, and CR before LF is a blank. Only '#' bytes are
// searched for, so text between directives costs next to nothing; the price
// is that a '#' at the start of a line inside a comment of many lines is
// taken for a directive.
// All of them at once (see DirectiveReader).
FileDirectives readDirectives(std::string_view text, Reading reading = Reading::quickWhereItCan);
