// The one reading of UTF-8 that every output of the command line uses: the
// rows' escapes and JSON's "_bytes" members must agree on which bytes break a
// name.
#pragma once

#include <cstddef>
#include <string_view>

// The length of the well-formed UTF-8 sequence at the start of text, with its
// code point, or 0 when there is none there: an empty text, a stray
// continuation byte, a sequence cut short, an overlong form, a surrogate or a
// value above U+10FFFF.
std::size_t utf8Sequence(std::string_view text, char32_t& codePoint);

// Whether text is well-formed UTF-8 throughout.
bool isValidUtf8(std::string_view text);

// Characters that a terminal takes as commands, or that turn the text after
// them around: the C1 controls (U+009B starts a control sequence as ESC [
// does) and the bidirectional embeddings, overrides and isolates.
constexpr bool isHiddenControl(char32_t c)
{
    return (c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}
