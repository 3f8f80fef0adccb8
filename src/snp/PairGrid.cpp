/*
 * Numbers SNP pairs consecutively and translates between a number and its pair in both directions.
 * The grid of all pairs stores no pair list and computes both ways from the triangle's row starts,
 * while the grid around given ranges stores its pairs and a row-by-column table of their numbers.
 * The two factory functions fill the axes that lookups depend on. Pairs with the same first SNP
 * have adjacent numbers, which is what Runs reports.
 */
#include "snp/PairGrid.h"

#include <algorithm>
#include <cmath>

namespace {

// The number of the first pair (i, i + 1) of row i among all pairs of S SNPs.
std::int64_t RowStart(std::int64_t i, std::int64_t S) { return i * (2 * S - i - 1) / 2; }

}  // namespace

PairGrid PairGrid::AllPairs(int snps) {
    PairGrid g;
    g._snps = std::max(snps, 0);
    g._all = true;
    const auto S = static_cast<std::size_t>(g._snps);
    g._count = S < 2 ? 0 : S * (S - 1) / 2;
    // Leaves before S - 1, which would wrap around for S = 0.
    if (g._count == 0) return g;
    g._rows.resize(S - 1);
    g._cols.resize(S - 1);
    g._row_of.assign(S, -1);
    g._col_of.assign(S, -1);
    for (int s = 0; s + 1 < g._snps; ++s) {
        // The last SNP heads no row and the first no column, so column c is SNP c + 1.
        g._rows[s] = s;
        g._cols[s] = s + 1;
        g._row_of[s] = s;
        g._col_of[s + 1] = s;
    }
    return g;
}

// Pairs every SNP inside a range with every other SNP. For 4 SNPs and the range 1..2 the pairs are
// (1,0), (1,2), (1,3), (2,0), (2,3), so the second SNP can be the smaller one.
PairGrid PairGrid::RangePairs(int snps, const ivec& starts, const ivec& ends) {
    PairGrid g;
    g._snps = std::max(snps, 0);
    std::vector<char> in_range(static_cast<std::size_t>(g._snps), 0);
    ivec R;
    for (std::size_t q = 0; q < starts.size() && q < ends.size(); ++q)
        for (int s = std::max(starts[q], 0); s <= ends[q] && s < g._snps; ++s)
            if (!in_range[s]) {
                in_range[s] = 1;
                R.push_back(s);
            }
    for (int r : R)
        for (int j = 0; j < g._snps; ++j) {
            // Two SNPs both in ranges meet twice in these loops; the pair is kept with the smaller
            // one first.
            if (j == r || (in_range[j] && j < r)) continue;
            g._first.push_back(r);
            g._second.push_back(j);
        }
    g._count = g._first.size();
    g.SetAxes();
    return g;
}

// Needs the pair lists and _count in place. Cells without a pair keep -1, which Find passes on.
void PairGrid::SetAxes() {
    _rows = _first;
    _cols = _second;
    for (ivec* axis : {&_rows, &_cols}) {
        std::sort(axis->begin(), axis->end());
        axis->erase(std::unique(axis->begin(), axis->end()), axis->end());
    }
    _row_of.assign(static_cast<std::size_t>(_snps), -1);
    _col_of.assign(static_cast<std::size_t>(_snps), -1);
    for (int r = 0; r < RowCount(); ++r) _row_of[_rows[r]] = r;
    for (int c = 0; c < ColCount(); ++c) _col_of[_cols[c]] = c;
    _cell.assign(static_cast<std::size_t>(RowCount()) * static_cast<std::size_t>(ColCount()), -1);
    for (std::size_t k = 0; k < _count; ++k)
        _cell[static_cast<std::size_t>(_row_of[_first[k]]) * static_cast<std::size_t>(ColCount()) +
              static_cast<std::size_t>(_col_of[_second[k]])] = static_cast<std::int64_t>(k);
}

// Needs k below the pair count. For 4 SNPs and k = 4 the root is about 1.44, so row 1, which
// starts at 3, and the pair is (1, 3).
std::pair<int, int> PairGrid::Pair(std::size_t k) const {
    if (!_all) return {_first[k], _second[k]};
    const auto S = static_cast<std::int64_t>(_snps);
    const auto K = static_cast<std::int64_t>(k);
    // Row i is the largest with RowStart(i) <= k: the root of the quadratic, then
    // settled against rounding.
    const double b = 2.0 * static_cast<double>(S) - 1.0;
    auto i = static_cast<std::int64_t>((b - std::sqrt(std::max(0.0, b * b - 8.0 * static_cast<double>(K)))) / 2.0);
    i = std::clamp<std::int64_t>(i, 0, S - 2);
    while (i > 0 && RowStart(i, S) > K) --i;
    while (i + 1 < S - 1 && RowStart(i + 1, S) <= K) ++i;
    return {static_cast<int>(i), static_cast<int>(i + 1 + (K - RowStart(i, S)))};
}

// Gives half-open number ranges, one per first SNP: [0,3), [3,5), [5,6) for all pairs of 4 SNPs.
std::vector<std::pair<std::size_t, std::size_t>> PairGrid::Runs() const {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    if (_all) {
        for (int a = 0; a + 1 < _snps; ++a) {
            const auto begin = static_cast<std::size_t>(RowStart(a, _snps));
            runs.emplace_back(begin, begin + static_cast<std::size_t>(_snps - a - 1));
        }
        return runs;
    }
    for (std::size_t k = 0; k < _count; ++k)
        if (k == 0 || _first[k] != _first[k - 1])
            runs.emplace_back(k, k + 1);
        else
            runs.back().second = k + 1;
    return runs;
}

// The inverse of Pair, sensitive to order: a pair asked for in the order it is not stored in gives
// -1.
std::int64_t PairGrid::Find(int first, int second) const {
    if (first < 0 || second < 0 || first >= _snps || second >= _snps) return -1;
    if (_all) {
        if (first >= second) return -1;
        return RowStart(first, _snps) + (second - first - 1);
    }
    const int r = _row_of[first], c = _col_of[second];
    if (r < 0 || c < 0) return -1;
    return _cell[static_cast<std::size_t>(r) * static_cast<std::size_t>(ColCount()) + static_cast<std::size_t>(c)];
}
