#include "table/piece_match.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "table/char_class.h"

namespace {

struct ByteTable {
    bool is[256];
    constexpr bool operator[](unsigned char c) const { return is[c]; }
};

constexpr ByteTable whiteTable(bool withNul)
{
    ByteTable table{};
    for (int c = 0; c < 256; ++c)
        table.is[c] = isWhite(static_cast<unsigned char>(c)) || (withNul && c == 0);
    return table;
}

constexpr ByteTable kWhite = whiteTable(false);
constexpr ByteTable kWhiteOrNul = whiteTable(true);

// Eight bytes at a time where the first in memory is the lowest in the word.
constexpr bool kWordAtATime = std::endian::native == std::endian::little;
constexpr std::uint64_t kOnes = 0x0101010101010101ull;

std::uint64_t load8(const char* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A read position over the piece; a NUL counts as its end, as it ends a C string.
class Cursor {
public:
    explicit Cursor(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool atEnd() const { return p_ == end_ || *p_ == '\0'; }
    unsigned char peek() const { return static_cast<unsigned char>(*p_); }
    const char* position() const { return p_; }
    void advance() { ++p_; }
    std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
    void skip(std::size_t n) { p_ += n; }

    // A NUL is no white space, so these stop at it as at the end. Only here
    // can the cursor pass an LF, and a piece ends with its first LF.
    void skipWhite()
    {
        for (;;) {
            if constexpr (kWordAtATime) {
                // Runs of blanks eight at a time.
                while (left() >= 8) {
                    const std::uint64_t other = load8(p_) ^ (kOnes * ' ');
                    if (other != 0) {
                        p_ += std::countr_zero(other) / 8;
                        break;
                    }
                    p_ += 8;
                }
            }
            if (p_ == end_ || !kWhite[static_cast<unsigned char>(*p_)])
                return;
            if (*p_++ == '\n') {
                end_ = p_;
                return;
            }
        }
    }
    void skipName()
    {
        if constexpr (kWordAtATime) {
            while (left() >= 8) {
                // A byte below 0x21 (white space, NUL or a rare control byte)
                // flags the lowest such byte exactly.
                const std::uint64_t v = load8(p_);
                const std::uint64_t low = (v - kOnes * 0x21) & ~v & (kOnes * 0x80);
                if (low == 0) {
                    p_ += 8;
                    continue;
                }
                p_ += std::countr_zero(low) / 8;
                if (kWhiteOrNul[static_cast<unsigned char>(*p_)])
                    return;
                ++p_;  // a control byte, part of the name
            }
        }
        while (p_ != end_ && !kWhiteOrNul[static_cast<unsigned char>(*p_)])
            ++p_;
    }

private:
    const char* p_;
    const char* end_;
};

enum class Literal { matched, mismatch, ended };

Literal matchLiteral(Cursor& in, std::string_view literal)
{
    for (char c : literal) {
        if (in.atEnd())
            return Literal::ended;
        if (*in.position() != c)
            return Literal::mismatch;
        in.advance();
    }
    return Literal::matched;
}

// The failure before the first conversion: -1 when the input ran out, 0 when a
// character did not match.
int failureBeforeName(Literal result) { return result == Literal::ended ? -1 : 0; }

}  // namespace

PieceMatch matchPiece(std::string_view piece, std::string_view prefix)
{
    PieceMatch result;
    Cursor in(piece);

    // The usual case in one comparison; the literal holds no NUL or LF, so
    // equal bytes cannot hide the end of the piece.
    static constexpr char kDefine[] = "#define";
    constexpr std::size_t nDefine = sizeof kDefine - 1;
    if (in.left() >= nDefine && std::memcmp(in.position(), kDefine, nDefine) == 0) {
        in.skip(nDefine);
    } else if (Literal r = matchLiteral(in, kDefine); r != Literal::matched) {
        result.count = failureBeforeName(r);
        return result;
    }
    in.skipWhite();
    if (Literal r = matchLiteral(in, prefix); r != Literal::matched) {
        result.count = failureBeforeName(r);
        return result;
    }

    in.skipWhite();
    if (in.atEnd()) {
        result.count = -1;
        return result;
    }
    const char* nameStart = in.position();
    in.skipName();
    result.name = std::string_view(nameStart, static_cast<std::size_t>(in.position() - nameStart));
    result.count = 1;

    in.skipWhite();
    if (matchLiteral(in, "0x") != Literal::matched)
        return result;

    in.skipWhite();
    bool negative = false;
    if (!in.atEnd() && (in.peek() == '+' || in.peek() == '-')) {
        negative = in.peek() == '-';
        in.advance();
    }
    if (!in.atEnd() && in.peek() == '0') {
        Cursor afterZero = in;
        afterZero.advance();
        if (!afterZero.atEnd() && (afterZero.peek() == 'x' || afterZero.peek() == 'X')) {
            afterZero.advance();
            in = afterZero;
        }
    }
    std::uint32_t value = 0;
    bool anyDigit = false;
    for (int digit; !in.atEnd() && (digit = hexDigitValue(in.peek())) >= 0; in.advance()) {
        value = (value << 4) | static_cast<std::uint32_t>(digit);
        anyDigit = true;
    }
    if (!anyDigit)
        return result;

    WORD id = static_cast<WORD>(value & 0xFFFFu);
    if (negative)
        id = static_cast<WORD>(0x10000u - id);  // modulo 65536, so -0 stays 0
    result.messageId = id;
    result.count = 2;
    return result;
}

IncludeMatch matchIncludePiece(std::string_view piece)
{
    IncludeMatch result;
    const std::size_t stop = piece.find_first_of(std::string_view("\n\0", 2));
    if (stop != std::string_view::npos)
        piece = piece.substr(0, stop);
    auto skipBlanks = [&piece](std::size_t at) {
        while (at < piece.size() && (piece[at] == ' ' || piece[at] == '\t'))
            ++at;
        return at;
    };
    if (piece.empty() || piece.front() != '#')
        return result;
    std::size_t at = skipBlanks(1);
    constexpr std::string_view kInclude = "include";
    if (piece.substr(at, kInclude.size()) != kInclude)
        return result;
    at = skipBlanks(at + kInclude.size());
    if (at >= piece.size() || (piece[at] != '"' && piece[at] != '<'))
        return result;  // include_next, a macro, or nothing
    const char close = piece[at] == '<' ? '>' : '"';
    const std::size_t end = piece.find(close, at + 1);
    if (end == std::string_view::npos || end == at + 1)
        return result;
    result.matched = true;
    result.angled = close == '>';
    result.name = piece.substr(at + 1, end - at - 1);
    return result;
}
