#include "table/object_pages.h"

#include <atomic>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define MSGSCOUT_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define MSGSCOUT_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define MSGSCOUT_POISON(p, n) ((void)(p), (void)(n))
#define MSGSCOUT_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace object_pages {
namespace {

// Sizes are served in steps of eight bytes. A size that is a multiple of
// sixteen gets slots of sixteen-byte multiples in sixteen-byte aligned pages,
// so an object that needs operator new's full alignment has it.
constexpr std::size_t nStep = 8;
constexpr std::size_t nClasses = nLargestSlot / nStep;

// Each page starts with this header, the slots after it. Pages are never
// given back: every one stays linked from pagesMade, so the memory is still
// reachable at exit (no leak checker counts it), and a slot freed on any
// thread can be used again by that thread.
struct alignas(16) Page {
    Page* pNext;
};
std::atomic<Page*> pagesMade{nullptr};

struct FreeSlot {
    FreeSlot* pNext;
};

// One pool per size and thread: no lock on the way of an object. Trivial, so
// a thread's pools need no construction. nLive counts the thread's objects
// of that size, only to size its next page: a page holds as many slots as
// the thread has objects of that size (16 at least, 64 KiB at most), so the
// pages of a table are at most twice what it uses and a small table never
// takes a large page.
struct Pool {
    FreeSlot* pFree;
    char* pNext;  // the slots of the newest page not yet handed out
    char* pEnd;
    long nLive;
};
thread_local Pool t_pools[nClasses];

constexpr std::size_t nFewestSlots = 16;
constexpr std::size_t nLargestPage = 64 * 1024;

std::size_t slotSize(std::size_t size)
{
    return (size + nStep - 1) / nStep * nStep;
}

void* newPage(Pool& pool, std::size_t slot)
{
    std::size_t slots = pool.nLive > 0 ? static_cast<std::size_t>(pool.nLive) : 0;
    slots = slots < nFewestSlots ? nFewestSlots : slots;
    if (slots * slot > nLargestPage - sizeof(Page))
        slots = (nLargestPage - sizeof(Page)) / slot;
    auto* page = static_cast<Page*>(::operator new(sizeof(Page) + slots * slot));
    page->pNext = pagesMade.load(std::memory_order_relaxed);
    while (!pagesMade.compare_exchange_weak(page->pNext, page, std::memory_order_release, std::memory_order_relaxed)) {
    }
    char* first = reinterpret_cast<char*>(page + 1);
    pool.pNext = first + slot;
    pool.pEnd = first + slots * slot;
    MSGSCOUT_POISON(pool.pNext, static_cast<std::size_t>(pool.pEnd - pool.pNext));
    return first;
}

}  // namespace

void* allocate(std::size_t size)
{
    if (size == 0 || size > nLargestSlot)
        return ::operator new(size);
    const std::size_t slot = slotSize(size);
    Pool& pool = t_pools[slot / nStep - 1];
    void* p;
    if (FreeSlot* free = pool.pFree) {
        MSGSCOUT_UNPOISON(free, slot);
        pool.pFree = free->pNext;
        p = free;
    } else if (pool.pNext != pool.pEnd) {
        p = pool.pNext;
        MSGSCOUT_UNPOISON(p, slot);
        pool.pNext += slot;
    } else {
        p = newPage(pool, slot);
    }
    ++pool.nLive;
    return p;
}

void release(void* p, std::size_t size) noexcept
{
    if (p == nullptr)
        return;
    if (size == 0 || size > nLargestSlot) {
        ::operator delete(p);
        return;
    }
    const std::size_t slot = slotSize(size);
    Pool& pool = t_pools[slot / nStep - 1];
    auto* free = static_cast<FreeSlot*>(p);
    free->pNext = pool.pFree;
    pool.pFree = free;
    --pool.nLive;
    MSGSCOUT_POISON(p, slot);
}

}  // namespace object_pages
