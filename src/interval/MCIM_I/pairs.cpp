// The pair search: peaks of the two-dimensional scan, support ranges, the merging of
// pair loci, pairs among the one-dimensional QTL and the final selection.
//
// Loci are united by one rule, MCIM_I::SameLocus (one interval, positions less than
// 1e-6 cM apart): the duplicates among pairs, the pairs whose loci end as one locus,
// and the QTL list rebuilt from the QTL and the pairs' loci, whose united values are
// written back to both, so that a pair's loci are QTL of the list to the last digit.
#include <algorithm>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>

#include "data/data.h"
#include "interval/MCIM_I.h"
#include "report/Progress.h"
#include "scan/Peaks2D.h"
#include "select/mk_slct.h"

namespace {

using Locus = MCIM_I::RangedLocus;

}  // namespace

void MCIM_I::Search2D() {
    const auto T = static_cast<std::size_t>(_trait_num);
    if (!_settings.scan_2d) {
        report::Progress("Searching for epistasis among single-locus effect QTLs ......");
        EpiAmongQTL();
        report::Progress("Searching for epistasis complete!");
        return;
    }
    report::Progress("Marker interval interaction analysis ......");
    _slct->interaction_analysis();
    _epi_cand.assign(T, {});
    _slct->pair_regions(_epi_cand);
    _epi_cand.resize(T);
    // The selector's pair tables are read by its regions and plots only.
    if (!_settings.show_F) _slct->release_pair_tables();
    report::Progress("Marker interval interaction analysis complete!");

    report::Progress("Partial 2D genome scan for epistasis ......");
    SizeScan2D();
    RequireScan2D();
    _crit_2D.assign(T, {0.0, 0.0});
    _epi_idx.assign(T, {});
    _epi_interval.assign(T, {});
    _epi_pos.assign(T, {});
    _epi_range.assign(T, {});
    _epi_X.assign(T, {});
    if (_settings.show_all_peaks) {
        _all_peak_idx_2D.assign(T, {});
        _all_peak_interval_2D.assign(T, {});
        _all_peak_pos_2D.assign(T, {});
        _all_peaks_2D_txt.assign(T, {});
    }
    // One trait after the other, so that only one trait's grid is held unless the
    // plots keep them.
    for (int t = 0; t < _trait_num; ++t) {
        Scan2D(t);
        CriticalValue2D(t);
        PeakSearch2D(t, _epi_idx[t], _epi_interval[t], _epi_pos[t], true);
        if (_settings.show_all_peaks) {
            PeakSearch2D(t, _all_peak_idx_2D[t], _all_peak_interval_2D[t], _all_peak_pos_2D[t], false);
            OutAllPeaks2D(t);
        }
        SupportRange2D(t);
        if (!_settings.show_F) ReleaseGrid2D(t);
    }
    EpiAmongQTL();
    MergeEpiLoci();
    EpiModelSlct();
    SelectQTL2D();
    report::Progress("Partial 2D genome scan complete!");
}

void MCIM_I::EpiAmongQTL() {
    const auto T = static_cast<std::size_t>(_trait_num);
    if (!_settings.scan_2d) {
        _epi_interval.assign(T, {});
        _epi_pos.assign(T, {});
        _epi_range.assign(T, {});
        _epi_X.assign(T, {});
    } else {
        _epi_interval.resize(T);
        _epi_pos.resize(T);
        _epi_range.resize(T);
        _epi_X.resize(T);
    }
    for (std::size_t t = 0; t < T; ++t) {
        const ivec& iv = _qtl_interval[t];
        const dvec& pos = _qtl_pos[t];
        const std::size_t n = iv.size();
        if (n < 2) continue;
        const int trait = static_cast<int>(t);
        dmat a(n), d(n);
        for (std::size_t q = 0; q < n; ++q) LocusColumns(trait, iv[q], pos[q], a[q], d[q]);
        std::vector<dmat> candidates;
        std::vector<std::array<std::size_t, 2>> which;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j) {
                candidates.emplace_back();
                PairCoeff(trait, a[i], d[i], a[j], d[j], candidates.back());
                which.push_back({i, j});
            }
        ivec chosen = _design[t].SelectAmong(candidates, {}, _settings.SL_QTL, 2, _X_qtl[t]);
        std::sort(chosen.begin(), chosen.end());
        for (int k : chosen) {
            const auto [i, j] = which[static_cast<std::size_t>(k)];
            std::size_t side = 0;
            for (std::size_t q : {i, j}) {
                _epi_interval[t][side].push_back(iv[q]);
                _epi_pos[t][side].push_back(pos[q]);
                _epi_range[t][2 * side].push_back(_qtl_range[t][0][q]);
                _epi_range[t][2 * side + 1].push_back(_qtl_range[t][1][q]);
                ++side;
            }
            // Without the scan these pairs are final; with it the selection among all
            // pairs makes the columns again.
            if (!_settings.scan_2d) _epi_X[t].push_back(std::move(candidates[static_cast<std::size_t>(k)]));
        }
    }
}

