#pragma once
// Small pieces of the pair and triplet scans: a pair's test column from the packed
// codes, the rows a pair's test leaves out, the merge of a window's permutation maxima
// and the trait's degrees of freedom gathered from many threads.

#include <omp.h>

#include <algorithm>
#include <iterator>
#include <span>
#include <vector>

#include "ftest/Hend3_ST.h"
#include "numeric/MatFunc.h"
#include "numeric/ParallelFor.h"

namespace pair_scan {

// out: one column, the product of the two SNPs' codes.
inline void Product(std::span<const double> a, std::span<const double> b, dmat& out) {
    out.resize(1);
    out[0].resize(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) out[0][i] = a[i] * b[i];
}

// The ascending union of three drop lists into out (tmp is scratch); reuses the
// storage of both, so a loop over pairs allocates nothing once they have grown.
inline void PairDrop(const ivec& a, const ivec& b, const ivec& c, ivec& tmp, ivec& out) {
    tmp.clear();
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(tmp));
    out.clear();
    std::set_union(tmp.begin(), tmp.end(), c.begin(), c.end(), std::back_inserter(out));
}

// maxima[j] becomes the largest of itself and the F of permutation j (value 1 + j of
// each result row) over the first count rows; one thread per permutation.
inline void MergeMaxima(const dmat& results, std::size_t count, dvec& maxima) {
    ParallelFor(static_cast<int>(maxima.size()), [&](int j) {
        double m = maxima[j];
        for (std::size_t i = 0; i < count; ++i) m = std::max(m, results[i][1 + static_cast<std::size_t>(j)]);
        maxima[j] = m;
    });
}

// The degrees of freedom of a trait's scan: those of its tests with the most columns
// entering (then the most error degrees of freedom), so that a pair whose column adds
// nothing, or that leaves rows out, does not set them. Offer may be called from any
// OpenMP thread; the result does not depend on which thread saw which test.
class BestDF {
public:
    BestDF() : _slots(static_cast<std::size_t>(std::max(omp_get_max_threads(), 1)) + 1) {}
    void Offer(const TestDF& df) {
        const auto i = static_cast<std::size_t>(std::min(omp_get_thread_num(), static_cast<int>(_slots.size()) - 1));
        if (Better(df, _slots[i])) _slots[i] = df;
    }
    TestDF Best() const {
        TestDF best;
        for (const TestDF& s : _slots)
            if (Better(s, best)) best = s;
        return best;
    }

private:
    static bool Better(const TestDF& a, const TestDF& b) {
        return a.df1 > b.df1 || (a.df1 == b.df1 && a.df2 > b.df2);
    }
    std::vector<TestDF> _slots;
};

}  // namespace pair_scan
