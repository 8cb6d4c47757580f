#pragma once
// A vector of plain values that its owner writes whole before anything reads
// it: growing it leaves the new elements unset instead of zeroing them. A
// large matrix or canvas is then first touched by the threads that fill it,
// each its own part at once, rather than by one thread zeroing every page
// beforehand. Filling constructors and assign(n, value) still fill.

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace dnaspec {

template <class T>
struct UnfilledAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnfilledAllocator<U>;
    };
    UnfilledAllocator() = default;
    template <class U>
    UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}

    // An element made without a value is left as the memory holds it.
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        std::construct_at(p, std::forward<Args>(args)...);
    }
};

template <class T>
using UnfilledVector = std::vector<T, UnfilledAllocator<T>>;

}  // namespace dnaspec
