// Matching one line piece of the header against "#define <prefix>%s 0x%x", with
// the outcome a scanf-style scan of that pattern gives.
#pragma once

#include <string_view>

#include "table/types.h"

struct PieceMatch {
    // 2: name and number read; 1: the name only; 0: the piece failed before the
    // name; -1: the piece ended before the name with everything up to there matching.
    int count = 0;
    std::string_view name;  // without the prefix; a view into the piece, set when count >= 1
    WORD messageId = 0;     // set when count == 2
};

// The piece is matched from its first byte; a NUL ends the text it sees, and
// so does its first LF, which may be followed by any text (a piece holds an LF
// only as its last character). The name is the longest run of bytes that are
// not white space (any length); the number keeps the low 16 bits of its hex
// digits, negated modulo 65536 after '-'.
PieceMatch matchPiece(std::string_view piece, std::string_view prefix);

// An #include line of a header that defines no message itself, whose
// includes the scan then follows.
struct IncludeMatch {
    bool matched = false;
    std::string_view name;  // between the quotes or the angle brackets; a view into the piece
    bool angled = false;    // <name>, not "name"
};

// A piece that begins with '#' (nothing skipped before it, as for a
// definition), then blanks or tabs, "include", blanks or tabs, and "name" or
// <name> closed on the same line. #include_next and an include through a
// macro are no such line. The piece ends at its first LF or NUL, as for
// matchPiece, so an #include of more than a piece's length is not met.
IncludeMatch matchIncludePiece(std::string_view piece);
