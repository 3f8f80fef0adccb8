#include "mixed/mixed_model_MV.h"
#include "DenseReference.h"
#include "MixedTestData.h"
#include "numeric/StatFunc.h"
#include "support/Lcg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Three traits on 4 blocks x 12 lines (48 observations): the second trait shares the
// first's line effects, the third carries them with the opposite sign, so the line
// covariances of the pairs (0,2) and (1,2) are negative.
struct Group {
    dmat Y;
    std::vector<int> block, line;
};

Group three_traits() {
    support::Lcg g(2026);
    Group d;
    dvec be(4), le(12), lh(12);
    for (double& v : be) v = 1.5 * g.Normal();
    for (double& v : le) v = 2.0 * g.Normal();
    for (double& v : lh) v = 1.2 * g.Normal();
    d.Y.assign(3, dvec());
    for (int b = 0; b < 4; ++b)
        for (int l = 0; l < 12; ++l) {
            d.block.push_back(b + 1);
            d.line.push_back(l + 1);
            d.Y[0].push_back(20.0 + be[b] + le[l] + g.Normal());
            d.Y[1].push_back(8.0 + 0.5 * be[b] + 0.7 * le[l] + lh[l] + 0.8 * g.Normal());
            d.Y[2].push_back(15.0 - 0.6 * le[l] + lh[l] + 0.9 * g.Normal());
        }
    return d;
}

template <class Model>
void design(Model& m, const Group& d) {
    m.push_back_X(ones(d.block.size()));
    m.push_back_U(indicators(d.block));
    m.push_back_U(indicators(d.line));
}

void load(mixed_model& m, const dvec& y) { m.import(y); }
void load(mixed_model_MV& m, const dmat& Y) { m.import_data(Y); }

// The design of d fitted to y (one trait, or the group's rows) by MINQUE(method): the
// variance components of one trait, or the component lists of the group.
template <class Model, class Components, class Response>
Components fit(const Group& d, const Response& y, int method) {
    Model m;
    load(m, y);
    design(m, d);
    m._var_method = method;
    m.estimate_variance();
    Components v;
    m.var_cmp(v);
    return v;
}

dvec single_trait(const Group& d, const dvec& y, int method) { return fit<mixed_model, dvec>(d, y, method); }
dmat group_fit(const Group& d, int method) { return fit<mixed_model_MV, dmat>(d, d.Y, method); }

dvec sum(const dvec& a, const dvec& b) {
    dvec s(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) s[i] = a[i] + b[i];
    return s;
}

// The row of the pair (i, j), i < j, in a list of t traits.
std::size_t pair_row(std::size_t i, std::size_t j, std::size_t t) {
    std::size_t row = t;
    for (std::size_t a = 0; a < i; ++a) row += t - 1 - a;
    return row + (j - i - 1);
}


}  // namespace

class MinqueBilinear : public ::testing::TestWithParam<int> {};

// At given priors MINQUE is linear in the quadratic forms, so the covariance of two traits
// is [var(y_i + y_j) - var(y_i) - var(y_j)] / 2 from the single-trait model, on data where
// no single-trait estimate is small enough to be replaced.
TEST_P(MinqueBilinear, CovariancesFromSingleTraitFitsOfSums) {
    const int method = GetParam();
    const Group d = three_traits();
    const dmat v = group_fit(d, method);
    ASSERT_EQ(v.size(), 3u);  // blocks, lines, residual
    for (const dvec& c : v) ASSERT_EQ(c.size(), 6u);

    std::vector<dvec> single;
    for (const dvec& y : d.Y) single.push_back(single_trait(d, y, method));
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t c = 0; c < 3; ++c) {
            ASSERT_GT(single[i][c], std::fabs(d.Y[i][0]) * 1e-8) << "a replaced estimate";
            EXPECT_NEAR(v[c][i], single[i][c], 1e-9 * single[i][c]);
        }
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = i + 1; j < 3; ++j) {
            const dvec both = sum(d.Y[i], d.Y[j]);
            const dvec s = single_trait(d, both, method);
            for (std::size_t c = 0; c < 3; ++c) {
                SCOPED_TRACE("pair " + std::to_string(i) + std::to_string(j) + " component " + std::to_string(c));
                ASSERT_GT(s[c], std::fabs(both[0]) * 1e-8) << "a replaced estimate";
                const double cov = (s[c] - single[i][c] - single[j][c]) / 2.0;
                EXPECT_NEAR(v[c][pair_row(i, j, 3)], cov, 1e-9 * (s[c] + single[i][c] + single[j][c]));
            }
        }
    // The line covariances with the third trait are negative, and stay so.
    EXPECT_LT(v[1][pair_row(0, 2, 3)], 0.0);
    EXPECT_LT(v[1][pair_row(1, 2, 3)], 0.0);
    EXPECT_GT(v[1][pair_row(0, 1, 3)], 0.0);
}

INSTANTIATE_TEST_SUITE_P(Minque01, MinqueBilinear, ::testing::Values(0, 1),
                         [](const auto& info) { return "MINQUE" + std::to_string(info.param); });

