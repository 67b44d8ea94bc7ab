#include "index/directive_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "table/char_class.h"

namespace {

constexpr int endOfLine = -1;

bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The characters of one logical line as the preprocessor sees them after line
// splicing and comment removal: the slow road, for the few directives that
// need it. It stops at the LF that ends the line (not consumed), or at the end
// of the text.
class LogicalLine {
public:
    LogicalLine(std::string_view text, std::size_t pos) : text_(text), pos_(pos) {}

    std::size_t position() const { return pos_; }
    void moveTo(std::size_t pos) { pos_ = pos; }

    int peek()
    {
        const std::size_t saved = pos_;
        const char savedQuote = quote_;
        const bool savedEscaped = escaped_;
        const int c = get();
        pos_ = saved;
        quote_ = savedQuote;
        escaped_ = savedEscaped;
        return c;
    }

    int get()
    {
        for (;;) {
            if (pos_ >= text_.size())
                return endOfLine;
            const char c = text_[pos_];
            if (c == '\\' && splice())
                continue;
            if (c == '\n')
                return endOfLine;
            if (quote_ != 0) {
                // Inside a string or character literal no comment begins, and
                // a backslash keeps the next byte from closing it.
                ++pos_;
                if (escaped_)
                    escaped_ = false;
                else if (c == '\\')
                    escaped_ = true;
                else if (c == quote_)
                    quote_ = 0;
                return static_cast<unsigned char>(c);
            }
            if (c == '/' && pos_ + 1 < text_.size()) {
                if (text_[pos_ + 1] == '*') {
                    const std::size_t close = text_.find("*/", pos_ + 2);
                    pos_ = close == std::string_view::npos ? text_.size() : close + 2;
                    return ' ';
                }
                if (text_[pos_ + 1] == '/') {
                    skipLineComment();
                    return ' ';
                }
            }
            if (c == '"' || c == '\'')
                quote_ = c;
            ++pos_;
            return static_cast<unsigned char>(c);
        }
    }

    void skipBlanks()
    {
        while (isBlank(peek()))
            get();
    }

    std::string name()
    {
        std::string n;
        while (isNameChar(peek()))
            n += static_cast<char>(get());
        return n;
    }

    // To the end of the logical line, through comments that cross lines.
    void skipRest()
    {
        while (get() != endOfLine) {
        }
    }

private:
    bool splice()
    {
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') {
            pos_ += 2;
            return true;
        }
        if (pos_ + 2 < text_.size() && text_[pos_ + 1] == '\r' && text_[pos_ + 2] == '\n') {
            pos_ += 3;
            return true;
        }
        return false;
    }

    void skipLineComment()
    {
        std::size_t from = pos_ + 2;
        for (;;) {
            const std::size_t lf = text_.find('\n', from);
            if (lf == std::string_view::npos) {
                pos_ = text_.size();
                return;
            }
            std::size_t before = lf;
            if (before > from && text_[before - 1] == '\r')
                --before;
            if (before > from && text_[before - 1] == '\\') {
                from = lf + 1;  // a spliced line goes on with the comment
                continue;
            }
            pos_ = lf;
            return;
        }
    }

    std::string_view text_;
    std::size_t pos_;
    char quote_ = 0;        // the quote of the literal we are in, or 0
    bool escaped_ = false;  // the last byte in the literal was a backslash
};

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// One pass over the rest of a physical line from pos: where it ends, and,
// when it alone is the rest of the logical line and needs nothing but its
// comments cut (no splice at its end, no literal, no /* left open, no text
// after a comment), the value it holds. Nearly every directive line of a
// header is such a line; the others go through LogicalLine.
struct LineScan {
    std::size_t lineEnd = 0;
    bool endsHere = false;   // no splice, and no comment left open
    bool simple = false;
    std::string_view value;  // when simple: before the first comment, trimmed
};

