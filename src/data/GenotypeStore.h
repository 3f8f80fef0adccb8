#pragma once
// The marker genotypes of a data set: one symbol (one byte) per individual and marker,
// laid out by marker as the rows of a marker body are. Each marker's symbols lie side
// by side over the individuals, the markers of a chromosome follow one another and the
// chromosomes follow in map order, so a marker's genotypes are one span and the rows
// count markers in global order.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "base/Unwritten.h"

class GenotypeStore {
public:
    // The call of a genotype not observed.
    static constexpr char kMissing = '.';

    GenotypeStore() = default;
    // symbols: the rows of every marker in global order, individuals symbols each;
    // markers: each chromosome's marker count (they add up to the rows).
    GenotypeStore(kels::UnwrittenBytes symbols, std::size_t individuals, const std::vector<int>& markers);
    // From calls[c][k], the calls of individual k along chromosome c (every individual
    // with as many calls as the chromosome of the first has).
    static GenotypeStore ByIndividual(const std::vector<std::vector<std::string>>& calls);

    int chromosomes() const { return _first.empty() ? 0 : static_cast<int>(_first.size()) - 1; }
    std::size_t individuals() const { return _n; }
    int markers(int c) const { return static_cast<int>(_first[c + 1] - _first[c]); }
    std::size_t rows() const { return _first.empty() ? 0 : _first.back(); }
    // The chromosome of a row (row < rows()).
    int chromosome_of(std::size_t row) const;

    // The call of individual ind at marker m of chromosome c (indices unchecked).
    char operator()(int c, std::size_t ind, int m) const { return _symbols[(_first[c] + m) * _n + ind]; }
    // The calls of every individual at marker m of chromosome c.
    std::span<const char> marker(int c, int m) const { return row(_first[c] + m); }
    std::span<char> marker(int c, int m) { return row(_first[c] + m); }
    // The same by the marker's place in global order (from 0).
    std::span<const char> row(std::size_t r) const { return {_symbols.data() + r * _n, _n}; }
    std::span<char> row(std::size_t r) { return {_symbols.data() + r * _n, _n}; }
    // The calls of individual ind along chromosome c, as a text.
    std::string individual(int c, std::size_t ind) const;

    bool operator==(const GenotypeStore& o) const {
        return _n == o._n && _first == o._first && _symbols == o._symbols;
    }

private:
    std::size_t _n = 0;
    std::vector<std::size_t> _first;  // each chromosome's first row, then the row count
    kels::UnwrittenBytes _symbols;
};
