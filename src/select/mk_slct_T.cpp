/*
 * Extends the pair selection to triplets by combining cells from the selected pairs' regions with
 * a third usable interval. interaction_analysis has to run first, since scan_triplets takes its
 * cells from the regions stored there; the steps of triplet_analysis then each read the tables of
 * the ones before. F is kept per trait as a full box, first axis by second axis by usable
 * intervals, with 0 in untested cells, and _region_axes turns box positions into interval ids.
 * _slct_tri holds the candidates and is thinned in place to the selected triplets, with
 * _slct_tri_X in parallel.
 */
#include "select/mk_slct_T.h"

#include <algorithm>
#include <cmath>

#include "base/Error.h"
#include "data/data.h"
#include "ftest/Hend3_ST.h"
#include "numeric/StatFunc.h"
#include "scan/PairScan.h"

namespace {

// A region layer whose interval lies this close to the selected triplet's interval on
// that axis keeps the region growing, cM.
constexpr double kRegionReach = 10.0;
// ... as does one holding a cell whose P is below this many times the triplet's own.
constexpr double kRegionPFactor = 10.0;

using pair_scan::Distinct;

// Binary search, so the list must ascend. An interval that is absent gives its insertion point,
// not an error, so callers pass ids known to be in the list.
int PositionIn(const ivec& list, int interval) {
    return static_cast<int>(std::lower_bound(list.begin(), list.end(), interval) - list.begin());
}

}  // namespace

mk_slct_T::~mk_slct_T() = default;

void mk_slct_T::init(int permutations, const RunSettings& settings, std::vector<scan::TraitDesign> designs) {
    mk_slct_I::init(permutations, settings, std::move(designs));
    // Every table is reset here, so regions or triplets of an earlier run cannot leak into the
    // next.
    const auto T = static_cast<std::size_t>(_trait_num);
    _region_axes.assign(T, {});
    _pair_regions.assign(T, {});
    _F_3D.assign(T, {});
    _P_3D.assign(T, {});
    _permu_max_3D.assign(T, {});
    for (dvec* v : {&_df1_3D, &_df2_3D, &_F_crit_3D, &_P_crit_3D}) v->assign(T, 0.0);
    _slct_tri.assign(T, {});
    _slct_tri_X.assign(T, {});
}

void mk_slct_T::interaction_analysis() {
    mk_slct_I::interaction_analysis();
    // The regions read the pair tables, which the engine may free before the triplet
    // analysis.
    pair_regions(_pair_regions);
}

void mk_slct_T::triplet_analysis() {
    scan_triplets();
    triplet_critical_values();
    find_triplet_peaks();
    select_triplets();
}

// The position test comes first because it guards the read of list[k - 1]. A gap in the ids counts
// as an end: in 3, 4, 7 the interval 7 has no left neighbour, since 7 - 4 is 3.
bool mk_slct_T::no_left_neighbour(const ivec& list, int i) const {
    const auto k = static_cast<std::size_t>(i);
    return i == 0 || _data->Is_chr_first(list[k]) || list[k] - list[k - 1] > 1;
}

bool mk_slct_T::no_right_neighbour(const ivec& list, int i) const {
    const auto k = static_cast<std::size_t>(i);
    // The end of the list is tested first to guard list[k + 1]. An interval's id is that of its
    // left marker, so the marker that may close the chromosome is one higher.
    return k + 1 == list.size() || _data->Is_chr_last(list[k] + 1) || list[k + 1] - list[k] > 1;
}

scan::Span mk_slct_T::NeighbourWindow(const ivec& list, int i) const {
    // Each side walks one position at a time and stops at the first break. On the axis 3, 4, 5, 6,
    // 9 with a reach of 2, the window of 6 goes back to 4 but does not reach 9.
    scan::Span s{i, i};
    while (i - s.start < kPeakReach && !no_left_neighbour(list, s.start)) --s.start;
    while (s.end - i < kPeakReach && !no_right_neighbour(list, s.end)) ++s.end;
    return s;
}

