/*
 * Tests every usable marker interval of each mapped trait, derives a critical value, and keeps the
 * significant peaks that survive a forward selection as cofactors for later tests. init must come
 * first, as it sizes the tables and loads the marker columns. After it, scan, critical_values,
 * find_peaks and select_cofactors each read what the step before left in the per-trait tables, and
 * get_cofactors serves the result. TestAll does the testing for scan, with or without
 * permutations, and takes its columns from a callback. An interval is named by its left marker,
 * counted from 1.
 */
#include "select/mk_slct.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/Error.h"
#include "data/data.h"
#include "ftest/Hend3_Permu.h"
#include "ftest/Hend3_ST.h"
#include "numeric/MemoryNeed.h"
#include "numeric/ParallelFor.h"
#include "scan/DfMapping.h"

namespace {

// The spacing of doubles at 1; Near treats a marker distance below it as zero.
constexpr double kEpsilon = 2.220446049250313e-16;
// Tests sent to the permutation object at once: their N + 1 F values are held together.
constexpr int kPermuChunk = 1024;
// Tests of one parallel loop without permutations (the loop counts in int).
constexpr std::size_t kTestBlock = std::size_t{1} << 24;

// The test whose degrees of freedom a run takes: the most columns entering, the first
// such in test order, so that which thread saw which test does not matter.
struct WidestTest {
    double df1 = 0.0, df2 = 0.0;
    // The largest index stands for no test yet, so it loses every tie.
    std::size_t k = std::numeric_limits<std::size_t>::max();

    // If tests 7 and 3 both enter two columns, 3 is kept whichever is offered first. A test that
    // enters no column is never taken, so an idle thread's entry drops out when the threads are
    // merged.
    void Offer(std::size_t i, double a, double e) {
        if (a > df1 || (a == df1 && a > 0.0 && i < k)) *this = {a, e, i};
    }
    void Offer(const WidestTest& o) { Offer(o.k, o.df1, o.df2); }
};

}  // namespace

// Keeps only the address: the data set must outlive the selector.
mk_slct::mk_slct(const data& pData) : _data(&pData) {}

mk_slct::~mk_slct() = default;

// The empty bodies from here on are defaults for selectors without pairs, triplets or these plots.
// Those that return false leave their output untouched.
void mk_slct::interaction_analysis() {}

void mk_slct::triplet_analysis() {}

void mk_slct::usable_intervals(ivec& out) const { out = _intv; }

void mk_slct::pair_regions(std::vector<PairLists>&) const {}

void mk_slct::triplet_regions(std::vector<TripletLists>&) const {}

void mk_slct::release_pair_tables() {}

bool mk_slct::triplet_cofactors(int, int, int, int, dmat&) const { return false; }

bool mk_slct::pair_cofactors(int, int, int, dmat&) const { return false; }

void mk_slct::write_pair_plot_MV(int, ivec, ivec, std::ostream&) const {}

void mk_slct::write_plot_MV(int, ivec, std::ostream&, int) const {}

void mk_slct::CheckTrait(int trait, const char* where) const {
    // Both tables are empty until init has run, so a call made too early is refused here as well.
    if (trait < 0 || trait >= static_cast<int>(_F_1D.size()) || trait >= static_cast<int>(_design.size()))
        throw kels::Error(std::string("Trait index out of range! ") + where);
}

void mk_slct::init(int permutations, const RunSettings& settings, std::vector<scan::TraitDesign> designs) {
    _level = settings.SL_marker;
    _test_window = settings.test_window;
    // A negative count is taken as 0, the run without permutations.
    _PermuTimes = std::max(permutations, 0);
    // A count the critical value could not use (the quantile index outside 1 .. N-1) is
    // refused before any test runs, naming the smallest count that works.
    scan::RequirePermuCount(_PermuTimes, _level);

    _mk_num = _data->Mk_num();
    _intv = UsableOf();
    _intv_num = static_cast<int>(_intv.size());
    _intv_blocks = scan::Blocks::Chains(_intv);

    _trait_num = _data->Trait_num();
    _rep_num = _data->Rep_num();
    _env_num = _data->Env_num();
    scan::DesignOptions options;
    options.rep_blocks = _data->Rep_blocks();
    _design = std::move(designs);
    // Designs built here keep the other defaults of DesignOptions: no cofactor columns, one locus
    // column and no jackknife minimum.
    if (_design.empty())
        for (int t = 0; t < _trait_num; ++t) _design.push_back(scan::TraitDesign::Of(*_data, t, options));
    // The loops below index the designs by trait number, so the two counts must agree.
    if (static_cast<int>(_design.size()) != _trait_num)
        throw kels::Error("The designs are not those of the traits! mk_slct::init");
    _X_mk_a.assign(static_cast<std::size_t>(_trait_num), {});
    _X_mk_d.assign(static_cast<std::size_t>(_trait_num), {});
    // An unmapped trait keeps empty marker tables, and asking for its interval columns throws.
    for (int t = 0; t < _trait_num; ++t)
        if (_design[t].Mapped()) load_marker_columns(t);
    const auto T = static_cast<std::size_t>(_trait_num);
    // The zeros stay for an unmapped trait; against its infinite critical value they yield no
    // peak.
    _F_1D.assign(T, dvec(static_cast<std::size_t>(_intv_num), 0.0));
    _P_1D.assign(T, {});
    _permu_max_1D.assign(T, {});
    _df1_1D.assign(T, 0.0);
    _df2_1D.assign(T, 0.0);
    _F_crit_1D.assign(T, 0.0);
    _P_crit_1D.assign(T, 0.0);
    _slct_iv.assign(T, {});
    _slct_iv_X.assign(T, {});
}

