#include "mixed/mixed_model.h"
#include "mixed/MixedTestData.h"
#include "mixed/DenseReference.h"
#include "numeric/StatFunc.h"
#include "support/CaseName.h"
#include "support/ErrorText.h"
#include "base/BuildFamily.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

// n observations of an intercept model with one two-level factor.
void two_groups(mixed_model& m, int n) {
    dvec y(n);
    std::vector<int> g(n);
    for (int i = 0; i < n; ++i) {
        g[i] = i % 2 + 1;
        y[i] = 10.0 + (i % 2) * 1.5 + std::sin(3.0 * i);
    }
    m.import(y);
    m.push_back_X(ones(n));
    m.push_back_U(indicators(g));
}

}  // namespace

struct BlockCase {
    int n, g;
    bool accepted;
};
class JackknifeBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(JackknifeBlocks, NeedsFiveRefits) {
    const BlockCase c = GetParam();
    ModelProbe m;
    two_groups(m, c.n);
    const std::string msg = error_text([&] { m.jackknife(false, c.g); });
    EXPECT_EQ(msg, c.accepted ? "" : "Too few jackknife sampling times!");
    // the full-data design and fit are back in any case
    EXPECT_EQ(m._n, c.n);
    EXPECT_EQ(m._q.back(), c.n);
    EXPECT_EQ(m._U_nnz, (ivec{(c.n + 1) / 2, c.n / 2}));
    EXPECT_EQ(m._b_se.size(), c.accepted ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, JackknifeBlocks,
                         ::testing::Values(BlockCase{10, 2, true}, BlockCase{8, 2, false},
                                           BlockCase{9, 2, true}, BlockCase{6, 6, false},
                                           BlockCase{6, 10, false}, BlockCase{5, 1, true}),
                         support::CaseNames([](const BlockCase& c) { return support::Label(c.n, "observations", c.g, "per_group"); }));

TEST(Jackknife, GroupSizeBelowOneIsRefused) {
    ModelProbe m;
    two_groups(m, 10);
    EXPECT_EQ(error_text([&] { m.jackknife(false, 0); }),
              "The group size must be at least 1! mixed_model::jackknife");
}

TEST(Jackknife, StandardErrorsFromTheRefitsWithoutEachBlock) {
    const VarianceCase c = unbalanced_one_way();
    ModelProbe m;
    build(m, c);
    m._var_method = 5;
    m.jackknife(true, 3);

    // Refit by hand without each block of 3 lines (the last block has one line).
    const std::size_t n = c.y.size();
    dvec b;
    dmat e;
    for (std::size_t start = 0; start < n; start += 3) {
        VarianceCase r{"reduced", {}, {{}}, {}};
        for (std::size_t i = 0; i < n; ++i)
            if (i < start || i >= start + 3) {
                r.y.push_back(c.y[i]);
                r.factors[0].push_back(c.factors[0][i]);
            }
        ModelProbe part;
        part.import(r.y);
        part.push_back_X(ones(r.y.size()));
        // keep all four levels as columns, even a level the block removed entirely
        dmat cols(4, dvec(r.y.size(), 0.0));
        for (std::size_t i = 0; i < r.y.size(); ++i) cols[r.factors[0][i] - 1][i] = 1.0;
        part.push_back_U(cols);
        part._var_method = 5;
        part.estimate_variance();
        part.estimate_fixed(false);
        part._rand_method = 1;
        part.predict_random_effects();
        b.push_back(part._b[0]);
        e.push_back(part._e[0]);
    }
    const double k = static_cast<double>(b.size());
    auto check = [&](double full, const dvec& refits, double se, double p) {
        double mean = 0.0, ss = 0.0;
        for (double x : refits) mean += x / k;
        for (double x : refits) ss += (x - mean) * (x - mean);
        const double want_se = std::sqrt((k - 1) / k * ss);
        EXPECT_NEAR(se, want_se, 1e-9 * want_se);
        const double t = std::fabs(k * full - (k - 1) * mean) / want_se;
        EXPECT_NEAR(p, StatFunc::tprob(k - 1, t), 1e-9);
    };
    double est, se, p;
    m.output_b(est, se, p, 0);
    check(est, b, se, p);
    dvec ef, ese, ep;
    m.output_e(ef, ese, ep, 1);
    for (std::size_t j = 0; j < 4; ++j) {
        dvec r;
        for (const dvec& x : e) r.push_back(x[j]);
        check(ef[j], r, ese[j], ep[j]);
    }
}

TEST(Jackknife, WithoutRandomPredictionLeavesNoPredictionsToRead) {
    ModelProbe m;
    two_groups(m, 12);
    m.gibbs_test(false, 3);
    m.jackknife(false, 1);
    dvec e, se, p;
    EXPECT_THROW(m.output_e(e, se, p, 1), kels::Error);
    double b, bse, bp;
    m.output_b(b, bse, bp, 0);
    EXPECT_GT(bse, 0.0);
}

TEST(Gibbs, SampleSizeMustBePositive) {
    for (int N : {0, -5}) {
        ModelProbe m;
        two_groups(m, 10);
        EXPECT_EQ(error_text([&] { m.gibbs_test(false, N); }),
                  "The Gibbs sample size must be positive! mixed_model::gibbs_test");
    }
}

TEST(Gibbs, RepeatsExactlyForEveryNewModel) {
    auto run = [](bool resample) {
        ModelProbe m;
        build(m, reml_cases()[2]);
        m._var_method = 0;  // the test sets its own options
        m.gibbs_test(resample, 50);
        EXPECT_EQ(m._var_method, 5);
        EXPECT_EQ(m._fixed_method, 1);
        EXPECT_EQ(m._rand_method, 1);
        std::vector<dvec> all{m._b, m._b_se, m._b_p, m._var, m._var_se, m._var_p};
        for (std::size_t u = 0; u < 2; ++u) {
            all.push_back(m._e[u]);
            all.push_back(m._e_se[u]);
            all.push_back(m._e_p[u]);
        }
        return all;
    };
    for (bool resample : {false, true}) EXPECT_EQ(run(resample), run(resample)) << resample;
}

TEST(Gibbs, SeedRunsOnAcrossCallsOnOneObject) {
    ModelProbe m;
    two_groups(m, 12);
    m.gibbs_test(false, 5);
    const dvec first = m._b;
    m.gibbs_test(false, 5);
    EXPECT_NE(m._b, first);
}

// A backcross-like design: an intercept and two uncoded 0/1 columns (each moves with
// the intercept), y from a fixed formula; R 4.2's lm(y ~ x1 + x2) on the same values
// gives the estimates and standard errors below, residual variance 0.176294911604.
struct CodedDesign {
    dvec y, x1, x2;
};
CodedDesign coded_design() {
    CodedDesign d;
    for (int i = 0; i < 60; ++i) {
        d.x1.push_back((i * 7) % 11 < 5 ? 1.0 : 0.0);
        d.x2.push_back((i * 5 + 3) % 13 < 6 ? 1.0 : 0.0);
        d.y.push_back(3.0 + 1.5 * d.x1.back() - 0.8 * d.x2.back() + 0.7 * std::sin(2.3 * i));
    }
    return d;
}
const dvec kLmEstimate{3.231409553871, 0.938273302535, -0.751214521761};
const dvec kLmSe{0.0849893775414, 0.1104005896041, 0.1100921213019};
constexpr double kLmResidualVariance = 0.176294911604;

// The chain's standard errors are posterior standard deviations, estimated from 20 000
// kept sweeps: their Monte-Carlo error is about 1 %.
constexpr double kMonteCarlo = 0.03;

TEST(Gibbs, FixedEffectsGetTheLeastSquaresStandardErrors) {
    // With fixed columns alone the posterior of b at the residual variance s2 is
    // N(b_ols, s2 (X'X)^-1): estimates and standard errors are lm's. The conditional
    // variance of b_k alone, s2 / (X'X)[k][k], leaves out how b_k moves with the
    // intercept and the other column, and is a third too small here.
    const CodedDesign d = coded_design();
    ModelProbe m;
    m.import(d.y);
    m.push_back_X(ones(d.y.size()));
    m.push_back_X(d.x1);
    m.push_back_X(d.x2);
    m.gibbs_test(false, 20000);
    ASSERT_EQ(m._var.size(), 1u);
    EXPECT_NEAR(m._var[0], kLmResidualVariance, 1e-9);
    dmat W, A;
    m.build_mme(W, A);
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(m._b[j], kLmEstimate[j], 0.05 * kLmSe[j]);
        EXPECT_NEAR(m._b_se[j], kLmSe[j], kMonteCarlo * kLmSe[j]);
        EXPECT_LT(std::sqrt(m._var[0] / A[j][j]), 0.8 * kLmSe[j]);
        EXPECT_NEAR(m._b_p[j], StatFunc::tprob(20000, m._b[j] / m._b_se[j]), 1e-12);
    }
}

