// The partial two-dimensional scan of the pair engines: the grid over the candidate
// interval pairs, the tests of every grid cell and the critical values.
//
// A cell's test adds the pair's columns (PairCoeff of both loci's columns) to the
// trait's background, its one-dimensional QTL and the selector's cofactors of the
// interval pair; its F is the extra-sum-of-squares F given that background, with
// permutations as without (MCIM::TestColumnSets).
//
// The grid keeps the F of its tested blocks (interval pairs) alone. The blocks are cut
// into runs of rows, the jobs, tested on all threads, each with F-test objects of its
// own; the jobs depend on the grid alone, every job writes its own cells and the
// permutations' maxima are merged by their largest value, so the results do not depend
// on the number of threads.
#include <omp.h>

#include <algorithm>
#include <string>

#include "data/data.h"
#include "ftest/Hend3_Permu.h"
#include "interval/MCIM_I.h"
#include "numeric/MemoryNeed.h"
#include "numeric/ParallelFor.h"
#include "numeric/StatFunc.h"
#include "scan/PairScan.h"
#include "scan/Thresholds.h"
#include "select/mk_slct.h"

namespace {

using pair_scan::Distinct;

// The cells a job tests at most (whole rows of its block, at least one): many jobs for
// the threads, each worth the F-test objects it makes.
constexpr std::size_t kJobCells = 256;

}  // namespace

MCIM_I::GridIndex::GridIndex(const imat& grid_intervals) {
    for (std::size_t a = 0; a < intervals.size() && a < grid_intervals.size(); ++a) {
        const ivec& iv = grid_intervals[a];
        for (std::size_t k = 0; k < iv.size(); ++k) {
            if (k == 0 || iv[k] != iv[k - 1]) {
                intervals[a].push_back(iv[k]);
                count[a].push_back(0);
            }
            place[a].push_back(static_cast<int>(intervals[a].size()) - 1);
            offset[a].push_back(count[a].back()++);
        }
    }
}

int MCIM_I::GridIndex::Place(int axis, int interval) const {
    const ivec& iv = intervals[static_cast<std::size_t>(axis)];
    const auto at = std::lower_bound(iv.begin(), iv.end(), interval);
    return at != iv.end() && *at == interval ? static_cast<int>(at - iv.begin()) : -1;
}

const double* MCIM_I::CellF(int t, const GridIndex& g, int r, int c) const {
    const auto i = static_cast<std::size_t>(t);
    if (i >= _F_2D_block.size() || _F_2D_block[i].empty()) return nullptr;
    const int pr = g.place[0][r], pc = g.place[1][c];
    const int b = _F_2D_block[i][pr][pc];
    if (b < 0) return nullptr;
    return &_F_2D[i][b][static_cast<std::size_t>(g.offset[0][r]) * g.count[1][pc] + g.offset[1][c]];
}

double MCIM_I::CellP(int t, const GridIndex& g, int r, int c) const {
    const double* F = CellF(t, g, r, c);
    if (!F) return 1.0;
    const auto& df = _df_2D[static_cast<std::size_t>(t)];
    return StatFunc::fprob(df[0], df[1], *F);
}

void MCIM_I::Scan2D() {
    SizeScan2D();
    RequireScan2D();
    for (int t = 0; t < _trait_num; ++t) Scan2D(t);
}

void MCIM_I::SizeScan2D() {
    const auto T = static_cast<std::size_t>(_trait_num);
    _F_2D.assign(T, {});
    _F_2D_block.assign(T, {});
    _grid_interval_2D.assign(T, imat(2));
    _grid_dist_2D.assign(T, dmat(2));
    _df_2D.assign(T, {0.0, 0.0});
    SizeScanTables(_permu_max_2D, _P_2D);
    _epi_cand.resize(T);
}

void MCIM_I::GroupCandidates(int t, int& i, ivec& first, ivec& second) const {
    const auto& cand = _epi_cand[static_cast<std::size_t>(t)];
    const int K = static_cast<int>(cand[0].size());
    first.clear();
    second.clear();
    // A group runs while the first intervals go up by at most 1 (or down) from one
    // candidate to the next.
    do {
        first.push_back(cand[0][i]);
        second.push_back(cand[1][i]);
        ++i;
    } while (i < K && cand[0][i] - cand[0][i - 1] <= 1);
    first = Distinct(std::move(first));
    second = Distinct(std::move(second));
}

std::vector<std::array<int, 2>> MCIM_I::TestedPairs(int t) const {
    std::vector<std::array<int, 2>> pairs;
    const auto i = static_cast<std::size_t>(t);
    if (i >= _epi_cand.size() || i >= _design.size() || !_design[i].Mapped()) return pairs;
    const int K = static_cast<int>(std::min(_epi_cand[i][0].size(), _epi_cand[i][1].size()));
    ivec A, B;
    for (int k = 0; k < K;) {
        GroupCandidates(t, k, A, B);
        for (int u : A)
            for (int v : B)
                if (v - u > 1) pairs.push_back({u, v});
    }
    return pairs;
}

