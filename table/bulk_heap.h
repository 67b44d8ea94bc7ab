// Room on the heap for a start-up that is about to allocate a few large
// buffers it keeps to the end of the process (the cache's bytes, one view
// per message, the sort's keys, the rows): made at once and, where the
// system lends them, in huge pages, so that touching the buffers costs a
// handful of page faults instead of one for each 4 KiB.
#pragma once

#include <cstddef>

// Grows the heap by at least bytes and keeps it grown: the allocations that
// follow are served from that room rather than each from pages of its own.
// Nothing changes where the allocator does not grow its heap that way (a
// sanitizer's, say); it is a hint, never a condition.
void reserveBulkHeap(std::size_t bytes);
