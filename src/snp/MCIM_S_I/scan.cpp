// The two-dimensional scan of the epistasis engine on CPU threads: every candidate pair
// of a trait is tested against the trait's background and one-dimensional QTL; with
// permutations the largest F of each permutation over all pairs is kept, without them
// each pair's P at its own degrees of freedom.
//
// The pairs that share their first SNP a form a run, which one thread tests
// (pair_scan::ProductRun, with one column per environment with environment terms)
// against the residual trait and, with permutations, its permuted copies: the sums of
// the next pair's columns with every trait row follow from the previous pair's through
// the lines where the two second SNPs differ (few, where SNPs along a chromosome are
// linked; listed once per scan for neighbouring SNPs); the F of each row then follows
// as in the batch test. Pairs with a missing genotype, every pair when a QTL leaves
// lines out, and the pairs of models whose columns are not one product go in windows
// to the batched test on kept rows, whose window maxima are merged once per window.
// Both give the F of a least-squares fit on the pair's kept lines; every pair's F is
// the same whatever the thread count.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <span>

#include "data/data.h"
#include "ftest/Hend3_Permu.h"
#include "ftest/Hend3_ST.h"
#include "gpu/CudaDevices.h"
#include "gpu/g_F_test.h"
#include "numeric/MemoryNeed.h"
#include "numeric/ParallelFor.h"
#include "snp/MCIM_S_I.h"
#include "scan/PairScan.h"
#include "base/BuildFamily.h"

void MCIM_S_I::Scan2D() {
    ScanTraits(
        {_F_2D, _P_2D, _df1_2D, _df2_2D, _permu_max_2D}, [this](int t) { return !_pair_list[t].empty(); },
        [this](int t, const imat& s) { Scan2DTrait(t, s); });
}

MemoryNeed::Need MCIM_S_I::PairScanNeed(double pairs, double traits) const {
    // Per pair its F as a float; with permutations its number in the lists of the pairs
    // left to the batch test (a missing genotype), twice as they are joined; without, its
    // P, and the sorted P-values and q-values of the false-discovery-rate cut-off.
    const bool permuted = _PermuTimes > 0;
    const int q = _trait_num > 0 ? PairColumns(0) : 1;
    MemoryNeed::Need need =
        EpiScanNeed("The 2D scan of " + std::to_string(static_cast<long long>(pairs)) + " SNP pairs" +
                        (traits > 1 ? " for each of " + std::to_string(static_cast<long long>(traits)) + " traits"
                                    : std::string()),
                    pairs, permuted ? 4.0 : 12.0, permuted ? 8.0 : 16.0, traits, q,
                    "scan pairs within the QTL ranges (\"_2D_scan\" no)");
    // The device path's host tables: the trait rows and their background parts as floats,
    // and each device's window of F values.
    if (kFamily.gpu && permuted && g_CudaDeviceCount > 0) {
        double n = 0.0;
        for (int obs : _obs_num) n = std::max(n, static_cast<double>(obs));
        const double rows = _PermuTimes + 1.0;
        need.shared += rows * (2.0 * n + 1.0) * 4.0 +
                       g_CudaDeviceCount * std::min(static_cast<double>(gpu::kMaxWindowFloats), pairs * rows) * 4.0;
    }
    return need;
}

void MCIM_S_I::RequireMemory() const {
    MCIM_S::RequireMemory();
    if (!_settings.scan_2d) return;
    const double S = _data->Mk_num();
    MemoryNeed::require(PairScanNeed(S * (S - 1.0) / 2.0, _trait_num));
}

