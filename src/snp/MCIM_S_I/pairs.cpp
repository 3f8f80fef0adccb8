// From the pair grid to epistatic pairs: critical values, peaks of the grid, support
// ranges on both SNP axes, the pairs forward selection finds among the 1D QTL, the
// merging of pairs that point at the same loci, and the kept pairs' columns.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>

#include "data/data.h"
#include "ftest/Hend3_ST.h"
#include "numeric/DelElements.h"
#include "numeric/StatFunc.h"
#include "report/Progress.h"
#include "scan/Peaks2D.h"
#include "scan/Thresholds.h"
#include "snp/MCIM_S_I.h"
#include "snp/TraitTables.h"
#include "base/BuildFamily.h"

// Reads the scan's permutation maxima or P values and its degrees of freedom, so it must follow
// Scan2D. The peak search then uses _crit_F_2D with permutations and _crit_2D, on the P scale,
// without them. A trait without candidate pairs keeps 0 in both.
void MCIM_S_I::CriticalValue2D() {
    _crit_2D.assign(_trait_num, 0.0);
    _crit_F_2D.assign(_trait_num, 0.0);
    for (int t = 0; t < _trait_num; ++t) {
        if (_pair_list[t].empty()) continue;
        const scan::Critical c =
            scan::TraitCritical(_PermuTimes, _permu_max_2D, _P_2D, t, _settings.SL_marker, _df1_2D[t], _df2_2D[t]);
        _crit_2D[t] = c.P;
        _crit_F_2D[t] = c.F;
    }
}

double MCIM_S_I::CellF(int t, int r, int c) const {
    const std::int64_t k = _pair_list[t].Cell(r, c);
    return k < 0 ? 0.0 : static_cast<double>(_F_2D[t][static_cast<std::size_t>(k)]);
}

double MCIM_S_I::CellP(int t, int r, int c) const {
    const std::int64_t k = _pair_list[t].Cell(r, c);
    if (k < 0) return 1.0;
    if (_PermuTimes <= 0) return _P_2D[t][static_cast<std::size_t>(k)];
    // With permutations the scan stores only F, so P is derived here from the trait's one pair of
    // degrees of freedom, whatever number of observations the single pair left out.
    return StatFunc::fprob(_df1_2D[t], _df2_2D[t], static_cast<double>(_F_2D[t][static_cast<std::size_t>(k)]));
}

scan::Blocks MCIM_S_I::RowBlocks(int t) const {
    const ivec& rows = _pair_list[t].Rows();
    // Inside QTL ranges the rows can have gaps, and a peak or range must not run across one: rows
    // 4, 5, 6, 20, 21 form the blocks 4 to 6 and 20 to 21.
    if (!_settings.scan_2d) return scan::Blocks::Chains(rows);
    scan::Blocks b{std::vector<char>(rows.size()), std::vector<char>(rows.size())};
    for (std::size_t k = 0; k < rows.size(); ++k) {
        b.first[k] = _data->Is_chr_first(rows[k] + 1);
        b.last[k] = _data->Is_chr_last(rows[k] + 1);
    }
    return b;
}

scan::Blocks MCIM_S_I::ColBlocks(int t) const {
    const ivec& cols = _pair_list[t].Cols();
    scan::Blocks b{std::vector<char>(cols.size()), std::vector<char>(cols.size())};
    for (std::size_t k = 0; k < cols.size(); ++k) {
        b.first[k] = _data->Is_chr_first(cols[k] + 1);
        b.last[k] = _data->Is_chr_last(cols[k] + 1);
    }
    return b;
}

scan::Grid2D MCIM_S_I::Axes2D(int t) const {
    return {RowBlocks(t), ColBlocks(t), scan::kSnpWindow, scan::kSnpWindow};
}