// Fills out with two columns, the product of the three left flanking markers and that of the three
// right ones; left and right are not mixed.
void mk_slct_T::triplet_columns(int trait, int a, int b, int c, dmat& out) const {
    const dmat& A = _X_mk_a.at(trait);
    const auto last = static_cast<int>(A.size()) - 1;
    // Interval m reads the columns m - 1 and m, hence the range from 1 to the last index. With no
    // markers the last index is -1, so this throws before A[0] is read.
    for (int m : {a, b, c})
        if (m < 1 || m > last) throw kels::Error("Interval out of range! mk_slct_T::triplet_columns");
    out.assign(2, dvec(A[0].size()));
    for (std::size_t side = 0; side < 2; ++side) {
        const int o = side == 0 ? -1 : 0;
        const dvec &x = A[a + o], &y = A[b + o], &z = A[c + o];
        for (std::size_t i = 0; i < x.size(); ++i) out[side][i] = x[i] * y[i] * z[i];
    }
}

double mk_slct_T::F_3D(int trait, int i, int j, int k) const {
    const dvec& F = _F_3D.at(trait);
    // A trait without a scanned box reads as 0 everywhere, so callers need no check of their own.
    if (F.empty()) return 0.0;
    const auto& axes = _region_axes.at(trait);
    const std::size_t U = _intv.size();
    // The third axis runs fastest. With 3 second intervals and 10 usable ones, cell (1, 2, 4) is
    // at (1 * 3 + 2) * 10 + 4 = 54. Only the final index is bounds-checked, so each position must
    // lie within its own axis.
    return F.at((static_cast<std::size_t>(i) * axes[1].size() + static_cast<std::size_t>(j)) * U +
                static_cast<std::size_t>(k));
}

// An F of 0, which untested cells hold, gives P 1 without calling the F distribution.
double mk_slct_T::TripletP(int trait, double F) const {
    return F > 0.0 ? StatFunc::fprob(_df1_3D[trait], _df2_3D[trait], F) : 1.0;
}

void mk_slct_T::scan_triplets() {
    const std::size_t U = _intv.size();
    for (int t = 0; t < _trait_num; ++t) {
        // Cleared before the skip below, so a trait that tests nothing keeps no results from an
        // earlier scan.
        _F_3D[t].clear();
        _P_3D[t].clear();
        _permu_max_3D[t].clear();
        _df1_3D[t] = _df2_3D[t] = 0.0;
        _region_axes[t] = {};
        const PairLists& regions = _pair_regions.at(t);
        if (!_design[t].Mapped() || regions[0].empty()) continue;
        auto& axes = _region_axes[t];
        axes = {Distinct(regions[0]), Distinct(regions[1])};
        // The cells tested: per block of touching first intervals, every row and column
        // two or more apart, with every usable interval neither one of them nor adjacent.
        std::vector<std::size_t> cells;
        const std::size_t K = regions[0].size();
        ivec rows, cols;
        // The first intervals ascend, so a step of more than 1 ends a block: 4, 4, 5, 9 gives the
        // blocks 4 4 5 and 9. No row can fall in two blocks, which keeps a cell from being listed
        // twice.
        for (std::size_t p = 0; p < K;) {
            rows.clear();
            cols.clear();
            do {
                rows.push_back(regions[0][p]);
                cols.push_back(regions[1][p]);
                ++p;
            } while (p < K && regions[0][p] - regions[0][p - 1] <= 1);
            // Rows and columns are crossed in full, so a block tests more than its region's pairs:
            // (4, 10) and (5, 12) also bring in (4, 12) and (5, 10).
            rows = Distinct(std::move(rows));
            cols = Distinct(std::move(cols));
            for (int r : rows)
                for (int c : cols) {
                    // Crossing can also put a column below its row, as with row 7 and column 6;
                    // the signed difference drops that case together with adjacent intervals.
                    if (c - r <= 1) continue;
                    const auto i = static_cast<std::size_t>(PositionIn(axes[0], r));
                    const auto j = static_cast<std::size_t>(PositionIn(axes[1], c));
                    for (std::size_t k = 0; k < U; ++k)
                        if (std::abs(_intv[k] - r) > 1 && std::abs(_intv[k] - c) > 1)
                            cells.push_back((i * axes[1].size() + j) * U + k);
                }
        }
        // Filled before the check for no cells, so such a trait has a box of zeros and df1 0. The
        // later steps therefore test df1 as well as the box.
        _F_3D[t].assign(axes[0].size() * axes[1].size() * U, 0.0);
        if (cells.empty()) continue;
        // Triplets are tested over the cofactor intervals and the selected pairs, so an effect
        // those already explain does not count for the triplet.
        std::vector<const dmat*> background;
        for (const dmat& X : _slct_iv_X[t]) background.push_back(&X);
        for (const dmat& X : _slct_pair_X[t]) background.push_back(&X);
        const std::size_t J = axes[1].size();
        TestRun run = TestAll(t, cells.size(), background, [&](std::size_t n, dmat& out) {
            const std::size_t cell = cells[n];
            // Undoes the box index: with 3 second intervals and 10 usable ones, cell 54 gives 54 /
            // 30 = 1, (54 / 10) % 3 = 2 and 54 % 10 = 4.
            triplet_columns(t, axes[0][cell / (J * U)], axes[1][(cell / U) % J], _intv[cell % U], out);
        });
        // Results come in the order of cells, and F is scattered into the box by cell number. The
        // P values stay in test order, so they cannot be looked up by position.
        for (std::size_t n = 0; n < cells.size(); ++n) _F_3D[t][cells[n]] = run.F[n];
        _P_3D[t] = std::move(run.P);
        _permu_max_3D[t] = std::move(run.maxima);
        _df1_3D[t] = run.df1;
        _df2_3D[t] = run.df2;
    }
}

