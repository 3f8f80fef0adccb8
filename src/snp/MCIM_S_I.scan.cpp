// The two-dimensional scan of the epistasis engine on CPU threads: every candidate pair
// of a trait is tested against the trait's background and one-dimensional QTL; with
// permutations the largest F of each permutation over all pairs is kept.
//
// Without permutations each thread has its own F-test object, made after the trait's
// background is set, and tests its share of the pairs one by one. With permutations
// the pairs go in windows to the batched permutation test, which runs on all threads
// and corrects each pair's sums by its own few left-out rows; the window's maxima are
// merged once per window. Every pair's F is the same whatever the thread count.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <iostream>

#include "cfg/Options.h"
#include "data/data.h"
#include "ftest/Hend3_Permu.h"
#include "ftest/Hend3_ST.h"
#include "numeric/MemoryNeed.h"
#include "numeric/ParallelFor.h"
#include "snp/MCIM_S_I.h"
#include "snp/PairScan.h"

namespace {

// Pairs tested per parallel loop without permutations (each loop gives every thread a
// fresh F-test object, so a loop should hold many pairs).
constexpr std::size_t kPairChunk = std::size_t{1} << 20;

}  // namespace

void MCIM_S_I::Scan2D() {
    _F_2D.assign(_trait_num, {});
    _P_2D.assign(_trait_num, {});
    _df1_2D.assign(_trait_num, 0.0);
    _df2_2D.assign(_trait_num, 0.0);
    _permu_max_2D.clear();
    if (_PermuTimes > 0) _permu_max_2D.assign(_trait_num, dvec(_PermuTimes, 0.0));
    for (int t = 0; t < _trait_num; ++t) {
        if (_pair_list[t].empty()) continue;
        imat sequences;
        if (_PermuTimes > 0) _data->GenertPermuSeq(t, sequences, _PermuTimes);
        Scan2DTrait(t, sequences);
    }
}

void MCIM_S_I::Scan2DTrait(int t, const imat& sequences) {
    const PairGrid& grid = _pair_list[t];
    const std::size_t P = grid.size();
    const double per_pair = _PermuTimes > 0 ? 4.0 : 12.0;
    MemoryNeed::require(per_pair * static_cast<double>(P),
                        "The 2D scan of " + std::to_string(P) + " SNP pairs",
                        "scan pairs within the QTL ranges (\"_2D_scan\" no).");
    const auto start = std::chrono::steady_clock::now();
    [[maybe_unused]] auto minutes = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 60.0;
    };
#ifndef KELS_CPU_ONLY
    std::cout << "Init GPU for 2D scan of trait" << t << "! Time elapsed " << minutes() << "min." << std::endl;
#endif
    const scan::GenotypeCodes codes = PairCodes(t);
    const ivec& qtl_drop = QtlDrop(t);
    std::vector<float>& F = _F_2D[t];
    F.assign(P, 0.0f);
    pair_scan::BestDF best;

    if (_PermuTimes <= 0) {
        dvec& Pv = _P_2D[t];
        Pv.assign(P, 1.0);
        for (std::size_t first = 0; first < P; first += kPairChunk) {
            const std::size_t count = std::min(kPairChunk, P - first);
            ParallelFor(
                static_cast<int>(count),
                [&] {
                    struct Scratch {
                        std::unique_ptr<Hend3_ST> f;
                        dmat W;
                        ivec drop, tmp;
                    } s{NewPairFTest(t, 0), {}, {}, {}};
                    s.f->SetX();
                    return s;
                },
                [&](auto& s, int i) {
                    const std::size_t k = first + static_cast<std::size_t>(i);
                    const auto [a, b] = grid.Pair(k);
                    ScanColumns(codes, a, b, s.W);
                    pair_scan::PairDrop(codes.Missing(a), codes.Missing(b), qtl_drop, s.tmp, s.drop);
                    double f = 0.0;
                    Pv[k] = s.f->FTest(s.W, s.drop, &f, true);
                    F[k] = static_cast<float>(f);
                    best.Offer({s.f->DF_A(), s.f->DF_E()});
                });
        }
    } else {
        auto f = NewPairFTest(t, _PermuTimes);
        auto& permu = static_cast<Hend3_Permu&>(*f);
        permu.InitPermu(sequences);
        // The pairs tested here: every pair, or with a device those the devices leave.
        ivec host;
        bool all_on_host = true;
#ifndef KELS_CPU_ONLY
        if (Scan2DDevices(t, codes, permu, host)) all_on_host = false;
#endif
        const std::size_t H = all_on_host ? P : host.size();
        const auto window = static_cast<std::size_t>(std::max(Hend3_Permu::Window(), 1));
        std::vector<dmat> tests(std::min(window, H));
        std::vector<ivec> drops(tests.size());
        std::vector<ivec> tmp(tests.size());
        dmat results;
        std::vector<TestDF> dfs;
        dvec& maxima = _permu_max_2D[t];
        for (std::size_t a = 0; a < H; a += window) {
            const std::size_t count = std::min(window, H - a);
            auto pair_of = [&](std::size_t i) {
                return all_on_host ? a + i : static_cast<std::size_t>(host[a + i]);
            };
            ParallelFor(static_cast<int>(count), [&](int i) {
                const auto [s1, s2] = grid.Pair(pair_of(static_cast<std::size_t>(i)));
                ScanColumns(codes, s1, s2, tests[i]);
                pair_scan::PairDrop(codes.Missing(s1), codes.Missing(s2), qtl_drop, tmp[i], drops[i]);
            });
            permu.FValBatchKept(0, static_cast<int>(count), tests, drops, results, &dfs);
            for (std::size_t i = 0; i < count; ++i) {
                F[pair_of(i)] = static_cast<float>(results[i][0]);
                best.Offer(dfs[i]);
            }
            pair_scan::MergeMaxima(results, count, maxima);
        }
        best.Offer({_df1_2D[t], _df2_2D[t]});
    }
    const TestDF df = best.Best();
    _df1_2D[t] = df.df1;
    _df2_2D[t] = df.df2;
#ifndef KELS_CPU_ONLY
    std::cout << "100% (2D scan) has completed! Time elapsed " << minutes() << "min." << std::endl;
#endif
}

void MCIM_S_I::ScanColumns(const scan::GenotypeCodes& codes, int s1, int s2, dmat& out) const {
    pair_scan::Product(codes.Codes(static_cast<std::size_t>(s1), 0), codes.Codes(static_cast<std::size_t>(s2), 0),
                       out);
}
