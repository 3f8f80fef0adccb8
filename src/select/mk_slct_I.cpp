/*
 * Tests the pairs of usable intervals of a trait against its interval cofactors and turns the
 * peaks of the F surface into selected pairs and regions around them. interaction_analysis runs
 * the four stages in order, each reading what the one before left in the per-trait members, so
 * init and the interval selection must come first. F and P lie in flat upper triangles addressed
 * by PairIndex and PairAt through _pair_row. Subclasses change the tested columns by overriding
 * pair_columns. pair_regions and write_plot still read the F triangle, so they must run before
 * release_pair_tables.
 */
#include "select/mk_slct_I.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "base/Error.h"
#include "data/data.h"
#include "ftest/Hend3_ST.h"
#include "numeric/StatFunc.h"
#include "scan/Peaks2D.h"

namespace {

// A region row (column) whose interval lies this close to the selected pair's interval
// on that axis keeps the region growing, cM.
constexpr double kRegionReach = 10.0;
// ... as does one holding a cell whose P is below this many times the pair's own.
constexpr double kRegionPFactor = 10.0;

}  // namespace

mk_slct_I::~mk_slct_I() = default;

void mk_slct_I::init(int permutations, const RunSettings& settings, std::vector<scan::TraitDesign> designs) {
    // The base init fills _intv and _trait_num, which size everything below.
    mk_slct::init(permutations, settings, std::move(designs));
    const std::size_t U = _intv.size();
    _pair_row.assign(U, 0);
    // Row j of the flattened triangle starts here, at pair (j, j + 1). With U = 4 the starts are
    // 0, 3, 5, 6; the last row holds no pair and its start equals the pair count.
    for (std::size_t j = 0; j < U; ++j) _pair_row[j] = j * (2 * U - j - 1) / 2;
    const auto T = static_cast<std::size_t>(_trait_num);
    _F_2D.assign(T, {});
    _P_2D.assign(T, {});
    _permu_max_2D.assign(T, {});
    _df1_2D.assign(T, 0.0);
    _df2_2D.assign(T, 0.0);
    _F_crit_2D.assign(T, 0.0);
    _P_crit_2D.assign(T, 0.0);
    _slct_pair.assign(T, {});
    _slct_pair_X.assign(T, {});
}

void mk_slct_I::require(int permutations, const std::vector<int>& observations) const {
    MemoryNeed::Need need = SelectionNeed(permutations, observations);
    const double U = static_cast<double>(UsableOf().size());
    // Worked out in double, so a large U cannot overflow an integer product. 1000 usable intervals
    // make 499500 pairs, about 8 MB per trait without permutations and 4 MB with 1000 of them.
    const double pairs = U * (U - 1.0) / 2.0, T = static_cast<double>(observations.size());
    // Per trait the F of every pair and, without permutations, its P (with them the
    // maxima); without permutations one F-test object per thread.
    const double N = std::max(permutations, 0);
    const double tables = T * (pairs * (N > 0 ? 8.0 : 16.0) + N * 8.0);
    // Compared before the pair tables are added to the need, so the message names the larger part:
    // the pair tables or the interval selection.
    if (tables > need.bytes()) {
        need.what = "The interval pair selection of " + std::to_string(static_cast<long long>(pairs)) +
                    " pairs of marker intervals for " + std::to_string(observations.size()) +
                    (observations.size() == 1 ? " trait" : " traits");
        need.lower = "seek the pairs among the QTL instead (\"_2D_scan\" no, \"-2d 0\")";
    }
    need.shared += tables;
    MemoryNeed::require(need);
}

void mk_slct_I::interaction_analysis() {
    scan_pairs();
    pair_critical_values();
    find_pair_peaks();
    select_pairs();
}

std::size_t mk_slct_I::PairCount() const {
    const std::size_t U = _intv.size();
    return U < 2 ? 0 : U * (U - 1) / 2;
}

// Needs j < k, both positions in _intv and not marker numbers. With U = 4, pair (1, 3) lands at 3
// + (3 - 1 - 1) = 4.
std::size_t mk_slct_I::PairIndex(int j, int k) const {
    return _pair_row[static_cast<std::size_t>(j)] + static_cast<std::size_t>(k - j - 1);
}

