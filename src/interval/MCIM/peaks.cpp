// From a trait's F profile to its QTL: peaks inside the filter window, stepwise
// selection among them, support ranges, merging of QTL whose ranges overlap, the
// genome order of the QTL, and the "_all_peaks_1D" block.
//
// Windows and support walks never leave a chain of scan positions (the positions of
// adjacent intervals of one chromosome), so they stop at every chromosome end.
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <numeric>
#include <sstream>
#include <tuple>

#include "base/Error.h"
#include "data/data.h"
#include "ftest/Hend3_ST.h"
#include "interval/MCIM.h"
#include "numeric/StatFunc.h"
#include "scan/Peaks.h"

namespace {

// Erases entry q of a list when it has one (a list that is not kept parallel to the
// QTL, such as the peak indices after a selection that keeps them, may be shorter).
template <class List>
void EraseAt(List& list, std::size_t q) {
    if (q < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(q));
}

// Reorders a list that runs parallel to order's loci; a list of another length is not
// parallel to them and keeps its order.
template <class List>
void ReorderIfParallel(List& list, const ivec& order) {
    if (list.size() == order.size()) MatFunc::RearrangeVec(list, order);
}

}  // namespace

int MCIM::PeakWindow(int positions) const {
    return scan::IntervalWindow(_settings.filter_window, _settings.walk_speed, positions);
}

double MCIM::PositionP(int t, int m) const {
    const auto& df = _df_1D[static_cast<std::size_t>(t)];
    return StatFunc::fprob(df[0], df[1], _F_1D[t][static_cast<std::size_t>(m)]);
}

void MCIM::PeakSearch(imat& idx, imat& intervals, dmat& positions, bool use_threshold) {
    const auto T = static_cast<std::size_t>(_trait_num);
    idx.assign(T, {});
    intervals.assign(T, {});
    positions.assign(T, {});
    const dvec no_P;
    for (std::size_t t = 0; t < T; ++t) {
        const dvec& F = _F_1D[t];
        const scan::Blocks blocks = scan::Blocks::Chains(_grid_interval_1D[t]);
        const scan::Profile profile{F, no_P, blocks, PeakWindow(static_cast<int>(F.size()))};
        for (int j : scan::Peaks(profile, use_threshold, _F_crit[t])) {
            if (!PeakPasses(static_cast<int>(t), j)) continue;
            idx[t].push_back(j);
            intervals[t].push_back(_grid_interval_1D[t][j]);
            positions[t].push_back(_grid_dist_1D[t][j]);
        }
    }
}

// A peak reaches F = 1, also when it stands alone in its window.
bool MCIM::PeakPasses(int t, int j) const { return _F_1D[static_cast<std::size_t>(t)][static_cast<std::size_t>(j)] >= 1.0; }

void MCIM::SelectQTL(bool trim_peak_idx) {
    const auto T = static_cast<std::size_t>(_trait_num);
    _X_qtl.resize(T);
    for (std::size_t t = 0; t < T; ++t) {
        const std::size_t k = _qtl_interval[t].size();
        _X_qtl[t].assign(k, {});
        for (std::size_t l = 0; l < k; ++l)
            QtlCoeff(static_cast<int>(t), _qtl_interval[t][l], _qtl_pos[t][l], _X_qtl[t][l]);
        // A single peak stays a QTL untested.
        if (k < 2) continue;
        auto test = NewFTest(static_cast<int>(t), 0);
        const double alpha = 1.0 - std::pow(1.0 - _settings.SL_QTL, 1.0 / static_cast<double>(k));
        ivec kept = test->ModelSlct(_X_qtl[t], alpha, alpha, 2);
        std::sort(kept.begin(), kept.end());
        for (std::size_t l = k; l-- > 0;) {
            if (std::binary_search(kept.begin(), kept.end(), static_cast<int>(l))) continue;
            EraseAt(_X_qtl[t], l);
            EraseAt(_qtl_interval[t], l);
            EraseAt(_qtl_pos[t], l);
            if (trim_peak_idx) {
                EraseAt(_qtl_idx[t], l);
            } else {
                EraseAt(_qtl_range[t][0], l);
                EraseAt(_qtl_range[t][1], l);
            }
        }
    }
}

void MCIM::SupportInterval() {
    const auto T = static_cast<std::size_t>(_trait_num);
    _qtl_range.assign(T, {});
    for (std::size_t t = 0; t < T; ++t) {
        const scan::Blocks blocks = scan::Blocks::Chains(_grid_interval_1D[t]);
        const ivec& iv = _grid_interval_1D[t];
        const dvec& dist = _grid_dist_1D[t];
        for (int l : _qtl_idx[t]) {
            const scan::Span s =
                scan::SupportRange(blocks, l, [&](int m) { return PositionP(static_cast<int>(t), m); });
            _qtl_range[t][0].push_back(_data->Mk_pos(iv[s.start]) + dist[s.start]);
            _qtl_range[t][1].push_back(_data->Mk_pos(iv[s.end]) + dist[s.end]);
        }
    }
}

