#include "index/directive_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

    // The bytes from here that get() would give one by one as they stand,
    // taken at once: outside a literal, up to a blank or a byte that may
    // start a splice, a comment, a literal or the line's end.
    std::string_view plainRun()
    {
        if (quote_ != 0)
            return {};
        const std::size_t from = pos_;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\\' || c == '\n' || c == '/' || c == '"' || c == '\'' || isBlank(static_cast<unsigned char>(c)))
                break;
            ++pos_;
        }
        return text_.substr(from, pos_ - from);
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
    // No splice, no comment left open, and no literal beside a comment: this
    // scan does not follow literals, in which /* opens no comment.
    bool endsHere = false;
    bool simple = false;
    // endsHere, with a literal and no comment: the trimmed line is the value
    // as the careful reading spells it where its blanks are single spaces.
    bool literalAlone = false;
    std::string_view value;  // when simple or literalAlone: before the first comment, trimmed
};

// The first LF, '/', '"' or '\'' of [p, stop), or stop: sixteen bytes at a
// time, as most directive lines hold none of them but their LF.
const char* firstOfLineEndSlashOrQuote(const char* p, const char* stop)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i slash = _mm_set1_epi8('/');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i apostrophe = _mm_set1_epi8('\'');
    for (; stop - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, slash)),
                                         _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, apostrophe)));
        if (const int mask = _mm_movemask_epi8(any); mask != 0)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; p < stop; ++p)
        if (*p == '\n' || *p == '/' || *p == '"' || *p == '\'')
            return p;
    return stop;
}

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
    // Up to the first byte that may change the state below, none changes it.
    p = firstOfLineEndSlashOrQuote(p, stop);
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
    scan.endsHere = !open && !spliced && !(literal && valueEnd != nullptr);
    scan.simple = scan.endsHere && !literal && !textAfterComment;
    scan.literalAlone = scan.endsHere && literal && valueEnd == nullptr;
    if (scan.simple || scan.literalAlone) {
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

}  // namespace

// One directive line, read by either reading.
struct DirectiveLine {
    // Field by field: the compiler clears the whole of a defaulted one with
    // rep stos, which costs more than the rest of a short directive.
    DirectiveLine() { clear(); }
    DirectiveLine(const DirectiveLine&) = default;
    DirectiveLine& operator=(const DirectiveLine&) = default;
    void clear()
    {
        keyword = Keyword::other;
        kept = false;
        text = {};
        directive.kind = Directive::Kind::define;
        directive.line = 0;
        directive.name = {};
        directive.value = {};
        directive.functionLike = false;
        directive.valueTooLong = false;
        directive.angled = false;
        directive.conditions = {};
        directive.fallback = false;
    }

    enum class Keyword { other, define, include, if_, ifdef, ifndef, elif, else_, endif };
    Keyword keyword = Keyword::other;
    bool kept = false;  // directive holds a define, an include or an unclosed include
    Directive directive;
    // A conditional's text after its keyword, comments out, at most nMaxValue
    // bytes: a view into the text, or into spelled when it had to be rebuilt.
    // Not read for #else and #endif, and the quick reading leaves it empty.
    std::string_view text;
};