std::pair<int, int> mk_slct_I::PairAt(std::size_t index) const {
    // Inverse of PairIndex: the row is the last one whose start is not above index. For U = 4 and
    // index 4, upper_bound stops at the start 5 in position 2, so j = 1 and k = 1 + 1 + (4 - 3) =
    // 3.
    const auto j = static_cast<int>(std::upper_bound(_pair_row.begin(), _pair_row.end(), index) - _pair_row.begin()) - 1;
    return {j, j + 1 + static_cast<int>(index - _pair_row[static_cast<std::size_t>(j)])};
}

void mk_slct_I::pair_columns(int trait, int a, int b, dmat& out) const {
    FlankingPairColumns(trait, a, b, {PairTerm::aa}, out);
}

void mk_slct_I::FlankingPairColumns(int trait, int a, int b, const std::vector<PairTerm>& terms, dmat& out,
                                    bool environments) const {
    const dmat& A = _X_mk_a.at(trait);
    const dmat& D = _X_mk_d.at(trait);
    // Marker a sits at index a - 1 and its right neighbour at index a, so a may be at most size -
    // 1. A trait without marker columns gives last = -1, and every interval is refused.
    const auto last = static_cast<int>(A.size()) - 1;
    if (a < 1 || a > last || b < 1 || b > last) throw kels::Error("Interval out of range! mk_slct_I::pair_columns");
    using Codes = SnpCodes<std::span<const double>>;
    auto codes = [&](int m) {
        return Codes{A[m], static_cast<std::size_t>(m) < D.size() ? std::span<const double>(D[m]) : std::span<const double>()};
    };
    static const dmat kNoEnvironments;
    const dmat& env = environments ? _design.at(static_cast<std::size_t>(trait)).X_env() : kNoEnvironments;
    dmat right;
    // Left markers are multiplied with left ones and right with right; the products of the left
    // markers come first in out.
    PairTermColumns(terms, codes(a - 1), codes(b - 1), env, out);
    PairTermColumns(terms, codes(a), codes(b), env, right);
    for (dvec& c : right) out.push_back(std::move(c));
}

void mk_slct_I::scan_pairs() {
    for (int t = 0; t < _trait_num; ++t) {
        _F_2D[t].clear();
        _P_2D[t].clear();
        _permu_max_2D[t].clear();
        _df1_2D[t] = _df2_2D[t] = 0.0;
        // The results cleared above stay empty here, which the later stages take as nothing
        // tested.
        if (!_design[t].Mapped() || PairCount() == 0) continue;
        std::vector<const dmat*> cofactors;
        for (const dmat& X : _slct_iv_X[t]) cofactors.push_back(&X);
        // pair_columns is virtual, so the subclass decides what is tested. TestAll calls this from
        // several threads at once; it writes only to the out it is given.
        TestRun run = TestAll(t, PairCount(), cofactors, [&](std::size_t i, dmat& out) {
            const auto [j, k] = PairAt(i);
            pair_columns(t, _intv[j], _intv[k], out);
        });
        _F_2D[t] = std::move(run.F);
        _P_2D[t] = std::move(run.P);
        _permu_max_2D[t] = std::move(run.maxima);
        _df1_2D[t] = run.df1;
        _df2_2D[t] = run.df2;
    }
}

void mk_slct_I::pair_critical_values() {
    for (int t = 0; t < _trait_num; ++t) {
        // A trait that tested no pair, or none whose columns entered, declares nothing.
        const bool tested = !_F_2D[t].empty() && _df1_2D[t] > 0.0;
        // Threshold sorts the trait's permutation maxima in place.
        const scan::Critical c =
            tested ? Threshold(_permu_max_2D[t], _P_2D[t], _df1_2D[t], _df2_2D[t]) : scan::Critical::None();
        _F_crit_2D[t] = c.F;
        _P_crit_2D[t] = c.P;
    }
}

void mk_slct_I::find_pair_peaks() {
    for (int t = 0; t < _trait_num; ++t) {
        PairLists& pairs = _slct_pair[t];
        pairs = {};
        _slct_pair_X[t].clear();
        if (_F_2D[t].empty()) continue;
        const double crit = _F_crit_2D[t];
        // The tested pairs (j < k) with their F; a pair of one interval, or of two that
        // share a flanking marker, is no candidate, though its F takes part in the
        // windows of the others.
        struct Cell {
            double F;
            bool candidate;
        };
        const auto peaks = scan::Peaks2D(
            scan::Grid2D{_intv_blocks, _intv_blocks, kPeakReach, kPeakReach},
            [&](int j, int k) {
                // Interval m spans markers m and m + 1, so 3 and 4 share marker 4 and are no
                // candidate, while 3 and 5 are.
                return j < k ? std::optional<Cell>({F_2D(t, j, k), _intv[k] - _intv[j] >= 2}) : std::nullopt;
            },
            [&](const Cell& c) { return c.candidate && !(crit > c.F); },
            [](const Cell& other, const Cell& c) { return other.F > c.F; });
        for (const scan::Cell2D& p : peaks) {
            pairs[0].push_back(_intv[p.row]);
            pairs[1].push_back(_intv[p.col]);
        }
        // Keeps _slct_pair_X parallel to both interval lists; select_pairs and pair_cofactors
        // index them together.
        for (std::size_t i = 0; i < pairs[0].size(); ++i) {
            _slct_pair_X[t].emplace_back();
            pair_columns(t, pairs[0][i], pairs[1][i], _slct_pair_X[t].back());
        }
    }
}