void MCIM::MergeQTL() {
    for (int t = 0; t < _trait_num; ++t) {
        const ivec& iv = _qtl_interval[t];
        const auto& range = _qtl_range[t];
        const dvec& F = _F_1D[t];
        const ivec& peak = _qtl_idx[t];
        const ivec alive = scan::MergeOverlaps(
            static_cast<int>(iv.size()),
            [&](int a, int b) {
                return _data->Chr_of_mk(iv[a]) == _data->Chr_of_mk(iv[b]) &&
                       scan::RangesOverlap(range[0][a], range[1][a], range[0][b], range[1][b]);
            },
            [&](int a, int b) { return F[peak[a]] > F[peak[b]]; });
        for (int q = static_cast<int>(iv.size()); q-- > 0;)
            if (!std::binary_search(alive.begin(), alive.end(), q)) RemoveQTL(t, q);
    }
}

void MCIM::RemoveQTL(int t, int q) {
    const auto i = static_cast<std::size_t>(t);
    const auto at = static_cast<std::size_t>(q);
    EraseAt(_qtl_idx[i], at);
    EraseAt(_qtl_interval[i], at);
    EraseAt(_qtl_pos[i], at);
    if (i < _qtl_range.size()) {
        EraseAt(_qtl_range[i][0], at);
        EraseAt(_qtl_range[i][1], at);
    }
    if (i < _X_qtl.size()) EraseAt(_X_qtl[i], at);
}

void MCIM::SortQTL(int t) {
    const auto i = static_cast<std::size_t>(t);
    // The genome order of loci given by their first locus: chromosome, then position
    // on it; equal places keep their order.
    auto genome_order = [this](const ivec& intervals, const dvec& pos, std::size_t count) {
        if (intervals.size() != count || pos.size() != count)
            throw kels::Error("Can not rearrange this vector! MatFunc::RearrangeVec");
        ivec order(count);
        std::iota(order.begin(), order.end(), 0);
        auto key = [&](int q) {
            return std::make_tuple(_data->Chr_of_mk(intervals[q]), _data->Mk_pos(intervals[q]) + pos[q]);
        };
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
        return order;
    };

    const std::size_t Q = _qtl_interval[i].size();
    const ivec order = genome_order(_qtl_interval[i], _qtl_pos[i], Q);
    MatFunc::RearrangeVec(_qtl_interval[i], order);
    MatFunc::RearrangeVec(_qtl_pos[i], order);
    if (i < _qtl_range.size())
        for (dvec& r : _qtl_range[i]) MatFunc::RearrangeVec(r, order);
    ReorderIfParallel(_qtl_idx[i], order);
    if (i < _X_qtl.size()) ReorderIfParallel(_X_qtl[i], order);

    // Pairs and triplets follow their first locus; each locus's interval, position,
    // range and grid-index lists move together. Returns the order.
    auto sort_loci = [&](auto& intervals, auto& pos, auto& ranges, auto* grid_idx, std::size_t count) {
        const ivec order = genome_order(intervals[0], pos[0], count);
        for (ivec& l : intervals) MatFunc::RearrangeVec(l, order);
        for (dvec& l : pos) MatFunc::RearrangeVec(l, order);
        for (dvec& l : ranges) MatFunc::RearrangeVec(l, order);
        if (grid_idx)
            for (ivec& l : *grid_idx) ReorderIfParallel(l, order);
        return order;
    };
    if (const auto P = static_cast<std::size_t>(EpiPairNum(t)); P > 0) {
        const ivec pairs =
            sort_loci(_epi_interval[i], _epi_pos[i], _epi_range[i], i < _epi_idx.size() ? &_epi_idx[i] : nullptr, P);
        if (i < _epi_X.size()) ReorderIfParallel(_epi_X[i], pairs);
    }
    if (const auto R = static_cast<std::size_t>(TripletNum(t)); R > 0)
        sort_loci(_tri_interval[i], _tri_pos[i], _tri_range[i], i < _tri_idx.size() ? &_tri_idx[i] : nullptr, R);
}

void MCIM::OutAllPeaks1D() {
    const auto T = static_cast<std::size_t>(_trait_num);
    _all_peaks_1D_txt.assign(T, {});
    const int W = IntervalWidth();
    const int p = _settings.precision;
    for (std::size_t t = 0; t < T; ++t) {
        if (_all_peak_idx_1D[t].empty()) continue;
        std::ostringstream os;
        os << std::fixed << std::left;
        os.precision(2);
        os << "_all_peaks_1D\n" << "_critical_value " << _F_crit[t] << "\n";
        os << std::setw(10) << "QTL" << std::setw(W) << "interval" << std::setw(12) << "position"
           << std::setw(p + 8) << "F" << "\n";
        for (std::size_t k = 0; k < _all_peak_idx_1D[t].size(); ++k) {
            OutQTLCells(_all_peak_interval_1D[t][k], _all_peak_pos_1D[t][k], 0.0, 0.0, os, W, false);
            os.precision(2);
            os << std::fixed << std::setw(10) << _F_1D[t][static_cast<std::size_t>(_all_peak_idx_1D[t][k])] << "\n";
        }
        os << "\n";
        _all_peaks_1D_txt[t] = os.str();
    }
}
