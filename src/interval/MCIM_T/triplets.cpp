// The triplet search after the scan: peaks of the three-dimensional grid, support
// ranges, the triplets among the loci found, the merging of triplet loci, the final
// selection and "_all_peaks_3D".
//
// Loci are told apart as the pair engine tells them (MCIM_I::SameLocus): a triplet two
// of whose loci end as one locus would test a lower-order column, and is dropped.
#include <algorithm>
#include <iomanip>
#include <numeric>
#include <optional>
#include <sstream>

#include "data/data.h"
#include "interval/MCIM_T.h"
#include "interval/TraitEntry.h"
#include "numeric/ParallelFor.h"
#include "scan/Peaks.h"
#include "scan/Peaks3D.h"

namespace {

using Locus = MCIM_I::RangedLocus;

}  // namespace

// Peaks come back as parallel lists per axis: the grid index, the interval and the position in it,
// with entry k of the nine lists describing one peak. The lists are emptied first, so a trait
// without a scanned grid gives none. With use_threshold the critical F is a second bar; without it
// crit is 0 and the bar of 1 alone decides.
void MCIM_T::PeakSearch3D(int t, std::array<ivec, 3>& idx, std::array<ivec, 3>& intervals,
                          std::array<dvec, 3>& positions, bool use_threshold) const {
    idx = {};
    intervals = {};
    positions = {};
    const auto i = static_cast<std::size_t>(t);
    if (i >= _F_3D.size() || _F_3D[i].empty()) return;
    const imat& iv = _grid_interval_3D[i];
    const dmat& dist = _grid_dist_3D[i];
    const Grid3D g = GridOf(t);
    const scan::Grid3D axes = scan::Grid3D::Chains(iv, _settings.filter_window, _settings.walk_speed);
    const double crit = use_threshold ? _crit_3D[i][1] : 0.0;
    // The grid index of each interval place's first position, per axis.
    std::array<ivec, 3> first;
    // Running sums turn a place and an offset within its block into a grid index: counts 3, 2, 4
    // give first = 0, 3, 5, 9, so offset 1 in place 1 is grid index 4. The extra last entry holds
    // the total.
    for (std::size_t a = 0; a < 3; ++a) {
        first[a].assign(g.index.count[a].size() + 1, 0);
        std::partial_sum(g.index.count[a].begin(), g.index.count[a].end(), first[a].begin() + 1);
    }
    // A cell with no stored F is handed on as nullopt, not as 0, so the box search can tell an
    // untested cell from one with a low F.
    auto at = [&](int x, int y, int z) {
        const float* F = CellF3D(t, g, x, y, z);
        return F ? std::optional<double>(static_cast<double>(*F)) : std::nullopt;
    };
    // A tested cell qualifies with F at least 1 (and the critical F); it is a peak when
    // no tested cell of its window box has a larger F. Blocks are searched on all
    // threads, and the peaks put in cell order.
    const std::vector<std::array<int, 3>>& blocks = *g.blocks;
    // One list per block: an iteration pushes to its own found[b] alone, so the threads need no
    // lock.
    std::vector<std::vector<scan::Cell3D>> found(blocks.size());
    ParallelFor(static_cast<int>(blocks.size()), [&](int bi) {
        const auto b = static_cast<std::size_t>(bi);
        const auto& key = blocks[b];
        const int nx = g.index.count[0][key[0]], ny = g.index.count[1][key[1]], nz = g.index.count[2][key[2]];
        const std::vector<float>& F = _F_3D[i][b];
        for (int x = 0; x < nx; ++x)
            for (int y = 0; y < ny; ++y)
                for (int z = 0; z < nz; ++z) {
                    // The F values of a block lie with z running fastest. With ny = 3 and nz = 4,
                    // cell (1, 2, 3) is at (1 * 3 + 2) * 4 + 3 = 23. The scan that fills the block
                    // has to use the same layout.
                    const double f = F[(static_cast<std::size_t>(x) * ny + y) * nz + z];
                    // The negated comparison turns a NaN away too, which f < 1.0 would let
                    // through.
                    if (!(f >= 1.0) || crit > f) continue;
                    const scan::Cell3D c{first[0][key[0]] + x, first[1][key[1]] + y, first[2][key[2]] + z};
                    // The test is for a strictly larger F, so neighbours of equal F do not rule
                    // each other out and a flat top can give several peaks.
                    if (scan::LargestInBox(axes.Box(c), c, at, [f](double other) { return other > f; }))
                        found[b].push_back(c);
                }
    });
    std::vector<scan::Cell3D> peaks;
    for (const auto& f : found) peaks.insert(peaks.end(), f.begin(), f.end());
    // The blocks need not follow one another in cell order; sorting by the three grid indices
    // makes the order of the peaks independent of how the grid was cut up.
    std::sort(peaks.begin(), peaks.end());
    for (const scan::Cell3D& p : peaks)
        for (std::size_t a = 0; a < 3; ++a) {
            const auto m = static_cast<std::size_t>(p[a]);
            idx[a].push_back(p[a]);
            intervals[a].push_back(iv[a][m]);
            positions[a].push_back(dist[a][m]);
        }
}