void MCIM_S_I::Scan2DTrait(int t, const imat& sequences) {
    const PairGrid& grid = _pair_list[t];
    const std::size_t P = grid.size();
    // The tables of the traits before are in memory already: this trait's own.
    MemoryNeed::require(PairScanNeed(static_cast<double>(P), 1.0));
    const auto start = std::chrono::steady_clock::now();
    [[maybe_unused]] auto minutes = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 60.0;
    };
    if (kFamily.gpu)
        std::cout << "Init GPU for 2D scan of trait" << t << "! Time elapsed " << minutes() << "min." << std::endl;
    const scan::GenotypeCodes codes = PairCodes(t);
    const ivec& qtl_drop = QtlDrop(t);
    std::vector<float>& F = _F_2D[t];
    F.assign(P, 0.0f);
    const bool with_P = _PermuTimes <= 0;
    if (with_P) _P_2D[t].assign(P, 1.0);
    pair_scan::BestDF best;
    // Each pair's F from the observed trait row and, without permutations, its P at its
    // own degrees of freedom; any thread may keep a pair, each its own slots.
    const auto keep = [&](std::size_t k, double f, const TestDF& df) {
        F[k] = static_cast<float>(f);
        if (with_P) _P_2D[t][k] = pair_scan::TestP(f, df);
        best.Offer(df);
    };
    const auto permu = NewPairFTest(t, _PermuTimes);
    permu->InitPermu(sequences);
    // The pairs tested in windows of the batch test: every pair, or those the devices
    // or the runs by first SNP leave (pairs with a missing genotype).
    ivec host;
    bool all_on_host = true;
    if (kFamily.gpu && !with_P && Scan2DDevices(t, codes, *permu, host)) {
        all_on_host = false;
        best.Offer({_df1_2D[t], _df2_2D[t]});
    }
    if (all_on_host && ScanByProducts() && qtl_drop.empty()) {
        Scan2DRuns(t, codes, *permu, host, keep);
        all_on_host = false;
    }
    dvec none;
    pair_scan::TestInWindows(
        *permu, all_on_host ? P : host.size(),
        [&](std::size_t j) { return all_on_host ? j : static_cast<std::size_t>(host[j]); },
        [&](std::size_t k, dmat& test, ivec& drop, ivec& tmp) {
            const auto [s1, s2] = grid.Pair(k);
            ScanColumns(t, codes, s1, s2, test);
            pair_scan::PairDrop(codes.Missing(s1), codes.Missing(s2), qtl_drop, tmp, drop);
        },
        keep, with_P ? none : _permu_max_2D[t]);
    const TestDF df = best.Best();
    _df1_2D[t] = df.df1;
    _df2_2D[t] = df.df2;
    if (kFamily.gpu) std::cout << "100% (2D scan) has completed! Time elapsed " << minutes() << "min." << std::endl;
}

void MCIM_S_I::Scan2DRuns(int t, const scan::GenotypeCodes& codes, const Hend3_Permu& permu, ivec& host,
                          const KeepPair& keep) {
    const PairGrid& grid = _pair_list[t];
    const auto runs = grid.Runs();
    const std::size_t n = codes.n(), N = static_cast<std::size_t>(std::max(_PermuTimes, 0)), R = N + 1;
    const std::vector<double> Zt = pair_scan::LineMajorResiduals(permu, n, R);
    const ivec groups = EnvironmentGroups(t);
    const auto q = static_cast<std::size_t>(PairColumns(t));
    std::vector<ivec> run_host(runs.size());
    const pair_scan::NeighbourChanges changes(codes);
    // Per thread its permutation maxima, merged after the loop.
    const auto threads = static_cast<std::size_t>(std::max(omp_get_max_threads(), 1));
    dmat thread_max(threads, dvec(N, 0.0));
    // The runs shorten along the triangle of pairs: each thread takes the next run when
    // it is free, so the threads finish together.
    ParallelFor(
        static_cast<int>(runs.size()),
        [&] {
            struct Scratch {
                pair_scan::ProductRun run;
                dvec u;
            } s{pair_scan::ProductRun(permu, Zt, n, R, groups.empty() ? nullptr : &groups, q), {}};
            return s;
        },
        [&](auto& s, int j) {
            const auto [begin, end] = runs[static_cast<std::size_t>(j)];
            const auto a = static_cast<std::size_t>(grid.Pair(begin).first);
            if (!codes.Missing(a).empty()) {
                for (std::size_t k = begin; k < end; ++k) run_host[j].push_back(static_cast<int>(k));
                return;
            }
            codes.Codes(a, 0).CopyTo(s.u);
            s.run.Begin(s.u);
            dvec& maxima = thread_max[static_cast<std::size_t>(omp_get_thread_num()) % threads];
            long long last = -1;
            for (std::size_t k = begin; k < end; ++k) {
                const auto b = static_cast<std::size_t>(grid.Pair(k).second);
                if (!codes.Missing(b).empty()) {
                    run_host[j].push_back(static_cast<int>(k));
                    continue;
                }
                TestDF df;
                s.run.Test(codes.Codes(b, 0), df, changes.After(last, b));
                last = static_cast<long long>(b);
                keep(k, s.run.F()[0], df);
                s.run.KeepMaxima(maxima);
            }
        },
        0, 1);
    if (N > 0) {
        dvec& maxima = _permu_max_2D[t];
        for (const dvec& m : thread_max)
            for (std::size_t r = 0; r < N; ++r) maxima[r] = std::max(maxima[r], m[r]);
    }
    for (const ivec& h : run_host) host.insert(host.end(), h.begin(), h.end());
}

void MCIM_S_I::ScanColumns(int t, const scan::GenotypeCodes& codes, int s1, int s2, dmat& out) const {
    const auto a = static_cast<std::size_t>(s1), b = static_cast<std::size_t>(s2);
    // The codes hold the dominance column after the additive one in the models with it.
    const bool dom = codes.terms() > 1;
    const SnpCodes<scan::CodeColumn> first{codes.Codes(a, 0), dom ? codes.Codes(a, 1) : scan::CodeColumn{}};
    const SnpCodes<scan::CodeColumn> second{codes.Codes(b, 0), dom ? codes.Codes(b, 1) : scan::CodeColumn{}};
    PairTermColumns(PairTerms(), first, second, ByEnvironment(t), out);
}