void mk_slct_I::select_pairs() {
    for (int t = 0; t < _trait_num; ++t) {
        PairLists& pairs = _slct_pair[t];
        if (pairs[0].empty()) continue;
        // The candidates' intervals are cofactors from here on, also those of the pairs
        // the selection drops.
        ivec& ids = _slct_iv[t];
        ids.insert(ids.end(), pairs[0].begin(), pairs[0].end());
        ids.insert(ids.end(), pairs[1].begin(), pairs[1].end());
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        // The merge has moved the ids, so all their columns are built anew to keep _slct_iv_X
        // parallel to _slct_iv.
        _slct_iv_X[t].assign(ids.size(), {});
        for (std::size_t i = 0; i < ids.size(); ++i) interval_markers(t, ids[i], _slct_iv_X[t][i]);
        // SelectForward needs two or more candidates; a single pair stays without a test.
        if (pairs[0].size() < 2) continue;

        auto test = make_test(t, 0);
        // The test reads pushed columns in place, so _slct_iv_X[t] must not change until the
        // selection is done.
        for (const dmat& X : _slct_iv_X[t]) test->PushBackX(X);
        const ivec chosen = SelectForward(*test, _slct_pair_X[t]);
        // Runs from the back, so an erase does not shift the positions still to be visited. With
        // three candidates and chosen = {0, 2}, only entry 1 goes, from both lists and from the
        // columns.
        for (int i = static_cast<int>(pairs[0].size()) - 1; i >= 0; --i) {
            if (std::binary_search(chosen.begin(), chosen.end(), i)) continue;
            for (ivec& side : pairs) side.erase(side.begin() + i);
            _slct_pair_X[t].erase(_slct_pair_X[t].begin() + i);
        }
    }
}

bool mk_slct_I::pair_cofactors(int trait, int a, int b, dmat& out) const {
    CheckTrait(trait, "mk_slct_I::pair_cofactors");
    out.clear();
    const PairLists& pairs = _slct_pair.at(trait);
    if (pairs[0].empty()) return false;
    for (std::size_t i = 0; i < pairs[0].size(); ++i) {
        // Left out only when both sides are near, the first to a and the second to b; a pair near
        // on one axis alone stays in the background.
        if (Near(pairs[0][i], a) && Near(pairs[1][i], b)) continue;
        const dmat& cols = _slct_pair_X[trait][i];
        out.insert(out.end(), cols.begin(), cols.end());
    }
    return true;
}

double mk_slct_I::PairP(int trait, double F) const {
    // An F of zero, as F_2D gives on and below the diagonal, counts as P = 1 without calling
    // fprob.
    return F > 0.0 ? StatFunc::fprob(_df1_2D[trait], _df2_2D[trait], F) : 1.0;
}

