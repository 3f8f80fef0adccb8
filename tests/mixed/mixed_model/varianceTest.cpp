#include "mixed/mixed_model.h"
#include "mixed/DenseReference.h"
#include "mixed/MixedTestData.h"
#include "numeric/StatFunc.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>

#include <omp.h>

namespace {

DenseReference dense_of(const VarianceCase& c, const dmat& X) {
    DenseReference d;
    d.X = X;
    d.y = c.y;
    for (const auto& f : c.factors) d.U.push_back(indicators(f));
    return d;
}

// The first value StatFunc::ran_uniform returns from the seed -5251949.
constexpr double kFirstUniform = 0.29528207997571776;

}  // namespace

// In a balanced design MINQUE(0), MINQUE(1), the two-step method and iterated MINQUE all
// equal the ANOVA estimators.
class BalancedAnova : public ::testing::TestWithParam<int> {};

TEST_P(BalancedAnova, EveryMinqueEqualsAnova) {
    const VarianceCase c = balanced_one_way();
    ModelProbe m;
    build(m, c);
    m._var_method = GetParam();
    m.estimate_variance();
    dvec v;
    m.var_cmp(v);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_NEAR(v[0], c.expected[0], 1e-6 * c.expected[0]);
    EXPECT_NEAR(v[1], c.expected[1], 1e-6 * c.expected[1]);
}

INSTANTIATE_TEST_SUITE_P(Methods, BalancedAnova, ::testing::Values(0, 1, 2, 5), [](const auto& info) {
    switch (info.param) {
        case 0: return std::string("MINQUE0");
        case 1: return std::string("MINQUE1");
        case 2: return std::string("IteratedMINQUE");
        default: return std::string("MINQUE1ThenAtItsEstimates");
    }
});

// Iterated MINQUE converges to REML; it stops when every estimate is within 1 % of its
// prior values, so it agrees with REML to about that.
class IteratedMinqueIsReml : public ::testing::TestWithParam<VarianceCase> {};

TEST_P(IteratedMinqueIsReml, AgreesWithLme4) {
    const VarianceCase& c = GetParam();
    ModelProbe m;
    build(m, c);
    m._var_method = 2;
    m.estimate_variance();
    ASSERT_EQ(m._var.size(), c.expected.size());
    for (std::size_t k = 0; k < c.expected.size(); ++k)
        EXPECT_NEAR(m._var[k], c.expected[k], 0.01 * c.expected[k]) << "component " << k;
}

INSTANTIATE_TEST_SUITE_P(Reml, IteratedMinqueIsReml, ::testing::ValuesIn([] {
                             std::vector<VarianceCase> all = reml_cases();
                             all.insert(all.begin(), unbalanced_one_way());
                             return all;
                         }()),
                         support::ByName());

TEST(Minque, FactoredFormMatchesDenseMinqueAtPriorValues) {
    // Two crossed factors, an intercept and a covariate: the general form of Q.
    const VarianceCase c = reml_cases()[2];
    dvec x(c.y.size());
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::sin(1.0 + i);
    const dmat X{ones(c.y.size()), x};
    ModelProbe m;
    m.import(c.y);
    m.push_back_X(X);
    for (const auto& f : c.factors) m.push_back_U(indicators(f));
    const dvec prior{2.0, 0.7, 1.3};
    m.minque_prior(prior);
    const dvec want = dense_of(c, X).minque(prior);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(m._var[k], want[k], 1e-9 * std::fabs(want[k])) << k;
}

TEST(Minque, SingleColumnForms) {
    const VarianceCase c = unbalanced_one_way();
    const std::size_t n = c.y.size();
    auto fit = [&](const dvec& col) {
        ModelProbe m;
        m.import(c.y);
        m.push_back_X(col);
        m.push_back_U(indicators(c.factors[0]));
        m.minque_prior({1.5, 0.5});
        return m._var;
    };
    const dvec want = dense_of(c, {ones(n)}).minque({1.5, 0.5});
    // any constant column removes the mean exactly like the column of ones
    for (const dvec& v : {fit(ones(n)), fit(dvec(n, 2.5))})
        for (int k = 0; k < 2; ++k) EXPECT_NEAR(v[k], want[k], 1e-10 * want[k]);
    // a single column that is not constant takes the general form
    dvec x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = 1.0 + 0.1 * i;
    const dvec general = dense_of(c, {x}).minque({1.5, 0.5});
    const dvec got = fit(x);
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(got[k], general[k], 1e-9 * std::fabs(general[k]));
}

