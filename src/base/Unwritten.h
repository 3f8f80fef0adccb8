#pragma once
// An allocator whose new elements are left unwritten (default-initialised), so that a
// large byte table can be sized at once and first written, page by page, by the
// threads that fill it, instead of being zeroed on one thread before.

#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace kels {

template <class T>
struct Unwritten : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = Unwritten<U>;
    };
    Unwritten() = default;
    template <class U>
    Unwritten(const Unwritten<U>&) {}
    template <class U>
    void construct(U* p) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};

}  // namespace kels

namespace kels {

// Bytes sized without being written.
using UnwrittenBytes = std::vector<char, Unwritten<char>>;

}  // namespace kels
