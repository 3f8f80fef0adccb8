#pragma once
// The candidate SNP pairs of one trait's two-dimensional scan and the grid they lie
// on: the distinct first SNPs are its rows, the distinct second SNPs its columns, and a
// pair (a, b) is the cell (row of a, column of b). Pair k's F and P are kept per pair,
// in pair order, so a grid only holds what its pairs give; a cell that no pair tests
// reads F 0 and P 1.
//
// Two kinds of list:
//   - every pair of S SNPs (the genome-wide scan): (i, j) for i < j, ordered by i, then
//     j; the list is not stored, pair number and SNP pair follow from each other by
//     formula;
//   - the pairs of the SNPs inside the one-dimensional QTL's support ranges: each range
//     SNP r (in range order, each SNP once however many ranges hold it) with every
//     other SNP j, a pair of two range SNPs once, smaller SNP first; the list is stored,
//     with a cell-to-pair index over the grid.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "numeric/MatFunc.h"

class PairGrid {
public:
    PairGrid() = default;
    // Every pair of snps SNPs.
    static PairGrid AllPairs(int snps);
    // The pairs of the SNPs of the ranges [starts[q], ends[q]] with all snps SNPs; a
    // range whose end lies before its start adds nothing.
    static PairGrid RangePairs(int snps, const ivec& starts, const ivec& ends);

    std::size_t size() const { return _count; }
    bool empty() const { return _count == 0; }
    bool AllPairsList() const { return _all; }
    // First and second SNP of pair k.
    std::pair<int, int> Pair(std::size_t k) const;
    // The runs of consecutive pairs that share their first SNP, in list order: pair
    // numbers [first, second).
    std::vector<std::pair<std::size_t, std::size_t>> Runs() const;
    // The pair number of (first, second), or -1 when the list has no such pair.
    std::int64_t Find(int first, int second) const;

    // The grid: rows and columns in ascending SNP order.
    const ivec& Rows() const { return _rows; }
    const ivec& Cols() const { return _cols; }
    int RowCount() const { return static_cast<int>(_rows.size()); }
    int ColCount() const { return static_cast<int>(_cols.size()); }
    // The pair of cell (r, c), or -1 for a cell no pair tests.
    std::int64_t Cell(int r, int c) const { return Find(_rows[r], _cols[c]); }

private:
    void SetAxes();

    int _snps = 0;
    bool _all = false;
    std::size_t _count = 0;
    ivec _first, _second;          // the stored list
    ivec _rows, _cols;
    ivec _row_of, _col_of;         // per SNP its row and column, -1 when none
    std::vector<std::int64_t> _cell;  // stored list: rows x columns pair numbers
};
