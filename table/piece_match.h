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