namespace {

// The axes of trait t's grid: blocks of chained intervals, windows of the filter.
scan::Grid2D Axes(const imat& grid_intervals, const RunSettings& s) {
    scan::Grid2D g{scan::Blocks::Chains(grid_intervals[0]), scan::Blocks::Chains(grid_intervals[1]), 0, 0};
    g.row_half = scan::IntervalWindow(s.filter_window, s.walk_speed, g.rows.size());
    g.col_half = scan::IntervalWindow(s.filter_window, s.walk_speed, g.cols.size());
    return g;
}

}  // namespace

void MCIM_I::PeakSearch2D(std::vector<std::array<ivec, 2>>& idx, std::vector<std::array<ivec, 2>>& intervals,
                          std::vector<std::array<dvec, 2>>& positions, bool use_threshold) {
    const auto T = static_cast<std::size_t>(_trait_num);
    idx.assign(T, {});
    intervals.assign(T, {});
    positions.assign(T, {});
    for (int t = 0; t < _trait_num; ++t) PeakSearch2D(t, idx[t], intervals[t], positions[t], use_threshold);
}

void MCIM_I::PeakSearch2D(int t, std::array<ivec, 2>& idx, std::array<ivec, 2>& intervals,
                          std::array<dvec, 2>& positions, bool use_threshold) const {
    const auto i = static_cast<std::size_t>(t);
    if (i >= _F_2D_block.size() || _F_2D_block[i].empty()) return;
    const imat& iv = _grid_interval_2D[i];
    const dmat& dist = _grid_dist_2D[i];
    const GridIndex g(iv);
    const double crit = use_threshold ? _crit_2D[i][1] : 0.0;
    // A tested cell is a peak when no tested cell of its window has a larger F, and,
    // with F below 1, when it is alone there.
    const auto peaks = scan::Peaks2D(
        Axes(iv, _settings),
        [&](int r, int c) {
            const double* F = CellF(t, g, r, c);
            return F ? std::optional<double>(*F) : std::nullopt;
        },
        [&](double F) { return !use_threshold || !(crit > F); },
        [](double other, double F) { return other > F || F < 1.0; });
    for (const scan::Cell2D& p : peaks) {
        idx[0].push_back(p.row);
        idx[1].push_back(p.col);
        intervals[0].push_back(iv[0][static_cast<std::size_t>(p.row)]);
        intervals[1].push_back(iv[1][static_cast<std::size_t>(p.col)]);
        positions[0].push_back(dist[0][static_cast<std::size_t>(p.row)]);
        positions[1].push_back(dist[1][static_cast<std::size_t>(p.col)]);
    }
}

void MCIM_I::SupportRange2D() {
    _epi_range.assign(static_cast<std::size_t>(_trait_num), {});
    for (int t = 0; t < _trait_num; ++t) SupportRange2D(t);
}

