// The partial three-dimensional scan of the triplet engines: the grid over the
// candidate interval triples, the tests of every grid cell and the critical values.
//
// A cell's test adds the triplet's column (TripletCoeff of the three loci's columns) to
// the trait's background, its QTL, its pairs and the selector's cofactors of the
// interval triple; its F is the extra-sum-of-squares F given that background, with
// permutations as without (MCIM::TestColumnSets), as in the pair scan.
//
// The grid keeps the F of its tested blocks (interval triples) alone, one float per
// cell. The blocks are cut into runs of axis-0 rows, the jobs, tested on all threads,
// each with F-test objects of its own; the jobs depend on the grid alone, every job
// writes its own cells and the permutations' maxima are merged by their largest value,
// so the results do not depend on the number of threads.
#include <omp.h>

#include <algorithm>
#include <string>

#include "data/data.h"
#include "ftest/Hend3_Permu.h"
#include "interval/MCIM_T.h"
#include "interval/TraitEntry.h"
#include "numeric/MemoryNeed.h"
#include "numeric/ParallelFor.h"
#include "numeric/StatFunc.h"
#include "scan/PairScan.h"
#include "scan/Thresholds.h"
#include "select/mk_slct.h"

namespace {

// The cells a job tests at most (whole axis-0 rows of its block, at least one).
constexpr std::size_t kJobCells = 256;

using pair_scan::Distinct;

}  // namespace

MCIM_T::Grid3D MCIM_T::GridOf(int t) const {
    const auto i = static_cast<std::size_t>(t);
    Grid3D g(EntryOf(_grid_interval_3D, i));
    g.blocks = &EntryOf(_F_3D_block, i);
    return g;
}

const float* MCIM_T::CellF3D(int t, const Grid3D& g, int x, int y, int z) const {
    const auto i = static_cast<std::size_t>(t);
    if (i >= _F_3D.size() || _F_3D[i].empty() || !g.blocks) return nullptr;
    const GridIndex& ix = g.index;
    const std::array<int, 3> key{ix.place[0][x], ix.place[1][y], ix.place[2][z]};
    const auto at = std::lower_bound(g.blocks->begin(), g.blocks->end(), key);
    if (at == g.blocks->end() || *at != key) return nullptr;
    const auto b = static_cast<std::size_t>(at - g.blocks->begin());
    const std::size_t ny = static_cast<std::size_t>(ix.count[1][key[1]]);
    const std::size_t nz = static_cast<std::size_t>(ix.count[2][key[2]]);
    return &_F_3D[i][b][(static_cast<std::size_t>(ix.offset[0][x]) * ny + ix.offset[1][y]) * nz + ix.offset[2][z]];
}

double MCIM_T::CellP3D(int t, const Grid3D& g, int x, int y, int z) const {
    const float* F = CellF3D(t, g, x, y, z);
    if (!F) return 1.0;
    const auto& df = _df_3D[static_cast<std::size_t>(t)];
    return StatFunc::fprob(df[0], df[1], static_cast<double>(*F));
}

void MCIM_T::SizeScan3D() {
    const auto T = static_cast<std::size_t>(_trait_num);
    _F_3D.assign(T, {});
    _F_3D_block.assign(T, {});
    _grid_interval_3D.assign(T, imat(3));
    _grid_dist_3D.assign(T, dmat(3));
    _df_3D.assign(T, {0.0, 0.0});
    _crit_3D.assign(T, {0.0, 0.0});
    SizeScanTables(_permu_max_3D, _P_3D);
    _tri_cand.resize(T);
}

void MCIM_T::GroupCandidates3D(int t, int& i, std::array<ivec, 3>& axes) const {
    const auto& cand = _tri_cand[static_cast<std::size_t>(t)];
    const int K = static_cast<int>(cand[0].size());
    for (ivec& a : axes) a.clear();
    do {
        for (std::size_t a = 0; a < 3; ++a) axes[a].push_back(cand[a][static_cast<std::size_t>(i)]);
        ++i;
    } while (i < K && cand[0][i] - cand[0][i - 1] <= 1);
    for (ivec& a : axes) a = Distinct(std::move(a));
}

std::vector<std::array<int, 3>> MCIM_T::TestedTriples(int t) const {
    std::vector<std::array<int, 3>> triples;
    const auto i = static_cast<std::size_t>(t);
    if (i >= _tri_cand.size() || i >= _design.size() || !_design[i].Mapped()) return triples;
    const auto& cand = _tri_cand[i];
    const int K = static_cast<int>(std::min({cand[0].size(), cand[1].size(), cand[2].size()}));
    std::array<ivec, 3> axes;
    for (int k = 0; k < K;) {
        GroupCandidates3D(t, k, axes);
        for (int q : axes[0])
            for (int r : axes[1])
                for (int s : axes[2])
                    if (r - q > 1 && s - r > 1) triples.push_back({q, r, s});
    }
    return triples;
}

