// From the triplets' F values to triplet peaks: critical values, peaks of the grid of
// tested triplets and support ranges along each of its three SNP axes.
#include <omp.h>

#include <algorithm>
#include <array>
#include <optional>

#include "data/data.h"
#include "numeric/ParallelFor.h"
#include "numeric/StatFunc.h"
#include "scan/Peaks3D.h"
#include "scan/Thresholds.h"
#include "snp/MCIM_S_T.h"

namespace {

// Runs per parallel loop of the peak search.
constexpr std::size_t kRunChunk = std::size_t{1} << 16;

}  // namespace

// Turns the F values of the tested triplets into critical values, peaks and support ranges. With
// permutations a peak is judged by F against _crit_F_3D, otherwise by P against _crit_3D, so the
// critical values must be set before a peak search that uses them. The search stores each peak as
// three axis positions and as three SNPs, and the support ranges start from the positions. A trait
// without candidates keeps critical values of 0 and empty lists.
void MCIM_S_T::CriticalValue3D() {
    _crit_3D.assign(_trait_num, 0.0);
    _crit_F_3D.assign(_trait_num, 0.0);
    for (int t = 0; t < _trait_num; ++t) {
        if (_triplet_list[t].empty()) continue;
        const scan::Critical c =
            scan::TraitCritical(_PermuTimes, _permu_max_3D, _P_3D, t, _settings.SL_marker, _df1_3D[t], _df2_3D[t]);
        _crit_3D[t] = c.P;
        _crit_F_3D[t] = c.F;
    }
}

// A negative k stands for a grid cell without a tested triplet; it gets F 0 here and P 1 in
// TripletP, the values of no evidence at all.
double MCIM_S_T::TripletF(int t, std::int64_t k) const {
    return k < 0 ? 0.0 : static_cast<double>(_F_3D[t][static_cast<std::size_t>(k)]);
}

double MCIM_S_T::TripletP(int t, std::int64_t k) const {
    if (k < 0) return 1.0;
    // Stored P values exist only without permutations; with them P is worked out from F and the
    // trait's one pair of degrees of freedom.
    if (_PermuTimes <= 0) return _P_3D[t][static_cast<std::size_t>(k)];
    return StatFunc::fprob(_df1_3D[t], _df2_3D[t], TripletF(t, k));
}

scan::Blocks MCIM_S_T::AxisBlocks(int t, int d) const {
    const ivec& axis = _triplet_list[t].Axis(d);
    // The axes of the first two SNPs, when grown from pairs, hold runs of consecutive SNPs and are
    // cut where a run breaks, not at chromosome ends.
    if (d < 2 && !_data->Input_flags().scan_3d) return scan::Blocks::Chains(axis);
    // A block ends where the next position's SNP lies on another chromosome.
    const std::size_t L = axis.size();
    scan::Blocks b{std::vector<char>(L), std::vector<char>(L)};
    // Marks the first and last position of each block; for axis SNPs on chromosomes 1, 1, 2 first
    // becomes 1, 0, 1 and last 0, 1, 1.
    for (std::size_t k = 0; k < L; ++k) {
        const int chr = _data->Chr_of_mk(axis[k] + 1);
        b.first[k] = k == 0 || _data->Chr_of_mk(axis[k - 1] + 1) != chr;
        b.last[k] = k + 1 == L || _data->Chr_of_mk(axis[k + 1] + 1) != chr;
    }
    return b;
}