// Finds the support range of each grid peak along one axis at a time, the other two coordinates
// held at the peak. It reads the grid indices in _tri_idx, which RemoveTriplet does not shorten,
// so it belongs before triplets are added or removed; later its ranges would no longer line up
// with the loci. The old ranges are dropped first, even when there are no peaks.
void MCIM_T::SupportRange3D(int t) {
    const auto i = static_cast<std::size_t>(t);
    auto& range = _tri_range[i];
    range = {};
    if (_tri_idx[i][0].empty()) return;
    const imat& iv = _grid_interval_3D[i];
    const dmat& dist = _grid_dist_3D[i];
    const Grid3D g = GridOf(t);
    const scan::Grid3D axes = scan::Grid3D::Chains(iv, _settings.filter_window, _settings.walk_speed);
    for (std::size_t k = 0; k < _tri_idx[i][0].size(); ++k) {
        const scan::Cell3D peak{_tri_idx[i][0][k], _tri_idx[i][1][k], _tri_idx[i][2][k]};
        for (std::size_t a = 0; a < 3; ++a) {
            // The walk sees the P values of a single line of cells through the peak: with a = 1, m
            // moves y while x and z stay.
            const scan::Span s = scan::SupportRange(axes.axis[a], peak[a], [&](int m) {
                scan::Cell3D c = peak;
                c[a] = m;
                return CellP3D(t, g, c[0], c[1], c[2]);
            });
            // A place on the map is the position of the interval's marker plus the distance into
            // the interval: a marker at 30 and a distance of 4 give 34.
            auto map_pos = [&](int m) {
                const auto mm = static_cast<std::size_t>(m);
                return _data->Mk_pos(iv[a][mm]) + dist[a][mm];
            };
            // The six lists hold start and end by axis: axis 0 in lists 0 and 1, axis 1 in 2 and
            // 3, axis 2 in 4 and 5. The matching below reads them by the same rule.
            range[2 * a].push_back(map_pos(s.start));
            range[2 * a + 1].push_back(map_pos(s.end));
        }
    }
}

// Builds the test column of triplet k from its present intervals and positions, so a locus moved
// by MergeTriLoci is tested at its new place. A k past the end throws through at().
void MCIM_T::TripletColumn(int t, std::size_t k, dvec& out) const {
    const auto i = static_cast<std::size_t>(t);
    std::array<dvec, 3> a, d;
    for (std::size_t l = 0; l < 3; ++l) LocusColumns(t, _tri_interval[i][l].at(k), _tri_pos[i][l].at(k), a[l], d[l]);
    dmat col;
    TripletCoeff(t, a[0], d[0], a[1], d[1], a[2], d[2], col);
    out = std::move(col.at(0));
}