TEST(MixedModelMV, OnlyResidualIsTheSampleCovariance) {
    // Intercept only: Q = I - J/n and tr(QQ) = n - 1, so every entry is the sample
    // (co)variance with divisor n - 1.
    const dmat Y = {{3.1, 2.4, 5.6, 4.4, 3.9, 6.1}, {1.0, 0.2, 1.9, 1.1, 0.7, 2.5}};
    mixed_model_MV m;
    m.import_data(Y);
    m.push_back_X(ones(6));
    m.estimate_variance();
    dmat v;
    m.var_cmp(v);
    ASSERT_EQ(v.size(), 1u);
    auto cov = [&](std::size_t a, std::size_t b) {
        double ma = 0, mb = 0, s = 0;
        for (int i = 0; i < 6; ++i) ma += Y[a][i] / 6, mb += Y[b][i] / 6;
        for (int i = 0; i < 6; ++i) s += (Y[a][i] - ma) * (Y[b][i] - mb);
        return s / 5;
    };
    EXPECT_NEAR(v[0][0], cov(0, 0), 1e-12);
    EXPECT_NEAR(v[0][1], cov(1, 1), 1e-12);
    EXPECT_NEAR(v[0][2], cov(0, 1), 1e-12);
}

// A trait whose block variance comes out negative: that variance is replaced exactly as
// the single-trait model replaces it (scale from the trait's own first value, or its
// spread when that is 0), while the covariances keep the MINQUE value, negative or not.
TEST(MixedModelMV, ReplacesSmallVariancesOnlyNotCovariances) {
    Group d;
    support::Lcg g(7);
    dvec le(6);
    for (double& v : le) v = g.Normal();
    d.Y.assign(2, dvec());
    for (int b = 0; b < 3; ++b)
        for (int l = 0; l < 6; ++l) {
            d.block.push_back(b + 1);
            d.line.push_back(l + 1);
            d.Y[0].push_back(5.0 + 2.0 * le[l] + 0.3 * g.Normal());
            d.Y[1].push_back(-1.5 * le[l] + 0.4 * g.Normal());
        }
    d.Y[1][0] = 0.0;  // first value 0: the scale falls back to the trait's spread

    for (int method : {0, 1}) {
        SCOPED_TRACE("MINQUE" + std::to_string(method));
        const dmat v = group_fit(d, method);
        DenseReference dense{{ones(18)}, {indicators(d.block), indicators(d.line)}, {}};
        const dvec prior = method == 0 ? dvec{0.0, 0.0, 1.0} : dvec{1.0, 1.0, 1.0};
        auto raw = [&](const dvec& y) {
            dense.y = y;
            return dense.minque(prior);
        };
        const dvec r0 = raw(d.Y[0]), r1 = raw(d.Y[1]), r01 = raw(sum(d.Y[0], d.Y[1]));
        const dvec single1 = single_trait(d, d.Y[1], method);
        bool replaced = false;
        for (std::size_t c = 0; c < 3; ++c) {
            EXPECT_NEAR(v[c][2], (r01[c] - r0[c] - r1[c]) / 2.0, 1e-9 * (std::fabs(r01[c]) + r0[c] + std::fabs(r1[c])));
            EXPECT_NEAR(v[c][1], single1[c], 1e-12 * single1[c]);
            if (r1[c] < 0.0) {
                replaced = true;
                EXPECT_GT(v[c][1], 0.0);
                EXPECT_LT(v[c][1], 1e-4);
            }
        }
        EXPECT_TRUE(replaced) << "the data should give a negative variance estimate";
        EXPECT_LT(v[1][2], 0.0);  // the line covariance is negative and stays so
    }
}

TEST(MixedModelMV, RefusedCallsAndInputs) {
    const Group d = three_traits();
    mixed_model_MV m;
    EXPECT_EQ(error_text([&] { m.import_data({}); }), "\"Y\" is a empty vector! mixed_model::import");
    EXPECT_EQ(error_text([&] { m.import_data({{1.0, 2.0}, {1.0}}); }),
              "The size of Y is mismatch! mixed_model_MV::import_data");
    dmat v;
    EXPECT_EQ(error_text([&] { m.var_cmp(v); }), "No variance found! mixed_model::var_cmp");
    m.import_data(d.Y);
    design(m, d);
    for (int method : {2, 3, 5, -1})
        EXPECT_EQ(error_text([&] {
                      m._var_method = method;
                      m.estimate_variance();
                  }),
                  "Illegal method option of variance estimation for multiple traits!")
            << method;
    m._var_method = 1;
    m.estimate_variance();
    // The single-trait results do not exist for a group.
    dvec one;
    double b = 0, se = 0, p = 0;
    dvec e, ese, ep;
    EXPECT_EQ(error_text([&] { m.var_cmp(one); }), "No variance found! mixed_model::var_cmp");
    EXPECT_EQ(error_text([&] { m.estimate_fixed(true); }),
              "A trait group has no fixed-effect estimates! mixed_model_MV::estimate_fixed");
    EXPECT_EQ(error_text([&] { m.jackknife(true, 1); }),
              "A trait group has no fixed-effect estimates! mixed_model_MV::estimate_fixed");
    EXPECT_EQ(error_text([&] { m.gibbs_test(false, 10); }),
              "A trait group has no effect tests! mixed_model_MV::gibbs_test");
    EXPECT_NE(error_text([&] { m.predict_random_effects(); }), "");
    EXPECT_NE(error_text([&] { m.output_b(b, se, p, 0); }), "");
    EXPECT_NE(error_text([&] { m.output_e(e, ese, ep, 1); }), "");
    // The group's estimates are still there after the refusals.
    m.var_cmp(v);
    EXPECT_EQ(v.size(), 3u);
}
