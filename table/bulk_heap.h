// Room on the heap for a process that is about to allocate a few large
// buffers it keeps to its end (--list's: the cache's bytes, one view per
// message, the sort's keys and order): made at once and, where the system
// lends them, in huge pages, so that touching the buffers costs a handful of
// page faults instead of one for each 4 KiB. The window does without: its
// peak would rise past what it was.
#pragma once

#include <cstddef>

// Grows the heap for about bytes of blocks to come and keeps it grown: as
// many whole huge pages as bytes comes nearest to, the allocations that
// follow beginning in the first. Nothing is done for less than a huge page,
// nor where the allocator does not grow its heap that way (a sanitizer's,
// say): it is a hint, never a condition. The peak memory the pages add is
// what bytes is above the blocks the caller then makes.
void reserveBulkHeap(std::size_t bytes);
