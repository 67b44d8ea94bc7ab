/*
 * Feeds raw bytes through TextReader and checks the pieces that come out: CR LF turned into LF,
 * the text ended by 0x1A, a cut after each LF or 199 characters. Expected pieces come from
 * hand-written tables or from referencePieces, which sees the whole content at once and so knows
 * no read boundaries. The same content goes through a MemorySource in chunks of many sizes, where
 * a result that depends on the split shows as a difference. nextPieceStartingWith is held to the
 * same model, but its line ends are unconverted, so its texts are compared up to there.
 */
#include "table/text_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "scan_fakes.h"
#include "table/exceptions.h"
#include "table/header_scan.h"
#include "table/piece_match.h"

namespace {

// Copies each view into a string before the next call, so the result does not depend on the
// reader's memory. Taking the source by reference lets a caller set failAt_ before the run or look
// at reads_ after it.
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
        // Only a CR with an LF right behind it is dropped, so "a\r\r\n" keeps its first CR and
        // becomes "a\r\n". A CR before 0x1A or at the very end has no LF behind it and stays.
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
            continue;
        text += raw[i];
    }
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        piece += c;
        // The length is counted after the CRs are gone: 198 characters and CR LF make one piece of
        // 199, while 199 characters and an LF make a full piece and then a piece holding the LF
        // alone.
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

std::vector<std::string> textsStartingWithHash(const std::string& content, std::function<std::size_t()> chunkSize)
{
    MemorySource source(content, std::move(chunkSize));
    TextReader reader(source);
    std::vector<std::string> texts;
    std::string_view text;
    while (reader.nextPieceStartingWith('#', text))
        texts.emplace_back(text);
    return texts;
}

// Headers made of the bits that matter: definitions, line ends of all kinds,
// stray '#', NULs and lines long enough to be cut.
std::string randomHeader(std::mt19937& random)
{
    static const char* const bits[] = {
        "#define", " ", "\t", "WM_", "SIZE", "0x", "1F", "\r\n", "\n", "\r", "#", "/* # */", "(NUL)",
    };
    std::string header;
    const int count = std::uniform_int_distribution<int>(0, 400)(random);
    for (int i = 0; i < count; ++i) {
        // The upper bound is inclusive, so k can be one past the last index; that extra value
        // stands for a run of 1 to 260 x, which alone can pass the 199 limit. The last entry,
        // (NUL), is only a marker: its index adds a real zero byte, which a C string could not
        // carry.
        const std::size_t k = std::uniform_int_distribution<std::size_t>(0, std::size(bits))(random);
        if (k == std::size(bits))
            header += std::string(std::uniform_int_distribution<std::size_t>(1, 260)(random), 'x');
        else if (k == std::size(bits) - 1)
            header += '\0';
        else
            header += bits[k];
    }
    return header;
}

}  // namespace

TEST(TextReader, TextModeRules)
{
    struct Case {
        const char* what;
        std::string raw;
        Pieces pieces;
    };
    // A literal is split after \x1A where a hex digit follows, as the d would be read as part of
    // the escape. The content with a NUL is built with its length, 5, or it would end at the a.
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
    // The CR is byte nChunk of the content and its LF the next one, so the reader cannot tell what
    // the CR is until it has read again.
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
            // In every third trial each LF becomes a c, so cuts come from the 199 limit alone and
            // no CR has an LF behind it.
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
    // Each line has 25 bytes, so the text is at most 24 bytes over four chunks: four full reads,
    // one for the rest and one that finds the end make six.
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
    // The first line ends at byte 9, inside the third chunk of 4, so it comes out whole. The next
    // piece has only the bytes "lin" before offset 12, and the error must surface instead of that
    // fragment.
    source.failAt_ = 12;
    TextReader reader(source);
    std::string_view piece;
    ASSERT_TRUE(reader.nextPiece(piece));
    EXPECT_EQ(piece, "line one\n");
    EXPECT_THROW(reader.nextPiece(piece), CFileException);
}

// What nextPieceStartingWith hands out is the piece as the file has it: the
// same start, the same bytes up to the line end, and a line end that may still
// be CR LF (or its CR alone where the piece is full) with more text after it.
TEST(TextReader, PiecesStartingWithAByteAreTheFilteredPieces)
{
    std::mt19937 random(1994);
    for (int trial = 0; trial < 400; ++trial) {
        const std::string raw = randomHeader(random);
        Pieces expected;
        for (const std::string& piece : referencePieces(raw))
            if (piece.front() == '#')
                expected.push_back(piece);
        std::uniform_int_distribution<std::size_t> chunk(1, 300);
        const std::vector<std::string> chunkings[] = {
            textsStartingWithHash(raw, nullptr),
            textsStartingWithHash(raw, fixedChunks(1)),
            textsStartingWithHash(raw, [&] { return chunk(random); }),
        };
        for (const std::vector<std::string>& texts : chunkings) {
            SCOPED_TRACE("trial " + std::to_string(trial));
            ASSERT_EQ(texts.size(), expected.size());
            for (std::size_t i = 0; i < texts.size(); ++i) {
                const std::string& piece = expected[i];
                const std::string& text = texts[i];
                ASSERT_LE(text.size(), TextReader::nMaxPiece);
                const bool hasLF = piece.back() == '\n';
                const std::string body = hasLF ? piece.substr(0, piece.size() - 1) : piece;
                ASSERT_EQ(text.substr(0, body.size()), body) << "piece " << i;
                // No LF means the piece was cut at 199 or the content ended, so there is no line
                // end to differ in and the text must match whole.
                if (!hasLF) {
                    EXPECT_EQ(text, piece);
                } else {
                    ASSERT_GT(text.size(), body.size());
                    const char end = text[body.size()];
                    EXPECT_TRUE(end == '\n' || (end == '\r' && (text.size() == body.size() + 1 ||
                                                                 text[body.size() + 1] == '\n')));
                }
                // Matching has to give the same answer on the raw text as on the converted piece,
                // whatever the text has after its line end.
                const PieceMatch a = matchPiece(text, msgType);
                const PieceMatch b = matchPiece(piece, msgType);
                EXPECT_EQ(a.count, b.count);
                EXPECT_EQ(a.name, b.name);
                EXPECT_EQ(a.messageId, b.messageId);
            }
        }
    }
}

TEST(TextReader, PieceStartsInsideLongLines)
{
    // A '#' is a piece start at a line's start and every 199 characters on;
    // anywhere else it is passed over.
    std::string line = "#a" + std::string(197, 'x') + "#b" + std::string(100, 'y') + "#c\r\n";
    // The first line starts pieces at #a and, 199 characters on, at #b; #c comes 102 characters
    // after that and is passed over. The 198 z and the LF fill one piece exactly, so #d starts the
    // next.
    line += std::string(198, 'z') + "\r\n#d\n";
    EXPECT_EQ(textsStartingWithHash(line, nullptr).size(), 3u);
    const std::vector<std::string> texts = textsStartingWithHash(line, fixedChunks(7));
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].substr(0, 2), "#a");
    EXPECT_EQ(texts[1].substr(0, 2), "#b");
    EXPECT_EQ(texts[2], "#d\n");
}
