#include "table/text_reader.h"

#include <string.h>  // memrchr

#include <cstring>

#include "table/header_scan.h"

namespace {

// Room for one read and an unfinished piece carried over, which a CR LF at
// its end makes one byte longer in the file.
constexpr std::size_t nBuffer = TextReader::nChunk + TextReader::nMaxPiece + 1;

}  // namespace

TextReader::TextReader(ByteSource& source)
    : source_(source), buffer_(new char[nBuffer]), begin_(buffer_.get()), end_(buffer_.get())
{
}

TextReader::~TextReader() = default;

bool TextReader::nextPiece(std::string_view& piece)
{
    for (;;) {
        const std::size_t available = static_cast<std::size_t>(end_ - begin_);
        const std::size_t window = available < nMaxRawPiece ? available : nMaxRawPiece;
        if (void* found = std::memchr(begin_, '\n', window)) {
            const std::size_t lf = static_cast<std::size_t>(static_cast<char*>(found) - begin_);
            const bool crlf = lf > 0 && begin_[lf - 1] == '\r';
            if (lf < nMaxPiece || crlf) {
                if (crlf)
                    begin_[lf - 1] = '\n';  // fold the pair in place
                piece = std::string_view(begin_, crlf ? lf : lf + 1);
                begin_ += lf + 1;
                return true;
            }
        }
        // No line end within reach: a full piece, or the last one.
        if (available >= nMaxRawPiece || (atEof_ && available > 0)) {
            const std::size_t size = available < nMaxPiece ? available : nMaxPiece;
            piece = std::string_view(begin_, size);
            begin_ += size;
            return true;
        }
        if (atEof_)
            return false;
        fill();
    }
}

// found is where first was found from from on, or null.
bool TextReader::findPieceStartingWith(char first, std::string_view& text, char* from, char* found)
{
    // begin_ stays at a piece start; the bytes from begin_ up to from hold no
    // piece that begins with first, but for the one at begin_ when it was
    // handed out last time.
    for (;; found = static_cast<char*>(std::memchr(from, first, static_cast<std::size_t>(end_ - from)))) {
        if (found == nullptr) {
            if (atEof_) {
                begin_ = end_;
                passed_ = 0;
                return false;
            }
            // Keep only the piece that holds the last byte, then read on. No
            // byte kept needs another look.
            if (end_ != begin_) {
                char* lf = static_cast<char*>(memrchr(begin_, '\n', static_cast<std::size_t>(end_ - begin_)));
                char* lineStart = lf ? lf + 1 : begin_;
                if (end_ != lineStart)
                    begin_ = lineStart + static_cast<std::size_t>(end_ - 1 - lineStart) / nMaxPiece * nMaxPiece;
                else
                    begin_ = end_;
            }
            const std::size_t kept = static_cast<std::size_t>(end_ - begin_);
            fill();
            from = begin_ + kept;
            continue;
        }

        std::size_t column = 0;  // how far found is past the start of its piece
        if (found != begin_ && found[-1] != '\n') {
            char* lf = static_cast<char*>(memrchr(begin_, '\n', static_cast<std::size_t>(found - begin_)));
            char* lineStart = lf ? lf + 1 : begin_;
            column = static_cast<std::size_t>(found - lineStart) % nMaxPiece;
        }
        begin_ = found - column;
        if (column != 0) {
            from = found + 1;
            continue;
        }

        const std::size_t available = static_cast<std::size_t>(end_ - begin_);
        if (available < nMaxRawPiece && !atEof_ && std::memchr(begin_, '\n', available) == nullptr) {
            fill();  // the piece may go on past what has been read
            from = begin_;
            continue;
        }
        text = std::string_view(begin_, available < nMaxPiece ? available : nMaxPiece);
        passed_ = 1;
        return true;
    }
}

// Moves the unfinished piece to the front and reads once more, up to the
// first 0x1A.
void TextReader::fill()
{
    const std::size_t carried = static_cast<std::size_t>(end_ - begin_);
    std::memmove(buffer_.get(), begin_, carried);
    begin_ = buffer_.get();
    end_ = begin_ + carried;

    const std::size_t room = static_cast<std::size_t>(buffer_.get() + nBuffer - end_);
    const std::size_t got = source_.read(end_, room < nChunk ? room : nChunk);
    if (got == 0) {
        atEof_ = true;
        return;
    }
    if (void* eof = std::memchr(end_, 0x1A, got)) {
        end_ = static_cast<char*>(eof);
        atEof_ = true;
        return;
    }
    end_ += got;
}
