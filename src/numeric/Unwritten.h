#pragma once
// An allocator that leaves the new elements of a vector of a trivial type unwritten
// (default-initialised), for large tables that a parallel loop then writes in full: the
// memory is touched once, by the threads that fill it, instead of first being zeroed on
// one thread.

#include <memory>
#include <utility>
#include <vector>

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

template <class T>
using UnwrittenVector = std::vector<T, Unwritten<T>>;