TEST(Gibbs, LargeRandomEffectsGetTheLeastSquaresStandardErrors) {
    // The same columns as random factors of one level each: their variances are large
    // against the residual's, so the prediction barely shrinks and the standard errors
    // are those of least squares with the columns fixed.
    const CodedDesign d = coded_design();
    ModelProbe m;
    m.import(d.y);
    m.push_back_X(ones(d.y.size()));
    m.push_back_U(dmat{d.x1});
    m.push_back_U(dmat{d.x2});
    m.gibbs_test(false, 20000);
    ASSERT_EQ(m._var.size(), 3u);
    ASSERT_LT(m._var[2] / m._var[0], 0.25);
    ASSERT_LT(m._var[2] / m._var[1], 0.5);
    EXPECT_NEAR(m._b_se[0], kLmSe[0], 0.05 * kLmSe[0]);
    for (int u = 0; u < 2; ++u) {
        SCOPED_TRACE(u);
        EXPECT_NEAR(m._e_se[u][0], kLmSe[u + 1], 0.05 * kLmSe[u + 1]);
    }
}

TEST(Gibbs, StandardErrorsArePredictionErrorsOfTheMixedModelEquations) {
    // Any variance ratio: the chain's posterior variance of every unknown is its
    // prediction error variance, s2_e times the diagonal of the inverse of the
    // mixed-model equations' matrix [X'X X'U; U'X U'U + s2_e / s2_u I], written out
    // densely here.
    const VarianceCase c = unbalanced_one_way();
    ModelProbe m;
    build(m, c);
    const CodedDesign d = coded_design();
    m.push_back_X(dvec(d.x1.begin(), d.x1.begin() + static_cast<std::ptrdiff_t>(c.y.size())));
    m.gibbs_test(false, 20000);
    dmat W, C;
    const int n_unknowns = m.build_mme(W, C);
    ASSERT_EQ(m._nf, 1);
    for (int k = m._p; k < n_unknowns; ++k) C[k][k] += m._var[1] / m._var[0];
    const dmat Cinv = DenseReference::inverse(C);
    for (int j = 0; j < m._p; ++j) {
        SCOPED_TRACE(j);
        const double pev = std::sqrt(m._var[1] * Cinv[j][j]);
        EXPECT_NEAR(m._b_se[j], pev, kMonteCarlo * pev);
    }
    for (int l = 0; l < m._q[0]; ++l) {
        SCOPED_TRACE(l);
        const double pev = std::sqrt(m._var[1] * Cinv[m._p + l][m._p + l]);
        EXPECT_NEAR(m._e_se[0][l], pev, kMonteCarlo * pev);
    }
}

