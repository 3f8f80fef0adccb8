/*
 * Numbers SNP triplets and converts between number, SNPs, run and grid position, in two modes
 * chosen by _all. The exhaustive list computes everything from FirstOf, the count of triplets
 * before a given first SNP or first pair. The list around pairs stores its triplets and finds them
 * by binary search in _index, a sorted table of Key values. AroundPairs must fill the triplet
 * arrays before it builds the index and calls SetAxes, since both read them.
 */
#include "snp/TripletList.h"

#include <algorithm>
#include <unordered_set>

namespace {

std::int64_t Choose3(std::int64_t n) { return n < 3 ? 0 : n * (n - 1) * (n - 2) / 6; }

}  // namespace

TripletList TripletList::AllTriplets(int snps) {
    TripletList l;
    l._snps = std::max(snps, 0);
    l._all = true;
    const std::int64_t S = l._snps;
    l._count = static_cast<std::size_t>(Choose3(S));
    if (l._count == 0) return l;
    // The second SNP is at most S - 2, because a third must follow it, so the runs are the pairs
    // of the first S - 1 SNPs. S = 5 gives 6 runs for 10 triplets.
    l._runs_all = PairGrid::AllPairs(l._snps - 1);
    for (int d = 0; d < 3; ++d) {
        l._axis[d].resize(static_cast<std::size_t>(S - 2));
        l._pos[d].assign(static_cast<std::size_t>(S), -1);
        for (int p = 0; p < S - 2; ++p) {
            // Axis d starts at SNP d and leaves room for the 2 - d SNPs that must follow: for S =
            // 5 the axes are 0..2, 1..3 and 2..4.
            l._axis[d][p] = p + d;
            l._pos[d][p + d] = p;
        }
    }
    return l;
}

TripletList TripletList::AroundPairs(int snps, const imat& ranges) {
    TripletList l;
    l._snps = std::max(snps, 0);
    const auto S = static_cast<std::size_t>(l._snps);
    if (ranges.size() < 4) return l;
    std::unordered_set<std::uint64_t> seen;
    std::vector<char> is_first(S, 0), is_second(S, 0);
    ivec xs, ys;
    for (std::size_t p = 0; p < ranges[0].size(); ++p)
        for (int x = std::max(ranges[0][p], 0); x <= ranges[1][p] && x < l._snps; ++x)
            for (int y = std::max(ranges[2][p], 0); y <= ranges[3][p] && y < l._snps; ++y) {
                // The product of a SNP with itself is no interaction.
                if (x == y) continue;
                // Overlapping ranges can yield a cell again; only its first occurrence is kept,
                // which fixes the run order.
                if (!seen.insert(static_cast<std::uint64_t>(x) * S + static_cast<std::uint64_t>(y)).second) continue;
                xs.push_back(x);
                ys.push_back(y);
                is_first[x] = 1;
                is_second[y] = 1;
            }
    // A second pass is needed because the test on z consults is_first and is_second, which are
    // complete only once every cell is known.
    for (std::size_t c = 0; c < xs.size(); ++c) {
        const int x = xs[c], y = ys[c];
        l._run_start.push_back(l._first.size());
        for (int z = 0; z < l._snps; ++z) {
            // With cells (1, 4) and (2, 4), the SNPs 1, 2, 4 stay as (1, 4, 2), while (2, 4, 1) is
            // dropped because 1 is a first SNP and 2 > 1.
            if (z == x || z == y || (is_first[z] && x > z) || (is_second[z] && y > z)) continue;
            l._first.push_back(x);
            l._second.push_back(y);
            l._third.push_back(z);
        }
        // A cell that gained no third SNP must not leave a run: RunAt reads the run's SNPs from
        // its first triplet, which would belong to the next run or lie past the end.
        if (l._run_start.back() == l._first.size()) l._run_start.pop_back();
    }
    l._count = l._first.size();
    l._index.resize(l._count);
    for (std::size_t k = 0; k < l._count; ++k)
        l._index[k] = {l.Key(l._first[k], l._second[k], l._third[k]), static_cast<std::int64_t>(k)};
    std::sort(l._index.begin(), l._index.end());
    l.SetAxes();
    return l;
}

void TripletList::SetAxes() {
    const std::array<const ivec*, 3> lists{&_first, &_second, &_third};
    for (int d = 0; d < 3; ++d) {
        _axis[d] = *lists[d];
        std::sort(_axis[d].begin(), _axis[d].end());
        _axis[d].erase(std::unique(_axis[d].begin(), _axis[d].end()), _axis[d].end());
        _pos[d].assign(static_cast<std::size_t>(_snps), -1);
        for (int p = 0; p < AxisLength(d); ++p) _pos[d][_axis[d][p]] = p;
    }
}

