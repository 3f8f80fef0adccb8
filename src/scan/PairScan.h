#pragma once
// Small pieces of the pair and triplet scans of both algorithms: a pair's or triplet's
// test columns from the packed codes, the rows a pair's test leaves out, the merge of a
// window's permutation maxima, the trait's degrees of freedom gathered from many
// threads, the runs of product columns tested against the permuted traits, and the
// batch test in windows.

#include <omp.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <span>
#include <vector>

#include "ftest/Hend3_Permu.h"
#include "ftest/Hend3_ST.h"
#include "numeric/MatFunc.h"
#include "numeric/ParallelFor.h"
#include "numeric/StatFunc.h"
#include "scan/GenotypeCodes.h"

namespace pair_scan {

// The columns of an epistatic locus from its SNPs' codes (n each; packed columns or
// plain ones): their product, or, with environment columns env, the product times each
// of them (one column per environment column, in their order). Reuses out's storage.
template <class Column>
inline void Product(std::initializer_list<Column> codes, const dmat& env, dmat& out) {
    const std::size_t n = codes.begin()->size();
    out.resize(env.empty() ? 1 : env.size());
    for (std::size_t k = 0; k < out.size(); ++k) {
        dvec& col = out[k];
        col.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            double v = 1.0;
            for (const Column& c : codes) v *= c[i];
            col[i] = env.empty() ? v : v * env[k][i];
        }
    }
}

// The ascending union of three drop lists into out (tmp is scratch); reuses the
// storage of both, so a loop over pairs allocates nothing once they have grown.
inline void PairDrop(const ivec& a, const ivec& b, const ivec& c, ivec& tmp, ivec& out) {
    tmp.clear();
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(tmp));
    out.clear();
    std::set_union(tmp.begin(), tmp.end(), c.begin(), c.end(), std::back_inserter(out));
}

// The P-value of a test's F at the test's own degrees of freedom: 1 where they leave
// no test or the columns explain nothing.
inline double TestP(double F, const TestDF& df) {
    return df.df1 > 0.0 && F > 0.0 ? StatFunc::fprob(df.df1, df.df2, F) : 1.0;
}

