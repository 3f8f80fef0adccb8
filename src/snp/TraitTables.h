#pragma once
// Reading the engine's per-trait tables, some of which only some models fill.

#include <initializer_list>

namespace trait_tables {

// Gives every table one entry per trait, each a copy of entry (empty by default).
template <class Table>
void Reset(std::initializer_list<Table*> tables, int traits, const typename Table::value_type& entry = {}) {
    for (Table* table : tables) table->assign(traits, entry);
}

// Entry t of a per-trait table, or an empty entry when the model does not fill it.
template <class Table>
const typename Table::value_type& Entry(const Table& table, int t) {
    static const typename Table::value_type none{};
    return t >= 0 && t < static_cast<int>(table.size()) ? table[t] : none;
}

// Gives a table the model does not fill one empty entry per trait.
template <class Table>
void OneEntryPerTrait(Table& table, int traits) {
    if (table.empty()) table.assign(traits, {});
}

}  // namespace trait_tables