// Makes triplets out of loci already found: a pair from the two-locus search plus a third locus
// from the pool of QTL and pair loci. Those that pass the selection are appended to the triplets
// the trait has. The QTL and pair tables and their design columns must be final for this step. A
// trait with no pairs, or whose design is not mapped, gains nothing.
void MCIM_T::TriAmongQTL() {
    const auto T = static_cast<std::size_t>(_trait_num);
    // Growing the tables keeps what they hold, so triplets from the grid search stay in front of
    // the ones appended here. The later steps index these tables by trait without a size check and
    // rely on this.
    _tri_interval.resize(T);
    _tri_pos.resize(T);
    _tri_range.resize(T);
    for (std::size_t t = 0; t < T; ++t) {
        const int trait = static_cast<int>(t);
        const auto& epi = EntryOf(_epi_interval, t);
        const std::size_t P = epi[0].size();
        if (P == 0 || !_design[t].Mapped()) continue;
        // The pool: every QTL, then both loci of every pair; one entry per interval (its
        // first, a QTL before a pair locus), in genome order.
        std::vector<Locus> pool;
        const ivec& qiv = _qtl_interval[t];
        for (std::size_t q = 0; q < qiv.size(); ++q)
            pool.push_back({qiv[q], _qtl_pos[t][q], _qtl_range[t][0][q], _qtl_range[t][1][q]});
        for (std::size_t k = 0; k < P; ++k)
            for (std::size_t side = 0; side < 2; ++side)
                pool.push_back({epi[side][k], _epi_pos[t][side][k], _epi_range[t][2 * side][k],
                                _epi_range[t][2 * side + 1][k]});
        std::vector<Locus> distinct;
        for (const Locus& l : pool)
            if (std::none_of(distinct.begin(), distinct.end(), [&](const Locus& d) { return d.interval == l.interval; }))
                distinct.push_back(l);
        // Equal genome positions are ordered by interval number, so that two different intervals
        // have a fixed order.
        auto genome_less = [this](const Locus& a, const Locus& b) {
            const double ga = _data->Genome_pos(a.interval), gb = _data->Genome_pos(b.interval);
            return ga < gb || (ga == gb && a.interval < b.interval);
        };
        std::stable_sort(distinct.begin(), distinct.end(), genome_less);
        // The pair fills two of the three places, so fewer than three distinct loci leave no third
        // one.
        if (distinct.size() <= 2) continue;

        struct Candidate {
            std::size_t pair, third;
        };
        std::vector<Candidate> which;
        std::vector<dmat> candidates;
        std::array<dvec, 3> a, d;
        // One triplet can arise from two pairs, as (3, 9) with 20 and (9, 20) with 3. Both are
        // offered here; MergeTriLoci later keeps one of any that remain double.
        for (std::size_t k = 0; k < P; ++k) {
            const int u = epi[0][k], v = epi[1][k];
            // The columns of the two pair loci are computed once per pair; the inner loop refills
            // slot 2 alone.
            LocusColumns(trait, u, _epi_pos[t][0][k], a[0], d[0]);
            LocusColumns(trait, v, _epi_pos[t][1][k], a[1], d[1]);
            for (std::size_t m = 0; m < distinct.size(); ++m) {
                const int w = distinct[m].interval;
                // A third locus in the same or a neighbouring interval of either pair locus is
                // passed over; for u = 12 these are 11, 12 and 13, and 14 is the first allowed
                // above. This also keeps the pair's own two intervals, which are in the pool, from
                // being the third.
                if (std::abs(w - u) <= 1 || std::abs(w - v) <= 1) continue;
                LocusColumns(trait, w, distinct[m].pos, a[2], d[2]);
                candidates.emplace_back();
                TripletCoeff(trait, a[0], d[0], a[1], d[1], a[2], d[2], candidates.back());
                // which grows in step with candidates, so an index returned by the selection leads
                // back to the pair and the third locus after the columns have been moved away.
                which.push_back({k, m});
            }
        }
        if (candidates.empty()) continue;
        // The columns of the QTL and of the pairs go in as background, so that a triplet is judged
        // beside the lower-order terms and not in their place.
        std::vector<dmat> background = _X_qtl[t];
        for (const dmat& x : EntryOf(_epi_X, t)) background.push_back(x);
        ivec chosen = _design[t].SelectAmong(std::move(candidates), {}, _settings.SL_QTL, 2, background);
        // Sorting puts the triplets into the tables in candidate order, whatever order the
        // selection returned them in.
        std::sort(chosen.begin(), chosen.end());
        for (int c : chosen) {
            const Candidate& w = which[static_cast<std::size_t>(c)];
            std::array<Locus, 3> loci{
                Locus{epi[0][w.pair], _epi_pos[t][0][w.pair], _epi_range[t][0][w.pair], _epi_range[t][1][w.pair]},
                Locus{epi[1][w.pair], _epi_pos[t][1][w.pair], _epi_range[t][2][w.pair], _epi_range[t][3][w.pair]},
                distinct[w.third]};
            // The three loci are put in genome order as whole records, so that interval, position
            // and range of a locus move together.
            std::stable_sort(loci.begin(), loci.end(), genome_less);
            for (std::size_t l = 0; l < 3; ++l) {
                _tri_interval[t][l].push_back(loci[l].interval);
                _tri_pos[t][l].push_back(loci[l].pos);
                _tri_range[t][2 * l].push_back(loci[l].start);
                _tri_range[t][2 * l + 1].push_back(loci[l].end);
            }
        }
    }
}

