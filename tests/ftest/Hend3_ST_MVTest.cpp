#include "ftest/Hend3_ST_MV.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ftest/FtestData.h"
#include "numeric/StatFunc.h"
#include "support/ErrorText.h"

using ftest_test::Lcg;
using ftest_test::FResult;
using ftest_test::Ones;
using ftest_test::RunFTest;

namespace {

ftest_test::Held<Hend3_ST_MV> MakeGroup(const dmat& Y, std::vector<dmat> groups) {
    return ftest_test::MakeSet<Hend3_ST_MV>(Y, std::move(groups));
}


}  // namespace

TEST(Hend3_ST_MVReference, WilksAndRaoFMatchRMultivariateAnova) {
    const auto cases = ftest_test::LoadWilksCases();
    ASSERT_EQ(cases.size(), 7u);
    for (const auto& c : cases) {
        SCOPED_TRACE("case " + std::to_string(c.id));
        auto t = MakeGroup(c.Y, {c.X});
        const FResult r = RunFTest(*t, c.W);
        // Y'Y - R cancels a few digits that R's QR keeps.
        EXPECT_NEAR(t->Lambda(), c.lambda, 1e-9 * c.lambda);
        EXPECT_NEAR(r.F, c.F, 1e-8 * c.F);
        EXPECT_EQ(t->DF_A(), c.df1);
        // The degrees of freedom are truncated before the P-value; R keeps the fraction.
        EXPECT_EQ(t->DF_E(), std::trunc(c.df2));
        EXPECT_NEAR(r.P, StatFunc::fprob(c.df1, std::trunc(c.df2), c.F), 1e-7 * r.P);
        if (c.df2 == std::trunc(c.df2)) EXPECT_NEAR(r.P, c.P, 1e-7 * c.P);
        else EXPECT_GT(std::fabs(r.P - c.P), 1e-3 * c.P);
    }
}

TEST(Hend3_ST_MVReference, OneTraitIsTheUnivariateFTest) {
    const auto cases = ftest_test::LoadReferenceCases();
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE("case " + std::to_string(c.id));
        auto group = MakeGroup(dmat{c.y}, {c.X});
        auto single = ftest_test::MakeSet<Hend3_ST>(c.y, {c.X});
        const FResult g = RunFTest(*group, c.W);
        const FResult s = RunFTest(*single, c.W);
        EXPECT_NEAR(g.F, s.F, 1e-9 * std::max(1.0, s.F));
        EXPECT_NEAR(g.P, s.P, 1e-9);
        EXPECT_NEAR(g.F, c.F, 1e-9 * std::max(1.0, c.F));
        EXPECT_EQ(group->DF_A(), single->DF_A());
        EXPECT_EQ(group->DF_E(), single->DF_E());
    }
}

TEST(Hend3_ST_MVReduction, ErrorMatrixIsTheResidualCrossProducts) {
    const auto c = ftest_test::LoadWilksCases().front();
    auto t = MakeGroup(c.Y, {c.X});
    dmat R, E;
    EXPECT_EQ(t->CalcuE(R, E), 2.0);
    const std::size_t n = c.Y[0].size(), k = c.Y.size();
    dvec flat, res(k * n);
    for (const dvec& y : c.Y) flat.insert(flat.end(), y.begin(), y.end());
    t->Residual(flat, res);
    const dmat& YtY = t->YtY_mat();
    for (std::size_t a = 0; a < k; ++a)
        for (std::size_t b = 0; b < k; ++b) {
            double s = 0.0, yy = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                s += res[a * n + i] * res[b * n + i];
                yy += c.Y[a][i] * c.Y[b][i];
            }
            const double scale = std::sqrt(YtY[a][a] * YtY[b][b]);
            EXPECT_NEAR(E[a][b], s, 1e-12 * scale);
            EXPECT_NEAR(YtY[a][b], yy, 1e-12 * scale);
            EXPECT_NEAR(R[a][b] + E[a][b], yy, 1e-12 * scale);
            EXPECT_DOUBLE_EQ(R[a][b], t->R_X_mat()[a][b]);
        }
    // One column of n values is projected on its own: trait 0's residual again.
    dvec one(n);
    t->Residual(c.Y[0], one);
    for (std::size_t i = 0; i < n; ++i) EXPECT_DOUBLE_EQ(one[i], res[i]);
}

// Tests with nothing to test, or no error left to test against, give F = 0 and P = 1
// and never stop the run.
struct GroupDegenerate {
    const char* name;
    dmat Y;
    dmat X;
    dmat W;
};

class Hend3_ST_MVDegenerate : public ::testing::TestWithParam<GroupDegenerate> {};

TEST_P(Hend3_ST_MVDegenerate, FZeroPOne) {
    const auto& c = GetParam();
    auto t = MakeGroup(c.Y, {c.X});
    FResult r;
    ASSERT_NO_THROW(r = RunFTest(*t, c.W));
    EXPECT_EQ(r.F, 0.0);
    EXPECT_EQ(r.P, 1.0);
}

