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

#include <cstdint>
#include <memory>
#include <vector>

#include "ftest/Hend3_Permu.h"

namespace {

constexpr std::size_t kObs = 1000;
constexpr std::size_t kTests = 10000;
constexpr int kPermu = 1000;

class Rng {
public:
    explicit Rng(std::uint64_t s) : _s(s) {}
    double Uniform() {
        _s = _s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(_s >> 11) * (1.0 / 9007199254740992.0);
    }

private:
    std::uint64_t _s;
};

struct Setup {
    std::unique_ptr<Hend3_Permu> test;
    dmat intercept = dmat(1, dvec(kObs, 1.0));
    std::vector<dmat> columns;
    imat sequences;

    Setup() {
        Rng g(2024);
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

// C = E W with E the (N + 1) x n permuted residual traits (rows) and W the n x tests
// test columns (row-major), by the cache-friendly i-k-j loop order.
void BM_PlainProduct(benchmark::State& state) {
    Setup& s = Shared();
    const int threads = Threads(state);
    omp_set_num_threads(threads);
    const std::size_t rows = kPermu + 1;
    const dvec& e = s.test->Y();
    const auto& idx = s.test->PermuIdx();
    std::vector<double> E(rows * kObs), W(kObs * kTests), C(rows * kTests);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t i = 0; i < kObs; ++i) E[r * kObs + i] = e[static_cast<std::size_t>(idx[r * kObs + i])];
    for (std::size_t t = 0; t < kTests; ++t)
        for (std::size_t i = 0; i < kObs; ++i) W[i * kTests + t] = s.columns[t][0][i];
    constexpr std::size_t kBlock = 512;  // test columns per block, kept in cache
    for (auto _ : state) {
#pragma omp parallel for schedule(static)
        for (std::size_t r = 0; r < rows; ++r) {
            double* c = &C[r * kTests];
            for (std::size_t j0 = 0; j0 < kTests; j0 += kBlock) {
                const std::size_t j1 = std::min(kTests, j0 + kBlock);
                for (std::size_t j = j0; j < j1; ++j) c[j] = 0.0;
                for (std::size_t i = 0; i < kObs; ++i) {
                    const double a = E[r * kObs + i];
                    const double* w = &W[i * kTests];
                    for (std::size_t j = j0; j < j1; ++j) c[j] += a * w[j];
                }
            }
        }
        benchmark::DoNotOptimize(C.data());
    }
    Counters(state, threads);
}

}  // namespace

BENCHMARK(BM_FValBatch)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PlainProduct)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

BENCHMARK_MAIN();
