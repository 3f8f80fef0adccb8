/*
 * Checks fixed-effect estimates, their tests and the random-effect predictions of the mixed model,
 * mostly against dense matrix formulas. A shared design is loaded into both the model and a dense
 * reference. Tests either set the variances by hand before calling a solver or run the variance
 * estimation first, because later steps read the variances, prior values and unit scale it leaves
 * in the model. Predictions share _e, so each kind is checked before the next one is computed.
 */
#include "mixed/mixed_model.h"
#include "mixed/DenseReference.h"
#include "mixed/MixedTestData.h"
#include "numeric/StatFunc.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Intercept, a covariate and two crossed random factors (40 observations).
struct TwoFactorModel {
    // The third case has factors of 5 and 3 levels; its y and level lists are used here, with a
    // covariate added to the intercept.
    VarianceCase c = reml_cases()[2];
    dmat X;
    DenseReference dense;
    TwoFactorModel() {
        dvec x(c.y.size());
        for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::cos(0.3 * i);
        X = {ones(c.y.size()), x};
        dense.X = X;
        dense.y = c.y;
        for (const auto& f : c.factors) dense.U.push_back(indicators(f));
    }
    // Factors go in the same order as in the dense reference, which fixes the order of _var and
    // _e: first factor, second factor, residual.
    void build(ModelProbe& m) const {
        m.import(c.y);
        m.push_back_X(X);
        for (const auto& f : c.factors) m.push_back_U(indicators(f));
    }
};

}  // namespace

TEST(Gls, EqualsTheClosedFormAtGivenVariances) {
    const TwoFactorModel t;
    ModelProbe m;
    t.build(m);
    // Stands for V = 2.0 U1U1' + 0.5 U2U2' + 0.8 I, with the residual variance last.
    m._var = {2.0, 0.5, 0.8};
    m._var_method = 1;  // rebuild V^-1 at _var
    m.gls(true);
    const dvec want = t.dense.gls(m._var);
    const dmat G = t.dense.G(DenseReference::inverse(t.dense.V(m._var)));
    // 40 observations less the two fixed columns leave 38 degrees of freedom for the t test.
    const double df = 40 - 2;
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(m._b[i], want[i], 1e-9 * std::fabs(want[i])) << i;
        EXPECT_NEAR(m._b_se[i], std::sqrt(G[i][i]), 1e-9 * std::sqrt(G[i][i])) << i;
        EXPECT_DOUBLE_EQ(m._b_t[i], m._b[i] / m._b_se[i]);
        EXPECT_DOUBLE_EQ(m._b_p[i], StatFunc::tprob(df, m._b_t[i]));
    }
}

TEST(Gls, IteratedMethodUsesTheLastPriorValues) {
    const TwoFactorModel t;
    for (int method : {2, 5}) {
        ModelProbe m;
        t.build(m);
        m._var_method = method;
        m.estimate_variance();
        m.estimate_fixed(false);
        // Method 2 keeps the V^-1 of its last iteration, made at _prior, while method 5 ends with
        // one at _var. _prior is on the estimation's unit scale and _var in the trait's units, but
        // a common factor of V cancels in the GLS estimate, so either can be passed as it stands.
        const dvec want = t.dense.gls(method == 2 ? m._prior : m._var);
        for (int i = 0; i < 2; ++i) EXPECT_NEAR(m._b[i], want[i], 1e-9 * std::fabs(want[i])) << method;
    }
}

TEST(Gls, UnbalancedMeanMatchesReml) {
    ModelProbe m;
    build(m, unbalanced_one_way());
    m._var_method = 2;
    m.estimate_variance();
    m.estimate_fixed(true);
    EXPECT_NEAR(m._b[0], kUnbalancedRemlMean, 1e-3);
}