namespace {

using Keyword = DirectiveLine::Keyword;

Keyword keywordOf(std::string_view word)
{
    // By length first: asked of every directive of a tree.
    switch (word.size()) {
    case 2: return word == "if" ? Keyword::if_ : Keyword::other;
    case 4: return word == "elif" ? Keyword::elif : word == "else" ? Keyword::else_ : Keyword::other;
    case 5: return word == "ifdef" ? Keyword::ifdef : word == "endif" ? Keyword::endif : Keyword::other;
    case 6: return word == "define" ? Keyword::define : word == "ifndef" ? Keyword::ifndef : Keyword::other;
    case 7: return word == "include" ? Keyword::include : Keyword::other;
    default: return Keyword::other;
    }
}

bool isConditional(Keyword k) { return k != Keyword::other && k != Keyword::define && k != Keyword::include; }

// The whole directive after its '#' through LogicalLine; spelled keeps what
// had to be rebuilt. Returns where the line ends.
std::size_t readCarefully(std::string_view text, std::size_t afterHash, DirectiveLine& read,
                          std::deque<std::string>& spelled)
{
    Directive& d = read.directive;
    LogicalLine line(text, afterHash);
    line.skipBlanks();
    read.keyword = keywordOf(line.name());
    if (read.keyword == Keyword::define) {
        d.kind = Directive::Kind::define;
        line.skipBlanks();
        if (isNameStart(line.peek())) {
            read.kept = true;
            d.name = spelled.emplace_back(line.name());
            d.functionLike = line.peek() == '(';
            std::string value;
            bool pendingBlank = false;
            for (;;) {
                // Most of a long definition's bytes come in runs that need
                // nothing done to them.
                if (const std::string_view run = line.plainRun(); !run.empty()) {
                    if (d.valueTooLong)
                        continue;
                    if (pendingBlank)
                        value += ' ';
                    pendingBlank = false;
                    value += run;
                    if (value.size() > nMaxValue) {
                        d.valueTooLong = true;
                        value = std::string();
                    }
                    continue;
                }
                const int c = line.get();
                if (c == endOfLine)
                    break;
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
    } else if (read.keyword == Keyword::include) {
        line.skipBlanks();
        const int open = line.peek();
        if (open == '"' || open == '<') {
            line.get();
            const int close = open == '"' ? '"' : '>';
            std::string name;
            int c = line.get();
            for (; c != endOfLine && c != close; c = line.get())
                name += static_cast<char>(c);
            d.angled = open == '<';
            if (c == close && !name.empty()) {
                read.kept = true;
                d.kind = Directive::Kind::include;
                d.name = spelled.emplace_back(std::move(name));
            } else if (c == endOfLine) {
                while (!name.empty() && isBlank(static_cast<unsigned char>(name.back())))
                    name.pop_back();  // the CR of a CR LF
                read.kept = true;
                d.kind = Directive::Kind::unclosedInclude;
                d.name = spelled.emplace_back(std::move(name));
            }
        }
    } else if (isConditional(read.keyword)) {
        std::string rest;
        for (int c = line.get(); c != endOfLine; c = line.get())
            if (rest.size() < nMaxValue)
                rest += static_cast<char>(c);
        read.text = trimmed(spelled.emplace_back(std::move(rest)));
    }
    line.skipRest();
    return line.position();
}

// Blanks as the careful reading takes them: spaces, tabs, CR, form feeds.
std::size_t skipSpacesAndTabs(std::string_view text, std::size_t p)
{
    while (p < text.size() && isBlank(static_cast<unsigned char>(text[p])))
        ++p;
    return p;
}

std::size_t nameEnd(std::string_view text, std::size_t p)
{
#if defined(__SSE2__)
    // Sixteen bytes at a time: the names of a Windows header are long, and a
    // byte loop pays a mispredicted branch at the end of each.
    const char* const begin = text.data();
    const __m128i letterBias = _mm_set1_epi8(static_cast<char>(-128 - 'a'));
    const __m128i letterLimit = _mm_set1_epi8(static_cast<char>(-128 + 26));
    const __m128i digitBias = _mm_set1_epi8(static_cast<char>(-128 - '0'));
    const __m128i digitLimit = _mm_set1_epi8(static_cast<char>(-128 + 10));
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i underscore = _mm_set1_epi8('_');
    for (; p + 16 <= text.size(); p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + p));
        // (x - first) - 128, wrapped to a signed byte, is below count - 128
        // just where x is one of the count bytes from first on.
        const __m128i letter =
            _mm_cmplt_epi8(_mm_add_epi8(_mm_or_si128(bytes, caseBit), letterBias), letterLimit);
        const __m128i digit = _mm_cmplt_epi8(_mm_add_epi8(bytes, digitBias), digitLimit);
        const __m128i name = _mm_or_si128(_mm_or_si128(letter, digit), _mm_cmpeq_epi8(bytes, underscore));
        if (const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(name)) & 0xFFFF; other != 0)
            return p + static_cast<std::size_t>(__builtin_ctz(other));
    }
#endif
    while (p < text.size() && isNameChar(static_cast<unsigned char>(text[p])))
        ++p;
    return p;
}

bool mayHideSomething(std::string_view text, std::size_t p)
{
    return p < text.size() && (text[p] == '\\' || text[p] == '/');
}

