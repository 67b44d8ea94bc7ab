#include "cli/escape.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "table/rows.h"

TEST(Escape, ControlBytesAndBackslash)
{
    const std::pair<std::string, std::string> cases[] = {
        {"WM_SIZE", "WM_SIZE"},
        {"A\tB", "A\\tB"},
        {"A\nB", "A\\nB"},
        {"A\rB", "A\\rB"},
        {"A\\B", "A\\\\B"},
        {"A\\tB", "A\\\\tB"},  // a literal backslash-t stays readable as such
        {std::string("A\0B", 3), "A\\x00B"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        {"\x1b[31m", "\\x1b[31m"},
        {"", ""},
    };
    for (const auto& [raw, escaped] : cases)
        EXPECT_EQ(escapeText(raw), escaped) << testing::PrintToString(raw);
}

TEST(Escape, Utf8PassesButC1AndBidirectionalControlsAndBadBytesDoNot)
{
    const std::pair<std::string, std::string> cases[] = {
        {"caf\xc3\xa9", "caf\xc3\xa9"},                      // U+00E9 passes
        {"\xe2\x82\xac \xf0\x9f\x98\x80", "\xe2\x82\xac \xf0\x9f\x98\x80"},  // U+20AC, U+1F600
        {"\xc2\xa0", "\xc2\xa0"},                            // U+00A0, just past the C1 controls
        {"\xc2\x80\xc2\x9b\xc2\x9f", "\\u0080\\u009b\\u009f"},     // C1 controls, CSI among them
        {"a\xe2\x80\xae" "b", "a\\u202eb"},                     // right-to-left override
        {"\xe2\x80\xaa\xe2\x80\xad", "\\u202a\\u202d"},
        {"\xe2\x81\xa6\xe2\x81\xa9", "\\u2066\\u2069"},         // isolates
        {"\xe2\x80\xa9\xe2\x80\xaf", "\xe2\x80\xa9\xe2\x80\xaf"},  // neighbours U+2029, U+202F
        {"\xe2\x81\xa5\xe2\x81\xaa", "\xe2\x81\xa5\xe2\x81\xaa"},  // and U+2065, U+206A
        {"\x9b[31m", "\\x9b[31m"},                           // a lone C1 byte, as an 8-bit terminal reads it
        {"\x80\xff\xfe", "\\x80\\xff\\xfe"},
        {"\xc3", "\\xc3"},                                    // cut short at the end
        {"\xe2\x80", "\\xe2\\x80"},
        {"\xc3(", "\\xc3("},                                  // cut short by an ASCII byte
        {"\xe2\x28\xa1", "\\xe2(\\xa1"},
        {"\xc0\xaf", "\\xc0\\xaf"},                           // overlong '/'
        {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                  // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},         // above U+10FFFF
        {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},               // U+10FFFF itself
        {"\xff\xc3\xa9", "\\xff\xc3\xa9"},                     // a good sequence right after a bad byte
        {"\xc2\xc2\x9b", "\\xc2\\u009b"},
    };
    for (const auto& [raw, escaped] : cases)
        EXPECT_EQ(escapeText(raw), escaped) << testing::PrintToString(raw);
}

namespace {

// A plain decoder for the checks below: the code points of well-formed UTF-8,
// or nullopt for any other text.
std::optional<std::vector<char32_t>> decodeUtf8(std::string_view text)
{
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        const unsigned char lead = b(i);
        const std::size_t length = lead < 0x80         ? 1
                                   : lead >> 5 == 0x6  ? 2
                                   : lead >> 4 == 0xE  ? 3
                                   : lead >> 3 == 0x1E ? 4
                                                       : 0;
        if (length == 0 || i + length > text.size())
            return std::nullopt;
        char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) {
            if (b(i + k) >> 6 != 0x2)
                return std::nullopt;
            c = (c << 6) | (b(i + k) & 0x3F);
        }
        static const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return std::nullopt;
        points.push_back(c);
        i += length;
    }
    return points;
}

bool isControlForATerminal(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

// Every text of one to three bytes whose first byte is any byte and whose last
// bytes lead into the ranges that matter: what comes out is well-formed UTF-8
// without a control, and text that was already such passes unchanged.
TEST(Escape, OutputIsAlwaysWellFormedAndFreeOfControls)
{
    std::vector<std::string> texts;
    for (int a = 0; a < 256; ++a) {
        texts.emplace_back(1, static_cast<char>(a));
        for (int b = 0; b < 256; ++b) {
            texts.push_back({static_cast<char>(a), static_cast<char>(b)});
            if (a == 0xE2 || a == 0xE0 || a == 0xED || a == 0xF4)
                for (int c : {0x00, 0x41, 0x80, 0x8f, 0x90, 0xa6, 0xa9, 0xaa, 0xae, 0xbf, 0xc0})
                    texts.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
        }
    }
    int failures = 0;
    for (const std::string& text : texts) {
        const std::string escaped = escapeText(text);
        const auto points = decodeUtf8(escaped);
        bool ok = points.has_value();
        for (const char32_t c : points.value_or(std::vector<char32_t>{}))
            ok &= !isControlForATerminal(c);
        const auto original = decodeUtf8(text);
        bool plain = original.has_value() && text.find('\\') == std::string::npos;
        for (const char32_t c : original.value_or(std::vector<char32_t>{}))
            plain &= !isControlForATerminal(c);
        ok &= !plain || escaped == text;
        if (!ok && ++failures <= 10)
            ADD_FAILURE() << testing::PrintToString(text) << " gave " << testing::PrintToString(escaped);
    }
}

TEST(Escape, RowKeepsItsOwnTabAndNumber)
{
    const std::string name("WM_A\tB\n\0C", 9);
    EXPECT_EQ(escapeRow(formatRow(name, 0x030B)), "WM_A\\tB\\n\\x00C\t0x030b");
    EXPECT_EQ(rowName(formatRow(name, 1)), name);
    EXPECT_EQ(escapeRow(formatRow("", 0)), "\t0x0000");
}

// The copy of a plain name must be exactly what escaping gives, for every byte
// a name may hold and after what the output already holds.
TEST(Escape, AppendedRowIsTheEscapedRow)
{
    std::vector<std::string> names = {"", "WM_SIZE", "WM_A\\B", "WM_\xC3\xA9", "WM_\xC2\x9B", std::string("WM_\0", 4)};
    for (int b = 0; b < 256; ++b)
        names.push_back("WM_" + std::string(1, static_cast<char>(b)) + "X");
    for (const std::string& name : names) {
        std::string out = "before\n";
        appendEscapedRow(out, name, 0xC0DE);
        EXPECT_EQ(out, "before\n" + escapeRow(formatRow(name, 0xC0DE))) << testing::PrintToString(name);
    }
}

TEST(Escape, QuotedNamesEmptyAndBlankTextsVisibly)
{
    EXPECT_EQ(quoted(""), "''");
    EXPECT_EQ(quoted("  "), "'  '");
    EXPECT_EQ(quoted("1\n2"), "'1\\n2'");
}