// Moves a locus onto a pair locus of the same chromosome when the ranges overlap and the pair's
// range is no wider. A locus with range 10 to 30 takes one of 22 to 35 (13 against 20) but not one
// of 5 to 40. The first match in pair order is taken; without one the arguments stay untouched and
// the result is false.
bool MCIM_T::MatchPairLocus(int t, int& interval, double& pos, double& start, double& end) const {
    const auto i = static_cast<std::size_t>(t);
    const int chr = _data->Chr_of_mk(interval);
    const auto& epi = EntryOf(_epi_interval, i);
    for (std::size_t k = 0; k < epi[0].size(); ++k)
        for (std::size_t side = 0; side < 2; ++side) {
            const double s = _epi_range[i][2 * side][k], e = _epi_range[i][2 * side + 1][k];
            if (_data->Chr_of_mk(epi[side][k]) != chr || !scan::RangesOverlap(start, end, s, e) ||
                e - s > end - start)
                continue;
            interval = epi[side][k];
            pos = _epi_pos[i][side][k];
            start = s;
            end = e;
            return true;
        }
    return false;
}

// Moves a locus onto a triplet locus by the rule of MatchPairLocus, but goes on after a match. A
// range of 10 to 40 may take 20 to 45, and from there 30 to 50. As a match requires the same
// chromosome, chr stays right while interval changes.
void MCIM_T::MatchLocus3D(int t, int& interval, double& pos, double& start, double& end) const {
    const auto i = static_cast<std::size_t>(t);
    const int chr = _data->Chr_of_mk(interval);
    for (std::size_t k = 0; k < _tri_interval[i][0].size(); ++k)
        for (std::size_t l = 0; l < 3; ++l) {
            const double s = _tri_range[i][2 * l][k], e = _tri_range[i][2 * l + 1][k];
            // The last narrowing match wins: the scan goes on with the values taken.
            if (_data->Chr_of_mk(_tri_interval[i][l][k]) != chr || !scan::RangesOverlap(start, end, s, e) ||
                e - s > end - start)
                continue;
            interval = _tri_interval[i][l][k];
            pos = _tri_pos[i][l][k];
            start = s;
            end = e;
        }
}

// Draws nearby triplet loci together, then drops triplets the move has spoilt. The order matters:
// moving loci can make two loci of a triplet one, or two triplets the same, so both checks come
// after it.
void MCIM_T::MergeTriLoci() {
    for (int t = 0; t < _trait_num; ++t) {
        const auto i = static_cast<std::size_t>(t);
        auto& iv = _tri_interval[i];
        auto& pos = _tri_pos[i];
        auto& range = _tri_range[i];
        const std::size_t K = iv[0].size();
        // A locus goes to a QTL if one matches, else to a pair locus, and just when neither does
        // to a locus of the triplets. The last step needs at least two triplets, since a single
        // one has no other to agree with.
        SnapLoci(iv, pos, range, [&](int& interval, double& p, double& start, double& end) {
            if (!MatchQTL1D(t, interval, p, start, end) && !MatchPairLocus(t, interval, p, start, end) && K >= 2)
                MatchLocus3D(t, interval, p, start, end);
        });
        // A triplet two of whose loci became one would test a pair's column.
        for (std::size_t k = iv[0].size(); k-- > 0;) {
            bool degenerate = false;
            for (std::size_t a = 0; a < 3; ++a)
                for (std::size_t b = a + 1; b < 3; ++b)
                    degenerate = degenerate || SameLocus(iv[a][k], pos[a][k], iv[b][k], pos[b][k]);
            // The loop runs from the last triplet down, so an erasure shifts only triplets already
            // checked.
            if (degenerate) RemoveTriplet(t, k);
        }
        // Of two triplets of the same three intervals (in any order, at any positions)
        // the later stays.
        auto ids = [&](std::size_t k) {
            // Sorting makes the comparison blind to the order of the loci: 7, 3, 12 and 3, 12, 7
            // both become 3, 7, 12.
            std::array<int, 3> s{iv[0][k], iv[1][k], iv[2][k]};
            std::sort(s.begin(), s.end());
            return s;
        };
        // After a removal a stays, because the next triplet has moved into its place. Writing a +
        // 1 < size avoids size - 1, which would wrap around for an empty table.
        for (std::size_t a = 0; a + 1 < iv[0].size();) {
            bool later = false;
            for (std::size_t b = a + 1; b < iv[0].size() && !later; ++b) later = ids(a) == ids(b);
            if (later)
                RemoveTriplet(t, a);
            else
                ++a;
        }
    }
}