void MCIM_I::MakeGrid2D(int t) {
    const auto i = static_cast<std::size_t>(t);
    _grid_interval_2D[i].assign(2, {});
    _grid_dist_2D[i].assign(2, {});
    for (std::size_t a = 0; a < 2; ++a)
        for (int iv : Distinct(_epi_cand[i][a]))
            for (double d : ScanPositions(iv)) {
                _grid_interval_2D[i][a].push_back(iv);
                _grid_dist_2D[i][a].push_back(d);
            }
    const GridIndex g(_grid_interval_2D[i]);
    _F_2D[i].clear();
    _F_2D_block[i].assign(g.intervals[0].size(), ivec(g.intervals[1].size(), -1));
}

void MCIM_I::Scan2D(int t) {
    const auto i = static_cast<std::size_t>(t);
    if (i >= _epi_cand.size() || _epi_cand[i][0].empty() || !_design[i].Mapped()) return;
    imat sequences;
    if (_PermuTimes > 0) _data->GenertPermuSeq(t, sequences, _PermuTimes);
    MakeGrid2D(t);
    const GridIndex g(_grid_interval_2D[i]);

    // The blocks: each tested interval pair once, in the order of its first test.
    const std::vector<std::array<int, 2>> tested = TestedPairs(t);
    std::vector<std::array<int, 2>> blocks;  // per block its places on both axes
    ivec block_of(tested.size(), -1);
    for (std::size_t k = 0; k < tested.size(); ++k) {
        const int pu = g.Place(0, tested[k][0]), pv = g.Place(1, tested[k][1]);
        // An interval of length 0 has no position: its pairs have no cell.
        if (pu < 0 || pv < 0) continue;
        int& b = _F_2D_block[i][pu][pv];
        if (b < 0) {
            b = static_cast<int>(blocks.size());
            blocks.push_back({pu, pv});
        }
        block_of[k] = b;
    }
    if (blocks.empty()) return;

    struct Job {
        int block, first, rows;
    };
    std::vector<Job> jobs;
    dmat& F = _F_2D[i];
    dmat P_block(_PermuTimes > 0 ? 0 : blocks.size());
    F.resize(blocks.size());
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const int nu = g.count[0][blocks[b][0]], nv = g.count[1][blocks[b][1]];
        const std::size_t cells = static_cast<std::size_t>(nu) * static_cast<std::size_t>(nv);
        F[b].assign(cells, 0.0);
        if (!P_block.empty()) P_block[b].assign(cells, 1.0);
        const int step = static_cast<int>(std::max<std::size_t>(1, kJobCells / static_cast<std::size_t>(nv)));
        for (int r = 0; r < nu; r += step) jobs.push_back({static_cast<int>(b), r, std::min(step, nu - r)});
    }

    dvec none;
    const TestDF df = pair_scan::RunGridJobs(jobs.size(), _PermuTimes > 0 ? _permu_max_2D[i] : none,
                                             [&](std::size_t k, dvec& maxima) {
        const Job& job = jobs[k];
        const auto b = static_cast<std::size_t>(job.block);
        const std::size_t at = static_cast<std::size_t>(job.first) * g.count[1][blocks[b][1]];
        const auto d = ScanPair2D(t, g.intervals[0][blocks[b][0]], g.intervals[1][blocks[b][1]], job.first, job.rows,
                                  sequences, F[b].data() + at, P_block.empty() ? nullptr : P_block[b].data() + at,
                                  maxima);
        return TestDF{d[0], d[1]};
    });
    // One P per test, in test order: a pair tested in two groups counts twice.
    if (_PermuTimes <= 0)
        for (int b : block_of)
            if (b >= 0) _P_2D[i].insert(_P_2D[i].end(), P_block[b].begin(), P_block[b].end());
    _df_2D[i] = {df.df1, df.df2};
}

std::array<double, 2> MCIM_I::ScanPair2D(int t, int u, int v, int first, int rows, const imat& sequences, double* F,
                                         double* P, dvec& maxima) const {
    const dvec pu = ScanPositions(u), pv = ScanPositions(v);
    const auto R = static_cast<std::size_t>(rows), C = pv.size();
    if (R == 0 || C == 0) return {0.0, 0.0};
    // The loci's additive and dominance columns, for the rows and every column.
    dmat au(R), du(R), av(C), dv(C);
    for (std::size_t r = 0; r < R; ++r) LocusColumns(t, u, pu.at(static_cast<std::size_t>(first) + r), au[r], du[r]);
    for (std::size_t c = 0; c < C; ++c) LocusColumns(t, v, pv[c], av[c], dv[c]);
    std::vector<const dmat*> extra;
    for (const dmat& q : _X_qtl[static_cast<std::size_t>(t)]) extra.push_back(&q);
    dmat cofactors;
    if (_slct->pair_cofactors(t, u, v, cofactors) && !cofactors.empty()) extra.push_back(&cofactors);
    return TestColumnSets(
        t, extra, R * C,
        [&](std::size_t k, dmat& W) { PairCoeff(t, au[k / C], du[k / C], av[k % C], dv[k % C], W); }, sequences,
        F, P, maxima);
}

