// The one-dimensional interval scan: every usable interval of every trait is walked in
// steps of "_walk_speed" cM and each position is tested as a putative QTL against the
// trait's background and the interval's cofactors, with the critical values taken
// from the scan.
//
// With permutations the tests fit the position's columns to the trait's residual on
// the background and to its permutations; the columns lose their own projection on
// the background first and the background's rank leaves the error degrees of
// freedom, so every F, observed or permuted, is the extra-sum-of-squares F of the
// position given the background, the same as without permutations.
//
// The intervals of a trait are tested in parallel, each with its own F-test objects;
// every position writes its own slot and each thread keeps its own permutation maxima,
// merged after the loop, so the results do not depend on the number of threads.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "base/Error.h"
#include "data/GenetFunc.h"
#include "data/data.h"
#include "ftest/Hend3_Permu.h"
#include "ftest/Hend3_ST.h"
#include "interval/MCIM.h"
#include "numeric/MemoryNeed.h"
#include "numeric/ParallelFor.h"
#include "report/Progress.h"
#include "scan/DfMapping.h"
#include "scan/PairScan.h"
#include "scan/Thresholds.h"
#include "select/mk_slct.h"

namespace {

// A position closer than this to the right marker is the right marker itself.
constexpr double kPositionTolerance = 1e-9;
// Positions of one interval sent to the permutation tests at once.
constexpr std::size_t kPermuChunk = 256;
// The most test positions a scan walks: a genome of 2000 cM walked at 0.002 cM. A walk
// finer than a map's recombinations can tell apart adds tests, not information, and
// every position is tested for every trait under every permutation.
constexpr double kMostPositions = 1e6;

// The positions 0, step, 2 step, ... below the length (less the tolerance): exact as the
// walk counts them while a double counts exactly, else as large as the ratio.
double PositionCount(double length, double step) {
    const double end = length - kPositionTolerance;
    // An interval shorter than the tolerance is tested at its left marker alone.
    if (!(end > 0.0)) return length > 0.0 ? 1.0 : 0.0;
    double count = std::ceil(end / step);
    if (!(count < 1e15)) return count;
    while (count > 1.0 && !((count - 1.0) * step < end)) --count;
    while (count * step < end) ++count;
    return std::max(count, 1.0);
}

// A count for a message: whole below 10^15, else in the exponent form.
std::string CountText(double count) {
    if (count < 1e15) return std::to_string(static_cast<long long>(count));
    std::ostringstream text;
    text << std::setprecision(3) << count;
    return text.str();
}

}  // namespace

void MCIM::Search() { Search1D(); }

void MCIM::Search1D() {
    report::Progress("Marker interval selection ......");
    _slct->init(_PermuTimes, _settings, _design);
    _slct->scan();
    _slct->critical_values();
    _slct->find_peaks();
    _slct->select_cofactors();
    _slct->usable_intervals(_usable_iv);
    report::Progress("Marker interval selection complete!");
    report::Progress("1D genome scan for single-locus effect QTLs ......");
    GenomeScan1D();
    CriticalValue();
    PeakSearch(_qtl_idx, _qtl_interval, _qtl_pos, true);
    if (_settings.show_all_peaks) {
        PeakSearch(_all_peak_idx_1D, _all_peak_interval_1D, _all_peak_pos_1D, false);
        OutAllPeaks1D();
    }
    SelectQTL(true);
    SupportInterval();
    MergeQTL();
    report::Progress("1D genome scan complete!");
}

namespace {

// A coefficient of the population (additive or dominance) at pos cM from the interval's
// left marker, from the recombination fractions to both flanking markers.
template <class Coeff>
void CoeffAt(const data& pop, Coeff coeff, dvec& out, int t, int interval, double pos) {
    const int c = pop.Chr_of_mk(interval);
    const int k = pop.Mk_in_chr(interval);
    const double L = pop.Intv_len(c, k + 1);
    const int map_func = pop.Input_flags().map_func;
    (pop.*coeff)(out, t, c, k, GenetFunc::r(pos, map_func), GenetFunc::r(L - pos, map_func));
}

}  // namespace

void MCIM::PositionCoeff(dvec& out, int t, int interval, double pos) const {
    CoeffAt(*_data, &data::Coeff_a_pos, out, DataTrait(t), interval, pos);
}