// Fills two parallel tables: cells holds positions in the grid, which SupportRange2D needs to walk
// from a peak, and pairs holds the SNP indices at those positions. Without use_critical each
// candidate cell may be a peak, however weak.
void MCIM_S_I::PeakSearch2D(std::vector<imat>& cells, std::vector<imat>& pairs, bool use_critical) {
    cells.assign(_trait_num, imat(2));
    pairs.assign(_trait_num, imat(2));
    for (int t = 0; t < _trait_num; ++t) {
        const PairGrid& grid = _pair_list[t];
        if (grid.empty() || _F_2D[t].empty()) continue;
        // With permutations a cell is judged by its F, else by its P.
        const bool by_F = _PermuTimes > 0;
        struct Cell {
            double F, P;
        };
        const auto peaks = scan::Peaks2D(
            Axes2D(t),
            [&](int r, int c) -> std::optional<Cell> {
                const std::int64_t k = grid.Cell(r, c);
                // A cell without a candidate pair is reported as absent rather than as a weak
                // value, so it is never itself a peak.
                if (k < 0) return std::nullopt;
                const auto at = static_cast<std::size_t>(k);
                return Cell{static_cast<double>(_F_2D[t][at]), by_F ? 0.0 : _P_2D[t][at]};
            },
            [&](const Cell& x) {
                // A value equal to the threshold passes. An F below 1 fails even under a lower
                // threshold: with a critical F of 0.8, a cell of 0.9 is rejected and one of 1.0
                // accepted.
                return !use_critical || (by_F ? !(x.F < _crit_F_2D[t] || x.F < 1.0) : !(x.P > _crit_2D[t]));
            },
            [&](const Cell& other, const Cell& x) { return by_F ? other.F > x.F : other.P < x.P; });
        for (const scan::Cell2D& p : peaks) {
            cells[t][0].push_back(p.row);
            cells[t][1].push_back(p.col);
            // Peak positions count along the axis, not along the genome: with rows 4, 5, 6,
            // position 2 is SNP 6.
            pairs[t][0].push_back(grid.Rows()[p.row]);
            pairs[t][1].push_back(grid.Cols()[p.col]);
        }
    }
}

// Entry i of the range table belongs to pair i of _pair_snp, so this must run before pairs are
// added or removed. Lists 0 and 1 hold start and end for the first SNP, lists 2 and 3 for the
// second. A trait without peaks keeps four empty lists, to which PairModelSlct can still append.
void MCIM_S_I::SupportRange2D() {
    _pair_range.assign(_trait_num, imat(4));
    for (int t = 0; t < _trait_num; ++t) {
        const PairGrid& grid = _pair_list[t];
        const imat& peaks = _peak_cell_2D[t];
        if (peaks[0].empty()) continue;
        const scan::Grid2D axes = Axes2D(t);
        for (std::size_t i = 0; i < peaks[0].size(); ++i) {
            // The ranges are walked on P in both modes; CellP gives 1 for untested cells, so they
            // count as no evidence.
            const auto s = scan::SupportRange2D(axes, {peaks[0][i], peaks[1][i]},
                                                [&](int r, int c) { return CellP(t, r, c); });
            imat& range = _pair_range[t];
            range[0].push_back(grid.Rows()[s[0].start]);
            range[1].push_back(grid.Rows()[s[0].end]);
            range[2].push_back(grid.Cols()[s[1].start]);
            range[3].push_back(grid.Cols()[s[1].end]);
        }
    }
}

// Tests the interactions among the one-dimensional QTL themselves and appends the chosen ones
// behind the scan's peaks. A pair found both ways is then listed twice until MergePairs removes
// one copy.
void MCIM_S_I::PairModelSlct() {
    for (int t = 0; t < _trait_num; ++t) {
        const ivec& qtl = _qtl_snp[t];
        const int n = static_cast<int>(qtl.size());
        if (n < 2) continue;
        std::vector<dmat> cands;
        std::vector<std::pair<int, int>> which;
        ivec drop = QtlDrop(t);
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b) {
                cands.emplace_back();
                // The left-out observations accumulate over all candidates, so that the selection
                // compares them on the same observations.
                drop = UnionDrop(drop, PairCoeff(t, qtl[a], qtl[b], cands.back()));
                // Records which QTL each candidate number stands for: three QTL give candidates 0,
                // 1, 2 for (0,1), (0,2), (1,2).
                which.emplace_back(a, b);
            }
        // Forward selection, without the observations missing a genotype at any QTL.
        ivec chosen = _design[t].SelectAmong(std::move(cands), drop, _settings.SL_marker, 0, _X_qtl[t]);
        // Sorting appends the pairs in candidate order instead of the order in which the selection
        // returned them.
        std::sort(chosen.begin(), chosen.end());
        imat& pairs = _pair_snp[t];
        imat& range = _pair_range[t];
        for (int k : chosen) {
            if (k < 0 || k >= static_cast<int>(which.size())) continue;
            const auto [a, b] = which[static_cast<std::size_t>(k)];
            pairs[0].push_back(qtl[a]);
            pairs[1].push_back(qtl[b]);
            range[0].push_back(_qtl_range[t][0][a]);
            range[1].push_back(_qtl_range[t][1][a]);
            range[2].push_back(_qtl_range[t][0][b]);
            range[3].push_back(_qtl_range[t][1][b]);
        }
    }
}

