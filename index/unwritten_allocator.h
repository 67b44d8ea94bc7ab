// An allocator whose vectors grow without writing their new elements, for
// arrays whose every element is written before it is read (rows, table
// slots, entries written on threads into their places): their pages are then
// first touched where they are written, side by side, not zeroed on one
// thread beforehand. For types whose objects need no constructor run to begin
// their lives (views, numbers, plain records): resize leaves each as the
// memory has it.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

template <typename T>
struct UnwrittenAllocator : std::allocator<T> {
    UnwrittenAllocator() = default;
    template <typename U>
    UnwrittenAllocator(const UnwrittenAllocator<U>&) noexcept
    {
    }
    template <typename U>
    struct rebind {
        using other = UnwrittenAllocator<U>;
    };
    template <typename U>
    void construct(U*) noexcept
    {
        static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>);
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args)
    {
        std::construct_at(at, std::forward<Args>(args)...);
    }
};