void MCIM_S_T::PeakSearch3D(std::vector<imat>& cells, std::vector<imat>& snps, bool use_critical) {
    cells.assign(_trait_num, imat(3));
    snps.assign(_trait_num, imat(3));
    for (int t = 0; t < _trait_num; ++t) {
        const TripletList& list = _triplet_list[t];
        if (list.empty() || _F_3D[t].empty()) continue;
        const std::array<scan::Blocks, 3> blocks{AxisBlocks(t, 0), AxisBlocks(t, 1), AxisBlocks(t, 2)};
        const bool by_F = _PermuTimes > 0;
        const double crit = by_F ? _crit_F_3D[t] : _crit_3D[t];
        // Peaks found by each thread, joined in grid order after the search. Only tested
        // triplets are visited and compared.
        const auto threads = static_cast<std::size_t>(std::max(omp_get_max_threads(), 1));
        // Each thread appends to its own list, so peaks are collected without locking.
        std::vector<std::vector<std::array<int, 3>>> found(threads);
        const std::size_t runs = list.RunCount();
        // The runs are split because ParallelFor is given an int count: 150000 runs become loops
        // of 65536, 65536 and 18928.
        for (std::size_t first = 0; first < runs; first += kRunChunk) {
            const std::size_t count = std::min(kRunChunk, runs - first);
            ParallelFor(static_cast<int>(count), [&](int r) {
                const TripletList::Run run = list.RunAt(first + static_cast<std::size_t>(r));
                const int i = list.PositionOf(0, run.a), j = list.PositionOf(1, run.b);
                const scan::Span w0 = scan::WindowAt(blocks[0], i, scan::kSnpWindow);
                const scan::Span w1 = scan::WindowAt(blocks[1], j, scan::kSnpWindow);
                auto& mine = found[static_cast<std::size_t>(omp_get_thread_num()) % threads];
                for (std::size_t k = run.begin; k < run.end; ++k) {
                    const int c = list.ThirdOf(run, k);
                    // A third SNP equal to one of the first two makes no real triplet and cannot
                    // be a peak.
                    if (c == run.a || c == run.b) continue;
                    const int l = list.PositionOf(2, c);
                    const double F = TripletF(t, static_cast<std::int64_t>(k));
                    const double P = by_F ? 0.0 : _P_3D[t][k];
                    // Judged by F, a triplet must reach both the critical value and 1, so with a
                    // critical value of 0.8 an F of 0.9 is still passed over.
                    if (use_critical && (by_F ? (F < crit || F < 1.0) : P > crit)) continue;
                    const scan::Span w2 = scan::WindowAt(blocks[2], l, scan::kSnpWindow);
                    const bool peak = scan::LargestInBox(
                        {w0, w1, w2}, {i, j, l},
                        [&](int x, int y, int z) {
                            // Cells without a tested triplet are reported as absent, so that they
                            // take no part in the comparison.
                            const std::int64_t m = list.Cell(x, y, z);
                            return m < 0 ? std::nullopt : std::optional<std::int64_t>(m);
                        },
                        [&](std::int64_t m) {
                            // The comparison is strict: a neighbour with an equal value does not
                            // count as better.
                            return by_F ? TripletF(t, m) > F : _P_3D[t][static_cast<std::size_t>(m)] < P;
                        });
                    if (peak) mine.push_back({i, j, l});
                }
            });
        }
        std::vector<std::array<int, 3>> all;
        for (const auto& f : found) all.insert(all.end(), f.begin(), f.end());
        // Which thread found a peak varies from run to run; sorting by the three positions gives
        // the same order every time.
        std::sort(all.begin(), all.end());
        for (const auto& p : all)
            for (int d = 0; d < 3; ++d) {
                cells[t][d].push_back(p[d]);
                snps[t][d].push_back(list.Axis(d)[p[d]]);
            }
    }
}

void MCIM_S_T::SupportRange3D() {
    _triplet_range.assign(_trait_num, imat(6));
    for (int t = 0; t < _trait_num; ++t) {
        const imat& peaks = _peak_cell_3D[t];
        // Without peaks the trait keeps six empty range lists.
        if (peaks[0].empty()) continue;
        const TripletList& list = _triplet_list[t];
        const std::array<scan::Blocks, 3> blocks{AxisBlocks(t, 0), AxisBlocks(t, 1), AxisBlocks(t, 2)};
        for (std::size_t p = 0; p < peaks[0].size(); ++p) {
            for (int d = 0; d < 3; ++d) {
                // The cell is set afresh for each axis because the walk below overwrites cell[d];
                // otherwise the next axis would be walked from wherever the last walk stopped
                // instead of from the peak.
                std::array<int, 3> cell{peaks[0][p], peaks[1][p], peaks[2][p]};
                const scan::Span s = scan::SupportRange(blocks[d], cell[d], [&](int m) {
                    cell[d] = m;
                    return TripletP(t, list.Cell(cell[0], cell[1], cell[2]));
                });
                // Axis d fills list 2d with start SNPs and list 2d + 1 with end SNPs, so the third
                // axis uses lists 4 and 5; positions are turned into SNPs here.
                _triplet_range[t][2 * d].push_back(list.Axis(d)[s.start]);
                _triplet_range[t][2 * d + 1].push_back(list.Axis(d)[s.end]);
            }
        }
    }
}