TEST(Gibbs, MeansApproachTheMixedModelSolution) {
    // With many samples the averaged conditional means settle at the solution of the
    // mixed-model equations (GLS and LUP at the estimates).
    ModelProbe m;
    build(m, unbalanced_one_way());
    m._var_method = 5;
    m.estimate_variance();
    m.estimate_fixed(true);
    const double gls = m._b[0], gls_se = m._b_se[0];
    m.gibbs_test(false, 2000);
    EXPECT_NEAR(m._b[0], gls, 0.1 * gls_se);
}

TEST(Gibbs, ResamplingDrawsTheVarianceComponents) {
    ModelProbe m;
    build(m, reml_cases()[1]);
    m.gibbs_test(true, 400);
    ASSERT_EQ(m._var_se.size(), 2u);
    for (int c = 0; c < 2; ++c) {
        EXPECT_GT(m._var[c], 0.0);
        EXPECT_GT(m._var_se[c], 0.0);
        EXPECT_GE(m._var_p[c], 0.0);
        EXPECT_LE(m._var_p[c], 1.0);
    }
    // the residual's posterior mean lies near the REML value
    EXPECT_NEAR(m._var[1], reml_cases()[1].expected[1], 0.3 * reml_cases()[1].expected[1]);
}

TEST(Gibbs, ProgressLinesOnTheConsole) {
    ModelProbe m;
    two_groups(m, 10);
    testing::internal::CaptureStdout();
    m.gibbs_test(false, 1);
    const std::string out = testing::internal::GetCapturedStdout();
#ifdef KELS_CPU_ONLY
    EXPECT_EQ(out, "");
#else
    EXPECT_EQ(out, "GPU computing for MINQUE,GLS,LUP begin......\n\n"
                   "GPU computing for MINQUE,GLS,LUP complete! \n\n");
#endif
}