TEST(Ols, LeastSquaresWithSandwichVariance) {
    const TwoFactorModel t;
    ModelProbe m;
    t.build(m);
    // ols(true) takes these variances as given; they affect the standard errors, not the
    // least-squares estimates.
    m._var = {2.0, 0.5, 0.8};
    m.ols(true);
    // b = (X'X)^-1 X'y; cov(b) = H V H' with H = (X'X)^-1 X'
    const dmat Xr = t.dense.Xrows(), Xt = DenseReference::transpose(Xr);
    const dmat H = DenseReference::mul(DenseReference::inverse(DenseReference::mul(Xt, Xr)), Xt);
    const dvec b = DenseReference::mul(H, t.c.y);
    const dmat cov = DenseReference::mul(DenseReference::mul(H, t.dense.V(m._var)), DenseReference::transpose(H));
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(m._b[i], b[i], 1e-10 * std::fabs(b[i]));
        EXPECT_NEAR(m._b_se[i], std::sqrt(cov[i][i]), 1e-10 * std::sqrt(cov[i][i]));
    }
}

// The same object passes through both failures: first there is no fixed column, then there is one
// but _var is still empty. Variances are needed only when standard errors are requested.
TEST(Ols, NeedsFixedColumnsAndVariances) {
    ModelProbe m;
    m.import({1, 2, 3});
    EXPECT_EQ(error_text([&] { m.ols(false); }), "The column number of A matrix is zero! MatFunc::At_A");
    m.push_back_X(ones(3));
    EXPECT_EQ(error_text([&] { m.ols(true); }), "No variance found! mixed_model::ols");
}

TEST(FixedTests, DegreesOfFreedomFromObservationsAndColumns) {
    // n = p + 1: one degree of freedom; n = p: none, so P = 1 instead of NaN.
    struct DfCase { dvec y, x; };
    for (const DfCase& c : {DfCase{{1.0, 2.5, 2.0}, {0.0, 1.0, 3.0}}, DfCase{{1.0, 2.5}, {0.0, 1.0}}}) {
        ModelProbe m;
        m.import(c.y);
        m.push_back_X(dmat{ones(c.y.size()), c.x});
        m._var_method = 0;
        m.estimate_variance();
        m.estimate_fixed(true);
        for (int i = 0; i < 2; ++i) {
            if (c.y.size() == 2) EXPECT_EQ(m._b_p[i], 1.0) << i;
            else EXPECT_DOUBLE_EQ(m._b_p[i], StatFunc::tprob(1, m._b_t[i])) << i;
        }
    }
}

TEST(FixedTests, VanishingStandardErrorIsNeverSignificant) {
    ModelProbe m;
    m.import({-2, -1, 0, 1, 2});
    m.push_back_X(dmat{ones(5), {-2, -1, 0, 1, 2}});
    // The covariate is centred with a sum of squares of 10, so the slope's standard error is
    // sqrt(1e-34 / 10), about 3.2e-18. Dividing the slope of 1 by it would give a t near 3e17;
    // below the double machine epsilon the test must report t = 0 and P = 1 instead.
    m._var = {1e-34};
    m._var_method = 1;
    m.gls(true);
    EXPECT_NEAR(m._b[1], 1.0, 1e-12);
    EXPECT_LT(m._b_se[1], 2.220446049250313e-16);
    EXPECT_EQ(m._b_t[1], 0.0);
    EXPECT_EQ(m._b_p[1], 1.0);
}

