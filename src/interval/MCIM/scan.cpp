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
#include <vector>

#include "data/GenetFunc.h"
#include "data/data.h"
#include "ftest/Hend3_Permu.h"
#include "ftest/Hend3_ST.h"
#include "interval/MCIM.h"
#include "numeric/ParallelFor.h"
#include "report/Progress.h"
#include "scan/Thresholds.h"
#include "select/mk_slct.h"

namespace {

// A position closer than this to the right marker is the right marker itself.
constexpr double kPositionTolerance = 1e-9;
// Positions of one interval sent to the permutation tests at once.
constexpr std::size_t kPermuChunk = 256;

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
    CoeffAt(*_data, &data::Coeff_a_pos, out, t, interval, pos);
}

void MCIM::PositionDomCoeff(dvec& out, int t, int interval, double pos) const {
    CoeffAt(*_data, &data::Coeff_d_pos, out, t, interval, pos);
}

void MCIM::QtlCoeff(int t, int interval, double pos, dmat& out) const {
    out.assign(1, dvec());
    PositionCoeff(out[0], t, interval, pos);
}

void MCIM::DomCoeff(dvec&, int, int, double) const {}

dvec MCIM::ScanPositions(int interval) const {
    const int c = _data->Chr_of_mk(interval);
    const double L = _data->Intv_len(c, _data->Mk_in_chr(interval) + 1);
    dvec positions;
    // Multiples of the step, not sums of it: a sum drifts below the right marker
    // (ten steps of 0.1 make 0.9999999999999999) and would test it twice. The left
    // marker is always tested, however short the interval: a chromosome of intervals
    // shorter than the tolerance is scanned at its markers.
    for (long long j = 0;; ++j) {
        const double x = static_cast<double>(j) * _settings.walk_speed;
        if (!(x < L - kPositionTolerance) && !(j == 0 && L > 0.0)) break;
        positions.push_back(x);
    }
    return positions;
}

void MCIM::GenomeScan1D() {
    const auto T = static_cast<std::size_t>(_trait_num);
    _F_1D.assign(T, {});
    _grid_interval_1D.assign(T, {});
    _grid_dist_1D.assign(T, {});
    _df_1D.assign(T, {0.0, 0.0});
    _permu_max_1D.clear();
    _P_1D.clear();
    if (_PermuTimes > 0)
        _permu_max_1D.assign(T, dvec(static_cast<std::size_t>(_PermuTimes), 0.0));
    else
        _P_1D.assign(T, {});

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
        std::vector<dvec> maxima(static_cast<std::size_t>(omp_get_max_threads()),
                                 dvec(static_cast<std::size_t>(_PermuTimes), 0.0));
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
                dfs[u] = s.df;
            });
        for (const dvec& m : maxima)
            for (std::size_t r = 0; r < m.size(); ++r) _permu_max_1D[t][r] = std::max(_permu_max_1D[t][r], m[r]);
        // The trait's degrees of freedom are those of the first test with the most
        // columns entering: a test that ran, never those of an interval without a
        // position, nor of one whose columns add nothing.
        for (const auto& df : dfs)
            if (df[0] > _df_1D[t][0]) _df_1D[t] = df;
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

MCIM::IntervalScan MCIM::ScanInterval(int t, int interval, const imat& sequences, dvec& maxima) const {
    IntervalScan out;
    const dvec positions = ScanPositions(interval);
    if (positions.empty()) return out;
    const std::size_t K = positions.size();
    out.F.assign(K, 0.0);

    dmat cofactors;
    const bool with_cofactors = _slct->get_cofactors(t, interval, cofactors) && !cofactors.empty();
    auto keep_df = [&out](double df1, double df2) {
        if (df1 > out.df[0]) out.df = {df1, df2};
    };
    dmat W;
    if (_PermuTimes <= 0) {
        auto test = NewFTest(t, 0);
        if (with_cofactors) test->PushBackX(cofactors);
        test->SetX();
        out.P.assign(K, 1.0);
        for (std::size_t j = 0; j < K; ++j) {
            QtlCoeff(t, interval, positions[j], W);
            out.P[j] = test->FTest(W, &out.F[j], true);
            keep_df(test->DF_A(), test->DF_E());
        }
        return out;
    }

    auto background = NewFTest(t, 0);
    if (with_cofactors) background->PushBackX(cofactors);
    background->SetX();
    const double rank_X = background->rank_X();
    auto test = NewFTest(t, _PermuTimes);
    if (with_cofactors) test->PushBackX(cofactors);
    test->InitPermu(sequences);
    const std::size_t n = static_cast<std::size_t>(test->n());
    std::vector<dmat> tests;
    dmat results;
    std::vector<TestDF> dfs;
    for (std::size_t a = 0; a < K; a += kPermuChunk) {
        const std::size_t count = std::min(kPermuChunk, K - a);
        tests.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            QtlCoeff(t, interval, positions[a + i], W);
            tests[i].resize(W.size());
            for (std::size_t c = 0; c < W.size(); ++c) {
                tests[i][c].resize(n);
                background->Residual(W[c], tests[i][c]);
            }
        }
        test->FValBatch(static_cast<int>(count), tests, results, &dfs);
        for (std::size_t i = 0; i < count; ++i) {
            const double df2 = dfs[i].df2 - rank_X;
            const double scale = df2 > 0.0 && dfs[i].df2 > 0.0 ? df2 / dfs[i].df2 : 0.0;
            out.F[a + i] = results[i][0] * scale;
            for (std::size_t r = 0; r < maxima.size(); ++r)
                maxima[r] = std::max(maxima[r], results[i][r + 1] * scale);
            keep_df(dfs[i].df1, df2);
        }
    }
    return out;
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