TEST(Minque, WithoutRandomFactorIsTheSampleVariance) {
    const dvec y{3, 1, 4, 1, 5, 9, 2, 6};
    double mean = 0.0, ss = 0.0;
    for (double v : y) mean += v / 8;
    for (double v : y) ss += (v - mean) * (v - mean);
    for (int method : {0, 1}) {
        ModelProbe m;
        m.import(y);
        m.push_back_X(ones(8));
        m._var_method = method;
        m.estimate_variance();
        ASSERT_EQ(m._var.size(), 1u);
        EXPECT_NEAR(m._var[0], ss / 7, 1e-12);
    }
}

namespace {
// Two crossed factors whose level means all equal the grand mean: both factor
// estimates come out negative.
VarianceCase flat_factors(double shift) {
    VarianceCase c{"flat", {1, 9, 5, 3, 7, 5, 4, 6, 5, 8, 2, 5}, {{1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2},
                                                              {1, 1, 1, 2, 2, 2, 1, 1, 1, 2, 2, 2}}, {}};
    for (double& v : c.y) v += shift;
    return c;
}
}  // namespace

// The floor of small estimates in the trait's units: the standard deviation of y
// times the first value's distance from the mean.
double floor_scale(const dvec& y) {
    double mean = 0.0, ss = 0.0;
    for (double v : y) mean += v / y.size();
    for (double v : y) ss += (v - mean) * (v - mean);
    return std::sqrt(ss / (y.size() - 1)) * std::fabs(y[0] - mean);
}

TEST(SmallEstimates, ReplacedByTheSameValueFromTheFixedSeed) {
    const VarianceCase c = flat_factors(0.0);
    ModelProbe m;
    build(m, c);
    m._var_method = 0;
    m.estimate_variance();
    const double want = floor_scale(c.y) * 1e-5 * kFirstUniform;
    EXPECT_NEAR(m._var[0], want, 1e-12 * want);
    EXPECT_NEAR(m._var[1], want, 1e-12 * want);
    EXPECT_GT(m._var[2], 1.0);
}

struct UnitsCase {
    double shift, factor;
};
class SmallEstimatesInTraitUnits : public ::testing::TestWithParam<UnitsCase> {};

