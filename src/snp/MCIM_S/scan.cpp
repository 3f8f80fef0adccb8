// One-dimensional SNP scan: every SNP of every trait is tested against the trait's
// background model; with permutations the largest F of each permutation is kept.
//
// An observation whose genotype is missing at a SNP is left out of that SNP's test
// (as a least-squares fit of the typed observations would leave it out): the test
// fits the trait on the background and the SNP's columns over the other observations,
// with the degrees of freedom of those. Every test corrects the sums over all
// observations by its own few left-out rows, so the paths with and without
// permutations keep their batched products, and both give the F of that fit.
#include <omp.h>

#include <algorithm>
#include <future>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "base/Error.h"
#include "data/data.h"
#include "ftest/Hend3_Permu.h"
#include "gpu/CudaDevices.h"
#include "gpu/g_F_test.h"
#include "numeric/MemoryNeed.h"
#include "numeric/ParallelFor.h"
#include "report/Progress.h"
#include "ftest/Hend3_ST.h"
#include "snp/MCIM_S.h"
#include "base/BuildFamily.h"

namespace {

// Takes the draws of a trait's permutations on a thread of its own while the calling
// thread goes on (making a shuffle waits for its draws), keeping the draws of a window of
// shuffles at a time for the index rows made from them about in order, and frees them on
// that thread once they are released.
class DrawingThread {
public:
    explicit DrawingThread(ShuffleDraws& draws)
        : _draws(draws), _thread([this] {
              // A window of 1 MiB of draws (512 shuffles of 1000 observations): the drawing
              // goes on through the packing of the codes and the set-up of the index rows
              // instead of stopping a few shuffles ahead of rows not begun, and the table
              // is freed before the scan's larger tables reach the run's peak.
              constexpr std::size_t kWindowBytes = std::size_t{1} << 20;
              _draws.Draw(_draws.ShufflesIn(kWindowBytes));
              _released.get_future().wait();
              const ShuffleDraws freed = std::move(_draws);
          }) {}
    DrawingThread(const DrawingThread&) = delete;
    DrawingThread& operator=(const DrawingThread&) = delete;
    ~DrawingThread() {
        // A run that failed before every shuffle was made leaves the draws waiting.
        if (!_released_once) _draws.Stop();
        Release();
        _thread.join();
    }
    void Release() {
        if (!_released_once) _released.set_value();
        _released_once = true;
    }

private:
    ShuffleDraws& _draws;
    std::promise<void> _released;
    bool _released_once = false;
    std::thread _thread;  // last: starts once the members above are made
};

}  // namespace

void MCIM_S::Search() { Search1D(); }

void MCIM_S::SnpList(ivec& list) {
    _snp_num = _data->Mk_num();
    // A chromosome without a genotype call is left out (the pair and triplet grids still
    // number every SNP: their tests at its SNPs have no observation).
    for (int s = 0; s < _snp_num; ++s)
        if (_data->Chr_genotyped(_data->Chr_of_mk(s + 1))) list.push_back(s);
}

void MCIM_S::Search1D() {
    _snp_list.clear();
    SnpList(_snp_list);
    report::Progress("1D genome scan for single-locus effect QTLs ......");
    if (kFamily.gpu) report::Progress("GPU computing for 1D begin...... ");
    Scan1D();
    if (kFamily.gpu) report::Progress("GPU computing for 1D complete! ");
    CriticalValue1D();
    const std::vector<scan::Blocks> blocks = SnpBlocks();
    PeakSearch1D(blocks, _peak_pos, _qtl_snp, true);
    if (_settings.show_all_peaks) {
        PeakSearch1D(blocks, _all_peak_pos, _all_peak_snp, false);
        OutAllPeaks1D();
    }
    QtlModelSlct(true);
    SupportRange(blocks);
    MergeQtl();
    QtlCoeff();
    report::Progress("1D genome scan complete!");
}

