#pragma once
// An allocator whose new elements are left unwritten (default-initialised), so that a
// large byte table can be sized at once and first written, page by page, by the
// threads that fill it, instead of being zeroed on one thread before.
//
// A large table (a genotype store, a class table) is placed on transparent huge pages
// where the system offers them on request: a table read over and over in a scan then
// takes a few address-translation entries instead of thousands, and it is mapped and
// given back in a few steps instead of one per 4 KiB page.

#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace kels {

namespace unwritten_detail {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;
inline constexpr std::size_t kPage = std::size_t{4} << 10;
// A table is padded to whole huge pages when that adds at most this much; a larger
// table keeps its last part on small pages (its resident size grows by the padding).
inline constexpr std::size_t kMostPadding = std::size_t{512} << 10;

// The bytes a table of the given size takes: whole huge pages for a table that fills
// one (or comes within the padding of it), 0 for a table kept on small pages.
inline std::size_t huge_span(std::size_t bytes) {
    if (bytes + kMostPadding < kHugePage) return 0;
    const std::size_t whole = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    return whole - bytes <= kMostPadding ? whole : (bytes + kPage - 1) / kPage * kPage;
}

inline void* allocate_huge(std::size_t span) {
    void* p = ::operator new(span, std::align_val_t{kHugePage});
#ifdef MADV_HUGEPAGE
    // Only advice: where the system has no huge page free the table is on small pages.
    madvise(p, span, MADV_HUGEPAGE);
#endif
    return p;
}

inline void free_huge(void* p) { ::operator delete(p, std::align_val_t{kHugePage}); }

}  // namespace unwritten_detail

template <class T>
struct Unwritten : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = Unwritten<U>;
    };
    Unwritten() = default;
    template <class U>
    Unwritten(const Unwritten<U>&) {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t span = unwritten_detail::huge_span(n * sizeof(T));
        if (span == 0) return std::allocator<T>().allocate(n);
        return static_cast<T*>(unwritten_detail::allocate_huge(span));
    }
    void deallocate(T* p, std::size_t n) {
        if (unwritten_detail::huge_span(n * sizeof(T)) == 0) return std::allocator<T>().deallocate(p, n);
        unwritten_detail::free_huge(p);
    }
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