void mk_slct_T::triplet_critical_values() {
    for (int t = 0; t < _trait_num; ++t) {
        // A trait that tested no triplet, or none whose columns entered, declares nothing.
        const bool tested = !_F_3D[t].empty() && _df1_3D[t] > 0.0;
        const scan::Critical c =
            tested ? Threshold(_permu_max_3D[t], _P_3D[t], _df1_3D[t], _df2_3D[t]) : scan::Critical::None();
        // The stored 0 is no threshold that everything passes: find_triplet_peaks skips these
        // traits by the same test on the box and df1.
        _F_crit_3D[t] = tested ? c.F : 0.0;
        _P_crit_3D[t] = tested ? c.P : 0.0;
    }
}

void mk_slct_T::find_triplet_peaks() {
    const int U = static_cast<int>(_intv.size());
    for (int t = 0; t < _trait_num; ++t) {
        TripletLists& found = _slct_tri[t];
        found = {};
        _slct_tri_X[t].clear();
        if (_F_3D[t].empty() || !(_df1_3D[t] > 0.0)) continue;
        const auto& axes = _region_axes[t];
        const int I = static_cast<int>(axes[0].size()), J = static_cast<int>(axes[1].size());
        const double crit = _F_crit_3D[t];
        for (int i = 0; i < I; ++i) {
            // The axes hold only region intervals and may have gaps, so their windows stop at a
            // gap in the ids as well as at a chromosome end.
            const scan::Span wi = NeighbourWindow(axes[0], i);
            for (int j = 0; j < J; ++j) {
                const scan::Span wj = NeighbourWindow(axes[1], j);
                for (int k = 0; k < U; ++k) {
                    const double F = F_3D(t, i, j, k);
                    // An F equal to the critical value passes. The test against 0 keeps out
                    // untested cells even when the critical value is 0.
                    if (crit > F || F <= 0.0) continue;
                    const scan::Span wk = Window(k, kPeakReach);
                    bool peak = true;
                    // The whole block of neighbours is compared, diagonals included. Equal F
                    // values do not beat each other, and untested neighbours read 0 and cannot
                    // win.
                    for (int x = wi.start; x <= wi.end && peak; ++x)
                        for (int y = wj.start; y <= wj.end && peak; ++y)
                            for (int z = wk.start; z <= wk.end && peak; ++z) peak = !(F_3D(t, x, y, z) > F);
                    const int r = axes[0][i], c = axes[1][j], m = _intv[k];
                    // Ids two apart share no flanking marker: interval 5 lies between markers 5
                    // and 6, interval 7 between 7 and 8.
                    if (!peak || std::abs(c - r) <= 1 || std::abs(m - r) <= 1 || std::abs(m - c) <= 1) continue;
                    found[0].push_back(r);
                    found[1].push_back(c);
                    found[2].push_back(m);
                }
            }
        }
        for (std::size_t n = 0; n < found[0].size(); ++n) {
            _slct_tri_X[t].emplace_back();
            triplet_columns(t, found[0][n], found[1][n], found[2][n], _slct_tri_X[t].back());
        }
    }
}