void MCIM_I::SupportRange2D(int t) {
    const auto i = static_cast<std::size_t>(t);
    auto& range = _epi_range[i];
    range = {};
    if (i >= _epi_idx.size() || _epi_idx[i][0].empty()) return;
    const imat& iv = _grid_interval_2D[i];
    const dmat& dist = _grid_dist_2D[i];
    const GridIndex g(iv);
    const scan::Grid2D axes = Axes(iv, _settings);
    auto at = [&](std::size_t a, int k) {
        const auto m = static_cast<std::size_t>(k);
        return _data->Mk_pos(iv[a][m]) + dist[a][m];
    };
    for (std::size_t k = 0; k < _epi_idx[i][0].size(); ++k) {
        const auto s = scan::SupportRange2D(axes, {_epi_idx[i][0][k], _epi_idx[i][1][k]},
                                            [&](int r, int c) { return CellP(t, g, r, c); });
        range[0].push_back(at(0, s[0].start));
        range[1].push_back(at(0, s[0].end));
        range[2].push_back(at(1, s[1].start));
        range[3].push_back(at(1, s[1].end));
    }
}

bool MCIM_I::MatchQTL1D(int t, int& interval, double& pos, double& start, double& end) const {
    const auto i = static_cast<std::size_t>(t);
    const int chr = _data->Chr_of_mk(interval);
    const ivec& iv = _qtl_interval[i];
    for (std::size_t q = 0; q < iv.size(); ++q) {
        const double s = _qtl_range[i][0][q], e = _qtl_range[i][1][q];
        if (_data->Chr_of_mk(iv[q]) != chr || !scan::RangesOverlap(start, end, s, e)) continue;
        interval = iv[q];
        pos = _qtl_pos[i][q];
        start = s;
        end = e;
        return true;
    }
    return false;
}

void MCIM_I::MatchLocus2D(int t, int& interval, double& pos, double& start, double& end) const {
    const auto i = static_cast<std::size_t>(t);
    const int chr = _data->Chr_of_mk(interval);
    for (std::size_t k = 0; k < _epi_interval[i][0].size(); ++k)
        for (std::size_t side = 0; side < 2; ++side) {
            const int other = _epi_interval[i][side][k];
            const double s = _epi_range[i][2 * side][k], e = _epi_range[i][2 * side + 1][k];
            // The narrower range wins, and a later one of equal width.
            if (_data->Chr_of_mk(other) != chr || !scan::RangesOverlap(start, end, s, e) || end - start < e - s)
                continue;
            interval = other;
            pos = _epi_pos[i][side][k];
            start = s;
            end = e;
        }
}

void MCIM_I::MergeEpiLoci() {
    for (int t = 0; t < _trait_num; ++t) {
        const auto i = static_cast<std::size_t>(t);
        auto& iv = _epi_interval[i];
        auto& pos = _epi_pos[i];
        auto& range = _epi_range[i];
        const std::size_t K = iv[0].size();
        SnapLoci(iv, pos, range, [&](int& interval, double& p, double& start, double& end) {
            if (!MatchQTL1D(t, interval, p, start, end) && K >= 2) MatchLocus2D(t, interval, p, start, end);
        });
        auto remove = [&](std::size_t k) { RemovePair(t, k); };
        // A pair whose loci became one locus would test one locus's column squared.
        for (std::size_t k = iv[0].size(); k-- > 0;)
            if (SameLocus(iv[0][k], pos[0][k], iv[1][k], pos[1][k])) remove(k);
        // Of two pairs of the same loci (in either order) the later stays.
        auto same = [&](std::size_t a, std::size_t sa, std::size_t b, std::size_t sb) {
            return SameLocus(iv[sa][a], pos[sa][a], iv[sb][b], pos[sb][b]);
        };
        for (std::size_t a = 0; a + 1 < iv[0].size();) {
            bool later = false;
            for (std::size_t b = a + 1; b < iv[0].size() && !later; ++b)
                later = (same(a, 0, b, 0) && same(a, 1, b, 1)) || (same(a, 0, b, 1) && same(a, 1, b, 0));
            if (later)
                remove(a);
            else
                ++a;
        }
    }
}

