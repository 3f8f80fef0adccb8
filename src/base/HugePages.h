#pragma once
// An allocator for large tables read at random places (the class sums' trait rows): blocks
// of 2 MiB or more are mapped on their own, aligned to 2 MiB, and asked of the kernel in
// huge pages where it gives them (transparent huge pages), so that a table of a few MiB
// is first touched in a few faults instead of thousands and takes a few address
// translations. Elements are left unwritten, as Unwritten leaves them; smaller blocks come
// from the heap.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>

#include "base/Unwritten.h"

namespace kels {

template <class T>
struct HugePages : Unwritten<T> {
    static constexpr std::size_t kHuge = std::size_t{2} << 20;
    template <class U>
    struct rebind {
        using other = HugePages<U>;
    };
    HugePages() = default;
    template <class U>
    HugePages(const HugePages<U>&) {}

    T* allocate(std::size_t n) {
        if (n * sizeof(T) < kHuge) return Unwritten<T>::allocate(n);
        const std::size_t size = Mapped(n);
        void* p = mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        // The aligned part kept, the rest given back.
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        const std::uintptr_t begin = (at + kHuge - 1) / kHuge * kHuge;
        if (begin > at) munmap(p, begin - at);
        if (at + kHuge > begin) munmap(reinterpret_cast<void*>(begin + size), at + kHuge - begin);
        madvise(reinterpret_cast<void*>(begin), size, MADV_HUGEPAGE);
        return reinterpret_cast<T*>(begin);
    }
    void deallocate(T* p, std::size_t n) {
        if (n * sizeof(T) < kHuge) return Unwritten<T>::deallocate(p, n);
        munmap(p, Mapped(n));
    }

private:
    static std::size_t Mapped(std::size_t n) { return (n * sizeof(T) + kHuge - 1) / kHuge * kHuge; }
};

template <class T, class U>
bool operator==(const HugePages<T>&, const HugePages<U>&) {
    return true;
}

}  // namespace kels
