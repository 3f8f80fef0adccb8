// Times the variance and covariance components of a trait group the way the
// multiple-trait engines estimate them: options 1, 1, 1 (MINQUE(1)), an intercept and
// four random factors: replication blocks, environments, lines and line by environment.
// For comparison it also fits each trait alone with the single-trait model. Prints
// seconds and the process's peak resident memory.
//
//   bench_mixed_model_MV [observations] [traits] [lines]
//
// Defaults: 2 000 observations (lines x 2 environments x replications), 3 traits,
// 250 lines, so 4 replication blocks.
#include "mixed/mixed_model_MV.h"
#include "support/Lcg.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

double peak_mib() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int t = argc > 2 ? std::atoi(argv[2]) : 3;
    const int lines = argc > 3 ? std::atoi(argv[3]) : 250;
    const int envs = 2, reps = n / (lines * envs);
    if (reps < 1) {
        std::fprintf(stderr, "need at least lines x 2 observations\n");
        return 1;
    }
    const int m = lines * envs * reps;

    // Design columns: block (replication within environment), environment, line, line x environment.
    dmat block(static_cast<std::size_t>(envs * reps), dvec(m, 0.0)), env(envs, dvec(m, 0.0)),
        line(static_cast<std::size_t>(lines), dvec(m, 0.0)), line_env(static_cast<std::size_t>(lines * envs), dvec(m, 0.0));
    support::Lcg g(7);
    dmat effects(static_cast<std::size_t>(t));
    dmat Y(static_cast<std::size_t>(t), dvec(m));
    dvec le(static_cast<std::size_t>(lines)), lee(static_cast<std::size_t>(lines * envs));
    for (double& v : le) v = g.Normal();
    for (double& v : lee) v = 0.5 * g.Normal();
    int i = 0;
    for (int e = 0; e < envs; ++e)
        for (int r = 0; r < reps; ++r)
            for (int l = 0; l < lines; ++l, ++i) {
                block[e * reps + r][i] = 1.0;
                env[e][i] = 1.0;
                line[l][i] = 1.0;
                line_env[l * envs + e][i] = 1.0;
                for (int k = 0; k < t; ++k)
                    Y[k][i] = 10.0 * (k + 1) + e + 0.2 * r + (1.0 - 0.4 * k) * le[l] + lee[l * envs + e] + g.Normal();
            }

    auto design = [&](mixed_model& model) {
        model.push_back_X(dvec(m, 1.0));
        model.push_back_U(block);
        model.push_back_U(env);
        model.push_back_U(line);
        model.push_back_U(line_env);
        model._var_method = 1;
        model._fixed_method = 1;
        model._rand_method = 1;
    };

    const double base = peak_mib();
    auto t0 = std::chrono::steady_clock::now();
    mixed_model_MV group;
    group.import_data(Y);
    design(group);
    group.estimate_variance();
    dmat v;
    group.var_cmp(v);
    const double group_sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double group_peak = peak_mib();

    t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < t; ++k) {
        mixed_model single;
        single.import(Y[k]);
        design(single);
        single.estimate_variance();
    }
    const double single_sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    std::printf("n=%d, %d traits, 4 random factors (%d + %d + %d + %d columns): group %.2f s, peak %.1f MiB "
                "(%.1f MiB before the fit); %d single-trait fits %.2f s\n",
                m, t, envs * reps, envs, lines, lines * envs, group_sec, group_peak, base, t, single_sec);
    std::printf("line variances %.3f %.3f %.3f, line covariance (0,1) %.3f\n", v[2][0], v[2][1],
                t > 2 ? v[2][2] : 0.0, v[2][t]);
    return 0;
}