void MCIM_T::MakeGrid3D(int t) {
    const auto i = static_cast<std::size_t>(t);
    _grid_interval_3D[i].assign(3, {});
    _grid_dist_3D[i].assign(3, {});
    for (std::size_t a = 0; a < 3; ++a)
        for (int iv : Distinct(_tri_cand[i][a]))
            for (double d : ScanPositions(iv)) {
                _grid_interval_3D[i][a].push_back(iv);
                _grid_dist_3D[i][a].push_back(d);
            }
    _F_3D[i].clear();
    _F_3D_block[i].clear();
}

void MCIM_T::Scan3D(int t) {
    const auto i = static_cast<std::size_t>(t);
    if (i >= _tri_cand.size() || _tri_cand[i][0].empty() || !_design[i].Mapped()) return;
    MakeGrid3D(t);
    const GridIndex g(_grid_interval_3D[i]);

    // The blocks: each tested interval triple once, ascending by its places (the order
    // of the test list, which is ascending too).
    const std::vector<std::array<int, 3>> tested = TestedTriples(t);
    std::vector<std::array<int, 3>>& blocks = _F_3D_block[i];
    for (const auto& triple : tested) {
        const std::array<int, 3> key{g.Place(0, triple[0]), g.Place(1, triple[1]), g.Place(2, triple[2])};
        // An interval of length 0 has no position: its triples have no cell.
        if (key[0] < 0 || key[1] < 0 || key[2] < 0) continue;
        blocks.push_back(key);
    }
    blocks = [&] {
        auto b = blocks;
        std::sort(b.begin(), b.end());
        b.erase(std::unique(b.begin(), b.end()), b.end());
        return b;
    }();
    if (blocks.empty()) return;
    imat sequences;
    if (_PermuTimes > 0) _data->GenertPermuSeq(t, sequences, _PermuTimes);

    struct Job {
        int block, first, rows;
    };
    std::vector<Job> jobs;
    auto& F = _F_3D[i];
    dmat P_block(_PermuTimes > 0 ? 0 : blocks.size());
    F.resize(blocks.size());
    std::size_t most_job = 0;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const std::size_t nx = static_cast<std::size_t>(g.count[0][blocks[b][0]]);
        const std::size_t plane = static_cast<std::size_t>(g.count[1][blocks[b][1]]) *
                                  static_cast<std::size_t>(g.count[2][blocks[b][2]]);
        F[b].assign(nx * plane, 0.0f);
        if (!P_block.empty()) P_block[b].assign(nx * plane, 1.0);
        const int step = static_cast<int>(std::max<std::size_t>(1, kJobCells / plane));
        for (int r = 0; r < static_cast<int>(nx); r += step) {
            const int rows = std::min(step, static_cast<int>(nx) - r);
            jobs.push_back({static_cast<int>(b), r, rows});
            most_job = std::max(most_job, static_cast<std::size_t>(rows) * plane);
        }
    }

    // Each thread's F of its job, kept as floats in the cells.
    const auto threads = static_cast<std::size_t>(std::max(omp_get_max_threads(), 1));
    std::vector<dvec> F_job(threads, dvec(most_job));
    dvec none;
    const TestDF df = pair_scan::RunGridJobs(jobs.size(), _PermuTimes > 0 ? _permu_max_3D[i] : none,
                                             [&](std::size_t k, dvec& maxima) {
        const Job& job = jobs[k];
        const auto b = static_cast<std::size_t>(job.block);
        const auto& key = blocks[b];
        const std::size_t plane =
            static_cast<std::size_t>(g.count[1][key[1]]) * static_cast<std::size_t>(g.count[2][key[2]]);
        const std::size_t at = static_cast<std::size_t>(job.first) * plane;
        dvec& Fj = F_job[static_cast<std::size_t>(omp_get_thread_num()) % threads];
        const auto d = ScanTriple3D(t, g.intervals[0][key[0]], g.intervals[1][key[1]], g.intervals[2][key[2]],
                                    job.first, job.rows, sequences, Fj.data(),
                                    P_block.empty() ? nullptr : P_block[b].data() + at, maxima);
        const std::size_t cells = static_cast<std::size_t>(job.rows) * plane;
        for (std::size_t c = 0; c < cells; ++c) F[b][at + c] = static_cast<float>(Fj[c]);
        return TestDF{d[0], d[1]};
    });
    if (_PermuTimes <= 0)
        for (const dvec& p : P_block) _P_3D[i].insert(_P_3D[i].end(), p.begin(), p.end());
    _df_3D[i] = {df.df1, df.df2};
}