void MCIM_I::RequireScan2D() const {
    const MemoryNeed::Need need = Scan2DNeed();
    if (need.shared > 0.0) MemoryNeed::require(need);
}

MemoryNeed::Need MCIM_I::Scan2DNeed() const {
    const double N = std::max(_PermuTimes, 0);
    double held = 0.0, most_cells = 0.0, n = 0.0, qtl_columns = 0.0;
    // Per trait its grid (a cell's F, the blocks' table, the positions) and, without
    // permutations, one P per test.
    for (int t = 0; t < _trait_num; ++t) {
        const auto pairs = TestedPairs(t);
        if (pairs.empty()) continue;
        const auto i = static_cast<std::size_t>(t);
        double cells = 0.0, tests = 0.0, places[2] = {0.0, 0.0}, positions = 0.0;
        std::vector<std::array<int, 2>> distinct = pairs;
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        auto count = [this](int interval) { return static_cast<double>(ScanPositions(interval).size()); };
        for (const auto& p : distinct) cells += count(p[0]) * count(p[1]);
        for (const auto& p : pairs) tests += count(p[0]) * count(p[1]);
        for (std::size_t a = 0; a < 2; ++a) {
            for (int iv : Distinct(_epi_cand[i][a])) positions += count(iv);
            places[a] = static_cast<double>(Distinct(_epi_cand[i][a]).size());
        }
        const double grid = cells * 8.0 + (N > 0 ? 0.0 : tests * 8.0) + places[0] * places[1] * 4.0 + positions * 16.0;
        held = _settings.show_F ? held + grid : std::max(held, grid);
        most_cells = std::max(most_cells, cells);
        n = std::max(n, static_cast<double>(_design[i].n()));
        double q = 0.0;
        if (i < _X_qtl.size())
            for (const dmat& x : _X_qtl[i]) q += static_cast<double>(x.size());
        qtl_columns = std::max(qtl_columns, q);
    }
    if (most_cells == 0.0) return {};
    MemoryNeed::Need need{.what = "The partial 2D scan of " + std::to_string(static_cast<long long>(most_cells)) +
                                  " grid cells" + (_trait_num > 1 ? " in its largest trait" : ""),
                          .shared = held,
                          .lower = "raise _walk_speed, or seek epistasis among the 1D QTL alone with -2d 0"};
    // Each job holds its loci's columns; with permutations its objects (a background of
    // the QTL and cofactors), a chunk of residual columns and F values, and each thread
    // its maxima; the trait's sequences are held once.
    // A cell tests each pair term's column, times every environment column with
    // environment factors.
    const double q = static_cast<double>(FixedPairTerms().size()) *
                     (EnvironmentFactors() && _env_num > 1 ? static_cast<double>(_env_num) : 1.0);
    const double cells = static_cast<double>(kJobCells);
    need.per_thread = 2.0 * (cells + 1.0) * n * 8.0;
    if (N > 0) {
        need.what += " with " + std::to_string(_PermuTimes) + " permutations";
        need.shared += Hend3_Permu::SequenceBytes(N, n) + static_cast<double>(_trait_num) * N * 8.0;
        need.per_thread += Hend3_Permu::TableBytes(N, n, qtl_columns + 8.0, false) +
                           Hend3_Permu::ThreadBytes(N, n, q, false) + cells * ((N + 1.0) * 8.0 + q * n * 8.0) +
                           N * 8.0;
    }
    need.threads = omp_get_max_threads();
    return need;
}

void MCIM_I::CriticalValue2D() {
    _crit_2D.assign(static_cast<std::size_t>(_trait_num), {0.0, 0.0});
    for (int t = 0; t < _trait_num; ++t) CriticalValue2D(t);
}

void MCIM_I::CriticalValue2D(int t) {
    const auto i = static_cast<std::size_t>(t);
    const double df1 = _df_2D[i][0], df2 = _df_2D[i][1];
    // No test with a column entering ran (no candidates, only identical or adjacent
    // intervals, a trait that is not mapped): nothing to declare.
    const scan::Critical c = df1 > 0.0 ? scan::TraitCritical(_PermuTimes, _permu_max_2D, _P_2D, t,
                                                             _settings.SL_QTL, df1, df2)
                                       : scan::Critical::None();
    _crit_2D[i] = {c.P, c.F};
}

void MCIM_I::ReleaseGrid2D(int t) {
    const auto i = static_cast<std::size_t>(t);
    if (i < _F_2D.size()) dmat().swap(_F_2D[i]);
    if (i < _F_2D_block.size()) imat().swap(_F_2D_block[i]);
}
