// The three-dimensional scan of the triplet engine on CPU threads: every candidate
// triplet of a trait is tested against the trait's background, its one-dimensional
// QTL and its epistatic pairs; with permutations the largest F of each permutation
// over all triplets is kept.
//
// The background and the residual trait (with permutations also its permuted copies)
// are formed once per trait. The triplets
// that share their first two SNPs a and b form a run of product columns (a*b)*c, which
// one thread tests (pair_scan::ProductRun). Triplets with a missing genotype go in
// windows to the batched test on kept rows, which corrects the trait's sums for each
// test's few left-out rows. With environment terms a triplet's columns are its product
// times each environment column of the trait (TripletCoeff's), on both paths. Every
// triplet's F is the same whatever the thread count.
#include <omp.h>

#include <algorithm>
#include <iterator>
#include <span>
#include <string>

#include "base/Error.h"
#include "data/data.h"
#include "ftest/Hend3_Permu.h"
#include "ftest/Hend3_ST.h"
#include "numeric/MemoryNeed.h"
#include "numeric/ParallelFor.h"
#include "snp/TraitTables.h"
#include "snp/MCIM_S_T.h"

namespace {

// Runs tested per parallel loop, and handed out at a time to whichever thread is free:
// the runs shorten along the triangle of triplets, so that static shares would leave
// the first threads the most work.
constexpr std::size_t kRunChunk = std::size_t{1} << 16;
constexpr int kRunsPerHandOut = 16;
void ProductOf(const scan::CodeColumn& a, const scan::CodeColumn& b, dvec& u) {
    u.resize(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) u[i] = a[i] * b[i];
}

// out = the ascending union of a and b.
void Union(const ivec& a, const ivec& b, ivec& out) {
    out.clear();
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
}

}  // namespace

void MCIM_S_T::Scan3D() {
    ScanTraits(
        {_F_3D, _P_3D, _df1_3D, _df2_3D, _permu_max_3D}, [this](int t) { return !_triplet_list[t].empty(); },
        [this](int t, const imat& s) { Scan3DTrait(t, s); });
}

MemoryNeed::Need MCIM_S_T::TripletScanNeed(double triplets, double traits) const {
    // Per triplet its F as a float; with permutations its number in the lists of the
    // triplets left to the batch test (a missing genotype), twice as they are joined;
    // without, its P, and the sorted P-values and q-values of the false-discovery-rate
    // cut-off.
    const bool permuted = _PermuTimes > 0;
    const int q = _trait_num > 0 ? PairColumns(0) : 1;
    return EpiScanNeed("The 3D scan of " + std::to_string(static_cast<long long>(triplets)) + " SNP triplets" +
                           (traits > 1 ? " for each of " + std::to_string(static_cast<long long>(traits)) + " traits"
                                       : std::string()),
                       triplets, permuted ? 4.0 : 12.0, 16.0, traits, q,
                       "scan the triplets around the epistatic pairs (no \"3D\" after \"T\" on the "
                       "\"_Population\" line)");
}

void MCIM_S_T::RequireMemory() const {
    MCIM_S_I::RequireMemory();
    if (!_data->Input_flags().scan_3d) return;
    const double S = _data->Mk_num();
    MemoryNeed::require(TripletScanNeed(S * (S - 1.0) * (S - 2.0) / 6.0, _trait_num));
}

