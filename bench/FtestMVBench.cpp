// Times the joint permutation F tests of a trait group the way a trait-group scan runs
// them: one Hend3_Permu_MV on the group (background: intercept), then one FValPermu per
// tested position, each giving the F of the observed and every permuted group.
// Prints wall-clock seconds, tests x trait rows per second and peak resident memory.
//
//   bench_ftest_mv [tests] [permutations] [observations] [traits] [columns per test] [threads]
//
// Defaults: 10 000 tests x 1 000 permutations, 1 000 observations, 3 traits, 1 column,
// every thread OpenMP offers (0).
#include "ftest/Hend3_Permu_MV.h"
#include "support/Lcg.h"

#include <omp.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    auto arg = [&](int i, int fallback) { return argc > i ? std::atoi(argv[i]) : fallback; };
    const int tests = arg(1, 10000), N = arg(2, 1000), n = arg(3, 1000), t = arg(4, 3), q = arg(5, 1);
    const int threads = arg(6, 0);
    if (threads > 0) omp_set_num_threads(threads);

    support::Lcg g(2026);
    dmat Y(static_cast<std::size_t>(t));
    for (dvec& y : Y) y = g.Normals(static_cast<std::size_t>(n));
    const dmat background{dvec(static_cast<std::size_t>(n), 1.0)};
    imat seqs(static_cast<std::size_t>(N), ivec(static_cast<std::size_t>(n)));
    for (ivec& s : seqs) {
        for (int i = 0; i < n; ++i) s[i] = i;
        for (int i = n - 1; i > 0; --i) std::swap(s[i], s[static_cast<std::size_t>(g.Uniform() * (i + 1))]);
    }
    // A window of distinct test columns, reused round robin so the data stay small.
    std::vector<dmat> window(256);
    for (dmat& w : window)
        for (int c = 0; c < q; ++c) w.push_back(g.Codes(static_cast<std::size_t>(n)));

    Hend3_Permu_MV f(N);
    f.init(Y);
    f.CalcuYtY();
    f.PushBackX(background);
    f.InitPermu(seqs);

    dvec F;
    double max_f = 0.0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < tests; ++k) {
        f.FValPermu(window[static_cast<std::size_t>(k) % window.size()], F);
        max_f = std::max(max_f, F[0]);
    }
    const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("%d tests x %d permutations, n=%d, %d traits, %d column(s), %d threads: %.2f s, "
                "%.1f M tests x rows per s, peak %.1f MiB (max observed F %.3f)\n",
                tests, N, n, t, q, omp_get_max_threads(), sec, tests * (N + 1.0) / sec / 1e6,
                ru.ru_maxrss / 1024.0, max_f);
    return 0;
}
