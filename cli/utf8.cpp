/*
 * Reads UTF-8 one sequence at a time: utf8Sequence judges the front of a text, and isValidUtf8
 * walks the whole by the lengths it returns.
 */
#include "cli/utf8.h"

namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::size_t utf8Sequence(std::string_view text, char32_t& codePoint)
{
    if (text.empty())
        return 0;
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = at(0);
    std::size_t length = 0;
    unsigned char low = 0x80;  // the bounds of the second byte, which rule out
    unsigned char high = 0xBF; // overlong forms, surrogates and too large values
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    // C0 and C1 are left out because they could only begin overlong forms of values below 0x80.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size is tested first, so at(1) never reads past the end.
    if (text.size() < length || at(1) < low || at(1) > high)
        return 0;
    // The shift leaves the lead's payload bits: for E2 82 AC the mask is 0x0F, and value goes 0x2,
    // 0x82, 0x20AC.
    char32_t value = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if (!isContinuation(at(k)))
            return 0;
        value = (value << 6) | (at(k) & 0x3F);
    }
    // Set only on success; a return of 0 leaves the caller's codePoint untouched.
    codePoint = value;
    return length;
}

bool isValidUtf8(std::string_view text)
{
    while (!text.empty()) {
        char32_t ignored = 0;
        const std::size_t length = utf8Sequence(text, ignored);
        if (length == 0)
            return false;
        text.remove_prefix(length);
    }
    // An empty text gets here at once and counts as valid.
    return true;
}
