/*
 * Finds names that occur twice in a list that may grow between calls. check works out a key for
 * each new name and enters it in a table whose slots hold the name's index plus 1, or 0 when free.
 * Earlier names are not checked again, but new ones are compared with them, so they must keep
 * their places and text.
 */
#include "io/UniqueNames.h"

#include <algorithm>
#include <bit>

#include "io/InputPlace.h"

void UniqueNames::check(const std::vector<std::string>& names, const std::vector<std::size_t>& lines) {
    const std::size_t count = lines.size();
    if (count <= _checked) return;
    const std::size_t keyed = std::min(_key.size(), count);
    _key.resize(count);
#pragma omp parallel for schedule(static) if (count - keyed > 4096)
    for (std::size_t i = keyed; i < count; ++i) _key[i] = key(names[i]);
    // At least half the slots stay free, so the probing in free_slot ends, and the size is a power
    // of two, as its mask needs: 5 names get 16 slots, 9 get 32.
    if (2 * count > _slot.size()) {
        _slot.assign(std::bit_ceil(2 * count), 0);
        // A name's slot depends on the table size, so the earlier names are entered anew.
        for (std::size_t i = 0; i < _checked; ++i) *free_slot(i, names) = static_cast<std::uint32_t>(i + 1);
    }
    for (std::size_t j = _checked; j < count; ++j) {
        std::uint32_t* slot = free_slot(j, names);
        if (*slot != 0) {
            const std::size_t i = *slot - 1;
            throw at_place(_what + " \"" + shown_text(names[j]) + "\" is specified more than once in " + _kind + "!",
                           {_path, lines[i], lines[j], names[j]});
        }
        *slot = static_cast<std::uint32_t>(j + 1);
    }
    _checked = count;
}

// The slot of name j's table: the one of an earlier equal name, else the free one.
std::uint32_t* UniqueNames::free_slot(std::size_t j, const std::vector<std::string>& names) {
    const std::size_t mask = _slot.size() - 1;
    for (std::size_t at = _key[j] & mask;; at = (at + 1) & mask) {
        std::uint32_t& slot = _slot[at];
        if (slot == 0) return &slot;
        const std::string& a = names[slot - 1];
        const std::string& b = names[j];
        if (_key[slot - 1] == _key[j] && a.size() == b.size() &&
            std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upper(x) == upper(y); }))
            return &slot;
    }
}