std::array<double, 2> MCIM_T::ScanTriple3D(int t, int q, int r, int s, int first, int rows, const imat& sequences,
                                           double* F, double* P, dvec& maxima) const {
    const dvec pq = ScanPositions(q), pr = ScanPositions(r), ps = ScanPositions(s);
    const std::size_t X = static_cast<std::size_t>(rows), Y = pr.size(), Z = ps.size();
    if (X == 0 || Y == 0 || Z == 0) return {0.0, 0.0};
    dmat aq(X), dq(X), ar(Y), dr(Y), as(Z), ds(Z);
    for (std::size_t x = 0; x < X; ++x) LocusColumns(t, q, pq.at(static_cast<std::size_t>(first) + x), aq[x], dq[x]);
    for (std::size_t y = 0; y < Y; ++y) LocusColumns(t, r, pr[y], ar[y], dr[y]);
    for (std::size_t z = 0; z < Z; ++z) LocusColumns(t, s, ps[z], as[z], ds[z]);
    const auto i = static_cast<std::size_t>(t);
    std::vector<const dmat*> extra;
    for (const dmat& x : _X_qtl[i]) extra.push_back(&x);
    for (const dmat& x : EntryOf(_epi_X, i)) extra.push_back(&x);
    dmat cofactors;
    if (_slct->triplet_cofactors(t, q, r, s, cofactors) && !cofactors.empty()) extra.push_back(&cofactors);
    return TestColumnSets(
        t, extra, X * Y * Z,
        [&](std::size_t k, dmat& W) {
            const std::size_t x = k / (Y * Z), y = (k / Z) % Y, z = k % Z;
            TripletCoeff(t, aq[x], dq[x], ar[y], dr[y], as[z], ds[z], W);
        },
        sequences, F, P, maxima);
}

void MCIM_T::RequireScan3D() const {
    const MemoryNeed::Need need = Scan3DNeed();
    if (need.shared > 0.0) MemoryNeed::require(need);
}

MemoryNeed::Need MCIM_T::Scan3DNeed() const {
    const double N = std::max(_PermuTimes, 0);
    double held = 0.0, most_cells = 0.0, n = 0.0, background = 0.0;
    auto count = [this](int interval) { return static_cast<double>(ScanPositions(interval).size()); };
    for (int t = 0; t < _trait_num; ++t) {
        auto triples = TestedTriples(t);
        if (triples.empty()) continue;
        const auto i = static_cast<std::size_t>(t);
        std::sort(triples.begin(), triples.end());
        triples.erase(std::unique(triples.begin(), triples.end()), triples.end());
        double cells = 0.0, positions = 0.0;
        for (const auto& c : triples) cells += count(c[0]) * count(c[1]) * count(c[2]);
        for (std::size_t a = 0; a < 3; ++a)
            for (int iv : Distinct(_tri_cand[i][a])) positions += count(iv);
        // A float per cell and, without permutations, its P twice (the block's and the
        // trait's list); the blocks' keys and the positions.
        const double grid = cells * (N > 0 ? 4.0 : 20.0) + static_cast<double>(triples.size()) * 36.0 +
                            positions * 16.0;
        held = _settings.show_F ? held + grid : std::max(held, grid);
        most_cells = std::max(most_cells, cells);
        n = std::max(n, static_cast<double>(_design[i].n()));
        double columns = 0.0;
        for (const dmat& x : EntryOf(_X_qtl, i)) columns += static_cast<double>(x.size());
        for (const dmat& x : EntryOf(_epi_X, i)) columns += static_cast<double>(x.size());
        background = std::max(background, columns);
    }
    if (most_cells == 0.0) return {};
    MemoryNeed::Need need{.what = "The partial 3D scan of " + std::to_string(static_cast<long long>(most_cells)) +
                                  " grid cells" + (_trait_num > 1 ? " in its largest trait" : ""),
                          .shared = held,
                          .lower = "raise _walk_speed, or seek triplets among the loci found (no \"3D\" after \"T\")"};
    const double cells = static_cast<double>(kJobCells);
    // Each job holds its loci's columns and its cells' F; with permutations its objects
    // (a background of the QTL, pairs and cofactors), a chunk of residual columns and F
    // values, and each thread its maxima; the trait's sequences are held once.
    need.per_thread = 3.0 * (cells + 1.0) * n * 8.0 + cells * 8.0;
    if (N > 0) {
        need.what += " with " + std::to_string(_PermuTimes) + " permutations";
        need.shared += Hend3_Permu::SequenceBytes(N, n) + static_cast<double>(_trait_num) * N * 8.0;
        need.per_thread += Hend3_Permu::TableBytes(N, n, background + 8.0, false) +
                           Hend3_Permu::ThreadBytes(N, n, 1.0, false) + cells * ((N + 1.0) * 8.0 + n * 8.0) + N * 8.0;
    }
    need.threads = omp_get_max_threads();
    return need;
}

void MCIM_T::CriticalValue3D(int t) {
    const auto i = static_cast<std::size_t>(t);
    const double df1 = _df_3D[i][0], df2 = _df_3D[i][1];
    // No test with a column entering ran (no candidates, only identical or adjacent
    // intervals, a trait that is not mapped): nothing to declare.
    const scan::Critical c = df1 > 0.0 ? scan::TraitCritical(_PermuTimes, _permu_max_3D, _P_3D, t, _settings.SL_QTL,
                                                             df1, df2)
                                       : scan::Critical::None();
    _crit_3D[i] = {c.P, c.F};
}

void MCIM_T::ReleaseGrid3D(int t) {
    const auto i = static_cast<std::size_t>(t);
    if (i < _F_3D.size()) std::vector<std::vector<float>>().swap(_F_3D[i]);
}
