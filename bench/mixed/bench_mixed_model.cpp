// Times one effect estimation of the mixed model the way the engines run it: an
// intercept, a QTL factor of 5 columns and a replication factor, options 5, 1, 1, then
// the jackknife (group size 1 and 4) or the Gibbs test. Prints seconds and peak memory.
//
//   bench_mixed_model <n> [fit|jackknife1|jackknife4|gibbs] [gibbs sample size]
#include "mixed/mixed_model.h"

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/Lcg.h"

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 2000;
    const std::string what = argc > 2 ? argv[2] : "fit";
    const int N = argc > 3 ? std::atoi(argv[3]) : 20000;

    // Deterministic pseudo data: 4 replications, QTL columns of genotype coefficients
    // (-1, 0, 1), trait = rep effect + QTL effects + noise.
    dvec y(n);
    dmat qtl(5, dvec(n)), rep(4, dvec(n, 0.0));
    support::Lcg gen(12345);
    for (int i = 0; i < n; ++i) {
        rep[i % 4][i] = 1.0;
        double v = 0.3 * (i % 4);
        for (int k = 0; k < 5; ++k) {
            qtl[k][i] = static_cast<double>(static_cast<int>(gen.Uniform() * 3.0) - 1);
            v += (k + 1) * 0.4 * qtl[k][i];
        }
        y[i] = 10.0 + v + gen.Between(-1.0, 1.0);
    }

    mixed_model m;
    m.import(y);
    m.push_back_X(dvec(n, 1.0));
    m.push_back_U(rep);
    m.push_back_U(qtl);
    m._var_method = 5;
    m._fixed_method = 1;
    m._rand_method = 1;

    const auto t0 = std::chrono::steady_clock::now();
    if (what == "fit") {
        m.estimate_variance();
        m.estimate_fixed(true);
    } else if (what == "jackknife1") {
        m.jackknife(true, 1);
    } else if (what == "jackknife4") {
        m.jackknife(true, 4);
    } else if (what == "gibbs") {
        m.gibbs_test(false, N);
    } else {
        std::fprintf(stderr, "unknown benchmark %s\n", what.c_str());
        return 1;
    }
    const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    dvec v;
    m.var_cmp(v);
    std::printf("n=%d %-10s %9.3f s  peak %7.1f MiB  var(qtl)=%.6g var(e)=%.6g\n", n, what.c_str(), sec,
                ru.ru_maxrss / 1024.0, v[1], v[2]);
    return 0;
}
