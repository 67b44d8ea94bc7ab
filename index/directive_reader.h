// The directives of one header that the index needs: every #define (object-
// like or with parameters) and every #include, in the order of the file, with
// their lines. Conditional directives are not looked at, so a definition in
// any #if branch is read.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

struct Directive {
    enum class Kind { define, include };
    Kind kind = Kind::define;
    unsigned line = 0;            // of the '#', counted from 1
    std::string_view name;        // the macro's name, or the file name as written
    // define: the replacement text without comments and line splices and
    // without blanks at either end; a comment inside it reads as one blank.
    std::string_view value;
    bool functionLike = false;    // define: NAME( with no blank before the '('
    bool valueTooLong = false;    // define: longer than nMaxValue; value left empty
    bool angled = false;          // include: <name> rather than "name"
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

// The directives of a text one at a time, so that a reader of include trees
// can stop at an #include, read that file, and go on where it stopped.
class DirectiveReader {
public:
    explicit DirectiveReader(std::string_view text) : text_(text) {}

    // The next directive, false at the end. Names and values point into the
    // text, or into spelled where a splice or comment had to be taken out.
    bool next(Directive& directive, std::deque<std::string>& spelled);

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t counted_ = 0;  // line_ is the number of the line this position is on
    unsigned line_ = 1;
};

// A directive is a '#' with nothing but blanks before it on its line, then
// (after optional blanks or comments) "define" or "include". Comments (/* */,
// also across lines, and //) count as one blank, a backslash at the end of a
// line joins the next one, and CR before LF is a blank. Only '#' bytes are
// searched for, so text between directives costs next to nothing; the price
// is that a '#' at the start of a line inside a comment of many lines is
// taken for a directive.
// All of them at once (see DirectiveReader).
FileDirectives readDirectives(std::string_view text);