void mk_slct::load_marker_columns(int trait) {
    _data->Coeff_a_mk(trait, _X_mk_a[trait]);
    _data->Coeff_d_mk(trait, _X_mk_d[trait]);
}

// A chromosome's last marker starts no interval. Two genotyped chromosomes with markers 1 to 3 and
// 4 to 5 give 1, 2 and 4, and the gap at 3 separates their blocks.
ivec mk_slct::UsableOf() const {
    ivec out;
    for (int m = 1; m <= _data->Mk_num(); ++m)
        if (!_data->Is_chr_last(m) && _data->Chr_genotyped(_data->Chr_of_mk(m))) out.push_back(m);
    return out;
}

void mk_slct::require(int permutations, const std::vector<int>& observations) const {
    MemoryNeed::require(SelectionNeed(permutations, observations));
}

// Reads only the data set and its arguments, so it can be asked before init allocates anything.
// The sums run in double, where large products do not overflow. At 200 observations a marker's two
// columns take 200 * 16 = 3200 bytes of values, plus two vector headers.
MemoryNeed::Need mk_slct::SelectionNeed(int permutations, const std::vector<int>& observations) const {
    const double T = static_cast<double>(observations.size()), M = _data->Mk_num();
    const double N = std::max(permutations, 0);
    double n = 0.0;
    for (int obs : observations) n = std::max(n, static_cast<double>(obs));
    // Per trait and marker its additive and dominance columns.
    MemoryNeed::Need need{.what = "The marker interval selection of " + std::to_string(observations.size()) +
                                  (observations.size() == 1 ? " trait" : " traits") + " at " +
                                  std::to_string(_data->Mk_num()) + " markers",
                          .shared = T * M * (n * 16.0 + 2.0 * sizeof(dvec)),
                          .lower = "map fewer markers or traits in one run"};
    if (N > 0) {
        // One trait at a time: its sequences, its permutation object and a chunk of tests'
        // columns and F values of every permutation; per thread a tile of tests. The
        // flanking columns of an interval: at most two markers' additive and dominance
        // columns, each by environment.
        const double q = 4.0 * std::max(_data->Env_num(), 1);
        need.what += " with " + std::to_string(permutations) + " permutations of " +
                     std::to_string(static_cast<long long>(n)) + " observations";
        // No more tests are held at once than there can be intervals: 301 markers give at most
        // 300, below the chunk size.
        const double chunk = std::min<double>(kPermuChunk, std::max(M - 1.0, 1.0));
        const double columns = need.shared;
        need.shared += T * N * 8.0 + Hend3_Permu::SequenceBytes(N, n) + Hend3_Permu::TableBytes(N, n, 8.0, true) +
                       chunk * ((N + 1.0) * 8.0 + q * n * 8.0);
        need.per_thread = Hend3_Permu::ThreadBytes(N, n, q, true);
        need.threads = omp_get_max_threads();
        // Holds once the permutations add more than the marker columns take; only then does
        // lowering their number help most.
        if (need.bytes() > 2.0 * columns) need.lower = "lower _Permutation_times";
    }
    return need;
}

std::unique_ptr<Hend3_ST> mk_slct::make_test(int trait, int permutations) const {
    if (trait < 0 || trait >= static_cast<int>(_design.size()))
        throw kels::Error("Trait index out of range! mk_slct::make_test");
    return _design[trait].NewFTest(permutations);
}