void mk_slct_T::select_triplets() {
    for (int t = 0; t < _trait_num; ++t) {
        TripletLists& found = _slct_tri[t];
        // A single candidate stays without a test.
        if (found[0].size() < 2) continue;
        // No permutations are needed here. The cofactors and pairs enter as background before the
        // selection, as they did in the scan.
        auto test = make_test(t, 0);
        for (const dmat& X : _slct_iv_X[t]) test->PushBackX(X);
        for (const dmat& X : _slct_pair_X[t]) test->PushBackX(X);
        const ivec chosen = SelectForward(*test, _slct_tri_X[t]);
        // Goes from the back so that an erase does not shift positions still to be checked. With
        // four candidates and 0 and 2 chosen, 3 goes first, then 1. The binary search needs chosen
        // ascending.
        for (int n = static_cast<int>(found[0].size()) - 1; n >= 0; --n) {
            if (std::binary_search(chosen.begin(), chosen.end(), n)) continue;
            for (ivec& axis : found) axis.erase(axis.begin() + n);
            _slct_tri_X[t].erase(_slct_tri_X[t].begin() + n);
        }
    }
}

bool mk_slct_T::triplet_cofactors(int trait, int a, int b, int c, dmat& out) const {
    CheckTrait(trait, "mk_slct_T::triplet_cofactors");
    out.clear();
    const TripletLists& selected = _slct_tri.at(trait);
    if (selected[0].empty()) return false;
    for (std::size_t n = 0; n < selected[0].size(); ++n) {
        // A triplet is left out only when it is near on all three axes; one near on just two still
        // contributes its columns.
        if (Near(selected[0][n], a) && Near(selected[1][n], b) && Near(selected[2][n], c)) continue;
        const dmat& cols = _slct_tri_X[trait][n];
        out.insert(out.end(), cols.begin(), cols.end());
    }
    // Also true when every triplet was left out and out is empty; false means the trait has no
    // selected triplet.
    return true;
}

