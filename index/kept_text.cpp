#include "index/kept_text.h"

#include <algorithm>
#include <cstring>
#include <iterator>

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
    free_ = blocks_.emplace_back(new char[bytes]).get();
    left_ = bytes;
}

void KeptText::adopt(KeptText&& other)
{
    blocks_.insert(blocks_.end(), std::make_move_iterator(other.blocks_.begin()),
                   std::make_move_iterator(other.blocks_.end()));
    other.blocks_.clear();
    other.free_ = nullptr;
    other.left_ = 0;
}