void mk_slct::FlankingColumns(int trait, int interval, bool dominance, bool environments, dmat& out) const {
    const dmat& A = _X_mk_a.at(trait);
    const dmat& D = _X_mk_d.at(trait);
    // Interval 3 reads entries 2 and 3, markers 3 and 4, so the last marker has no right
    // neighbour. A chromosome end is not caught here; callers pass intervals taken from _intv.
    if (interval < 1 || interval >= static_cast<int>(A.size()))
        throw kels::Error("Interval out of range! mk_slct::interval_markers");
    // Additive columns go before dominance columns. HetMkSlct depends on additive columns leading
    // when it erases the first two.
    dmat cols{A[interval - 1], A[interval]};
    if (dominance) {
        cols.push_back(D.at(interval - 1));
        cols.push_back(D.at(interval));
    }
    if (environments)
        MatFunc::interact_coeff(_design.at(trait).X_env(), cols, out);
    else
        out = std::move(cols);
}

void mk_slct::interval_markers(int trait, int interval, dmat& out) const {
    FlankingColumns(trait, interval, false, false, out);
}

// Fills F for each test, then either P-values or, with permutations, the largest F of each
// permutation; the other list stays empty. Tests may differ in width, so each one's degrees of
// freedom are kept until the widest is known.
mk_slct::TestRun mk_slct::TestAll(int trait, std::size_t count, const std::vector<const dmat*>& extra,
                                  const TestColumns& columns) const {
    TestRun run;
    run.F.assign(count, 0.0);
    const int N = _PermuTimes;
    WidestTest widest;
    std::vector<scan::DF> test_df(count, {0.0, 0.0});
    scan::DfMaxima by_df;
    if (N <= 0) {
        run.P.assign(count, 1.0);
        // One F-test object per thread, each on the same background.
        struct Scratch {
            std::unique_ptr<Hend3_ST> test;
            dmat W;
        };
        // One slot per thread, merged after the loop, so the workers need no lock.
        std::vector<WidestTest> seen(static_cast<std::size_t>(std::max(omp_get_max_threads(), 1)));
        for (std::size_t a = 0; a < count; a += kTestBlock) {
            const auto block = static_cast<int>(std::min(kTestBlock, count - a));
            ParallelFor(
                block,
                [&] {
                    // The extra groups must be pushed before SetX, so that they belong to the
                    // background of every test this thread runs.
                    Scratch s{make_test(trait, 0), {}};
                    for (const dmat* group : extra) s.test->PushBackX(*group);
                    s.test->SetX();
                    return s;
                },
                [&](Scratch& s, int i) {
                    const std::size_t k = a + static_cast<std::size_t>(i);
                    columns(k, s.W);
                    run.P[k] = s.test->FTest(s.W, &run.F[k], true);
                    // Read straight after the test, because the thread's next test reuses the same
                    // object.
                    test_df[k] = {s.test->DF_A(), s.test->DF_E()};
                    seen[static_cast<std::size_t>(omp_get_thread_num())].Offer(k, s.test->DF_A(), s.test->DF_E());
                });
        }
        for (const WidestTest& w : seen) widest.Offer(w);
    } else {
        auto test = make_test(trait, N);
        for (const dmat* group : extra) test->PushBackX(*group);
        imat sequences;
        // All tests of the trait share these orders. The maximum over tests is therefore taken
        // within one permutation, which is what makes it a maximum of the whole scan.
        _data->GenertPermuSeq(trait, sequences, N);
        test->InitPermu(sequences);
        const int chunk = std::min(kPermuChunk, Hend3_Permu::Window());

        run.maxima.assign(static_cast<std::size_t>(N), 0.0);
        std::vector<dmat> tests(static_cast<std::size_t>(chunk));
        const std::vector<ivec> keep_all(static_cast<std::size_t>(chunk));
        dmat results;
        std::vector<TestDF> dfs;
        for (std::size_t a = 0; a < count;) {
            // One batch: consecutive tests with the same number of columns, formed in
            // place (a test that starts the next batch is formed again there).
            int batch = 0;
            for (std::size_t k = a; k < count && batch < chunk; ++k) {
                columns(k, tests[batch]);
                // Widths 4, 4, 2 make a batch of two, and the third test opens the next. The first
                // test is always accepted, so the outer loop moves on.
                if (batch > 0 && tests[batch].size() != tests[0].size()) break;
                ++batch;
            }
            // Every row's F is that of the columns added to the background, fitted to the
            // trait's residual in that row's order: row 0 the plain F test's.
            test->FValBatchKept(0, batch, tests, keep_all, results, &dfs);
            for (int i = 0; i < batch; ++i) {
                const std::size_t k = a + static_cast<std::size_t>(i);
                widest.Offer(k, dfs[i].df1, dfs[i].df2);
                run.F[k] = results[i][0];
                test_df[k] = {dfs[i].df1, dfs[i].df2};
                // The permuted values are gathered with their degrees of freedom, because the
                // reference is known only after the last batch.
                if (_compare_on_P) by_df.Offer(test_df[k], results[i], N);
            }
            // Split by permutation, so each thread writes only its own maximum. Column 0 holds the
            // observed F, hence r + 1.
            ParallelFor(N, [&](int r) {
                double m = run.maxima[r];
                for (int i = 0; i < batch; ++i) m = std::max(m, results[i][r + 1]);
                run.maxima[r] = m;
            });
            a += static_cast<std::size_t>(batch);
        }
    }
    run.df1 = widest.df1;
    run.df2 = widest.df2;
    // Every F, observed and permuted, on the degrees of freedom of the widest test: the
    // critical value and the peaks compare P-values.
    if (!_compare_on_P) return run;
    for (std::size_t k = 0; k < count; ++k)
        run.F[k] = scan::OnReferenceDF(run.F[k], test_df[k][0], test_df[k][1], run.df1, run.df2);
    // Replaces the raw maxima, so that observed and permuted values are compared on the same
    // scale.
    if (N > 0) run.maxima = by_df.OnReference({run.df1, run.df2}, N);
    return run;
}