// Whether value's only blanks are single spaces, so that the careful
// reading, which makes each run of blanks one space, spells it the same.
bool blanksAreSingleSpaces(std::string_view value)
{
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == ' ' ? i > 0 && value[i - 1] == ' ' : isBlank(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// What the quick reading made of a line: the whole directive, or nothing
// worth keeping, or a line it leaves to the careful reading (a splice or a
// comment where it does not look).
enum class QuickReading { read, needsCare };

// The directive after its '#' straight from the text; end is where its line ends.
QuickReading readQuickly(std::string_view text, std::size_t afterHash, DirectiveLine& read, std::size_t& end)
{
    Directive& d = read.directive;
    std::size_t p = skipSpacesAndTabs(text, afterHash);
    const std::size_t keywordEnd = nameEnd(text, p);
    if (mayHideSomething(text, keywordEnd))
        return QuickReading::needsCare;
    read.keyword = keywordOf(text.substr(p, keywordEnd - p));
    const bool define = read.keyword == Keyword::define;
    const bool include = read.keyword == Keyword::include;
    p = skipSpacesAndTabs(text, keywordEnd);
    if (read.keyword == Keyword::else_ || read.keyword == Keyword::endif) {
        // What follows them is never read (most often a comment naming
        // the condition): only where the line ends matters.
        const LineScan scan = scanLine(text, p);
        if (!scan.endsHere)
            return QuickReading::needsCare;
        end = scan.lineEnd;
        return QuickReading::read;
    }
    if (read.keyword != Keyword::other && mayHideSomething(text, p))
        return QuickReading::needsCare;
    if (define && p < text.size() && isNameStart(static_cast<unsigned char>(text[p]))) {
        const std::size_t stop = nameEnd(text, p);
        if (mayHideSomething(text, stop))
            return QuickReading::needsCare;
        d.kind = Directive::Kind::define;
        d.name = text.substr(p, stop - p);
        d.functionLike = stop < text.size() && text[stop] == '(';
        const LineScan scan = scanLine(text, stop);
        if (!scan.simple && !(scan.literalAlone && blanksAreSingleSpaces(scan.value)))
            return QuickReading::needsCare;
        end = scan.lineEnd;
        setValue(d, scan.value);
        read.kept = true;
        return QuickReading::read;
    }
    if (isConditional(read.keyword)) {
        const LineScan scan = scanLine(text, p);
        if (!scan.simple)
            return QuickReading::needsCare;
        end = scan.lineEnd;
        read.text = trimmed(scan.value.substr(0, nMaxValue));
        return QuickReading::read;
    }
    if (include && p < text.size() && (text[p] == '"' || text[p] == '<')) {
        const char close = text[p] == '"' ? '"' : '>';
        std::size_t stop = p + 1;
        while (stop < text.size() && text[stop] != close && text[stop] != '\n')
            ++stop;
        d.angled = close == '>';
        const std::string_view name = text.substr(p + 1, stop - p - 1);
        if (d.angled && (name.find("/*") != std::string_view::npos || name.find("//") != std::string_view::npos))
            return QuickReading::needsCare;  // a comment in <...>: the careful reading's to say
        if (stop < text.size() && text[stop] == close && stop > p + 1) {
            d.kind = Directive::Kind::include;
            d.name = text.substr(p + 1, stop - p - 1);
            read.kept = true;
            p = stop + 1;
        } else if (stop == text.size() || text[stop] == '\n') {
            // The name runs to the end of its line; what a splice or a
            // comment there would change is the careful reading's to say.
            return QuickReading::needsCare;
        }
    }
    const LineScan scan = scanLine(text, p);
    if (!scan.endsHere)
        return QuickReading::needsCare;
    end = scan.lineEnd;
    return QuickReading::read;
}

// The LF bytes of [from, to), sixteen or eight at a time: line numbers are
// wanted for every directive, and between directives lie megabytes of other
// text (every byte of a tree passes here).
unsigned countLineFeeds(const char* from, const char* to)
{
#if defined(__SSE2__)
    unsigned counted = 0;
    const __m128i lf = _mm_set1_epi8('\n');
    while (to - from >= 16) {
        // Each byte lane counts its LFs (a match is -1) up to 255 times,
        // then the lanes are summed.
        __m128i lanes = _mm_setzero_si128();
        for (int n = 0; n < 255 && to - from >= 16; ++n, from += 16)
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), lf));
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        counted += static_cast<unsigned>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
    }
    for (; from < to; ++from)
        counted += *from == '\n';
    return counted;