void MCIM_S::Scan1D() {
    _F_1D.assign(_trait_num, {});
    _pos_1D.assign(_trait_num, {});
    _df1.assign(_trait_num, 0.0);
    _df2.assign(_trait_num, 0.0);
    _df1_1D.assign(_trait_num, {});
    _df2_1D.assign(_trait_num, {});
    _P_1D.clear();
    _permu_max_1D.clear();
    if (_PermuTimes <= 0)
        _P_1D.assign(_trait_num, {});
    else
        _permu_max_1D.assign(_trait_num, dvec(_PermuTimes, 0.0));
    for (int t = 0; t < _trait_num; ++t) {
        // A trait that is not mapped keeps empty tables: no position, no F.
        if (!_design[t].Mapped()) continue;
        // The permutation draws (one generator, in their fixed order) run on a thread of
        // their own beside the packing of the trait's codes, which draws nothing, and then
        // beside the index rows made from them on all threads as they come; on one thread
        // each index row draws its own in turn. Their set-up comes first, so that its fault
        // is reported before one of the packing.
        ShuffleDraws shuffles;
        if (_PermuTimes > 0) shuffles = _data->PermuDraws(t, _PermuTimes);
        std::optional<DrawingThread> drawing;
        if (_PermuTimes > 0 && shuffles.drawn() < shuffles.count()) {
            if (omp_get_max_threads() < 2) {
                shuffles.DrawAsMade();
            } else {
                try {
                    drawing.emplace(shuffles);
                } catch (const std::system_error&) {
                    // no thread to be had: drawn when the index rows ask for them
                }
            }
        }
        scan::GenotypeCodes codes = PackCodes(t);
        Scan1DTrait(t, std::move(codes), shuffles, [&] {
            if (drawing) drawing->Release();
            else shuffles = ShuffleDraws();
        });
    }
}

void MCIM_S::RequirePermuMemory1D() const {
    // Per trait the F test's tables (the draws are taken a window at a time), in the GPU
    // builds its trait rows and their background parts as floats for the devices and each
    // device's window of F values on the host; the maxima of all traits. Per thread a tile
    // of tests and its maxima.
    const double N = _PermuTimes;
    int n = 0;
    for (int t = 0; t < _trait_num; ++t) n = std::max(n, _obs_num[t]);
    const double q = static_cast<double>(Terms().Terms().size()) * (Terms().environment ? std::max(_env_num, 1) : 1);
    const double rows = N + 1.0;
    double shared = Hend3_Permu::TableBytes(N, n, 8.0, true) + _trait_num * N * 8.0;
    if (kFamily.gpu && g_CudaDeviceCount > 0) {
        const double window = std::min(static_cast<double>(gpu::kMaxWindowFloats), _data->Mk_num() * rows);
        shared += rows * (2.0 * n + 1.0) * 4.0 + g_CudaDeviceCount * window * 4.0;
    }
    MemoryNeed::require({.what = "The 1D scan with " + std::to_string(_PermuTimes) + " permutations of " +
                                 std::to_string(n) + " observations and " + std::to_string(_data->Mk_num()) + " SNPs",
                         .shared = shared,
                         .per_thread = Hend3_Permu::ThreadBytes(N, n, q, true) + N * 8.0,
                         .threads = omp_get_max_threads(),
                         .lower = "lower _Permutation_times"});
}

void MCIM_S::ScanHostTiles(int t, const scan::GenotypeCodes& codes, Hend3_Permu& permu, const ivec& host, dvec& F,
                           dvec& df1, dvec& df2) {
    // One pass over tiles of neighbouring SNPs, each thread through a share of them in
    // order with its own maxima of the permuted F values; the maxima are joined at the end
    // (a maximum does not depend on the order). A thread done with its share takes half of
    // the largest share left: a test's F values do not depend on the tests its thread ran
    // before (the class sums are exact).
    const int N = _PermuTimes;
    dmat first;
    TestColumns(t, codes, host[0], first);
    std::vector<const double*> cols;
    for (const dvec& c : first) cols.push_back(c.data());
    permu.PrepareKept(cols);
    const std::size_t q = first.size();
    if (q == 0) throw kels::Error("Can not inverse this matrix! mat_function::inverse_svdcmp");
    const std::size_t per_tile = Hend3_Permu::TileTests(q);
    const int tiles = static_cast<int>((host.size() + per_tile - 1) / per_tile);
    std::vector<dvec> maxima(static_cast<std::size_t>(omp_get_max_threads()), dvec(N, 0.0));
    struct Scratch {
        ftest_detail::PermuScratch s;
        std::vector<dmat> tests;
        std::vector<const ivec*> drops;
        std::vector<TestDF> dfs;
    };
    const auto run_tile = [&](Scratch& x, int tile) {
        const std::size_t a = static_cast<std::size_t>(tile) * per_tile;
        const std::size_t T = std::min(per_tile, host.size() - a);
        x.s.cols.clear();
        for (std::size_t i = 0; i < T; ++i) {
            const int k = host[a + i];
            TestColumns(t, codes, k, x.tests[i]);
            if (x.tests[i].size() != q)
                throw kels::Error("The tests of a batch differ in their number of columns! Hend3_Permu::FValBatch");
            for (const dvec& c : x.tests[i]) x.s.cols.push_back(c.data());
            x.drops[i] = &codes.Missing(k);
        }
        dvec& most = maxima[static_cast<std::size_t>(omp_get_thread_num())];
        auto done = [&](std::size_t i, const double* f) {
            const int k = host[a + i];
            F[k] = f[0];
            df1[k] = x.dfs[i].df1;
            df2[k] = x.dfs[i].df2;
            for (int j = 0; j < N; ++j)
                if (f[1 + j] > most[j]) most[j] = f[1 + j];
        };
        permu.KeptTile(x.s, T, q, x.drops.data(), x.dfs.data(), done);
    };
    // A tile after its neighbour follows from its class sums; a thread's first tile, and
    // the first of the tiles it takes from another's share, sums its classes afresh.
    ParallelShares(
        tiles,
        [&] { return Scratch{{}, std::vector<dmat>(per_tile), std::vector<const ivec*>(per_tile),
                             std::vector<TestDF>(per_tile)}; },
        run_tile);
    dvec& all = _permu_max_1D[t];
    for (const dvec& most : maxima)
        for (int j = 0; j < N; ++j)
            if (most[j] > all[j]) all[j] = most[j];
}