// Grows a box around each selected triplet, layer by layer, and lists the interval triples inside.
// It needs the F box of scan_triplets; a trait without one gets empty lists.
void mk_slct_T::triplet_regions(std::vector<TripletLists>& out) const {
    out.assign(static_cast<std::size_t>(_trait_num), {});
    for (int t = 0; t < _trait_num; ++t) {
        const TripletLists& selected = _slct_tri[t];
        if (selected[0].empty() || _F_3D[t].empty()) continue;
        const auto& axes = _region_axes[t];
        const std::array<const ivec*, 3> lists{&axes[0], &axes[1], &_intv};
        std::vector<std::array<int, 3>> triples;
        for (std::size_t n = 0; n < selected[0].size(); ++n) {
            const std::array<int, 3> at{PositionIn(axes[0], selected[0][n]), PositionIn(axes[1], selected[1][n]),
                                        PositionIn(_intv, selected[2][n])};
            // A triplet with P 0.001 sets the limit at 0.01, and the comparison with it is strict.
            const double limit = kRegionPFactor * TripletP(t, F_3D(t, at[0], at[1], at[2]));
            std::array<double, 3> anchor{};
            for (std::size_t a = 0; a < 3; ++a) anchor[a] = _data->Mk_pos(selected[a][n]);
            std::array<scan::Span, 3> box{scan::Span{at[0], at[0]}, scan::Span{at[1], at[1]}, scan::Span{at[2], at[2]}};
            // Whether the layer at position p of axis a keeps its direction open: its
            // interval near the triplet's on that axis, or a cell of it within the box's
            // other spans below the limit.
            auto qualifies = [&](std::size_t a, int p) {
                if (std::fabs(_data->Mk_pos((*lists[a])[static_cast<std::size_t>(p)]) - anchor[a]) < kRegionReach)
                    return true;
                // The layer spans the box as it stands now, so growth on one axis widens what the
                // next axis looks at, even within the same pass.
                std::array<scan::Span, 3> layer = box;
                layer[a] = {p, p};
                for (int x = layer[0].start; x <= layer[0].end; ++x)
                    for (int y = layer[1].start; y <= layer[1].end; ++y)
                        for (int z = layer[2].start; z <= layer[2].end; ++z)
                            if (TripletP(t, F_3D(t, x, y, z)) < limit) return true;
                return false;
            };
            std::array<bool, 6> open{true, true, true, true, true, true};
            // A direction that has closed stays closed, even if the box later widens on another
            // axis. Each open direction moves or closes in every pass, so the loop ends.
            while (std::find(open.begin(), open.end(), true) != open.end())
                for (std::size_t a = 0; a < 3; ++a) {
                    const ivec& list = *lists[a];
                    bool& down = open[2 * a];
                    if (no_left_neighbour(list, box[a].start))
                        down = false;
                    else if (down)
                        down = qualifies(a, --box[a].start);
                    bool& up = open[2 * a + 1];
                    if (no_right_neighbour(list, box[a].end))
                        up = false;
                    else if (up)
                        up = qualifies(a, ++box[a].end);
                }
            for (int x = box[0].start; x <= box[0].end; ++x)
                for (int y = box[1].start; y <= box[1].end; ++y)
                    for (int z = box[2].start; z <= box[2].end; ++z) {
                        std::array<int, 3> ids{axes[0][static_cast<std::size_t>(x)], axes[1][static_cast<std::size_t>(y)],
                                               _intv[static_cast<std::size_t>(z)]};
                        // The third interval may lie below the other two, so ids are put in order:
                        // (12, 20, 5) and (5, 12, 20) become one triple.
                        std::sort(ids.begin(), ids.end());
                        triples.push_back(ids);
                    }
        }
        std::sort(triples.begin(), triples.end());
        // unique removes only neighbouring repeats, hence the sort before it. Overlapping boxes
        // then list a shared triple once.
        triples.erase(std::unique(triples.begin(), triples.end()), triples.end());
        for (const auto& ids : triples)
            for (std::size_t a = 0; a < 3; ++a) out[t][a].push_back(ids[a]);
    }
}

void mk_slct_T::write_plot(int trait, std::ostream& os, int decimals) const {
    mk_slct_I::write_plot(trait, os, decimals);
    const auto& axes = _region_axes.at(trait);
    // Without a triplet scan the output ends after the pair block.
    if (axes[0].empty()) return;
    const std::size_t U = _intv.size();
    auto list = [&](const char* label, auto value) {
        os << label;
        for (std::size_t i = 0; i < axes[0].size(); ++i)
            for (std::size_t j = 0; j < axes[1].size(); ++j)
                for (std::size_t k = 0; k < U; ++k) os << value(i, j, k) << ' ';
        os << ";\n";
    };
    os << "_plot_interval_triplet_interaction\n" << "_critical_value " << _F_crit_3D.at(trait) << "\n";
    // The lists share one cell order, so their nth entries belong together; x is the third
    // interval and z the first. Axes 4 and 8, 9 with usable intervals 1, 2 print x 1 2 1 2, y 8 8
    // 9 9 and z 4 4 4 4.
    list("_interval_x ", [&](std::size_t, std::size_t, std::size_t k) { return _intv[k]; });
    list("_interval_y ", [&](std::size_t, std::size_t j, std::size_t) { return axes[1][j]; });
    list("_interval_z ", [&](std::size_t i, std::size_t, std::size_t) { return axes[0][i]; });
    list("", [&](std::size_t i, std::size_t j, std::size_t k) {
        return F_3D(trait, static_cast<int>(i), static_cast<int>(j), static_cast<int>(k));
    });
    os << "\n";
}