#else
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
#endif
}

#if defined(__SSE2__)
// The bits set in a 16-bit mask, without the POPCNT instruction that plain
// x86-64 lacks (its library call costs more than this).
unsigned bitsSet16(unsigned x)
{
    x -= (x >> 1) & 0x5555u;
    x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
    x = (x + (x >> 4)) & 0x0F0Fu;
    return (x + (x >> 8)) & 0x1Fu;
}
#endif

// The first '#' of [from, to), or to, with the LF bytes before it added to
// lines: one pass over the text between directives, where nearly all of a
// tree's bytes lie, rather than a search and a count.
const char* findHashCountingLines(const char* from, const char* to, unsigned& lines)
{
#if defined(__SSE2__)
    const __m128i hash = _mm_set1_epi8('#');
    const __m128i lf = _mm_set1_epi8('\n');
    // The LFs of the first n bytes of 16, where a '#' stands.
    const auto feedsBefore = [&](__m128i bytes, unsigned n) {
        return bitsSet16(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf))) & ((1u << n) - 1));
    };
    while (to - from >= 32) {
        // 32 bytes a step; each byte lane counts up to 254 LFs (two a step),
        // then the lanes are summed.
        __m128i lanes = _mm_setzero_si128();
        const char* found = nullptr;
        for (int n = 0; n < 127 && to - from >= 32; ++n, from += 32) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
            const unsigned hashes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, hash))) |
                                    static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, hash))) << 16;
            if (hashes != 0) {
                const unsigned at = static_cast<unsigned>(__builtin_ctz(hashes));
                lines += at < 16 ? feedsBefore(low, at) : feedsBefore(low, 16) + feedsBefore(high, at - 16);
                found = from + at;
                break;
            }
            lanes = _mm_sub_epi8(_mm_sub_epi8(lanes, _mm_cmpeq_epi8(low, lf)), _mm_cmpeq_epi8(high, lf));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        lines += static_cast<unsigned>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
        if (found != nullptr)
            return found;
    }
#endif
    for (; from < to && *from != '#'; ++from)
        lines += *from == '\n';
    return from;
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

namespace {

std::size_t skipBlanks(std::string_view text, std::size_t p)
{
    while (p < text.size() && isBlank(static_cast<unsigned char>(text[p])))
        ++p;
    return p;
}

// The NAME of a condition that is only "defined(NAME)", "defined NAME" or,
// with negated, "!defined(NAME)", blanks anywhere between; else an empty view.
std::string_view definedName(std::string_view text, bool negated)
{
    std::size_t p = skipBlanks(text, 0);
    if (negated) {
        if (p >= text.size() || text[p] != '!')
            return {};
        p = skipBlanks(text, p + 1);
    }
    if (text.substr(p, 7) != "defined")
        return {};
    p = skipBlanks(text, p + 7);
    const bool parenthesized = p < text.size() && text[p] == '(';
    if (parenthesized)
        p = skipBlanks(text, p + 1);
    if (p >= text.size() || !isNameStart(static_cast<unsigned char>(text[p])))
        return {};
    const std::size_t nameStart = p;
    p = nameEnd(text, p);
    const std::string_view name = text.substr(nameStart, p - nameStart);
    p = skipBlanks(text, p);
    if (parenthesized) {
        if (p >= text.size() || text[p] != ')')
            return {};
        p = skipBlanks(text, p + 1);
    }
    return p == text.size() ? name : std::string_view();
}

// Whether text, joined to others by &&, needs parentheses to keep its
// meaning: it holds || or ?: outside any parentheses.
bool needsParentheses(std::string_view text)
{
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (depth == 0 && (c == '?' || (c == '|' && i + 1 < text.size() && text[i + 1] == '|')))
            return true;
    }
    return false;
}

// text appended with each run of blanks as one space.
void appendWithSingleBlanks(std::string& out, std::string_view text)
{
    bool pendingBlank = false;
    for (const char c : text) {
        if (isBlank(static_cast<unsigned char>(c))) {
            pendingBlank = true;
            continue;
        }
        if (pendingBlank)
            out += ' ';
        pendingBlank = false;
        out += c;
    }
}

}  // namespace