LineScan scanLine(std::string_view text, std::size_t pos)
{
    LineScan scan;
    const char* const begin = text.data();
    const char* const stop = begin + text.size();
    const char* p = begin + pos;
    const char* valueEnd = nullptr;  // the first comment's start
    bool textAfterComment = false;
    bool open = false;               // inside /* */
    bool lineComment = false;
    bool literal = false;
    for (; p < stop && *p != '\n'; ++p) {
        const char c = *p;
        if (lineComment)
            continue;
        if (open) {
            if (c == '*' && p + 1 < stop && p[1] == '/') {
                open = false;
                ++p;
            }
            continue;
        }
        if (c == '/' && p + 1 < stop && (p[1] == '*' || p[1] == '/')) {
            if (valueEnd == nullptr)
                valueEnd = p;
            open = p[1] == '*';
            lineComment = !open;
            ++p;
            continue;
        }
        if (c == '"' || c == '\'')
            literal = true;
        if (valueEnd != nullptr && !isBlank(static_cast<unsigned char>(c)))
            textAfterComment = true;
    }
    scan.lineEnd = static_cast<std::size_t>(p - begin);
    // A backslash at the end splices, even at the end of a // comment.
    const char* q = p;
    if (q > begin + pos && q[-1] == '\r')
        --q;
    const bool spliced = q > begin + pos && q[-1] == '\\';
    scan.endsHere = !open && !spliced;
    scan.simple = scan.endsHere && !literal && !textAfterComment;
    if (scan.simple) {
        const char* e = valueEnd != nullptr ? valueEnd : p;
        scan.value = trimmed(std::string_view(begin + pos, static_cast<std::size_t>(e - (begin + pos))));
    }
    return scan;
}

void setValue(Directive& d, std::string_view value)
{
    if (value.size() > nMaxValue)
        d.valueTooLong = true;
    else
        d.value = value;
}

// The whole directive after its '#' through LogicalLine; spelled keeps what
// had to be rebuilt.
bool readSlowly(std::string_view text, std::size_t afterHash, Directive& d, std::deque<std::string>& spelled,
                std::size_t& end)
{
    LogicalLine line(text, afterHash);
    line.skipBlanks();
    const std::string keyword = line.name();
    bool keep = false;
    if (keyword == "define") {
        d.kind = Directive::Kind::define;
        line.skipBlanks();
        if (isNameStart(line.peek())) {
            keep = true;
            d.name = spelled.emplace_back(line.name());
            d.functionLike = line.peek() == '(';
            std::string value;
            bool pendingBlank = false;
            for (int c = line.get(); c != endOfLine; c = line.get()) {
                if (isBlank(c)) {
                    pendingBlank = !value.empty();
                    continue;
                }
                if (d.valueTooLong)
                    continue;
                if (pendingBlank)
                    value += ' ';
                pendingBlank = false;
                value += static_cast<char>(c);
                if (value.size() > nMaxValue) {
                    d.valueTooLong = true;
                    value = std::string();
                }
            }
            if (!d.valueTooLong)
                d.value = spelled.emplace_back(std::move(value));
        }
    } else if (keyword == "include") {
        d.kind = Directive::Kind::include;
        line.skipBlanks();
        const int open = line.peek();
        if (open == '"' || open == '<') {
            line.get();
            const int close = open == '"' ? '"' : '>';
            std::string name;
            int c = line.get();
            for (; c != endOfLine && c != close; c = line.get())
                name += static_cast<char>(c);
            if (c == close && !name.empty()) {
                keep = true;
                d.angled = open == '<';
                d.name = spelled.emplace_back(std::move(name));
            }
        }
    }
    line.skipRest();
    end = line.position();
    return keep;
}

std::size_t skipSpacesAndTabs(std::string_view text, std::size_t p)
{
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
        ++p;
    return p;
}

std::size_t nameEnd(std::string_view text, std::size_t p)
{
    while (p < text.size() && isNameChar(static_cast<unsigned char>(text[p])))
        ++p;
    return p;
}

bool mayHideSomething(std::string_view text, std::size_t p)
{
    return p < text.size() && (text[p] == '\\' || text[p] == '/');
}