namespace {

// The text that orders the loci of the final selection: interval, position, range start
// and end joined by "+", each cM value with six significant digits ("12.5", "3").
std::string LocusKey(const Locus& l) {
    std::ostringstream os;
    os << l.interval << "+" << l.pos << "+" << l.start << "+" << l.end;
    return os.str();
}

}  // namespace

void MCIM_I::EpiModelSlct() {
    const auto T = static_cast<std::size_t>(_trait_num);
    _epi_X.assign(T, {});
    for (std::size_t t = 0; t < T; ++t) {
        const int trait = static_cast<int>(t);
        auto& iv = _epi_interval[t];
        auto& pos = _epi_pos[t];
        auto& range = _epi_range[t];
        const std::size_t Q = _qtl_interval[t].size(), K = iv[0].size();

        // Every QTL, then both loci of every pair.
        std::vector<Locus> loci;
        std::vector<char> is_qtl;
        for (std::size_t q = 0; q < Q; ++q) {
            loci.push_back({_qtl_interval[t][q], _qtl_pos[t][q], _qtl_range[t][0][q], _qtl_range[t][1][q]});
            is_qtl.push_back(1);
        }
        for (std::size_t k = 0; k < K; ++k)
            for (std::size_t side = 0; side < 2; ++side) {
                loci.push_back({iv[side][k], pos[side][k], range[2 * side][k], range[2 * side + 1][k]});
                is_qtl.push_back(0);
            }
        std::vector<std::pair<std::string, std::size_t>> keyed;
        for (std::size_t l = 0; l < loci.size(); ++l) keyed.emplace_back(LocusKey(loci[l]), l);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // The QTL list in key order, one QTL per locus: met with two ranges it keeps its
        // range as a one-dimensional QTL, else the narrower (the first in key order of
        // equal width). Two QTL of one locus would carry one column and split its effect.
        std::vector<Locus> united;
        std::vector<char> united_qtl;
        std::vector<std::size_t> united_of(loci.size());
        for (const auto& [key, l] : keyed) {
            const Locus& x = loci[l];
            std::size_t u = 0;
            while (u < united.size() && !SameLocus(united[u].interval, united[u].pos, x.interval, x.pos)) ++u;
            if (u == united.size()) {
                united.push_back(x);
                united_qtl.push_back(is_qtl[l]);
            } else if (!united_qtl[u] && (is_qtl[l] || x.end - x.start < united[u].end - united[u].start)) {
                united[u] = x;
                united_qtl[u] = is_qtl[l];
            }
            united_of[l] = u;
        }
        _qtl_interval[t].clear();
        _qtl_pos[t].clear();
        _qtl_range[t] = {};
        _X_qtl[t].clear();
        // The peaks' indices no longer match the list.
        if (t < _qtl_idx.size()) _qtl_idx[t].clear();
        for (const Locus& l : united) {
            _qtl_interval[t].push_back(l.interval);
            _qtl_pos[t].push_back(l.pos);
            _qtl_range[t][0].push_back(l.start);
            _qtl_range[t][1].push_back(l.end);
            _X_qtl[t].emplace_back();
            QtlCoeff(trait, l.interval, l.pos, _X_qtl[t].back());
        }
        for (std::size_t k = 0; k < K; ++k)
            for (std::size_t side = 0; side < 2; ++side) {
                const Locus& l = united[united_of[Q + 2 * k + side]];
                iv[side][k] = l.interval;
                pos[side][k] = l.pos;
                range[2 * side][k] = l.start;
                range[2 * side + 1][k] = l.end;
            }

        // The pairs' columns.
        dvec a1, d1, a2, d2;
        _epi_X[t].resize(K);
        for (std::size_t k = 0; k < K; ++k) {
            LocusColumns(trait, iv[0][k], pos[0][k], a1, d1);
            LocusColumns(trait, iv[1][k], pos[1][k], a2, d2);
            PairCoeff(trait, a1, d1, a2, d2, _epi_X[t][k]);
        }
        // A single pair stays without a test.
        if (K < 2) continue;
        ivec chosen = _design[t].SelectAmong(_epi_X[t], {}, _settings.SL_QTL, 2, _X_qtl[t]);
        std::sort(chosen.begin(), chosen.end());
        for (std::size_t k = K; k-- > 0;)
            if (!std::binary_search(chosen.begin(), chosen.end(), static_cast<int>(k))) RemovePair(trait, k);
    }
}