void MCIM_S::Scan1DTrait(int t, scan::GenotypeCodes codes, const ShuffleDraws& shuffles,
                         const std::function<void()>& release) {
    const int S = static_cast<int>(_snp_list.size());
    dvec F(S, 0.0), df1(S, 0.0), df2(S, 0.0);
    std::unique_ptr<Hend3_ST> f;
    if (_PermuTimes <= 0) {
        release();
        dvec P(S, 1.0);
        ParallelFor(
            S,
            [&] {
                struct Scratch {
                    std::unique_ptr<Hend3_ST> f;
                    dmat W;
                } s{NewFTest(t, 0), {}};
                s.f->SetX();
                return s;
            },
            [&](auto& s, int k) {
                TestColumns(t, codes, k, s.W);
                P[k] = s.f->FTest(s.W, codes.Missing(k), &F[k], true);
                df1[k] = s.f->DF_A();
                df2[k] = s.f->DF_E();
            });
        _P_1D[t] = std::move(P);
    } else {
        f = NewFTest(t, _PermuTimes);
        auto& permu = static_cast<Hend3_Permu&>(*f);
        // The trait rows of the class sums are made in the same pass as the index when the
        // first SNP's columns allow them; with devices the host's tests are known only
        // after the devices take theirs, and the table waits for them.
        dmat first;
        std::vector<const double*> cols;
        if (!kFamily.gpu && S > 0) {
            TestColumns(t, codes, 0, first);
            for (const dvec& c : first) cols.push_back(c.data());
        }
        permu.InitPermu(shuffles, cols);
        // The index table holds them now: freed before the scan (2 MB at 1000 x 1000), on
        // the draws' thread.
        release();

        // The positions tested on the host: every SNP, or with a device those with a
        // missing genotype (the devices test the others).
        ivec host;
        if (!(kFamily.gpu && Scan1DDevices(t, codes, permu, F, df1, df2, host)))
            for (int k = 0; k < S; ++k) host.push_back(k);
        const int H = static_cast<int>(host.size());
        if (H > 0) ScanHostTiles(t, codes, permu, host, F, df1, df2);
    }
    // The class table, the permutation index and the codes are unmapped on another
    // thread (a run on one thread frees them here).
    _behind.release(std::move(f), std::move(codes));
    _F_1D[t] = std::move(F);
    _pos_1D[t].resize(S);
    for (int k = 0; k < S; ++k) _pos_1D[t][k] = _snp_list[k];
    // The trait's degrees of freedom are those of its SNPs with the most columns
    // entering (a monomorphic SNP has none and would make every P of the trait 1).
    for (int k = 0; k < S; ++k)
        if (df1[k] > _df1[t]) {
            _df1[t] = df1[k];
            _df2[t] = df2[k];
        }
    _df1_1D[t] = std::move(df1);
    _df2_1D[t] = std::move(df2);
}