namespace {

// A locus of the joint selection: a SNP with its support range, and whether it is one
// of the trait's one-dimensional QTL.
struct Locus {
    int snp, start, end;
    bool qtl;
};

// The key that orders the QTL of the joint selection: SNP, range start and end joined
// by "+", compared as text.
std::string LocusKey(const Locus& l) {
    // Text order differs from genome order: SNP 12 with range 10 to 15 gives "12+10+15", which
    // sorts before "9+7+11" because "1" precedes "9". The QTL of the joint selection are stored in
    // this order.
    return std::to_string(l.snp) + "+" + std::to_string(l.start) + "+" + std::to_string(l.end);
}

// The QTL after the joint selection: the loci in the order of their keys as text, one
// per SNP. A SNP met with several ranges keeps one: its own range as a
// one-dimensional QTL, otherwise the narrowest (the first in key order of equal
// width). Two QTL of one SNP would carry identical columns and split its effect.
std::vector<Locus> JointQtl(std::vector<Locus> loci) {
    std::vector<std::pair<std::string, Locus>> keyed;
    for (const Locus& l : loci) keyed.emplace_back(LocusKey(l), l);
    // Stability matters for identical keys: EpiModelSlct lists the one-dimensional QTL first, so
    // they stay ahead of pair loci with the same SNP and range.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Locus> out;
    for (const auto& [key, l] : keyed) {
        // The keys of one SNP are neighbours: "12+" sorts before "120".
        if (!out.empty() && out.back().snp == l.snp) {
            Locus& kept = out.back();
            const bool narrower = l.end - l.start < kept.end - kept.start;
            // Take SNP 12 with pair ranges 10 to 15 and 11 to 14 and its own QTL range 8 to 20.
            // The keys come in that order: the second range replaces the first (width 3 against
            // 5), then the QTL range replaces it although wider, and nothing can displace it
            // afterwards.
            if (!kept.qtl && (l.qtl || narrower)) kept = l;
            continue;
        }
        out.push_back(l);
    }
    return out;
}

}  // namespace

// Both SNPs of each merged pair enter the trait's QTL, even if the selection below drops the pair;
// Search2D runs QtlModelSlct afterwards on the enlarged list. The QTL list, ranges and columns are
// rebuilt in one order, so entry q of each describes the same locus.
void MCIM_S_I::EpiModelSlct() {
    if (kFamily.gpu) {
        std::cout << "\n";
        report::Progress("Model Selection Begin in Mapping Epistasis....");
    }
    for (int t = 0; t < _trait_num; ++t) {
        imat& pairs = _pair_snp[t];
        imat& range = _pair_range[t];
        const std::size_t m = pairs[0].size();
        std::vector<Locus> loci;
        for (std::size_t q = 0; q < _qtl_snp[t].size(); ++q)
            loci.push_back({_qtl_snp[t][q], _qtl_range[t][0][q], _qtl_range[t][1][q], true});
        for (std::size_t j = 0; j < m; ++j)
            for (int side = 0; side < 2; ++side)
                loci.push_back({pairs[side][j], range[2 * side][j], range[2 * side + 1][j], false});
        // The old QTL are already copied into loci, so clearing the tables here loses nothing.
        _qtl_snp[t].clear();
        _qtl_range[t] = imat(2);
        _X_qtl[t].clear();
        for (const Locus& l : JointQtl(std::move(loci))) {
            _qtl_snp[t].push_back(l.snp);
            _qtl_range[t][0].push_back(l.start);
            _qtl_range[t][1].push_back(l.end);
            _X_qtl[t].emplace_back();
            SnpCoeff(t, l.snp, _X_qtl[t].back());
        }
        if (kFamily.gpu) std::cout << m << " Candidate Epistasis Remained in Model Selection!\n" << std::flush;
        // A single pair stays without a joint test.
        if (m < 2) continue;
        std::vector<dmat> cands(m);
        // The pairs' missing observations also cover the loci just added to the background, since
        // each of those is one side of a pair.
        ivec drop = QtlDrop(t);
        for (std::size_t j = 0; j < m; ++j) drop = UnionDrop(drop, PairCoeff(t, pairs[0][j], pairs[1][j], cands[j]));
        const ivec chosen =
            _design[t].SelectAmong(std::move(cands), drop, _settings.SL_marker, _data->Input_flags().slct_method,
                                   _X_qtl[t]);
        std::vector<char> keep(m, 0);
        for (int k : chosen)
            if (k >= 0 && k < static_cast<int>(m)) keep[static_cast<std::size_t>(k)] = 1;
        // Going from the back keeps the positions still to be visited in step with keep. Pairs and
        // ranges are erased at the same position, because they are matched by index alone.
        for (std::size_t j = m; j-- > 0;) {
            if (keep[j]) continue;
            for (ivec& v : pairs) v.erase(v.begin() + static_cast<std::ptrdiff_t>(j));
            for (ivec& v : range) v.erase(v.begin() + static_cast<std::ptrdiff_t>(j));
        }
    }
}

