// Text kept for views into it: the names and values of definitions, copied out
// of a header's read buffer so that the buffer can be reused for the next
// piece and memory follows what is kept, not the size of the files.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

class KeptTextPool;

class KeptText {
public:
    KeptText() = default;
    KeptText(KeptText&&) noexcept = default;
    KeptText& operator=(KeptText&&) noexcept = default;

    // A copy of text that stays where it is for the life of this object (and
    // of any object that adopts it).
    std::string_view keep(std::string_view text);

    // Makes room for bytes more in one block of just that size unless the
    // current one has it, so texts kept in a batch waste nothing. On a
    // thread that uses a KeptTextPool the room comes from the pool's piece.
    void reserve(std::size_t bytes);

    // Takes over other's blocks; views into them stay valid.
    void adopt(KeptText&& other);

private:
    static constexpr std::size_t nMaxBlock = 64 * 1024;
    std::size_t nextBlock_ = 2048;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<std::shared_ptr<const void>> pieces_;  // a pool's, shared with other texts
    char* free_ = nullptr;
    std::size_t left_ = 0;
};

// Room for the texts kept on one thread, taken from large pieces the pool
// maps itself, each given back whole (one munmap) when the last text in it
// goes. A reading thread's texts outlive the arrays it makes beside them:
// from the heap, each would keep the freed arrays around it from coming
// together, and giving those back would take a call per hole, each a flush
// of every core the process runs on. Pages of a piece never written are
// never resident.
class KeptTextPool {
public:
    KeptTextPool() = default;
    KeptTextPool(const KeptTextPool&) = delete;
    KeptTextPool& operator=(const KeptTextPool&) = delete;

    // While it lives, texts kept on this thread take their room from pool.
    class Use {
    public:
        explicit Use(KeptTextPool& pool);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        KeptTextPool* before_;
    };

private:
    friend class KeptText;
    static constexpr std::size_t nPiece = 1 << 20;
    // bytes of room in the current piece (a fresh one when it has too
    // little), or nullptr when bytes are too many for a piece, or no piece
    // can be mapped: those come from the heap.
    char* take(std::size_t bytes, std::shared_ptr<const void>& piece);

    std::shared_ptr<const void> piece_;
    char* free_ = nullptr;
    std::size_t left_ = 0;
};
