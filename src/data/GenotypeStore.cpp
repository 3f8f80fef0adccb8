/*
 * Fills and reads one block of genotype symbols, ordered by marker and then by individual. Running
 * sums of the chromosomes' marker counts turn a chromosome and marker into a row. ByIndividual
 * transposes per-individual texts into that order and passes the block to the constructor, which
 * checks its size.
 */
#include "data/GenotypeStore.h"

#include <algorithm>

#include "base/Error.h"

GenotypeStore::GenotypeStore(kels::UnwrittenBytes symbols, std::size_t individuals, const std::vector<int>& markers)
    : _n(individuals), _symbols(std::move(symbols)) {
    _first.push_back(0);
    // Counts 3 and 2 give 0, 3, 5; a negative count adds no rows.
    for (int m : markers) _first.push_back(_first.back() + static_cast<std::size_t>(m < 0 ? 0 : m));
    if (_first.back() * _n != _symbols.size())
        throw kels::Error("The genotypes do not fill the markers of the map! GenotypeStore");
}

GenotypeStore GenotypeStore::ByIndividual(const std::vector<std::vector<std::string>>& calls) {
    const std::size_t n = calls.empty() ? 0 : calls[0].size();
    std::vector<int> markers;
    for (const auto& chr : calls) {
        if (chr.size() != n) throw kels::Error("Chromosomes of unequal individual counts! GenotypeStore");
        markers.push_back(n == 0 ? 0 : static_cast<int>(chr[0].size()));
    }
    std::size_t rows = 0;
    for (int m : markers) rows += static_cast<std::size_t>(m);
    kels::UnwrittenBytes symbols(rows * n);
    std::size_t r = 0;
    for (std::size_t c = 0; c < calls.size(); ++c) {
        // The copy below indexes each text up to markers[c] unchecked, so all lengths of the
        // chromosome are compared first.
        for (const std::string& ind : calls[c])
            if (ind.size() != static_cast<std::size_t>(markers[c]))
                throw kels::Error("Individuals of unequal marker counts! GenotypeStore");
        for (int m = 0; m < markers[c]; ++m, ++r)
            for (std::size_t k = 0; k < n; ++k) symbols[r * n + k] = calls[c][k][static_cast<std::size_t>(m)];
    }
    return GenotypeStore(std::move(symbols), n, markers);
}

std::string GenotypeStore::individual(int c, std::size_t ind) const {
    std::string out(static_cast<std::size_t>(markers(c)), '.');
    for (int m = 0; m < markers(c); ++m) out[static_cast<std::size_t>(m)] = (*this)(c, ind, m);
    return out;
}

int GenotypeStore::chromosome_of(std::size_t row) const {
    // The last start not beyond the row wins: with starts 0, 3, 5, row 3 gives chromosome 1. A
    // chromosome without markers is passed over.
    return static_cast<int>(std::upper_bound(_first.begin(), _first.end(), row) - _first.begin()) - 1;
}