void MCIM_S_T::Scan3DTrait(int t, const imat& sequences) {
    const TripletList& list = _triplet_list[t];
    const std::size_t K = list.size();
    // The tables of the traits before are in memory already: this trait's own.
    MemoryNeed::require(TripletScanNeed(static_cast<double>(K), 1.0));
    // Position s of the codes is SNP s, as in the pair scan.
    const scan::GenotypeCodes codes = PairCodes(t);
    const ivec& drop0 = PairDrop(t);
    std::vector<float>& F = _F_3D[t];
    F.assign(K, 0.0f);
    const bool with_P = _PermuTimes <= 0;
    if (with_P) _P_3D[t].assign(K, 1.0);
    pair_scan::BestDF best;
    // Each triplet's F from the observed trait row and, without permutations, its P at
    // its own degrees of freedom; any thread may keep a triplet, each its own slots.
    const auto keep = [&](std::size_t k, double f, const TestDF& df) {
        F[k] = static_cast<float>(f);
        if (with_P) _P_3D[t][k] = pair_scan::TestP(f, df);
        best.Offer(df);
    };
    const auto f = NewTripletPermu(t);
    f->InitPermu(sequences);
    // The triplets tested in windows of the batch test: every triplet when rows are left
    // out of all of them, else those the runs leave (a missing genotype).
    std::vector<std::size_t> host;
    const bool all_on_host = !drop0.empty();
    if (!all_on_host) Scan3DRuns(t, codes, *f, host, keep);
    dvec none;
    pair_scan::TestInWindows(
        *f, all_on_host ? K : host.size(), [&](std::size_t j) { return all_on_host ? j : host[j]; },
        [&](std::size_t k, dmat& test, ivec& drop, ivec& tmp) {
            const auto [s1, s2, s3] = list.Triplet(k);
            pair_scan::Product({codes.Codes(s1, 0), codes.Codes(s2, 0), codes.Codes(s3, 0)}, ByEnvironment(t), test);
            pair_scan::PairDrop(codes.Missing(s1), codes.Missing(s2), codes.Missing(s3), tmp, drop);
            if (!drop0.empty()) {
                tmp.swap(drop);
                Union(tmp, drop0, drop);
            }
        },
        keep, with_P ? none : _permu_max_3D[t]);
    const TestDF df = best.Best();
    _df1_3D[t] = df.df1;
    _df2_3D[t] = df.df2;
}

std::unique_ptr<Hend3_Permu> MCIM_S_T::NewTripletPermu(int t) {
    auto f = NewPairFTest(t, _PermuTimes);
    for (const dmat& p : trait_tables::Entry(_X_pair, t)) f->PushBackX(p);
    return f;
}

void MCIM_S_T::Scan3DRuns(int t, const scan::GenotypeCodes& codes, const Hend3_Permu& permu,
                          std::vector<std::size_t>& host, const KeepTriplet& keep) {
    const TripletList& list = _triplet_list[t];
    const std::size_t n = codes.n(), N = static_cast<std::size_t>(_PermuTimes), R = N + 1;
    const std::vector<double> Zt = pair_scan::LineMajorResiduals(permu, n, R);
    const ivec groups = EnvironmentGroups(t);
    const auto q = static_cast<std::size_t>(PairColumns(t));
    // Per thread its permutation maxima and the triplets it leaves to the batch test,
    // merged after the loop.
    const auto threads = static_cast<std::size_t>(std::max(omp_get_max_threads(), 1));
    dmat thread_max(threads, dvec(N, 0.0));
    std::vector<std::vector<std::size_t>> thread_host(threads);
    const std::size_t runs = list.RunCount();
    const pair_scan::NeighbourChanges changes(codes);
    for (std::size_t first = 0; first < runs; first += kRunChunk) {
        const std::size_t count = std::min(kRunChunk, runs - first);
        ParallelFor(
            static_cast<int>(count),
            [&] {
                struct Scratch {
                    pair_scan::ProductRun run;
                    dvec u;
                } s{pair_scan::ProductRun(permu, Zt, n, R, groups.empty() ? nullptr : &groups, q), {}};
                return s;
            },
            [&](auto& s, int j) {
                const TripletList::Run run = list.RunAt(first + static_cast<std::size_t>(j));
                const auto me = static_cast<std::size_t>(omp_get_thread_num()) % threads;
                std::vector<std::size_t>& left = thread_host[me];
                if (!codes.Missing(run.a).empty() || !codes.Missing(run.b).empty()) {
                    for (std::size_t k = run.begin; k < run.end; ++k) left.push_back(k);
                    return;
                }
                ProductOf(codes.Codes(run.a, 0), codes.Codes(run.b, 0), s.u);
                s.run.Begin(s.u);
                long long last = -1;
                for (std::size_t k = run.begin; k < run.end; ++k) {
                    const auto c = static_cast<std::size_t>(list.ThirdOf(run, k));
                    if (!codes.Missing(c).empty()) {
                        left.push_back(k);
                        continue;
                    }
                    TestDF df;
                    s.run.Test(codes.Codes(c, 0), df, changes.After(last, c));
                    last = static_cast<long long>(c);
                    keep(k, s.run.F()[0], df);
                    s.run.KeepMaxima(thread_max[me]);
                }
            },
            0, kRunsPerHandOut);
    }
    if (N > 0)
        for (const dvec& m : thread_max)
            for (std::size_t r = 0; r < N; ++r) _permu_max_3D[t][r] = std::max(_permu_max_3D[t][r], m[r]);
    for (const auto& h : thread_host) host.insert(host.end(), h.begin(), h.end());
    std::sort(host.begin(), host.end());
}
