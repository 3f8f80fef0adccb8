// How often the multi-way-cross model merges two founder groups, by simulation.
//
//   sim_founder_merge [replicates] [gibbs sample size, 0 for the jackknife] [lines per founder]
//
// Four founders, one QTL, each line carries one founder's allele (lines per founder
// lines each), residual standard deviation 1. Founder effects (1, 1 + d s, -1, -1) with
// s = sqrt(2 / lines per founder), the standard error of the difference of two founder
// means: d is the true difference of founders 0 and 1 in standard errors of their
// difference. Each replicate fits the random-QTL form (intercept, one QTL factor of four
// founder groups) and tests it; the founders merge when they end in one group.
// For each d it prints the share of replicates in which founders 0 and 1 merged with the
// model's test (Welch t of the two group estimates, Satterthwaite degrees of freedom from
// the test's own), and the share with the form that divides each squared standard error
// by the sample size N (t inflated by the square root of N, df from N - 1).
#include "mixed/mixed_model_MT.h"
#include "numeric/StatFunc.h"
#include "support/Lcg.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The merge decision for founders 0 and 1 by the form with E = se^2 / N.
bool merged_scaled_form(const dvec& est, const dvec& se, const dvec& p, double N, double level) {
    if (!(p[0] <= level && p[1] <= level)) return false;
    const double E = se[0] * se[0] / N, G = se[1] * se[1] / N;
    const double t = (est[0] - est[1]) / std::sqrt(E + G);
    const double df = (E + G) * (E + G) / (E * E / (N - 1) + G * G / (N - 1));
    return betai(df / 2, 0.5, df / (t * t + df)) > level;
}

}  // namespace

int main(int argc, char** argv) {
    const int reps = argc > 1 ? std::atoi(argv[1]) : 400;
    const int N = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int per = argc > 3 ? std::atoi(argv[3]) : 50;
    const int F = 4, n = F * per;
    const double level = 0.05;
    const double s = std::sqrt(2.0 / per);

    dmat cols(F, dvec(n, 0.0));
    for (int i = 0; i < n; ++i) cols[i % F][i] = 1.0;
    const std::vector<imat> groups{{{0}, {1}, {2}, {3}}};

    std::printf("%s, N = %d, %d lines per founder, %d replicates\n", N > 0 ? "Gibbs test" : "jackknife", N, per, reps);
    std::printf("d (SE of difference)  merged (model)  merged (se^2/N form)  both significant\n");
    for (double d : {0.0, 1.0, 2.0, 3.0, 4.0}) {
        const double a[] = {1.0, 1.0 + d * s, -1.0, -1.0};
        support::Lcg g(1234);
        int merged = 0, merged_scaled = 0, significant = 0;
        for (int r = 0; r < reps; ++r) {
            dvec y(n);
            for (int i = 0; i < n; ++i) y[i] = 10.0 + a[i % F] + g.Normal();
            mixed_model_MT m;
            m.import(y);
            m.set_founder_num(F);
            m.set_design_counts(1, 1);
            m.push_back_X(dvec(n, 1.0));
            m.push_back_U(cols);
            m.push_back_HomoEffects(groups, 1, 0);
            m._var_method = 5;
            if (N > 0) m.gibbs_test(false, N);
            else m.jackknife(false, 1);
            dvec est, se, p;
            ivec sn;
            m.FixedEffect(est, se, p, 0, 0);
            m.EffGrpSN(sn, 0, 0);
            merged += sn[0] == sn[1];
            significant += p[0] <= level && p[1] <= level;
            if (N > 1) merged_scaled += merged_scaled_form(est, se, p, N, level);
        }
        std::printf("%4.1f                  %6.3f          %6.3f                %6.3f\n", d,
                    static_cast<double>(merged) / reps, static_cast<double>(merged_scaled) / reps,
                    static_cast<double>(significant) / reps);
    }
    return 0;
}
