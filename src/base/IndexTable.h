#pragma once
// A table of indices below a bound, held in 16 bits when the bound allows (half the
// memory of 32-bit entries: 2 MB instead of 4 for a thousand permutations of a thousand
// observations) and in 32 bits otherwise. Loops over many entries take them through
// Visit, which hands code written for either entry type a pointer to the entries;
// other code reads them one by one.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "base/Unwritten.h"

namespace kels {

class IndexTable {
public:
    IndexTable() = default;
    // size entries, each to be below bound, left unwritten: the maker writes every one.
    IndexTable(std::size_t size, std::size_t bound) {
        if (bound <= std::size_t{std::numeric_limits<std::uint16_t>::max()} + 1)
            _narrow.resize(size);
        else
            _wide.resize(size);
    }

    bool empty() const { return size() == 0; }
    std::size_t size() const { return _narrow.size() + _wide.size(); }
    // Whether the entries take 16 bits.
    bool narrow() const { return _wide.empty(); }
    std::size_t operator[](std::size_t k) const {
        return narrow() ? _narrow[k] : static_cast<std::size_t>(_wide[k]);
    }

    // f(p) with p the entries (const std::uint16_t* or const std::int32_t*).
    template <class F>
    decltype(auto) Visit(F&& f) const {
        if (narrow()) return std::forward<F>(f)(static_cast<const std::uint16_t*>(_narrow.data()));
        return std::forward<F>(f)(static_cast<const std::int32_t*>(_wide.data()));
    }
    // f(p) with p the entries to write (std::uint16_t* or std::int32_t*).
    template <class F>
    decltype(auto) Visit(F&& f) {
        if (narrow()) return std::forward<F>(f)(_narrow.data());
        return std::forward<F>(f)(_wide.data());
    }

    void swap(IndexTable& other) noexcept {
        _narrow.swap(other._narrow);
        _wide.swap(other._wide);
    }

private:
    std::vector<std::uint16_t, Unwritten<std::uint16_t>> _narrow;
    std::vector<std::int32_t, Unwritten<std::int32_t>> _wide;
};

}  // namespace kels
