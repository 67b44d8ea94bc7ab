#include "table/bulk_heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

void reserveBulkHeap(std::size_t bytes)
{
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t nHuge = 2u << 20;
    const std::size_t nPages = (bytes + nHuge / 2) / nHuge;
    if (nPages == 0)
        return;
    // Large blocks from the heap rather than from a mapping each (which the
    // allocator would unmap again when they are freed), and the heap never
    // given back while the process runs.
    if (mallopt(M_MMAP_THRESHOLD, 64 << 20) == 0 || mallopt(M_TRIM_THRESHOLD, 256 << 20) == 0)
        return;
    const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
    if (before == static_cast<std::uintptr_t>(-1))
        return;
    // The heap grown by one block of the pages and one more to align in,
    // freed at once: its top stays where it grew, untouched but for the
    // block's header. (volatile: a pair the compiler would otherwise leave out.)
    void* volatile block = std::malloc((nPages + 2) * nHuge);
    std::free(block);
    const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t first = (before + nHuge - 1) & ~(nHuge - 1);
    if (after < first + nPages * nHuge)
        return;
    madvise(reinterpret_cast<void*>(first), nPages * nHuge, MADV_HUGEPAGE);
    // A block kept, never touched, from the heap's old top to the first huge
    // page, so that the allocations that follow begin in it.
    constexpr std::uintptr_t nChunkHeader = 2 * sizeof(std::size_t);
    if (first - before > 4 * nChunkHeader) {
        [[maybe_unused]] static void* volatile filler = nullptr;
        filler = std::malloc(first - before - 2 * nChunkHeader);
    }
#else
    (void)bytes;
#endif
}
