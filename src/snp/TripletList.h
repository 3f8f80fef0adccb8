#pragma once
// The candidate SNP triplets of one trait's three-dimensional scan and the grid they
// lie on: the distinct first, second and third SNPs are its three axes, and a triplet
// (a, b, c) is the cell (position of a on axis 1, of b on axis 2, of c on axis 3).
// Triplet k's F is kept per triplet, in triplet order, so a grid only holds what its
// triplets give; a cell that no triplet tests reads F 0 and P 1.
//
// Two kinds of list:
//   - every triplet of S SNPs (the exhaustive scan): (i, j, k) for i < j < k, ordered by
//     i, then j, then k; the list is not stored, triplet number and SNPs follow from
//     each other by formula, so 1 000 SNPs cost nothing here;
//   - the triplets grown from a trait's epistatic pairs: every cell (x, y) of each
//     pair's support ranges (first range by second range, pairs in list order, a cell
//     once however many pairs hold it, a cell of one SNP twice never) with every third
//     SNP z other than x and y, except a z that is the first SNP of some cell while x >
//     z, or the second SNP of some cell while y > z; the list is stored.
//
// A run is a stretch of consecutive triplets sharing their first two SNPs; the scans
// test a run's third SNPs one after the other on one thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "numeric/MatFunc.h"
#include "snp/PairGrid.h"

class TripletList {
public:
    TripletList() = default;
    // Every triplet of snps SNPs.
    static TripletList AllTriplets(int snps);
    // The triplets around the pairs whose support ranges are ranges[0..3] (start and
    // end of the first SNP's range, start and end of the second's), over snps SNPs.
    static TripletList AroundPairs(int snps, const imat& ranges);

    std::size_t size() const { return _count; }
    bool empty() const { return _count == 0; }
    bool AllTripletsList() const { return _all; }
    // The SNPs of triplet k.
    std::array<int, 3> Triplet(std::size_t k) const;
    // The triplet number of (a, b, c), or -1 when the list has no such triplet.
    std::int64_t Find(int a, int b, int c) const;

    // Runs of triplets that share their first two SNPs, in list order.
    struct Run {
        int a = 0, b = 0;
        std::size_t begin = 0, end = 0;  // triplet numbers [begin, end)
    };
    std::size_t RunCount() const;
    Run RunAt(std::size_t r) const;
    // The third SNP of triplet k of the run.
    int ThirdOf(const Run& run, std::size_t k) const {
        return _all ? run.b + 1 + static_cast<int>(k - run.begin) : _third[k];
    }

    // The grid: axis d (0, 1, 2) in ascending SNP order.
    const ivec& Axis(int d) const { return _axis[d]; }
    int AxisLength(int d) const { return static_cast<int>(_axis[d].size()); }
    // The position of SNP snp on axis d, or -1.
    int PositionOf(int d, int snp) const;
    // The triplet of cell (i, j, k), or -1 for a cell no triplet tests.
    std::int64_t Cell(int i, int j, int k) const { return Find(_axis[0][i], _axis[1][j], _axis[2][k]); }

private:
    void SetAxes();
    // All-triplets list: the number of the first triplet with first SNP a, and of the
    // first triplet (a, b, .) among those.
    std::int64_t FirstOf(std::int64_t a) const;
    std::int64_t FirstOf(std::int64_t a, std::int64_t b) const;
    std::uint64_t Key(int a, int b, int c) const;

    int _snps = 0;
    bool _all = false;
    std::size_t _count = 0;
    PairGrid _runs_all;        // all-triplets list: run r is pair r of the first S - 1 SNPs
    ivec _first, _second, _third;  // the stored list
    std::vector<std::size_t> _run_start;  // stored list: the first triplet of each run
    std::vector<std::pair<std::uint64_t, std::int64_t>> _index;  // stored list: sorted keys
    std::array<ivec, 3> _axis;
    std::array<ivec, 3> _pos;  // per SNP its position on each axis, -1 when none
};
