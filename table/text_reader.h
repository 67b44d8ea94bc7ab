// Reading the header as text, in the line pieces the scan matches one by one.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

class ByteSource;

// Text mode over raw bytes: CR LF becomes LF (also when the pair is split
// between two reads), a lone CR stays, the first 0x1A ends the text, nothing
// else is changed. A piece ends after its first LF, after nMaxPiece characters
// or at the end of the text.
class TextReader {
public:
    static constexpr std::size_t nMaxPiece = 199;        // the piece buffer of 200 less its zero byte
    static constexpr std::size_t nChunk = 64 * 1024;     // bytes asked of the source per read

    explicit TextReader(ByteSource& source);
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // The next piece, valid until the next call; false at the end of the text.
    // Errors of the source (CFileException) pass through.
    bool nextPiece(std::string_view& piece);

private:
    void fill();

    ByteSource& source_;
    std::unique_ptr<char[]> buffer_;
    char* begin_;          // the first text byte not yet handed out
    char* end_;            // the end of the translated text
    bool heldCR_ = false;  // a CR ended the last read; what follows decides its fate
    bool atEof_ = false;   // the source is done, or a 0x1A was met
};