const dvec kA = {1.2, 0.4, 2.2, 1.9, 0.1, 1.5, 0.8, 2.7};
const dvec kB = {3.3, 2.1, 2.4, 1.0, 3.8, 2.9, 1.7, 2.2};
const dvec kX = {1, 2, 3, 4, 5, 6, 7, 8};
const dvec kW = {1, -1, 0, 1, 1, -1, 0, 1};

dvec Scaled(const dvec& v, double a, double b) {
    dvec out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = a * v[i] + b;
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Hend3_ST_MVDegenerate,
    ::testing::Values(
        // A test column inside the span of X: no hypothesis degree of freedom.
        GroupDegenerate{"ColumnInBackground", {kA, kB}, {Ones(8), kX}, {Scaled(kX, 2.0, 1.0)}},
        // Four observations leave df2 = 0 for three traits.
        GroupDegenerate{"NoErrorDf", {{1, 2, 4, 3}, {2, 2, 5, 1}, {0, 1, 1, 3}}, {Ones(4)}, {{1, 0, 1, 0}}},
        // A constant trait: the intercept fits it exactly (E and E + H have a zero row).
        GroupDegenerate{"ConstantTrait", {kA, dvec(8, 5.0)}, {Ones(8)}, {kW}},
        // A trait on the test column: exact zero row of E after the test only.
        GroupDegenerate{"TraitOnTestColumn", {kA, Scaled(kW, 1.0, 0.0)}, {Ones(8)}, {kW}},
        // A trait on the background and the test column at a large scale: rounding
        // leaves only a tiny error sum of squares, not an exact zero.
        GroupDegenerate{"TraitOnDesignLargeScale",
                   {kB, [] {
                        dvec y = Scaled(kX, 311.7, 12345.6);
                        for (std::size_t i = 0; i < y.size(); ++i) y[i] += 97.3 * kW[i];
                        return y;
                    }()},
                   {Ones(8), kX},
                   {kW}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Hend3_ST_MVFTest, OneHypothesisDegreeOfFreedom) {
    // q_h = 1: s = 1 and F = (1 - lambda)/lambda (nu - t + 1)/t.
    auto t = MakeGroup({kA, kB}, {{Ones(8), kX}});
    const FResult r = RunFTest(*t, {kW});
    const double lambda = t->Lambda();
    EXPECT_GT(lambda, 0.0);
    EXPECT_LT(lambda, 1.0);
    EXPECT_NEAR(r.F, (1 - lambda) / lambda * (5.0 - 2.0 + 1.0) / 2.0, 1e-12 * r.F);
    EXPECT_EQ(t->DF_A(), 2.0);
    EXPECT_EQ(t->DF_E(), 4.0);
    // Repeating the test changes nothing.
    const FResult again = RunFTest(*t, {kW});
    EXPECT_EQ(again.F, r.F);
    EXPECT_EQ(again.P, r.P);
}

TEST(Hend3_ST_MVFTest, ModelSelectionTestsTheGroupJointly) {
    Lcg g(31);
    const std::size_t n = 40;
    std::vector<dmat> cands;
    for (int k = 0; k < 5; ++k) cands.push_back({g.Codes(n)});
    // Both traits carry candidate 3, with opposite signs.
    dvec a = g.Normals(n), b = g.Normals(n);
    for (std::size_t i = 0; i < n; ++i) {
        a[i] += 0.9 * cands[3][0][i];
        b[i] -= 0.9 * cands[3][0][i];
    }
    auto t = ftest_test::Make<Hend3_ST_MV>(dmat{a, b}, {{Ones(n)}});
    EXPECT_EQ(t->StepwiseSlct(cands, 0.01, 0.01), (std::vector<int>{3}));
}

TEST(Hend3_ST_MVErrors, RefusedInputs) {
    Hend3_ST_MV t;
    EXPECT_EQ(error_text([&] { t.init(dmat{}); }), "Y is a empty vector! Hend3_ST::init");
    EXPECT_EQ(error_text([&] { t.init(dmat{{}}); }), "Y is a empty vector! Hend3_ST::init");
    EXPECT_EQ(error_text([&] { t.init(dmat{{1, 2}, {1}}); }),
              "The traits of a group differ in length! Hend3_ST_MV::init");
    t.init(dmat{kA, kB});
    EXPECT_EQ(error_text([&] { t.SetX(); }), "CalcuYtY must run before SetX! Hend3_ST_MV::SetX");
    dvec out(8);
    t.CalcuYtY();
    EXPECT_EQ(error_text([&] { t.Residual(dvec(5, 1.0), out); }),
              "The vectors are shorter than the trait group! Hend3_ST_MV::Residual");
}