void MCIM::PositionDomCoeff(dvec& out, int t, int interval, double pos) const {
    CoeffAt(*_data, &data::Coeff_d_pos, out, DataTrait(t), interval, pos);
}

void MCIM::QtlCoeff(int t, int interval, double pos, dmat& out) const {
    out.assign(1, dvec());
    PositionCoeff(out[0], t, interval, pos);
}

void MCIM::DomCoeff(dvec&, int, int, double) const {}

dvec MCIM::ScanPositions(int interval) const {
    const int c = _data->Chr_of_mk(interval);
    const double L = _data->Intv_len(c, _data->Mk_in_chr(interval) + 1);
    const double count = PositionCount(L, _settings.walk_speed);
    if (!(count <= kMostPositions)) RequireScan();
    dvec positions(static_cast<std::size_t>(count));
    // Multiples of the step, not sums of it: a sum drifts below the right marker
    // (ten steps of 0.1 make 0.9999999999999999) and would test it twice. The left
    // marker is always tested, however short the interval (PositionCount): a chromosome
    // of intervals shorter than the tolerance is scanned at its markers.
    for (std::size_t j = 0; j < positions.size(); ++j) positions[j] = static_cast<double>(j) * _settings.walk_speed;
    return positions;
}

void MCIM::RequireScan() const {
    const double step = _settings.walk_speed;
    double K = 0.0, length = 0.0, most = 0.0;
    int intervals = 0;
    for (int m = 1; m <= _data->Mk_num(); ++m) {
        // The last marker of a chromosome begins no interval (asked of the map itself:
        // the data sets do not all count markers from 1 in Is_chr_last).
        const int c = _data->Chr_of_mk(m);
        if (_data->Mk_in_chr(m) + 1 >= _data->Mk_num_chr(c)) continue;
        const double L = _data->Intv_len(c, _data->Mk_in_chr(m) + 1);
        const double count = PositionCount(L, step);
        K += count;
        most = std::max(most, count);
        length += std::max(L, 0.0);
        ++intervals;
    }
    if (!(K <= kMostPositions)) {
        // Each interval's last position may add one to the ratio of its length; the
        // advice is rounded up to two digits.
        const double least = length / (kMostPositions - std::min<double>(intervals, kMostPositions / 2));
        const double digit = std::pow(10.0, std::floor(std::log10(least)) - 1.0);
        std::ostringstream msg;
        msg << "The walk speed " << step << " cM gives " << CountText(K) << " test positions on the " << intervals
            << " marker intervals of the map, more than a scan tests (" << CountText(kMostPositions)
            << "); raise _walk_speed to " << std::setprecision(2) << std::ceil(least / digit) * digit
            << " cM or more.";
        throw kels::Error(msg.str());
    }
    const double N = _PermuTimes, T = _trait_num;
    double n = 0.0;
    for (int obs : _obs_num) n = std::max(n, static_cast<double>(obs));
    // Per trait and position its F, interval and place (and P without permutations), and
    // the positions with their slots; per trait the permutation maxima and, one trait at
    // a time, its sequences and the scan's F and P lists.
    MemoryNeed::Need need{.what = "The interval scan of " + CountText(K) + " test positions for " +
                                  std::to_string(_trait_num) + (_trait_num == 1 ? " trait" : " traits"),
                          .shared = K * (T * (N > 0 ? 20.0 : 28.0) + 16.0 + 16.0),
                          .lower = "raise _walk_speed"};
    if (N > 0) {
        // Each thread tests one interval at a time with a permutation object of its own
        // (the tests' columns, residuals on the background, take many values), a chunk of
        // positions' columns and F values of every permutation, and its maxima.
        const double q = static_cast<double>(FixedQtlTerms().size()) * (_env_num > 1 ? _env_num + 1.0 : 1.0);
        const double chunk = std::min(static_cast<double>(kPermuChunk), most);
        const double positions = need.shared;
        need.what += " with " + std::to_string(_PermuTimes) + " permutations of " + CountText(n) + " observations";
        need.shared += T * N * 8.0 + Hend3_Permu::SequenceBytes(N, n);
        need.per_thread = Hend3_Permu::TableBytes(N, n, q + 8.0, false) + Hend3_Permu::ThreadBytes(N, n, q, false) +
                          chunk * ((N + 1.0) * 8.0 + q * n * 8.0) + N * 8.0;
        need.threads = omp_get_max_threads();
        // The advice lowers the larger part.
        if (need.bytes() > 2.0 * positions) need.lower = "lower _Permutation_times";
    }
    MemoryNeed::require(need);
}

