// Where the table's small objects live: slots in pages, one pool per size,
// instead of a heap block each. A cache load makes one record per message
// (32,762 for the largest cache); from pages they cost a pointer bump each,
// lie side by side in load order, and carry no heap header.
#pragma once

#include <cstddef>

namespace object_pages {

// The largest object served from pages; anything larger goes to the heap.
inline constexpr std::size_t nLargestSlot = 64;

// Storage for an object of size bytes, aligned as operator new aligns it.
void* allocate(std::size_t size);
// Gives back what allocate(size) gave, size the same.
void release(void* p, std::size_t size) noexcept;

}  // namespace object_pages