// Sorted, without repeats (the intervals of a grid axis).
inline ivec Distinct(ivec v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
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

// The jobs of a grid scan (runs of cells of its tested blocks) on all threads, or one at
// a time when there are fewer jobs than threads (each job's batches of permutation tests
// then use the threads). job(k, maxima) tests job k, raising each permutation's largest F
// in maxima (the calling thread's, N entries), and returns the degrees of freedom of its
// widest test; every job writes its own cells. Afterwards the threads' maxima raise
// maxima and the result is the scan's degrees of freedom, whatever the thread count.
template <class Job>
TestDF RunGridJobs(std::size_t jobs, dvec& maxima, Job job) {
    const auto threads = static_cast<std::size_t>(std::max(omp_get_max_threads(), 1));
    std::vector<dvec> mine(threads, dvec(maxima.size(), 0.0));
    BestDF best;
    const int job_threads = jobs < threads ? 1 : 0;
    ParallelFor(
        static_cast<int>(jobs), [] { return 0; },
        [&](int&, int k) {
            best.Offer(job(static_cast<std::size_t>(k), mine[static_cast<std::size_t>(omp_get_thread_num()) % threads]));
        },
        job_threads, 1);
    for (const dvec& m : mine)
        for (std::size_t r = 0; r < m.size(); ++r) maxima[r] = std::max(maxima[r], m[r]);
    return best.Best();
}

// The residual trait rows of a permutation object line after line: the value of line i
// in row r at i * R + r (R = permutations + 1), as the runs of products read them.
inline std::vector<double> LineMajorResiduals(const Hend3_Permu& permu, std::size_t n, std::size_t R) {
    std::vector<double> Z, Zt(n * R);
    permu.PermutedResiduals(Z);
    for (std::size_t r = 0; r < R; ++r)
        for (std::size_t i = 0; i < n; ++i) Zt[i * R + r] = Z[r * n + i];
    return Zt;
}

// The lines where each SNP's first code column differs from the previous SNP's (list s
// for SNP s against SNP s - 1), for the runs whose next column is the SNP after their
// last one: they visit these lines alone. A SNP that differs from its neighbour on more
// than a quarter of the lines keeps no list (a run forms its sums afresh there), so
// that the lists never hold more than a quarter of the codes.
class NeighbourChanges {
public:
    explicit NeighbourChanges(const scan::GenotypeCodes& codes) : _lines(codes.snps()), _known(codes.snps(), 0) {
        const std::size_t n = codes.n();
        ParallelFor(static_cast<int>(codes.snps()), [&](int j) {
            const auto s = static_cast<std::size_t>(j);
            if (s == 0) return;
            const scan::CodeColumn a = codes.Codes(s - 1, 0), b = codes.Codes(s, 0);
            std::vector<int>& lines = _lines[s];
            for (std::size_t i = 0; i < n && lines.size() <= n / 4; ++i)
                if (a[i] != b[i]) lines.push_back(static_cast<int>(i));
            if (lines.size() > n / 4)
                std::vector<int>().swap(lines);
            else
                _known[s] = 1;
        });
    }
    // The lines where SNP s differs from SNP s - 1; nullptr where they are not kept.
    const std::vector<int>* Of(std::size_t s) const { return _known[s] ? &_lines[s] : nullptr; }
    // The same for the SNP tested after SNP before in a run (before < 0: none yet).
    const std::vector<int>* After(long long before, std::size_t s) const {
        return before >= 0 && static_cast<std::size_t>(before) + 1 == s ? Of(s) : nullptr;
    }

private:
    std::vector<std::vector<int>> _lines;
    std::vector<char> _known;
};

// A run of test columns u * c_k that share the factor u (a SNP's codes, or the product
// of two SNPs' codes) and differ in the codes c_k of one more SNP, tested one after the
// other on one thread against every trait row. The sums of the next column with every
// row, with the background's columns and with itself follow from the previous column's
// through the lines where the two c differ (few, where SNPs along a chromosome are
// linked); every kRefresh columns they are formed in full again, so that rounding
// cannot pile up along a long run. The F of each row then follows as in the batch
// test, and does not depend on the thread.
// With groups (the environment of each line, q environments) the test has one column
// per environment, u * c_k on the lines of that environment and 0 elsewhere, and one
// sum per environment and row.
class ProductRun {
public:
    static constexpr int kRefresh = 64;
    ProductRun(const Hend3_Permu& permu, const std::vector<double>& Zt, std::size_t n, std::size_t R,
               const ivec* groups = nullptr, std::size_t q = 1)
        : _permu(permu),
          _Zt(Zt),
          _groups(groups),
          _n(n),
          _R(R),
          _q(groups ? q : 1),
          _p(permu.BackgroundX().p()),
          _acc(R * _q),
          _wx(_q * _p),
          _ww(_q * _q),
          _F(R),
          _Xt(n * _p) {
        // The background line after line, as the updates read it.
        const std::vector<double>& X = permu.BackgroundX().X();
        for (std::size_t a = 0; a < _p; ++a)
            for (std::size_t i = 0; i < n; ++i) _Xt[i * _p + a] = X[a * n + i];
    }
    // Starts a run of columns with the factor u.
    void Begin(std::span<const double> u) {
        _u = u;
        _prev = {};
        _since = 0;
    }
    // Tests u * c: F of row 0 (as observed) and of each permutation at F()[r]; df
    // receives the test's degrees of freedom. c's codes must stay alive until the next
    // test. changed, when given, holds every line where c differs from the column of the
    // test before in the run (NeighbourChanges), so that the other lines are not read;
    // without it the sums are formed in full.
    void Test(const scan::CodeColumn& c, TestDF& df, const std::vector<int>* changed = nullptr) {
        // Without the list the sums are formed afresh: comparing every line with the
        // column before would cost as much where the columns share little, and not much
        // less where they share much.
        if (_prev.size() == 0 || _since >= kRefresh || !changed) {
            std::fill(_acc.begin(), _acc.end(), 0.0);
            std::fill(_wx.begin(), _wx.end(), 0.0);
            std::fill(_ww.begin(), _ww.end(), 0.0);
            for (std::size_t i = 0; i < _n; ++i) {
                const double w = c[i] * _u[i];
                if (w != 0.0) Accumulate(w, w * w, i);
            }
            _since = 0;
        } else {
            for (int line : *changed) {
                const auto i = static_cast<std::size_t>(line);
                const double now = c[i], before = _prev[i];
                if (now != before) {
                    const double w = now * _u[i], old = before * _u[i];
                    Accumulate(w - old, w * w - old * old, i);
                }
            }
            ++_since;
        }
        _prev = c;
        _permu.FValFromSums(_q, _wx.data(), _ww.data(), _acc.data(), _F.data(), &df, _scratch);
    }
    const std::vector<double>& F() const { return _F; }
    // maxima[r] takes F of permutation r when it is larger.
    void KeepMaxima(dvec& maxima) const {
        for (std::size_t r = 0; r < maxima.size(); ++r) maxima[r] = std::max(maxima[r], _F[r + 1]);
    }

private:
    // The sums of line i of group g gain w (the change of its column value) times the
    // row's value and the background's, and w2 (that of its square) in the column's own.
    void Accumulate(double w, double w2, std::size_t i) {
        const double* z = &_Zt[i * _R];
        const std::size_t g = _groups ? static_cast<std::size_t>((*_groups)[i]) : 0;
        for (std::size_t r = 0; r < _R; ++r) _acc[r * _q + g] += w * z[r];
        const double* x = &_Xt[i * _p];
        for (std::size_t a = 0; a < _p; ++a) _wx[g * _p + a] += w * x[a];
        _ww[g * _q + g] += w2;
    }
    const Hend3_Permu& _permu;
    const std::vector<double>& _Zt;
    const ivec* _groups;  // the caller's, alive while the run is
    std::size_t _n, _R, _q, _p;
    std::vector<double> _acc, _wx, _ww, _F, _Xt;
    ftest_detail::PermuScratch _scratch;
    std::span<const double> _u;
    scan::CodeColumn _prev;
    int _since = 0;
};

// The batch test on kept rows of H tests in windows of the permutation object's size:
// test j is number k = number(j) of the scan; fill(k, test, drop, tmp) writes its
// columns and left-out rows (on any thread; tmp is scratch); keep(k, F, df) takes its
// observed F and degrees of freedom (on the calling thread), and the maxima the larger
// F of each permutation.
template <class Number, class Fill, class Keep>
void TestInWindows(Hend3_Permu& permu, std::size_t H, Number number, Fill fill, Keep keep, dvec& maxima) {
    const auto window = static_cast<std::size_t>(std::max(Hend3_Permu::Window(), 1));
    std::vector<dmat> tests(std::min(window, H));
    std::vector<ivec> drops(tests.size()), tmp(tests.size());
    dmat results;
    std::vector<TestDF> dfs;
    for (std::size_t a = 0; a < H; a += window) {
        const std::size_t count = std::min(window, H - a);
        ParallelFor(static_cast<int>(count),
                    [&](int i) { fill(number(a + static_cast<std::size_t>(i)), tests[i], drops[i], tmp[i]); });
        permu.FValBatchKept(0, static_cast<int>(count), tests, drops, results, &dfs);
        for (std::size_t i = 0; i < count; ++i) keep(number(a + i), results[i][0], dfs[i]);
        MergeMaxima(results, count, maxima);
    }
}

}  // namespace pair_scan