void mk_slct::scan() {
    for (int t = 0; t < _trait_num; ++t) {
        if (!_design[t].Mapped()) continue;
        // interval_markers is virtual, so a derived selector changes what is tested by overriding
        // it alone.
        TestRun run = TestAll(t, _intv.size(), {}, [&](std::size_t k, dmat& out) { interval_markers(t, _intv[k], out); });
        _F_1D[t] = std::move(run.F);
        _P_1D[t] = std::move(run.P);
        _permu_max_1D[t] = std::move(run.maxima);
        _df1_1D[t] = run.df1;
        _df2_1D[t] = run.df2;
    }
}

// Sorts the maxima in place, so afterwards their index no longer tells the permutation. With 1000
// permutations at level 0.05 the critical F is the mean of the 950th and 951st smallest.
scan::Critical mk_slct::Threshold(dvec& maxima, const dvec& P, double df1, double df2) const {
    if (_PermuTimes > 0) return scan::PermutationCritical(maxima, _level, df1, df2);
    return scan::FdrCritical(P, _level, df1, df2);
}

void mk_slct::critical_values() {
    for (int t = 0; t < _trait_num; ++t) {
        const scan::Critical c = _design[t].Mapped() ? Threshold(_permu_max_1D[t], _P_1D[t], _df1_1D[t], _df2_1D[t])
                                                     : scan::Critical::None();
        _F_crit_1D[t] = c.F;
        _P_crit_1D[t] = c.P;
    }
}

scan::Span mk_slct::Window(int k, int reach) const { return scan::WindowAt(_intv_blocks, k, reach); }

void mk_slct::find_peaks() {
    for (int t = 0; t < _trait_num; ++t) {
        const dvec& F = _F_1D[t];
        _slct_iv[t].clear();
        _slct_iv_X[t].clear();
        for (int k = 0; k < _intv_num; ++k) {
            // An F equal to the critical value passes.
            if (_F_crit_1D[t] > F[k]) continue;
            const scan::Span w = Window(k, kPeakReach);
            bool peak = true;
            // Only a strictly larger F in the window rules k out, so equal neighbours both remain
            // peaks.
            for (int l = w.start; l <= w.end && peak; ++l) peak = l == k || !(F[l] > F[k]);
            if (peak) _slct_iv[t].push_back(_intv[k]);
        }
        // The columns are stored under the same index as their interval; select_cofactors and
        // get_cofactors rely on the two lists staying parallel.
        for (int m : _slct_iv[t]) {
            _slct_iv_X[t].emplace_back();
            interval_markers(t, m, _slct_iv_X[t].back());
        }
    }
}