// Reads the SNPs as digits in base S, so keys are unique only while each lies in 0 .. S - 1; for S
// = 10, (1, 4, 2) gives 142.
std::uint64_t TripletList::Key(int a, int b, int c) const {
    const auto S = static_cast<std::uint64_t>(_snps);
    return (static_cast<std::uint64_t>(a) * S + static_cast<std::uint64_t>(b)) * S + static_cast<std::uint64_t>(c);
}

std::int64_t TripletList::FirstOf(std::int64_t a) const {
    // Subtracts the triplets whose SNPs are all a or later: for S = 5 and a = 1, 10 - 4 = 6.
    return Choose3(_snps) - Choose3(_snps - a);
}

std::int64_t TripletList::FirstOf(std::int64_t a, std::int64_t b) const {
    // The runs (a, b') for a < b' < b hold S - 1 - b' triplets each.
    const std::int64_t m = _snps - 1;
    // Sums the run lengths in closed form. One of the two factors is even, so the halving is
    // exact; S = 5, a = 0, b = 3 gives 2 * 5 / 2 = 5, the runs of 3 and 2 before it.
    return FirstOf(a) + (b - a - 1) * (2 * m - a - b) / 2;
}

std::array<int, 3> TripletList::Triplet(std::size_t k) const {
    if (!_all) return {_first[k], _second[k], _third[k]};
    const auto K = static_cast<std::int64_t>(k);
    // The largest a, then the largest b, whose first triplet is not after k.
    std::int64_t lo = 0, hi = _snps - 3;
    while (lo < hi) {
        // Rounding up is what ends the search: with hi = lo + 1, a midpoint rounded down would
        // equal lo and lo = mid would make no progress.
        const std::int64_t mid = (lo + hi + 1) / 2;
        if (FirstOf(mid) <= K) lo = mid; else hi = mid - 1;
    }
    const std::int64_t a = lo;
    lo = a + 1;
    hi = _snps - 2;
    while (lo < hi) {
        const std::int64_t mid = (lo + hi + 1) / 2;
        if (FirstOf(a, mid) <= K) lo = mid; else hi = mid - 1;
    }
    const std::int64_t b = lo;
    // For S = 5 and k = 5 the searches give a = 0 and b = 3, whose run starts at 5, so c = 4.
    return {static_cast<int>(a), static_cast<int>(b), static_cast<int>(b + 1 + (K - FirstOf(a, b)))};
}

std::int64_t TripletList::Find(int a, int b, int c) const {
    // The range check must precede Key, where an SNP outside the range could produce the key of
    // another triplet.
    if (_count == 0 || a < 0 || b < 0 || c < 0 || a >= _snps || b >= _snps || c >= _snps) return -1;
    if (_all) {
        if (!(a < b && b < c)) return -1;
        return FirstOf(a, b) + (c - b - 1);
    }
    const std::uint64_t key = Key(a, b, c);
    // Stored numbers start at 0, so pairing the key with -1 lands on its entry rather than past
    // it. The order of the SNPs matters here too.
    const auto it = std::lower_bound(_index.begin(), _index.end(), std::make_pair(key, std::int64_t{-1}));
    return it != _index.end() && it->first == key ? it->second : -1;
}

std::size_t TripletList::RunCount() const { return _all ? _runs_all.size() : _run_start.size(); }

TripletList::Run TripletList::RunAt(std::size_t r) const {
    Run run;
    if (_all) {
        const auto [a, b] = _runs_all.Pair(r);
        run.a = a;
        run.b = b;
        run.begin = static_cast<std::size_t>(FirstOf(a, b));
        run.end = run.begin + static_cast<std::size_t>(_snps - 1 - b);
        return run;
    }
    run.begin = _run_start[r];
    // Runs lie back to back, so each ends where the next starts and the last ends at _count.
    run.end = r + 1 < _run_start.size() ? _run_start[r + 1] : _count;
    run.a = _first[run.begin];
    run.b = _second[run.begin];
    return run;
}

int TripletList::PositionOf(int d, int snp) const {
    // The size test also covers lists returned before their axes were built, whose _pos is empty.
    if (snp < 0 || snp >= static_cast<int>(_pos[d].size())) return -1;
    return _pos[d][snp];
}