void MCIM::GenomeScan1D() {
    const auto T = static_cast<std::size_t>(_trait_num);
    _F_1D.assign(T, {});
    _grid_interval_1D.assign(T, {});
    _grid_dist_1D.assign(T, {});
    _df_1D.assign(T, {0.0, 0.0});
    SizeScanTables(_permu_max_1D, _P_1D);

    // The positions of every interval and where each interval's slots begin.
    const int U = static_cast<int>(_usable_iv.size());
    std::vector<dvec> positions(static_cast<std::size_t>(U));
    std::vector<std::size_t> first(static_cast<std::size_t>(U) + 1, 0);
    for (int u = 0; u < U; ++u) {
        positions[u] = ScanPositions(_usable_iv[u]);
        first[u + 1] = first[u] + positions[u].size();
    }
    const std::size_t K = first[U];

    for (int t = 0; t < _trait_num; ++t) {
        dvec F(K, 0.0), P(_PermuTimes > 0 ? 0 : K, 1.0);
        std::vector<std::array<double, 2>> dfs(static_cast<std::size_t>(U), {0.0, 0.0});
        std::vector<scan::DF> test_df(K, {0.0, 0.0});
        std::vector<scan::DfMaxima> maxima(static_cast<std::size_t>(omp_get_max_threads()));
        // A trait that is not mapped is not tested: its profile over the positions is 0
        // (the plots keep one row per trait) and it gets no critical value.
        imat sequences;
        const bool mapped = _design[static_cast<std::size_t>(t)].Mapped();
        if (mapped && _PermuTimes > 0) _data->GenertPermuSeq(t, sequences, _PermuTimes);
        if (mapped)
            ParallelFor(U, [&](int u) {
                IntervalScan s = ScanInterval(t, _usable_iv[u], sequences, maxima[omp_get_thread_num()]);
                std::copy(s.F.begin(), s.F.end(), F.begin() + static_cast<std::ptrdiff_t>(first[u]));
                if (!P.empty())
                    std::copy(s.P.begin(), s.P.end(), P.begin() + static_cast<std::ptrdiff_t>(first[u]));
                std::copy(s.dfs.begin(), s.dfs.end(), test_df.begin() + static_cast<std::ptrdiff_t>(first[u]));
                dfs[u] = s.df;
            });
        // The trait's degrees of freedom are those of the first test with the most
        // columns entering: a test that ran, never those of an interval without a
        // position, nor of one whose columns add nothing.
        for (const auto& df : dfs)
            if (df[0] > _df_1D[t][0]) _df_1D[t] = df;
        // Every F, observed and permuted, on the reference degrees of freedom: what the
        // critical value, the peaks, the ranges and the merging compare is the P-value.
        const bool on_P = CompareOnP();
        for (std::size_t k = 0; on_P && k < K; ++k)
            F[k] = scan::OnReferenceDF(F[k], test_df[k][0], test_df[k][1], _df_1D[t][0], _df_1D[t][1]);
        if (_PermuTimes > 0) {
            for (std::size_t h = 1; h < maxima.size(); ++h) maxima[0].Merge(maxima[h]);
            _permu_max_1D[t] = on_P ? maxima[0].OnReference(_df_1D[t], _PermuTimes) : maxima[0].Largest(_PermuTimes);
        }
        _F_1D[t] = std::move(F);
        if (_PermuTimes <= 0) _P_1D[t] = std::move(P);
        _grid_interval_1D[t].reserve(K);
        _grid_dist_1D[t].reserve(K);
        for (int u = 0; u < U; ++u)
            for (double x : positions[u]) {
                _grid_interval_1D[t].push_back(_usable_iv[u]);
                _grid_dist_1D[t].push_back(x);
            }
    }
}

void MCIM::SizeScanTables(dmat& maxima, dmat& P) const {
    const auto T = static_cast<std::size_t>(_trait_num);
    maxima.clear();
    P.clear();
    if (_PermuTimes > 0)
        maxima.assign(T, dvec(static_cast<std::size_t>(_PermuTimes), 0.0));
    else
        P.assign(T, {});
}

bool MCIM::CompareOnP() const { return false; }