// Needs at least one candidate because of 1/k. Four candidates at level 0.05 enter at 1 -
// 0.95^(1/4), about 0.0127. The result is sorted for the caller's binary search.
ivec mk_slct::SelectForward(Hend3_ST& test, const std::vector<dmat>& candidates) const {
    const double k = static_cast<double>(candidates.size());
    const double alpha = 1.0 - std::pow(1.0 - _level, 1.0 / k);
    ivec chosen = test.ModelSlct(candidates, alpha, alpha, 0);
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

void mk_slct::select_cofactors() {
    for (int t = 0; t < _trait_num; ++t) {
        // A lone peak is kept without a further test.
        if (_slct_iv[t].size() < 2) continue;
        auto test = make_test(t, 0);
        const ivec chosen = SelectForward(*test, _slct_iv_X[t]);
        // Runs backwards so that an erasure does not shift the indices still to be checked.
        // Intervals {3, 8, 15} with {0, 2} chosen become {3, 15}.
        for (int i = static_cast<int>(_slct_iv[t].size()) - 1; i >= 0; --i) {
            if (std::binary_search(chosen.begin(), chosen.end(), i)) continue;
            _slct_iv[t].erase(_slct_iv[t].begin() + i);
            _slct_iv_X[t].erase(_slct_iv_X[t].begin() + i);
        }
    }
}

// Compares both flanks of s with both of a. Intervals 3 and 4 of one chromosome share marker 4, so
// their distance is 0 and they are near even with a window of 0.
bool mk_slct::Near(int s, int a) const {
    const int chr = _data->Chr_of_mk(a);
    if (_data->Chr_of_mk(s) != chr) return false;
    const int a1 = _data->Mk_in_chr(a), a2 = _data->Mk_in_chr(a + 1);
    const int s1 = _data->Mk_in_chr(s), s2 = _data->Mk_in_chr(s + 1);
    for (int i : {s1, s2})
        for (int j : {a1, a2}) {
            const double d = _data->M_M_dst_chr(chr, i, j);
            if (std::fabs(d) < kEpsilon || d < _test_window) return true;
        }
    return false;
}

// Cofactors near the tested interval are left out, as they would absorb the effect under test. The
// answer is true whenever the trait has cofactors, even if all were near and out is empty.
bool mk_slct::get_cofactors(int trait, int interval, dmat& out) const {
    CheckTrait(trait, "mk_slct::get_cofactors");
    out.clear();
    const ivec& cofactors = _slct_iv[trait];
    if (cofactors.empty()) return false;
    for (std::size_t i = 0; i < cofactors.size(); ++i) {
        if (Near(cofactors[i], interval)) continue;
        const dmat& cols = _slct_iv_X[trait][i];
        out.insert(out.end(), cols.begin(), cols.end());
    }
    return true;
}

void mk_slct::write_plot(int trait, std::ostream& os, int decimals) const {
    CheckTrait(trait, "mk_slct::write_plot");
    WritePlot(trait, _F_1D[trait], os, decimals);
}

void mk_slct::WritePlot(int trait, const dvec& values, std::ostream& os, int decimals) const {
    WritePlot(os, decimals, "_plot_interval", "_interval ", _intv, 0, _F_crit_1D[trait], values);
}

void mk_slct::WritePlot(std::ostream& os, int decimals, const char* block, const char* label, const ivec& ids,
                        int id_offset, double crit, const dvec& F) {
    // The number format stays set on the caller's stream. Ids and values are written in the same
    // order, each list closed by a semicolon.
    os.setf(std::ios::fixed, std::ios::floatfield);
    os.setf(std::ios::left, std::ios::adjustfield);
    os.precision(decimals);
    os << block << '\n';
    os << "_critical_value " << crit << '\n';
    os << label;
    for (int m : ids) os << m + id_offset << ' ';
    os << ";" << '\n';
    for (double f : F) os << f << ' ';
    os << ";\n" << '\n';
}

// The accessors from here on throw for a trait outside the tables. The references they return
// follow later changes by init or the scan steps.
const dvec& mk_slct::F_1D(int trait) const { return _F_1D.at(trait); }
const dvec& mk_slct::P_1D(int trait) const { return _P_1D.at(trait); }
const dvec& mk_slct::permu_max_1D(int trait) const { return _permu_max_1D.at(trait); }
double mk_slct::F_crit_1D(int trait) const { return _F_crit_1D.at(trait); }
double mk_slct::P_crit_1D(int trait) const { return _P_crit_1D.at(trait); }
double mk_slct::df1_1D(int trait) const { return _df1_1D.at(trait); }
double mk_slct::df2_1D(int trait) const { return _df2_1D.at(trait); }
const ivec& mk_slct::cofactor_intervals(int trait) const { return _slct_iv.at(trait); }
