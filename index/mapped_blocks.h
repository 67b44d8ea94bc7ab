// Blocks a reading thread maps for itself instead of taking them from the
// heap: the buffers it reuses from file to file. From the heap they would
// stay with the thread's heap once the thread ends, given back only by a trim
// that walks every free chunk of every heap and issues a call per chunk, each
// a flush of every core the process runs on; a mapping goes back whole, one
// munmap, when it is freed. Pages never written are never resident.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

// Bytes mapped whole (nullptr when there is no memory to map), unmapped by
// their deleter.
struct MappedBytesDeleter {
    std::size_t size = 0;
    void operator()(char* bytes) const noexcept;
};
using MappedBytes = std::unique_ptr<char[], MappedBytesDeleter>;
MappedBytes mapBytes(std::size_t size);  // throws std::bad_alloc

// For a vector that may grow large: a block of at least nMappedBlock bytes
// is mapped, a smaller one is the heap's.
inline constexpr std::size_t nMappedBlock = 64 << 10;
void* allocateBlock(std::size_t bytes);
void freeBlock(void* block, std::size_t bytes) noexcept;

template <class T>
struct MappedAllocator {
    using value_type = T;
    using is_always_equal = std::true_type;

    MappedAllocator() = default;
    template <class U>
    MappedAllocator(const MappedAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n) { return static_cast<T*>(allocateBlock(n * sizeof(T))); }
    void deallocate(T* at, std::size_t n) noexcept { freeBlock(at, n * sizeof(T)); }

    template <class U>
    friend bool operator==(const MappedAllocator&, const MappedAllocator<U>&) noexcept
    {
        return true;
    }
};