MCIM::IntervalScan MCIM::ScanInterval(int t, int interval, const imat& sequences, scan::DfMaxima& maxima) const {
    IntervalScan out;
    const dvec positions = ScanPositions(interval);
    if (positions.empty()) return out;
    const std::size_t K = positions.size();
    out.F.assign(K, 0.0);
    out.dfs.assign(K, {0.0, 0.0});
    if (_PermuTimes <= 0) out.P.assign(K, 1.0);
    dvec unused;

    dmat cofactors;
    std::vector<const dmat*> extra;
    if (_slct->get_cofactors(t, interval, cofactors) && !cofactors.empty()) extra.push_back(&cofactors);
    out.df = TestColumnSets(
        t, extra, K, [&](std::size_t j, dmat& W) { QtlCoeff(t, interval, positions[j], W); },
        sequences, out.F.data(), out.P.empty() ? nullptr : out.P.data(), unused, out.dfs.data(), &maxima);
    return out;
}

std::array<double, 2> MCIM::TestColumnSets(int t, const std::vector<const dmat*>& extra, std::size_t count,
                                           const ColumnSets& columns, const imat& sequences, double* F, double* P,
                                           dvec& maxima, scan::DF* test_df, scan::DfMaxima* by_df) const {
    std::array<double, 2> df{0.0, 0.0};
    auto keep_df = [&](std::size_t j, double df1, double df2) {
        if (df1 > df[0]) df = {df1, df2};
        if (test_df) test_df[j] = {df1, df2};
    };
    dmat W;
    auto with_extra = [&](int permutations) {
        auto test = NewFTest(t, permutations);
        for (const dmat* group : extra) test->PushBackX(*group);
        return test;
    };
    if (_PermuTimes <= 0) {
        auto test = with_extra(0);
        test->SetX();
        for (std::size_t j = 0; j < count; ++j) {
            columns(j, W);
            const double p = test->FTest(W, &F[j], true);
            if (P) P[j] = p;
            keep_df(j, test->DF_A(), test->DF_E());
        }
        return df;
    }

    auto background = with_extra(0);
    background->SetX();
    const double rank_X = background->rank_X();
    auto test = with_extra(_PermuTimes);
    test->InitPermu(sequences);
    const std::size_t n = static_cast<std::size_t>(test->n());
    std::vector<dmat> tests;
    dmat results;
    std::vector<TestDF> dfs;
    for (std::size_t a = 0; a < count; a += kPermuChunk) {
        const std::size_t chunk = std::min(kPermuChunk, count - a);
        tests.resize(chunk);
        for (std::size_t i = 0; i < chunk; ++i) {
            columns(a + i, W);
            tests[i].resize(W.size());
            for (std::size_t c = 0; c < W.size(); ++c) {
                tests[i][c].resize(n);
                background->Residual(W[c], tests[i][c]);
            }
        }
        test->FValBatch(static_cast<int>(chunk), tests, results, &dfs);
        for (std::size_t i = 0; i < chunk; ++i) {
            // The test of the residual columns counts the background's rank as error
            // degrees of freedom; the extra sum of squares given the background has them
            // less. A joint test of a trait group takes them off itself.
            const bool own = test->OwnBackgroundDf();
            const double df2 = own ? dfs[i].df2 : dfs[i].df2 - rank_X;
            const double scale = df2 > 0.0 && dfs[i].df2 > 0.0 ? df2 / dfs[i].df2 : 0.0;
            if (!own)
                for (double& f : results[i]) f *= scale;
            F[a + i] = results[i][0];
            keep_df(a + i, dfs[i].df1, df2);
            if (by_df) by_df->Offer({dfs[i].df1, df2}, results[i], _PermuTimes);
        }
        if (!by_df) pair_scan::MergeMaxima(results, chunk, maxima);
    }
    return df;
}

void MCIM::CriticalValue() {
    const auto T = static_cast<std::size_t>(_trait_num);
    _P_crit.assign(T, 0.0);
    _F_crit.assign(T, 0.0);
    for (std::size_t t = 0; t < T; ++t) {
        const double df1 = _df_1D[t][0], df2 = _df_1D[t][1];
        const scan::Critical c =
            _design[t].Mapped()
                ? scan::TraitCritical(_PermuTimes, _permu_max_1D, _P_1D, static_cast<int>(t), _settings.SL_QTL, df1, df2)
                : scan::Critical::None();
        _P_crit[t] = c.P;
        _F_crit[t] = c.F;
    }
}