// Grows a rectangle of cells around each selected pair and returns their union per trait, sorted
// by first and then second interval. It needs the F triangle: once that is released every F reads
// 0 and the P limits mean nothing.
void mk_slct_I::pair_regions(std::vector<PairLists>& out) const {
    out.assign(static_cast<std::size_t>(_trait_num), {});
    auto position = [this](int interval) {
        return static_cast<int>(std::lower_bound(_intv.begin(), _intv.end(), interval) - _intv.begin());
    };
    for (int t = 0; t < _trait_num; ++t) {
        const PairLists& selected = _slct_pair[t];
        std::vector<std::pair<int, int>> cells;
        for (std::size_t i = 0; i < selected[0].size(); ++i) {
            const int w = selected[0][i], s = selected[1][i];
            // A pair with P = 0.0002 gives the limit 0.002.
            const double limit = kRegionPFactor * PairP(t, F_2D(t, position(w), position(s)));
            const double posW = _data->Mk_pos(w), posS = _data->Mk_pos(s);
            scan::Span rows{position(w), position(w)}, cols{position(s), position(s)};
            // Whether row (column) k keeps its direction open: its interval near the pair's
            // on that axis (anchor), or a cell of it within the other axis's span below the
            // limit.
            auto qualifies = [&](int k, double anchor, const scan::Span& across, bool row) {
                if (std::fabs(_data->Mk_pos(_intv[k]) - anchor) < kRegionReach) return true;
                for (int x = across.start; x <= across.end; ++x)
                    if (PairP(t, row ? F_2D(t, k, x) : F_2D(t, x, k)) < limit) return true;
                return false;
            };
            // One step of a direction: closed at a chromosome end, otherwise, while open,
            // the edge moves out by one and stays open when the new row (column) qualifies.
            auto step = [&](bool& open, bool at_end, int& edge, int by, double anchor, const scan::Span& across,
                            bool row) {
                if (at_end)
                    open = false;
                else if (open)
                    open = qualifies(edge += by, anchor, across, row);
            };
            bool up = true, down = true, left = true, right = true;
            // The directions take turns, each seeing the spans as already widened by the others. A
            // closed direction does not open again, but the row or column that closed it stays in.
            // With rows 6 and 12 cM away and no cell below the limit, the first qualifies, the
            // second closes the direction, and both are kept.
            while (up || down || left || right) {
                step(up, _intv_blocks.first[rows.start], rows.start, -1, posW, cols, true);
                step(down, _intv_blocks.last[rows.end], rows.end, 1, posW, cols, true);
                step(left, _intv_blocks.first[cols.start], cols.start, -1, posS, rows, false);
                step(right, _intv_blocks.last[cols.end], cols.end, 1, posS, rows, false);
            }
            // Rows and columns can overlap on one chromosome, so only cells with the first
            // interval below the second are kept.
            for (int r = rows.start; r <= rows.end; ++r)
                for (int c = cols.start; c <= cols.end; ++c)
                    if (_intv[r] < _intv[c]) cells.emplace_back(_intv[r], _intv[c]);
        }
        std::sort(cells.begin(), cells.end());
        // Rectangles of neighbouring pairs may share cells; each is reported once.
        cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
        for (const auto& [first, second] : cells) {
            out[t][0].push_back(first);
            out[t][1].push_back(second);
        }
    }
}

void mk_slct_I::write_plot(int trait, std::ostream& os, int decimals) const {
    // Also leaves fixed notation and the decimals on the stream, which format the values below.
    mk_slct::write_plot(trait, os, decimals);
    const int U = static_cast<int>(_intv.size());
    os << "_plot_interval_interaction" << '\n';
    os << "_critical_value " << _F_crit_2D.at(trait) << '\n';
    // Writes the full square, with 0 on and below the diagonal.
    for (int j = 0; j < U; ++j) {
        for (int k = 0; k < U; ++k) os << F_2D(trait, j, k) << ' ';
        os << ";" << '\n';
    }
    os << '\n';
}

double mk_slct_I::F_2D(int trait, int j, int k) const {
    const dvec& F = _F_2D.at(trait);
    // These two bounds are enough, because the triangle is read only when j < k.
    if (j < 0 || k >= static_cast<int>(_intv.size()))
        throw kels::Error("Interval position out of range! mk_slct_I::F_2D");
    return j < k && !F.empty() ? F[PairIndex(j, k)] : 0.0;
}

const dvec& mk_slct_I::P_2D(int trait) const { return _P_2D.at(trait); }

void mk_slct_I::release_pair_tables() {
    // Swapping with an empty vector gives the memory back, which clear() need not do. Maxima,
    // critical values, degrees of freedom and selected pairs stay.
    for (std::vector<dvec>* table : {&_F_2D, &_P_2D})
        for (dvec& triangle : *table) dvec().swap(triangle);
}
const dvec& mk_slct_I::permu_max_2D(int trait) const { return _permu_max_2D.at(trait); }
double mk_slct_I::F_crit_2D(int trait) const { return _F_crit_2D.at(trait); }
double mk_slct_I::P_crit_2D(int trait) const { return _P_crit_2D.at(trait); }
double mk_slct_I::df1_2D(int trait) const { return _df1_2D.at(trait); }
double mk_slct_I::df2_2D(int trait) const { return _df2_2D.at(trait); }
const mk_slct::PairLists& mk_slct_I::selected_pairs(int trait) const { return _slct_pair.at(trait); }