TEST(Prediction, AtTheEstimatesLupAndAup) {
    const TwoFactorModel t;
    ModelProbe m;
    t.build(m);
    m._var_method = 5;
    m.estimate_variance();

    // LUP: prior_u U_u'Qy with Q of the last MINQUE, made at _prior; the steps work on
    // the unit scale of the estimation (y centred and scaled, variances in its units).
    dvec z = t.c.y;
    // Centring alone would not change Qy, because X holds the intercept and QX = 0; the division
    // by the scale does.
    for (double& v : z) v = (v - m._unit.centre) / m._unit.scale;
    const double s2 = m._unit.scale * m._unit.scale;
    // Only _var needs converting, by the square of the scale, since _prior is still on the unit
    // scale after the estimation.
    for (double& v : m._var) v /= s2;
    m.predict_lup();
    const dmat Qp = t.dense.Q(DenseReference::inverse(t.dense.V(m._prior)));
    const dvec Qpy = DenseReference::mul(Qp, z);
    for (std::size_t u = 0; u < 2; ++u)
        for (std::size_t j = 0; j < t.dense.U[u].size(); ++j) {
            double want = 0.0;
            for (std::size_t i = 0; i < 40; ++i) want += t.dense.U[u][j][i] * Qpy[i];
            want *= m._prior[u];
            // The added 1e-3 keeps the tolerance from vanishing when a level's prediction is close
            // to zero.
            EXPECT_NEAR(m._e[u][j], want, 1e-9 * (std::fabs(want) + 1e-3));
        }

    // AUP: each factor's predictions rescaled to a sum of squares of (q_u - 1) s2_u.
    m.predict_aup();
    // With 5 and 3 levels the sums of squares must be 4 and 2 times the factor's variance.
    for (std::size_t u = 0; u < 2; ++u) {
        double ss = 0.0;
        for (double x : m._e[u]) ss += x * x;
        const double q = static_cast<double>(t.dense.U[u].size());
        EXPECT_NEAR(ss, (q - 1) * m._var[u], 1e-9 * m._var[u]);
    }

    // At the estimates: s2_u U_u'Qy with Q rebuilt at _var, here in the trait's units.
    for (double& v : m._var) v *= s2;
    // _var has to be back in the trait's units before this call, because Q is now rebuilt from it
    // and compared with a reference using the untransformed y.
    m.predict_est();
    const dmat Qv = t.dense.Q(DenseReference::inverse(t.dense.V(m._var)));
    const dvec Qvy = DenseReference::mul(Qv, t.c.y);
    // _e[2] follows the two factors and holds the residual predictions, one per observation.
    for (std::size_t j = 0; j < 40; ++j)
        EXPECT_NEAR(m._e[2][j], m._var[2] * Qvy[j], 1e-9 * (std::fabs(m._var[2] * Qvy[j]) + 1e-6));
    for (std::size_t j = 0; j < t.dense.U[0].size(); ++j) {
        double want = 0.0;
        for (std::size_t i = 0; i < 40; ++i) want += t.dense.U[0][j][i] * Qvy[i];
        EXPECT_NEAR(m._e[0][j], m._var[0] * want, 1e-9 * (std::fabs(m._var[0] * want) + 1e-6));
    }
}

TEST(Prediction, AupOfATwoLevelFactorHasSumOfSquaresSigma2) {
    ModelProbe m;
    m.import({4.1, 5.2, 3.9, 6.3, 6.8, 7.1});
    m.push_back_X(ones(6));
    m.push_back_U(indicators({1, 1, 1, 2, 2, 2}));
    m.estimate_variance();
    m.predict_aup();
    // With q = 2 the factor (q - 1) is 1. The two effects are opposite in sign because of the
    // intercept, so each has size sqrt(_var[0] / 2).
    EXPECT_NEAR(m._e[0][0] * m._e[0][0] + m._e[0][1] * m._e[0][1], m._var[0], 1e-12 * m._var[0]);
}

TEST(Prediction, AupWithZeroPriorGivesZeroPredictions) {
    // After MINQUE(0) the factors' prior values are 0: LUP predicts 0 and AUP keeps 0.
    ModelProbe m;
    build(m, balanced_one_way());
    m._var_method = 0;
    m.estimate_variance();
    m.predict_aup();
    // A zero sum of squares cannot be rescaled by division; a NaN from 0 / 0 would fail this
    // comparison.
    for (double x : m._e[0]) EXPECT_EQ(x, 0.0);
}

TEST(MethodOptions, IllegalValuesAreRefused) {
    ModelProbe m;
    build(m, balanced_one_way());
    m._fixed_method = 2;
    EXPECT_EQ(error_text([&] { m.estimate_fixed(true); }),
              "Illegal method option for fixed effect estimation!");
    // Back to a legal value, so that the next refusal can come only from the random-prediction
    // option. Groups of 1 among 20 observations give 20 refits, enough to pass the jackknife's own
    // size checks.
    m._fixed_method = 1;
    m._rand_method = 3;
    EXPECT_EQ(error_text([&] { m.jackknife(true, 1); }), "Illegal method option for random prediction!");
}
