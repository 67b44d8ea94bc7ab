#include "table/text_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "scan_fakes.h"
#include "table/exceptions.h"

namespace {

std::vector<std::string> piecesOf(ByteSource& source)
{
    TextReader reader(source);
    std::vector<std::string> pieces;
    std::string_view piece;
    while (reader.nextPiece(piece))
        pieces.emplace_back(piece);
    return pieces;
}

std::vector<std::string> piecesOf(const std::string& content, std::function<std::size_t()> chunkSize = {})
{
    MemorySource source(content, std::move(chunkSize));
    return piecesOf(source);
}

// The text-mode rules done the slow, obvious way over the whole content.
std::vector<std::string> referencePieces(const std::string& raw)
{
    std::string text;
    for (std::size_t i = 0; i < raw.size() && raw[i] != '\x1A'; ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
            continue;
        text += raw[i];
    }
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        piece += c;
        if (c == '\n' || piece.size() == 199) {
            pieces.push_back(piece);
            piece.clear();
        }
    }
    if (!piece.empty())
        pieces.push_back(piece);
    return pieces;
}

std::function<std::size_t()> fixedChunks(std::size_t n)
{
    return [n] { return n; };
}

using Pieces = std::vector<std::string>;

}  // namespace

TEST(TextReader, TextModeRules)
{
    struct Case {
        const char* what;
        std::string raw;
        Pieces pieces;
    };
    const Case cases[] = {
        {"empty file", "", {}},
        {"0x1A first", "\x1A#define WM_X 0x1\n", {}},
        {"CR LF to LF", "a\r\nb\r\n", {"a\n", "b\n"}},
        {"lone CR kept", "a\rb\n", {"a\rb\n"}},
        {"CR at the very end kept", "a\r", {"a\r"}},
        {"CR CR LF", "a\r\r\n", {"a\r\n"}},
        {"LF CR", "a\n\rb", {"a\n", "\rb"}},
        {"0x1A mid-line ends the text", "a\nbc\x1A" "d\n", {"a\n", "bc"}},
        {"CR before 0x1A stays", "a\r\x1A\n", {"a\r"}},
        {"last line without LF", "a\nb", {"a\n", "b"}},
        {"NUL and high bytes unchanged", std::string("a\0\xFF\x80\n", 5), {std::string("a\0\xFF\x80\n", 5)}},
        {"empty lines", "\n\n", {"\n", "\n"}},
        {"199 characters and LF", std::string(199, 'x') + "\n", {std::string(199, 'x'), "\n"}},
        {"198 characters and CR LF fit one piece", std::string(198, 'x') + "\r\n", {std::string(198, 'x') + "\n"}},
        {"250 characters and LF", std::string(250, 'y') + "\n", {std::string(199, 'y'), std::string(51, 'y') + "\n"}},
        {"398 characters", std::string(398, 'z'), {std::string(199, 'z'), std::string(199, 'z')}},
    };
    for (const Case& c : cases) {
        for (std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{200}}) {
            SCOPED_TRACE(std::string(c.what) + ", chunk " + std::to_string(chunk));
            EXPECT_EQ(piecesOf(c.raw, chunk ? fixedChunks(chunk) : nullptr), c.pieces);
        }
    }
}

TEST(TextReader, CRLFSplitAtTheReadBoundary)
{
    // The first read is exactly one chunk and ends in the CR.
    std::string raw(TextReader::nChunk - 1, 'a');
    raw += "\r\nb\r";
    raw += "\n";
    const Pieces pieces = piecesOf(raw);
    ASSERT_FALSE(pieces.empty());
    EXPECT_EQ(pieces, referencePieces(raw));
    EXPECT_EQ(pieces[pieces.size() - 2].back(), '\n');
    EXPECT_EQ(pieces.back(), "b\n");
}

TEST(TextReader, MatchesTheRulesForAnyChunking)
{
    std::mt19937 random(20240611);
    const char alphabet[] = {'a', 'b', '#', ' ', '\r', '\r', '\n', '\n', '\0', '\xFF'};
    for (int trial = 0; trial < 400; ++trial) {
        std::string raw;
        const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 1500)(random);
        const bool longLines = trial % 3 == 0;
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t k = std::uniform_int_distribution<std::size_t>(0, sizeof alphabet - 1)(random);
            raw += longLines && alphabet[k] == '\n' ? 'c' : alphabet[k];
        }
        if (trial % 10 == 0 && !raw.empty())
            raw[std::uniform_int_distribution<std::size_t>(0, raw.size() - 1)(random)] = '\x1A';

        const Pieces expected = referencePieces(raw);
        SCOPED_TRACE("trial " + std::to_string(trial));
        EXPECT_EQ(piecesOf(raw, fixedChunks(1)), expected);
        std::uniform_int_distribution<std::size_t> chunk(1, 300);
        EXPECT_EQ(piecesOf(raw, [&] { return chunk(random); }), expected);
        EXPECT_EQ(piecesOf(raw), expected);
    }
}

TEST(TextReader, ReadsLargeTextInFewReads)
{
    std::string raw;
    while (raw.size() < 4 * TextReader::nChunk)
        raw += "#define WM_PAINT 0x000F\r\n";
    MemorySource source(raw);
    EXPECT_EQ(piecesOf(source), referencePieces(raw));
    EXPECT_LE(source.reads_, 6);  // big reads, not one per line
}

TEST(TextReader, StopsReadingAt0x1A)
{
    // Reading past the 0x1A would hit the error.
    MemorySource source("a\n\x1A" "b\n");
    source.failAt_ = 6;
    EXPECT_EQ(piecesOf(source), (Pieces{"a\n"}));
}

TEST(TextReader, ReadErrorPassesThrough)
{
    MemorySource source("line one\nline two\n", fixedChunks(4));
    source.failAt_ = 12;
    TextReader reader(source);
    std::string_view piece;
    ASSERT_TRUE(reader.nextPiece(piece));
    EXPECT_EQ(piece, "line one\n");
    EXPECT_THROW(reader.nextPiece(piece), CFileException);
}