void DirectiveReader::appendBranch(std::string& out, const Branch& b, bool negated)
{
    if (!negated && b.written) {
        appendWithSingleBlanks(out, b.text);
        return;
    }
    const bool isDefined = (b.form == Branch::Form::defined) != negated;
    if (b.form == Branch::Form::expression) {
        out += "!(";
        appendWithSingleBlanks(out, b.text);
        out += ')';
        return;
    }
    out += isDefined ? "defined(" : "!defined(";
    out += b.name;
    out += ')';
}

void DirectiveReader::onConditional(const DirectiveLine& line)
{
    const bool first = !seenConditional_;
    seenConditional_ = true;
    Branch branch;
    if (line.keyword == Keyword::ifdef || line.keyword == Keyword::ifndef) {
        branch.form = line.keyword == Keyword::ifdef ? Branch::Form::defined : Branch::Form::notDefined;
        branch.name = line.text.substr(0, nameEnd(line.text, 0));
        branch.written = false;
    } else {
        branch.text = line.text;
        if (const std::string_view name = definedName(line.text, false); !name.empty()) {
            branch.form = Branch::Form::defined;
            branch.name = name;
        } else if (const std::string_view negatedName = definedName(line.text, true); !negatedName.empty()) {
            branch.form = Branch::Form::notDefined;
            branch.name = negatedName;
        }
    }
    switch (line.keyword) {
    case Keyword::if_:
    case Keyword::ifdef:
    case Keyword::ifndef: {
        Group group;
        group.firstBranch = static_cast<std::uint32_t>(branches_.size());
        group.branchCount = 1;
        if (branch.form == Branch::Form::notDefined)
            group.fallbackName = branch.name;
        branches_.push_back(branch);
        guardPending_ = first && !seenDefine_ && groups_.empty() && line.keyword == Keyword::ifndef &&
                        !branch.name.empty();
        groups_.push_back(group);
        return;
    }
    case Keyword::elif:
        if (!groups_.empty() && !groups_.back().inElse) {
            Group& group = groups_.back();
            branches_.push_back(branch);
            ++group.branchCount;
            group.fallbackName = {};
            knownGroups_ = std::min(knownGroups_, groups_.size() - 1);
        }
        return;
    case Keyword::else_:
        if (!groups_.empty()) {
            Group& group = groups_.back();
            group.inElse = true;
            group.fallbackName = {};
            knownGroups_ = std::min(knownGroups_, groups_.size() - 1);
        }
        return;
    case Keyword::endif:
        if (!groups_.empty()) {
            branches_.resize(groups_.back().firstBranch);
            groups_.pop_back();
            knownGroups_ = std::min(knownGroups_, groups_.size());
        }
        return;
    default: return;
    }
}

bool DirectiveReader::isFallback(std::string_view name) const
{
    for (const Group& g : groups_)
        if (!g.fallbackName.empty() && g.fallbackName == name)
            return true;
    return false;
}

bool lastDirectiveIsEndif(std::string_view text)
{
    std::size_t p = text.size();
    while (p > 0) {
        const std::size_t hash = text.rfind('#', p - 1);
        if (hash == std::string_view::npos)
            return false;
        if (startsItsLine(text, hash)) {
            const std::size_t start = skipSpacesAndTabs(text, hash + 1);
            return text.substr(start, nameEnd(text, start) - start) == "endif";
        }
        p = hash;
    }
    return false;
}

bool DirectiveReader::lastDirectiveIsEndif() const
{
    return fileEndsWithEndif_ >= 0 ? fileEndsWithEndif_ == 1 : ::lastDirectiveIsEndif(text_);
}

void DirectiveReader::keepOpenGroups(std::deque<std::string>& spelled)
{
    auto keep = [&](std::string_view& view) {
        if (!view.empty())
            view = spelled.emplace_back(view);
    };
    for (Branch& b : branches_) {
        keep(b.text);
        keep(b.name);
    }
    for (Group& g : groups_)
        keep(g.fallbackName);  // joined is in spelled already
}

void DirectiveReader::resume(std::string_view text)
{
    text_ = text;
    pos_ = 0;
    line_ = 1;
}

