/*
 * Gets memory from private anonymous mappings or, for small blocks, from malloc, and gives it back
 * the same way, with the size as the only record of which it was.
 */
#include "index/mapped_blocks.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

void MappedBytesDeleter::operator()(char* bytes) const noexcept { ::munmap(bytes, size); }

MappedBytes mapBytes(std::size_t size)
{
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    return MappedBytes(static_cast<char*>(mapped), MappedBytesDeleter{size});
}

void* allocateBlock(std::size_t bytes)
{
    if (bytes < nMappedBlock) {
        // malloc(0) may return null, which would pass for exhausted memory here.
        if (void* block = std::malloc(bytes == 0 ? 1 : bytes))
            return block;
        throw std::bad_alloc();
    }
    void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    return mapped;
}

void freeBlock(void* block, std::size_t bytes) noexcept
{
    // bytes must be the size allocated: 65535 goes to free, 65536 to munmap.
    if (bytes < nMappedBlock)
        std::free(block);
    else
        ::munmap(block, bytes);
}
