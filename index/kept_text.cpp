#include "index/kept_text.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

thread_local KeptTextPool* tPool = nullptr;

}  // namespace

KeptTextPool::Use::Use(KeptTextPool& pool) : before_(tPool) { tPool = &pool; }

KeptTextPool::Use::~Use() { tPool = before_; }

char* KeptTextPool::take(std::size_t bytes, std::shared_ptr<const void>& piece)
{
    // Larger texts would leave too much of a piece unused: the heap's.
    if (bytes > nPiece / 8)
        return nullptr;
    if (bytes > left_) {
        void* mapped = ::mmap(nullptr, nPiece, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        try {
            piece_ = std::shared_ptr<const void>(mapped, [](const void* p) { ::munmap(const_cast<void*>(p), nPiece); });
        } catch (...) {
            ::munmap(mapped, nPiece);
            throw;
        }
        free_ = static_cast<char*>(mapped);
        left_ = nPiece;
    }
    char* at = free_;
    free_ += bytes;
    left_ -= bytes;
    piece = piece_;
    return at;
}

std::string_view KeptText::keep(std::string_view text)
{
    if (text.empty())
        return {};
    if (text.size() > left_) {
        // A text larger than a block gets one of its own, so that the rest of
        // the current block is not lost.
        if (text.size() > nMaxBlock / 4) {
            // The order of blocks does not matter: free_ stays in its own.
            auto& own = blocks_.emplace_back(new char[text.size()]);
            std::memcpy(own.get(), text.data(), text.size());
            return {own.get(), text.size()};
        }
        // Small files' texts take small blocks; the blocks grow with the file.
        nextBlock_ = std::min(nMaxBlock, std::max(nextBlock_ * 2, text.size()));
        free_ = blocks_.emplace_back(new char[nextBlock_]).get();
        left_ = nextBlock_;
    }
    char* at = free_;
    std::memcpy(at, text.data(), text.size());
    free_ += text.size();
    left_ -= text.size();
    return {at, text.size()};
}

void KeptText::reserve(std::size_t bytes)
{
    if (bytes <= left_)
        return;
    if (tPool != nullptr) {
        std::shared_ptr<const void> piece;
        if (char* at = tPool->take(bytes, piece)) {
            if (pieces_.empty() || pieces_.back() != piece)
                pieces_.push_back(std::move(piece));
            free_ = at;
            left_ = bytes;
            return;
        }
    }
    free_ = blocks_.emplace_back(new char[bytes]).get();
    left_ = bytes;
}

void KeptText::adopt(KeptText&& other)
{
    blocks_.insert(blocks_.end(), std::make_move_iterator(other.blocks_.begin()),
                   std::make_move_iterator(other.blocks_.end()));
    other.blocks_.clear();
    // A piece shared by files taken one after another is held once.
    for (std::shared_ptr<const void>& piece : other.pieces_)
        if (pieces_.empty() || pieces_.back() != piece)
            pieces_.push_back(std::move(piece));
    other.pieces_.clear();
    other.free_ = nullptr;
    other.left_ = 0;
}