TEST_P(SmallEstimatesInTraitUnits, FollowTheScaleNotTheDistanceFromZero) {
    // The same factors moved far from zero or measured in other units: the replaced
    // estimates scale with the square of the units and ignore the shift, and the
    // effects follow the units (the shift goes to the intercept alone).
    const UnitsCase u = GetParam();
    const VarianceCase base = flat_factors(0.0);
    VarianceCase c = base;
    for (double& v : c.y) v = v * u.factor + u.shift;
    ModelProbe ref, m;
    build(ref, base);
    build(m, c);
    for (ModelProbe* p : {&ref, &m}) {
        p->_var_method = 5;
        p->estimate_variance();
        p->estimate_fixed(true);
    }
    const double f2 = u.factor * u.factor;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(m._var[k], f2 * ref._var[k], 1e-9 * f2 * ref._var[k]) << k;
    EXPECT_NEAR(m._var[0], f2 * floor_scale(base.y) * 1e-5 * kFirstUniform, 1e-9 * m._var[0]);
    EXPECT_NEAR(m._b[0], u.factor * ref._b[0] + u.shift, 1e-9 * (std::fabs(u.shift) + u.factor));
    EXPECT_NEAR(m._b_se[0], u.factor * ref._b_se[0], 1e-9 * u.factor * ref._b_se[0]);
    // the intercept's test is of the mean on the trait's scale: a shift changes it
    if (u.shift == 0.0) EXPECT_NEAR(m._b_p[0], ref._b_p[0], 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Units, SmallEstimatesInTraitUnits,
                         ::testing::Values(UnitsCase{-1.0, 1.0}, UnitsCase{1e6, 1.0}, UnitsCase{1e8, 1.0},
                                           UnitsCase{0.0, 1e-6}, UnitsCase{0.0, 1e3}, UnitsCase{1e6, 1e3}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(EmIteration, EndsAtItsOwnFixedPoint) {
    // The last iteration's estimates lie within 1 % of the prior values it started from,
    // and equal the EM step at those values: var_j = (prior_j^2 s_j +
    // sum over levels of (1 - prior_j [U_j'V^-1U_j]_kk) prior_j) / q_j.
    const VarianceCase c = reml_cases()[2];
    ModelProbe m;
    build(m, c);
    m._var_method = 3;
    m.estimate_variance();
    // The iteration runs on the unit scale: its priors are in those units, and so is y.
    DenseReference d = dense_of(c, {ones(c.y.size())});
    for (double& y : d.y) y = (y - m._unit.centre) / m._unit.scale;
    const double s2 = m._unit.scale * m._unit.scale;
    const dmat Vinv = DenseReference::inverse(d.V(m._prior));
    const dmat Q = d.Q(Vinv);
    const dvec Qy = DenseReference::mul(Q, d.y);
    for (std::size_t j = 0; j < 3; ++j) {
        const double pj = m._prior[j];
        double quad = 0.0, trace = 0.0;
        std::size_t q;
        if (j < 2) {
            const dmat& cols = d.U[j];
            q = cols.size();
            for (const dvec& col : cols) {
                double t = 0.0, ctVc = 0.0;
                const dvec Vc = DenseReference::mul(Vinv, col);
                for (std::size_t i = 0; i < col.size(); ++i) {
                    t += col[i] * Qy[i];
                    ctVc += col[i] * Vc[i];
                }
                quad += t * t;
                trace += (1 - pj * ctVc) * pj;
            }
        } else {
            q = c.y.size();
            for (std::size_t i = 0; i < q; ++i) {
                quad += Qy[i] * Qy[i];
                trace += (1 - pj * Vinv[i][i]) * pj;
            }
        }
        const double want = (pj * pj * quad + trace) / q * s2;
        EXPECT_NEAR(m._var[j], want, 1e-9 * want) << j;
        EXPECT_LE(std::fabs(m._var[j] / s2 - pj) / pj, 0.01) << j;
    }
}

TEST(Minque, IllegalMethodChangesNothing) {
    ModelProbe m;
    build(m, balanced_one_way());
    m.estimate_variance();
    const dvec before = m._var;
    for (int method : {-1, 4, 6}) {
        m._var_method = method;
        EXPECT_EQ(error_text([&] { m.estimate_variance(); }),
                  "Illegal method option of variance estimation!");
        EXPECT_EQ(m._var, before);
    }
}

TEST(Minque, SameEstimatesForAnyThreadCount) {
    // Large enough for the parallel column loops: 600 lines, factors of 30 and 60 levels
    // and a covariate (general form of Q).
    const int n = 600;
    dvec y(n), x(n);
    std::vector<int> a(n), b(n);
    for (int i = 0; i < n; ++i) {
        a[i] = i % 30;
        b[i] = (i * 7) % 60;
        x[i] = std::cos(0.1 * i);
        y[i] = 5.0 + 0.3 * (i % 30) + 0.1 * ((i * 7) % 60) + std::sin(1.7 * i);
    }
    auto fit = [&](int threads) {
        const int before = omp_get_max_threads();
        omp_set_num_threads(threads);
        ModelProbe m;
        m.import(y);
        m.push_back_X(dmat{ones(n), x});
        m.push_back_U(indicators(a));
        m.push_back_U(indicators(b));
        m._var_method = 5;
        m.estimate_variance();
        m.estimate_fixed(true);
        omp_set_num_threads(before);
        dvec all = m._var;
        all.insert(all.end(), m._b.begin(), m._b.end());
        all.insert(all.end(), m._b_se.begin(), m._b_se.end());
        return all;
    };
    EXPECT_EQ(fit(1), fit(4));
}
