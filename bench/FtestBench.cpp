// Batch permutation F tests against the plain matrix product of the same size.
//
// The permutation tests of a scan cost, per test column and permutation, one pass
// over the observations: the product of the (N + 1) x n matrix of permuted residual
// traits with the n x tests matrix of test columns. The second benchmark forms that
// product directly from a materialised matrix, with the same compiler settings; its
// rate is the practical limit of the first.
//
// Sizes: 1000 observations, 10 000 single-column tests, 1000 permutations. The
// argument is the thread count (0: every thread OpenMP offers).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "support/Lcg.h"
#include "ftest/Hend3_Permu.h"

namespace {

constexpr std::size_t kObs = 1000;
constexpr std::size_t kTests = 10000;
constexpr int kPermu = 1000;

struct Setup {
    std::unique_ptr<Hend3_Permu> test;
    dmat intercept = dmat(1, dvec(kObs, 1.0));
    std::vector<dmat> columns;
    imat sequences;

    Setup() {
        support::Lcg g(2024);
        dvec y(kObs);
        for (auto& v : y) v = g.Uniform();
        sequences.assign(kPermu, ivec(kObs));
        for (auto& s : sequences) {
            for (std::size_t i = 0; i < kObs; ++i) s[i] = static_cast<int>(i);
            for (std::size_t i = kObs - 1; i > 0; --i)
                std::swap(s[i], s[static_cast<std::size_t>(g.Uniform() * static_cast<double>(i + 1))]);
        }
        columns.assign(kTests, dmat(1, dvec(kObs)));
        for (auto& w : columns)
            for (auto& v : w[0]) v = static_cast<double>(static_cast<int>(g.Uniform() * 3.0) - 1);
        test = std::make_unique<Hend3_Permu>(kPermu);
        test->init(y);
        test->CalcuYtY();
        test->PushBackX(intercept);
        test->InitPermu(sequences);
    }
};

Setup& Shared() {
    static Setup s;
    return s;
}

int Threads(const benchmark::State& state) {
    const int t = static_cast<int>(state.range(0));
    return t > 0 ? t : omp_get_num_procs();
}

void Counters(benchmark::State& state, int threads) {
    state.counters["threads"] = threads;
    state.counters["tests_x_perms_per_s"] = benchmark::Counter(
        static_cast<double>(kTests) * (kPermu + 1), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FValBatch(benchmark::State& state) {
    Setup& s = Shared();
    const int threads = Threads(state);
    omp_set_num_threads(threads);
    dmat results;
    for (auto _ : state) {
        s.test->FValBatch(static_cast<int>(kTests), s.columns, results);
        benchmark::DoNotOptimize(results.data());
    }
    Counters(state, threads);
}

// Two rows of E times one panel of 16 test columns (observation after observation).
// Kept out of line with a run-time n, as the tests see it.
[[gnu::noipa]] void PanelRows(std::size_t n, const double* e0, const double* e1, const double* w,
                                 double* c0, double* c1) {
    constexpr std::size_t kCols = 16;
    double a0[kCols] = {}, a1[kCols] = {};
    for (std::size_t i = 0; i < n; ++i) {
        const double y0 = e0[i], y1 = e1[i];
        const double* wi = w + i * kCols;
#pragma GCC unroll 16
        for (std::size_t c = 0; c < kCols; ++c) {
            a0[c] += y0 * wi[c];
            a1[c] += y1 * wi[c];
        }
    }
    std::copy(a0, a0 + kCols, c0);
    std::copy(a1, a1 + kCols, c1);
}

// C = E W with E the (N + 1) x n permuted residual traits, materialised row after
// row, and W the n x tests test columns: the same register blocking as the tests
// (16 columns, two rows at a time) with contiguous rows in place of the index table.
void BM_PlainProduct(benchmark::State& state) {
    Setup& s = Shared();
    const int threads = Threads(state);
    omp_set_num_threads(threads);
    constexpr std::size_t kCols = 16;
    const std::size_t rows = kPermu + 1;
    const dvec& e = s.test->Y();
    const auto& idx = s.test->PermuIdx();
    std::vector<double> E(rows * kObs), C(rows * kTests);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t i = 0; i < kObs; ++i) E[r * kObs + i] = e[static_cast<std::size_t>(idx[r * kObs + i])];
    // Test columns in panels of 16, observation after observation within a panel.
    std::vector<double> W(kObs * kTests);
    for (std::size_t t = 0; t < kTests; ++t)
        for (std::size_t i = 0; i < kObs; ++i) W[(t / kCols) * kObs * kCols + i * kCols + t % kCols] = s.columns[t][0][i];
    const std::size_t panels = kTests / kCols;
    for (auto _ : state) {
#pragma omp parallel for schedule(static)
        for (std::size_t p = 0; p < panels; ++p) {
            const double* w = &W[p * kObs * kCols];
            for (std::size_t r = 0; r + 1 < rows; r += 2)
                PanelRows(kObs, &E[r * kObs], &E[(r + 1) * kObs], w, &C[r * kTests + p * kCols],
                          &C[(r + 1) * kTests + p * kCols]);
        }
        benchmark::DoNotOptimize(C.data());
    }
    Counters(state, threads);
}

}  // namespace

BENCHMARK(BM_FValBatch)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PlainProduct)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

BENCHMARK_MAIN();