std::string_view DirectiveReader::conditions(std::deque<std::string>& spelled)
{
    // Only the innermost group changes (#elif, #else) or comes and goes, so
    // the groups whose text is known are those below the first that is not;
    // each text is made once, from the one below it.
    for (std::size_t k = knownGroups_; k < groups_.size(); ++k) {
        Group& g = groups_[k];
        const std::string_view below = k == 0 ? std::string_view() : groups_[k - 1].joined;
        const bool belowAlone = k > 0 && groups_[k - 1].aloneNeedsParentheses;
        if (g.guard) {
            g.joined = below;
            g.aloneNeedsParentheses = belowAlone;
            continue;
        }
        std::string& part = scratch_;
        part.clear();
        const std::size_t earlier = g.inElse ? g.branchCount : g.branchCount - 1;
        for (std::size_t b = 0; b < earlier; ++b) {
            if (b > 0)
                part += " && ";
            appendBranch(part, branches_[g.firstBranch + b], true);
        }
        bool partNeedsParentheses = false;
        if (!g.inElse) {
            const Branch& current = branches_[g.firstBranch + g.branchCount - 1];
            if (earlier > 0) {
                part += " && (";
                appendBranch(part, current, false);
                part += ')';
            } else {
                appendBranch(part, current, false);
                partNeedsParentheses = current.written && needsParentheses(current.text);
            }
        }
        if (below.empty()) {
            g.joined = spelled.emplace_back(part);
            g.aloneNeedsParentheses = partNeedsParentheses;
            continue;
        }
        std::string joined;
        joined.reserve(below.size() + part.size() + 8);
        if (belowAlone)
            joined.append("(").append(below).append(")");
        else
            joined.append(below);
        joined += " && ";
        if (partNeedsParentheses)
            joined.append("(").append(part).append(")");
        else
            joined.append(part);
        g.joined = spelled.emplace_back(std::move(joined));
        g.aloneNeedsParentheses = false;
    }
    knownGroups_ = groups_.size();
    return groups_.empty() ? std::string_view() : groups_.back().joined;
}

bool DirectiveReader::next(Directive& directive, std::deque<std::string>& spelled)
{
    while (pos_ < text_.size()) {
        const char* const found = findHashCountingLines(text_.data() + pos_, text_.data() + text_.size(), line_);
        const std::size_t hash = static_cast<std::size_t>(found - text_.data());
        if (hash == text_.size())
            break;
        if (!startsItsLine(text_, hash)) {
            pos_ = hash + 1;
            continue;
        }

        DirectiveLine read;
        std::size_t end = hash + 1;
        const unsigned lineOfHash = line_;
        unsigned lineAfter = line_;
        if (reading_ == Reading::carefulOnly || readQuickly(text_, hash + 1, read, end) == QuickReading::needsCare) {
            read.clear();
            end = readCarefully(text_, hash + 1, read, spelled);
            // Only a careful reading goes on past a line end (a splice, a
            // comment): the quick one stops at the first.
            lineAfter += countLineFeeds(text_.data() + hash, text_.data() + end);
        }
        pos_ = std::max(end, hash + 1);
        line_ = lineAfter;

        if (isConditional(read.keyword)) {
            const bool guardWasPending = guardPending_;
            onConditional(read);
            if (guardWasPending)
                guardPending_ = false;  // something came between the #ifndef and its #define
            continue;
        }
        if (guardPending_) {
            guardPending_ = false;
            if (read.kept && read.directive.kind == Directive::Kind::define && groups_.size() == 1 &&
                read.directive.name == groups_.front().fallbackName && lastDirectiveIsEndif()) {
                groups_.front().guard = true;
                knownGroups_ = 0;
            }
        }
        if (!read.kept)
            continue;
        seenDefine_ |= read.directive.kind == Directive::Kind::define;
        directive = read.directive;
        directive.line = lineOfHash;
        if (directive.kind == Directive::Kind::define) {
            if (!conditionsWhenAsked_)
                directive.conditions = conditions(spelled);
            directive.fallback = isFallback(directive.name);
        }
        return true;
    }
    pos_ = text_.size();
    return false;
}

FileDirectives readDirectives(std::string_view text, Reading reading)
{
    FileDirectives file;
    DirectiveReader reader(text, reading);
    Directive directive;
    while (reader.next(directive, file.spelled))
        file.directives.push_back(directive);
    return file;
}