// The first matching QTL in list order wins, not the nearest or narrowest. The arguments stay
// unchanged when none matches.
bool MCIM_S_I::MergeWithQtl(int t, int& snp, int& start, int& end) {
    const int chr = _data->Chr_of_mk(snp + 1);
    const ivec& qtl = _qtl_snp[t];
    for (std::size_t q = 0; q < qtl.size(); ++q) {
        const int s = _qtl_range[t][0][q], e = _qtl_range[t][1][q];
        if (_data->Chr_of_mk(qtl[q] + 1) != chr || !scan::RangesOverlap(start, end, s, e)) continue;
        snp = qtl[q];
        start = s;
        end = e;
        return true;
    }
    return false;
}

void MCIM_S_I::MergeWithPairs(int t, int& snp, int& start, int& end) {
    const int chr = _data->Chr_of_mk(snp + 1);
    const imat& pairs = _pair_snp[t];
    const imat& range = _pair_range[t];
    for (std::size_t i = 0; i < pairs[0].size(); ++i)
        for (int side = 0; side < 2; ++side) {
            const int other = pairs[side][i];
            const int s = range[2 * side][i], e = range[2 * side + 1][i];
            if (_data->Chr_of_mk(other + 1) != chr || !scan::RangesOverlap(start, end, s, e)) continue;
            // Each replacement narrows what later ranges must meet: from 10 to 20, a range 12 to
            // 16 is taken, and then 17 to 19 is passed over because it no longer overlaps.
            if (end - start < e - s) continue;
            snp = other;
            start = s;
            end = e;
        }
}

// Works in place, so later pairs are compared with the already merged loci of earlier ones.
// Erasing waits until all sides are merged, which keeps K and the positions valid during the loop.
void MCIM_S_I::MergePairs() {
    for (int t = 0; t < _trait_num; ++t) {
        imat& pairs = _pair_snp[t];
        imat& range = _pair_range[t];
        const std::size_t K = pairs[0].size();
        for (std::size_t k = 0; k < K; ++k)
            for (int side = 0; side < 2; ++side) {
                int snp = pairs[side][k], start = range[2 * side][k], end = range[2 * side + 1][k];
                // A QTL takes precedence over other pairs. With a single pair the table holds only
                // its own two sides, and the guard keeps them from being merged with each other.
                if (!MergeWithQtl(t, snp, start, end) && K >= 2) MergeWithPairs(t, snp, start, end);
                pairs[side][k] = snp;
                range[2 * side][k] = start;
                range[2 * side + 1][k] = end;
            }
        auto remove = [&](std::size_t g) {
            for (ivec& v : pairs) v.erase(v.begin() + static_cast<std::ptrdiff_t>(g));
            for (ivec& v : range) v.erase(v.begin() + static_cast<std::ptrdiff_t>(g));
        };
        for (std::size_t g = pairs[0].size(); g-- > 0;)
            if (pairs[0][g] == pairs[1][g]) remove(g);
        // Of pairs of the same two SNPs (in either order) the last stays.
        for (std::size_t g = 0; g + 1 < pairs[0].size();) {
            bool later = false;
            for (std::size_t h = g + 1; h < pairs[0].size() && !later; ++h)
                later = (pairs[0][h] == pairs[0][g] && pairs[1][h] == pairs[1][g]) ||
                        (pairs[0][h] == pairs[1][g] && pairs[1][h] == pairs[0][g]);
            // After a removal the next pair has moved into position g, so g advances only when the
            // pair stays.
            if (later)
                remove(g);
            else
                ++g;
        }
    }
}

// Builds the final pairs' design columns and, per trait, the union of observations untyped at a
// QTL or at either SNP of a pair. It must be repeated if the QTL or pairs change, since _X_pair is
// matched to _pair_snp by position.
void MCIM_S_I::PairCoeffAll() {
    _X_pair.assign(_trait_num, {});
    _left_out_qtl.assign(_trait_num, {});
    for (int t = 0; t < _trait_num; ++t) {
        const imat& pairs = trait_tables::Entry(_pair_snp, t);
        // A trait without pair lists counts as having no pairs, yet its QTL still contribute
        // left-out observations below.
        const std::size_t K = pairs.size() < 2 ? 0 : pairs[0].size();
        _X_pair[t].resize(K);
        ivec& drop = _left_out_qtl[t];
        for (int q : _qtl_snp[t]) drop = UnionDrop(drop, SnpMissing(t, q));
        for (std::size_t k = 0; k < K; ++k)
            drop = UnionDrop(drop, PairCoeff(t, pairs[0][k], pairs[1][k], _X_pair[t][k]));
    }
}
