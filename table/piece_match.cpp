#include "table/piece_match.h"

#include <cstdint>

#include "table/char_class.h"

namespace {

// A read position over the piece; a NUL counts as its end, as it ends a C string.
class Cursor {
public:
    explicit Cursor(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool atEnd() const { return p_ == end_ || *p_ == '\0'; }
    unsigned char peek() const { return static_cast<unsigned char>(*p_); }
    const char* position() const { return p_; }
    void advance() { ++p_; }

    void skipWhite()
    {
        while (!atEnd() && isWhite(peek()))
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

    if (Literal r = matchLiteral(in, "#define"); r != Literal::matched) {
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
    while (!in.atEnd() && !isWhite(in.peek()))
        in.advance();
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
