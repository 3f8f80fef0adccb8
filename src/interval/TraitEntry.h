#pragma once
// Reading the engines' per-trait tables where a step may not have filled them.

#include <cstddef>

// Entry t of a per-trait table, or an empty entry when the table has none (the step
// that fills it did not run).
template <class Table>
const typename Table::value_type& EntryOf(const Table& table, std::size_t t) {
    static const typename Table::value_type none{};
    return t < table.size() ? table[t] : none;
}