// The directive after its '#' straight from the text, or nullopt when it
// holds a splice or comment where the fast reading does not look.
std::optional<bool> readQuickly(std::string_view text, std::size_t afterHash, Directive& d, std::size_t& end)
{
    std::size_t p = skipSpacesAndTabs(text, afterHash);
    const std::size_t keywordEnd = nameEnd(text, p);
    if (mayHideSomething(text, keywordEnd))
        return std::nullopt;
    const std::string_view keyword = text.substr(p, keywordEnd - p);
    const bool define = keyword == "define";
    const bool include = keyword == "include";
    p = skipSpacesAndTabs(text, keywordEnd);
    if ((define || include) && mayHideSomething(text, p))
        return std::nullopt;
    bool keep = false;
    if (define && p < text.size() && isNameStart(static_cast<unsigned char>(text[p]))) {
        const std::size_t stop = nameEnd(text, p);
        if (mayHideSomething(text, stop))
            return std::nullopt;
        d.kind = Directive::Kind::define;
        d.name = text.substr(p, stop - p);
        d.functionLike = stop < text.size() && text[stop] == '(';
        const LineScan scan = scanLine(text, stop);
        if (!scan.simple)
            return std::nullopt;
        end = scan.lineEnd;
        setValue(d, scan.value);
        return true;
    }
    if (include && p < text.size() && (text[p] == '"' || text[p] == '<')) {
        const char close = text[p] == '"' ? '"' : '>';
        std::size_t stop = p + 1;
        while (stop < text.size() && text[stop] != close && text[stop] != '\n')
            ++stop;
        if (stop < text.size() && text[stop] == close && stop > p + 1) {
            d.kind = Directive::Kind::include;
            d.name = text.substr(p + 1, stop - p - 1);
            d.angled = close == '>';
            keep = true;
            p = stop + 1;
        }
    }
    const LineScan scan = scanLine(text, p);
    if (!scan.endsHere)
        return std::nullopt;
    end = scan.lineEnd;
    return keep;
}

// The LF bytes of [from, to), eight at a time: line numbers are wanted for
// every directive, and between directives lie megabytes of other text.
unsigned countLineFeeds(const char* from, const char* to)
{
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    unsigned count = 0;
    while (to - from >= 8) {
        std::uint64_t word;
        std::memcpy(&word, from, 8);
        const std::uint64_t x = word ^ (ones * '\n');  // a zero byte for each LF
        // The top bit of each byte that is not zero; the multiplication adds
        // those eight bits up in the top byte.
        const std::uint64_t nonZero = (((x & low7) + low7) | x) & ~low7;
        count += 8 - static_cast<unsigned>((((nonZero >> 7) * ones) >> 56) & 0xFF);
        from += 8;
    }
    for (; from < to; ++from)
        count += *from == '\n';
    return count;
}

// Whether only blanks stand between the start of p's line and p.
bool startsItsLine(std::string_view text, std::size_t p)
{
    while (p > 0) {
        const char c = text[p - 1];
        if (c == '\n')
            return true;
        if (c != ' ' && c != '\t' && c != '\f' && c != '\v' && c != '\r')
            return false;
        --p;
    }
    return true;
}

}  // namespace

bool DirectiveReader::next(Directive& directive, std::deque<std::string>& spelled)
{
    while (pos_ < text_.size()) {
        const void* found = std::memchr(text_.data() + pos_, '#', text_.size() - pos_);
        if (found == nullptr)
            break;
        const std::size_t hash = static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
        if (!startsItsLine(text_, hash)) {
            pos_ = hash + 1;
            continue;
        }
        line_ += countLineFeeds(text_.data() + counted_, text_.data() + hash);
        counted_ = hash;

        directive = Directive();
        directive.line = line_;
        std::size_t end = hash + 1;
        std::optional<bool> keep = readQuickly(text_, hash + 1, directive, end);
        if (!keep) {
            directive = Directive();
            directive.line = line_;
            keep = readSlowly(text_, hash + 1, directive, spelled, end);
        }
        pos_ = std::max(end, hash + 1);
        if (*keep)
            return true;
    }
    pos_ = text_.size();
    return false;
}

FileDirectives readDirectives(std::string_view text)
{
    FileDirectives file;
    DirectiveReader reader(text);
    Directive directive;
    while (reader.next(directive, file.spelled))
        file.directives.push_back(directive);
    return file;
}
