// Reading the header as text, in the line pieces the scan matches one by one.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

class ByteSource;

// Text mode over raw bytes: CR LF becomes LF (also when the pair is split
// between two reads), a lone CR stays, the first 0x1A ends the text, nothing
// else is changed. A piece ends after its first LF, after nMaxPiece characters
// or at the end of the text.
//
// The bytes are never copied to fold CR LF: a CR LF pair can only end a line,
// so every other byte keeps its place in the line, and the pair is folded only
// in a piece that is handed out. One reader serves either nextPiece or
// nextPieceStartingWith, not both.
class TextReader {
public:
    static constexpr std::size_t nMaxPiece = 199;     // the piece buffer of 200 less its zero byte
    static constexpr std::size_t nChunk = 256 * 1024;  // bytes asked of the source per read

    explicit TextReader(ByteSource& source);
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // The next piece, valid until the next call; false at the end of the text.
    // Errors of the source (CFileException) pass through.
    bool nextPiece(std::string_view& piece);

    // The next piece whose first byte is first, passing over the others as
    // calling nextPiece until one begins with it would; but it looks only at
    // the bytes equal to first, so the pieces in between cost next to nothing.
    // To spare the search for its end, text is the piece as the file has it:
    // it may run on past the piece's LF (nMaxPiece bytes at most), and a CR LF
    // that ends the piece is left unfolded, or stands cut to its CR when the
    // piece fills nMaxPiece. So text reads like the piece for a reader that
    // takes CR as white space and stops after the first LF, as matchPiece does.
    bool nextPieceStartingWith(char first, std::string_view& text)
    {
        // Inline for the usual find: first at the start of a line, well inside
        // what has been read.
        char* from = begin_ + passed_;
        auto* found = static_cast<char*>(std::memchr(from, first, static_cast<std::size_t>(end_ - from)));
        if (found != nullptr && found != begin_ && found[-1] == '\n' &&
            static_cast<std::size_t>(end_ - found) >= nMaxRawPiece) {
            begin_ = found;
            passed_ = 1;
            text = std::string_view(found, nMaxPiece);
            return true;
        }
        return findPieceStartingWith(first, text, from, found);
    }

private:
    static constexpr std::size_t nMaxRawPiece = nMaxPiece + 1;  // a piece with its CR LF

    bool findPieceStartingWith(char first, std::string_view& text, char* from, char* found);
    void fill();

    ByteSource& source_;
    std::unique_ptr<char[]> buffer_;
    char* begin_;          // the start of the next piece
    char* end_;            // the end of the bytes read so far
    bool atEof_ = false;   // the source is done, or a 0x1A was met
    std::size_t passed_ = 0;  // bytes from begin_ on that nextPieceStartingWith has looked at
};
