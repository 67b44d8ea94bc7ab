#include "table/text_reader.h"

#include <cstring>

#include "table/header_scan.h"

namespace {

// Room for one read, the held CR and a piece's worth of text carried over.
constexpr std::size_t nBuffer = TextReader::nChunk + TextReader::nMaxPiece + 1;

// Turns every CR LF in [first, last) into LF, in place; the new end.
char* foldCRLF(char* first, char* last)
{
    char* cr = static_cast<char*>(std::memchr(first, '\r', static_cast<std::size_t>(last - first)));
    if (cr == nullptr)
        return last;
    char* out = cr;
    char* in = cr;
    while (in != last) {
        // in points at a CR; copy it unless an LF follows.
        if (in + 1 != last && in[1] == '\n')
            ++in;
        char* next = static_cast<char*>(std::memchr(in + 1, '\r', static_cast<std::size_t>(last - in - 1)));
        char* stop = next ? next : last;
        const std::size_t n = static_cast<std::size_t>(stop - in);
        std::memmove(out, in, n);
        out += n;
        in = stop;
    }
    return out;
}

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
        const std::size_t window = available < nMaxPiece ? available : nMaxPiece;
        if (void* lf = std::memchr(begin_, '\n', window)) {
            char* stop = static_cast<char*>(lf) + 1;
            piece = std::string_view(begin_, static_cast<std::size_t>(stop - begin_));
            begin_ = stop;
            return true;
        }
        if (available >= nMaxPiece || (atEof_ && available > 0)) {
            piece = std::string_view(begin_, window);
            begin_ += window;
            return true;
        }
        if (atEof_)
            return false;
        fill();
    }
}

// Moves the unfinished piece to the front, reads once more and translates what
// came in.
void TextReader::fill()
{
    const std::size_t carried = static_cast<std::size_t>(end_ - begin_);
    std::memmove(buffer_.get(), begin_, carried);
    begin_ = buffer_.get();
    end_ = begin_ + carried;

    char* fresh = end_;
    char* last = fresh;
    if (heldCR_) {
        *last++ = '\r';
        heldCR_ = false;
    }
    const std::size_t room = static_cast<std::size_t>(buffer_.get() + nBuffer - last);
    const std::size_t got = source_.read(last, room < nChunk ? room : nChunk);
    if (got == 0)
        atEof_ = true;
    last += got;

    if (char* eof = static_cast<char*>(std::memchr(fresh, 0x1A, static_cast<std::size_t>(last - fresh)))) {
        last = eof;
        atEof_ = true;
    }
    // A CR at the end of a read waits for the next byte, unless there is none.
    if (!atEof_ && last != fresh && last[-1] == '\r') {
        --last;
        heldCR_ = true;
    }
    end_ = foldCRLF(fresh, last);
}