void MCIM_I::RemovePair(int t, std::size_t k) {
    const auto i = static_cast<std::size_t>(t);
    if (i < _epi_X.size() && _epi_X[i].size() == _epi_interval[i][0].size() && k < _epi_X[i].size())
        _epi_X[i].erase(_epi_X[i].begin() + static_cast<std::ptrdiff_t>(k));
    EraseEach(_epi_interval[i], k);
    EraseEach(_epi_pos[i], k);
    EraseEach(_epi_range[i], k);
}

void MCIM_I::SelectQTL2D() {
    for (int t = 0; t < _trait_num; ++t) {
        const auto i = static_cast<std::size_t>(t);
        const std::size_t k = _qtl_interval[i].size();
        if (k < 2) continue;
        ivec free;
        std::vector<dmat> candidates, background;
        for (std::size_t q = 0; q < k; ++q) {
            bool pair_locus = false;
            for (std::size_t side = 0; side < 2 && !pair_locus; ++side)
                for (std::size_t p = 0; p < _epi_interval[i][side].size() && !pair_locus; ++p)
                    pair_locus = SameLocus(_qtl_interval[i][q], _qtl_pos[i][q], _epi_interval[i][side][p],
                                           _epi_pos[i][side][p]);
            if (pair_locus) {
                background.push_back(_X_qtl[i][q]);
            } else {
                free.push_back(static_cast<int>(q));
                candidates.push_back(_X_qtl[i][q]);
            }
        }
        if (free.empty()) continue;
        // Each is tested at the level of one among all k QTL, pair loci included.
        ivec chosen = _design[i].SelectAmong(std::move(candidates), {}, _settings.SL_QTL, 2, background, k);
        std::sort(chosen.begin(), chosen.end());
        for (std::size_t c = free.size(); c-- > 0;)
            if (!std::binary_search(chosen.begin(), chosen.end(), static_cast<int>(c))) RemoveQTL(t, free[c]);
    }
}

void MCIM_I::OutAllPeaks2D() {
    _all_peaks_2D_txt.assign(static_cast<std::size_t>(_trait_num), {});
    for (int t = 0; t < _trait_num; ++t) OutAllPeaks2D(t);
}

void MCIM_I::OutAllPeaks2D(int t) {
    const auto i = static_cast<std::size_t>(t);
    std::string& text = _all_peaks_2D_txt[i];
    text.clear();
    if (i >= _all_peak_idx_2D.size() || _all_peak_idx_2D[i][0].empty()) return;
    const int W = IntervalWidth();
    const GridIndex g(_grid_interval_2D[i]);
    std::ostringstream os;
    os << std::fixed << std::left << std::setprecision(2);
    os << "_all_peaks_2D\n" << "_critical_value " << _crit_2D[i][1] << "\n";
    os << std::setw(10) << "QTL_i" << std::setw(W) << "interval_i" << std::setw(12) << "position_i"
       << std::setw(10) << "QTL_j" << std::setw(W) << "interval_j" << std::setw(12) << "position_j" << "\n";
    for (std::size_t k = 0; k < _all_peak_idx_2D[i][0].size(); ++k) {
        for (std::size_t side = 0; side < 2; ++side)
            OutQTLCells(_all_peak_interval_2D[i][side][k], _all_peak_pos_2D[i][side][k], 0.0, 0.0, os, W, false);
        const double* F = CellF(t, g, _all_peak_idx_2D[i][0][k], _all_peak_idx_2D[i][1][k]);
        os << std::setprecision(2) << std::setw(10) << (F ? *F : 0.0) << "\n";
    }
    text = os.str() + "\n";
}
