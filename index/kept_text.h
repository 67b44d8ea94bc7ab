// Text kept for views into it: the names and values of definitions, copied out
// of a header's read buffer so that the buffer can be reused for the next
// piece and memory follows what is kept, not the size of the files.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

class KeptText {
public:
    KeptText() = default;
    KeptText(KeptText&&) noexcept = default;
    KeptText& operator=(KeptText&&) noexcept = default;

    // A copy of text that stays where it is for the life of this object (and
    // of any object that adopts it).
    std::string_view keep(std::string_view text);

    // Makes room for bytes more in one block of just that size unless the
    // current one has it, so texts kept in a batch waste nothing.
    void reserve(std::size_t bytes);

    // Takes over other's blocks; views into them stay valid.
    void adopt(KeptText&& other);

private:
    static constexpr std::size_t nMaxBlock = 64 * 1024;
    std::size_t nextBlock_ = 2048;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    std::size_t left_ = 0;
};