// Tests the triplets of a trait against one another, with QTL and pair columns as background, and
// removes those not chosen; if none is chosen, the trait keeps none. It takes loci as they stand,
// so it belongs after MergeTriLoci.
void MCIM_T::TriModelSlct() {
    for (int t = 0; t < _trait_num; ++t) {
        const auto i = static_cast<std::size_t>(t);
        const std::size_t K = _tri_interval[i][0].size();
        // A single triplet stays without a test.
        if (K < 2) continue;
        // A candidate is a matrix of one row, which TripletColumn fills.
        std::vector<dmat> candidates(K, dmat(1));
        for (std::size_t k = 0; k < K; ++k) TripletColumn(t, k, candidates[k][0]);
        std::vector<dmat> background = _X_qtl[i];
        for (const dmat& x : EntryOf(_epi_X, i)) background.push_back(x);
        ivec chosen = _design[i].SelectAmong(std::move(candidates), {}, _settings.SL_QTL, 2, background);
        // The binary search below needs sorted indices.
        std::sort(chosen.begin(), chosen.end());
        for (std::size_t k = K; k-- > 0;)
            if (!std::binary_search(chosen.begin(), chosen.end(), static_cast<int>(k))) RemoveTriplet(t, k);
    }
}

// Interval, position and range lists are parallel, so a triplet must leave all three tables
// together. The grid indices in _tri_idx are left alone.
void MCIM_T::RemoveTriplet(int t, std::size_t k) {
    const auto i = static_cast<std::size_t>(t);
    EraseEach(_tri_interval[i], k);
    EraseEach(_tri_pos[i], k);
    EraseEach(_tri_range[i], k);
}

// Writes the peak table of a trait from the lists of PeakSearch3D, one row per peak with the three
// loci and the F value.
void MCIM_T::OutAllPeaks3D(int t, const std::array<ivec, 3>& idx, const std::array<ivec, 3>& intervals,
                           const std::array<dvec, 3>& positions) {
    const auto i = static_cast<std::size_t>(t);
    // The three-dimensional texts lie behind the first _trait_num entries: with 5 traits, trait 2
    // writes entry 7. The table must already have that size, or at() throws.
    std::string& text = _all_peaks_2D_txt.at(static_cast<std::size_t>(_trait_num) + i);
    // Clearing first means that a trait without peaks ends with an empty text instead of that of
    // an earlier run.
    text.clear();
    if (idx[0].empty()) return;
    const int W = IntervalWidth();
    const Grid3D g = GridOf(t);
    std::ostringstream os;
    os << std::fixed << std::left << std::setprecision(2);
    os << "_all_peaks_3D\n" << "_critical_value " << _crit_3D[i][1] << "\n";
    for (const char* l : {"i", "j", "k"}) {
        const std::string s = l;
        os << std::setw(10) << "QTL_" + s << std::setw(W) << "interval_" + s << std::setw(12) << "position_" + s;
    }
    os << "\n";
    for (std::size_t k = 0; k < idx[0].size(); ++k) {
        for (std::size_t a = 0; a < 3; ++a) OutQTLCells(intervals[a][k], positions[a][k], 0.0, 0.0, os, W, false);
        const float* F = CellF3D(t, g, idx[0][k], idx[1][k], idx[2][k]);
        // The precision is set again after the locus cells, which share the stream. A cell without
        // a stored F prints as 0.00.
        os << std::setprecision(2) << std::setw(10) << (F ? static_cast<double>(*F) : 0.0) << "\n";
    }
    text = os.str() + "\n";
}
