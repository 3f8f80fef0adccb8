#include "ftest/Hend3_ST.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "ftest/FtestData.h"
#include "support/CaseName.h"
#include "support/ErrorText.h"

using ftest_test::LoadReferenceCases;
using ftest_test::Ones;

namespace {

ftest_test::Held<Hend3_ST> MakeTest(const dvec& y, std::vector<dmat> groups) {
    return ftest_test::MakeSet<Hend3_ST>(y, std::move(groups));
}

using ftest_test::FResult;
using ftest_test::RunFTest;

const dvec kY = {3.1, 2.4, 5.6, 4.4, 3.9, 6.1, 2.2, 4.8, 5.0, 3.3, 4.1, 5.9};
const dvec kX = {1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6};
const dvec kW1 = {1, -1, 1, 1, -1, -1, 1, 1, -1, 1, -1, 1};
const dvec kW2 = {0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 1, 1};

}  // namespace

TEST(Hend3_STReference, MatchesRAnovaOfNestedFits) {
    const auto cases = LoadReferenceCases();
    ASSERT_EQ(cases.size(), 13u);
    for (const auto& c : cases) {
        SCOPED_TRACE("case " + std::to_string(c.id));
        auto t = MakeTest(c.y, {c.X});
        const FResult r = RunFTest(*t, c.W);
        EXPECT_NEAR(r.F, c.F, 1e-9 * std::max(1.0, c.F));
        EXPECT_NEAR(r.P, c.P, 1e-7 * c.P);
        EXPECT_EQ(t->DF_A(), c.df1);
        EXPECT_EQ(t->DF_E(), c.df2);
    }
}

TEST(Hend3_STReference, BackgroundGroupsSplitAnyWay) {
    // The case with the intercept and the covariate pushed as two groups, and
    // a third group pushed and popped again before the final SetX.
    auto t = MakeTest(kY, {{Ones(12)}, {kX}});
    const dmat extra{kW1};
    t->PushBackX(extra);
    t->SetX();
    t->PopBackX(1);
    t->SetX();
    const FResult r = RunFTest(*t, {kW1, kW2});
    EXPECT_NEAR(r.F, 0.626432573846, 1e-9);
    EXPECT_NEAR(r.P, 0.558798223735, 1e-7);
    EXPECT_EQ(t->rank_X(), 2.0);
}

struct DegenerateCase {
    const char* name;
    dvec y;
    dmat X;
    dmat W;
    double df1, df2;
};

class Hend3_STDegenerate : public ::testing::TestWithParam<DegenerateCase> {};

TEST_P(Hend3_STDegenerate, GivesFZeroAndPOne) {
    const auto& c = GetParam();
    auto t = MakeTest(c.y, {c.X});
    const FResult r = RunFTest(*t, c.W);
    EXPECT_EQ(r.F, 0.0);
    EXPECT_EQ(r.P, 1.0);
    EXPECT_EQ(t->DF_A(), c.df1);
    EXPECT_EQ(t->DF_E(), c.df2);
}

dvec Affine(const dvec& x, double a, double b) {
    dvec out(x);
    for (auto& v : out) v = a + b * v;
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Hend3_STDegenerate,
    ::testing::Values(
        // W adds nothing to the span of X: df1 = 0.
        DegenerateCase{"WInSpanOfX", kY, {Ones(12), kX}, {Affine(kX, 1.0, 2.0)}, 0, 10},
        DegenerateCase{"ZeroColumn", kY, {Ones(12), kX}, {dvec(12, 0.0)}, 0, 10},
        // As many independent columns as observations: no error degrees of freedom.
        DegenerateCase{"NEqualsRank", {1.0, 3.0, 2.0}, {Ones(3), {1, 2, 3}}, {{0, 1, 0}}, 1, 0},
        // More columns than observations: the rank stops at n.
        DegenerateCase{"MoreColumnsThanN", {1.0, 3.0, 2.0}, {Ones(3), {1, 2, 3}}, {{0, 1, 0}, {1, 0, 0}}, 1, 0},
        // Columns of large scale: rounding leaves singular values above the tolerance,
        // the rank comes out above n and df2 below 0.
        DegenerateCase{"RankAboveN", {1, 3, 2}, {dvec(3, 1e6)},
                       {{3e5, 1.7e6, -1e6}, {2.1e6, -4e5, 9e5}, {-1.3e6, 2e5, 1.1e6}}, 3, -1},
        // y lies in the span of [X W]: the error mean square comes out below the
        // machine epsilon and counts as 0.
        DegenerateCase{"SSEZero", Affine(kW2, 0.05, 0.025), {Ones(12)}, {kW2}, 1, 10}),
    support::ByName());

TEST(Hend3_STFTest, WithoutPValueStillWritesF) {
    auto t = MakeTest(kY, {{Ones(12), kX}});
    double F = -1.0;
    EXPECT_EQ(t->FTest({kW1, kW2}, &F, false), 0.0);
    EXPECT_NEAR(F, 0.626432573846, 1e-9);
}

TEST(Hend3_STFTest, RepeatsAndLeavesTheBackgroundAlone) {
    auto t = MakeTest(kY, {{Ones(12), kX}});
    const double R_X = t->R_X();
    const FResult a = RunFTest(*t, {kW1, kW2});
    const FResult b = RunFTest(*t, {kW1, kW2});
    EXPECT_EQ(a.F, b.F);
    EXPECT_EQ(a.P, b.P);
    EXPECT_EQ(t->R_X(), R_X);
    EXPECT_EQ(t->rank_X(), 2.0);
    EXPECT_EQ(t->TestSize(), 0);
    // After a test the result members hold the mean squares and degrees of freedom.
    EXPECT_NEAR(t->SSA() / t->SSE(), a.F, 1e-12);
}

TEST(Hend3_STFTest, TestsAgainstAnEmptyBackground) {
    // No background pushed: W alone is tested against y, as a permutation object does.
    auto t = MakeTest(kY, {});
    double F = 0.0;
    t->FTest({Ones(12)}, &F, false);
    EXPECT_EQ(t->DF_A(), 1.0);
    EXPECT_EQ(t->DF_E(), 11.0);
    EXPECT_GT(F, 0.0);
}

TEST(Hend3_STGroups, EmptyGroupAddsNoLevel) {
    auto t = MakeTest(kY, {{Ones(12)}});
    const dmat x{kX}, none;
    t->PushBackX(x);
    t->PushBackX(none);
    EXPECT_EQ(t->level_num(), (std::vector<int>{1, 1}));
    // One group popped is the one pushed before the empty one.
    t->PopBackX(1);
    EXPECT_EQ(t->level_num(), (std::vector<int>{1}));
    EXPECT_EQ(t->PushedColumns(), 1u);
}

TEST(Hend3_STGroups, PopBackXCountsAreChecked) {
    auto t = MakeTest(kY, {{Ones(12)}, {kX, kW1}});
    t->PopBackX(0);
    t->PopBackX(-2);
    EXPECT_EQ(t->PushedColumns(), 3u);
    EXPECT_EQ(error_text([&] { t->PopBackX(3); }), "Illegal operation! Hend3_ST::PopBackX");
    EXPECT_EQ(t->level_num(), (std::vector<int>{1, 2}));
    t->PopBackX(2);
    EXPECT_TRUE(t->level_num().empty());
    EXPECT_EQ(t->PushedColumns(), 0u);
}

TEST(Hend3_STGroups, ShortColumnsAreRefused) {
    auto t = MakeTest(kY, {{Ones(12)}});
    const dmat short_group{dvec(11, 1.0)};
    EXPECT_THROW(t->PushBackX(short_group), kels::Error);
    EXPECT_EQ(t->PushedColumns(), 1u);
    double F = 0.0;
    EXPECT_THROW(t->FTest({dvec(5, 1.0)}, &F, true), kels::Error);
}

TEST(Hend3_STInit, EmptyTraitThrows) {
    Hend3_ST t;
    EXPECT_EQ(error_text([&] { t.init(dvec{}); }), "Y is a empty vector! Hend3_ST::init");
    EXPECT_EQ(t.n(), 0);
    EXPECT_TRUE(t.Y().empty());
}

TEST(Hend3_STResidual, MatchesSimpleRegression) {
    auto t = MakeTest(kY, {{Ones(12), kX}});
    dvec e(12);
    t->Residual(kY, e);
    double mx = 0, my = 0;
    for (int i = 0; i < 12; ++i) mx += kX[i] / 12, my += kY[i] / 12;
    double sxy = 0, sxx = 0;
    for (int i = 0; i < 12; ++i) sxy += (kX[i] - mx) * (kY[i] - my), sxx += (kX[i] - mx) * (kX[i] - mx);
    const double b = sxy / sxx;
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(e[i], kY[i] - my - b * (kX[i] - mx), 1e-12);
    EXPECT_THROW(t->Residual(dvec(11), e), kels::Error);
}

TEST(Hend3_STTransformY, RemovesTheMeanUnderTheCovariateMetric) {
    // y <- P y with P = V^-1 - V^-1 1 1'V^-1/(1'V^-1 1), V = I + z z': then 1'(Py) = 0
    // and V (Py) = y - c 1 for one constant c.
    auto t = MakeTest(kY, {{Ones(12), kX}});
    t->TransformY();
    const dvec& ty = t->Y();
    double sum = 0, zty = 0;
    for (int i = 0; i < 12; ++i) sum += ty[i], zty += kX[i] * ty[i];
    EXPECT_NEAR(sum, 0.0, 1e-12);
    double c0 = 0;
    for (int i = 0; i < 12; ++i) {
        const double Vty = ty[i] + kX[i] * zty;
        if (i == 0) c0 = kY[0] - Vty;
        EXPECT_NEAR(kY[i] - Vty, c0, 1e-10);
    }
    // With the intercept alone V = I and P centres y.
    auto c = MakeTest(kY, {{Ones(12)}});
    c->TransformY();
    double my = 0;
    for (double v : kY) my += v / 12;
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(c->Y()[i], kY[i] - my, 1e-12);
}

TEST(Hend3_STPrint, ListsTraitAndPushedColumns) {
    auto t = MakeTest({1.5, 2, 3}, {{Ones(3)}, {{4, 5, 6}, {7, 8, 9}}});
    std::ostringstream os;
    t->Print(os);
    EXPECT_EQ(os.str(),
              "_n = 3\nFactor level number: \n1 2 \nData lines: \n"
              "1.5 1 4 7 \n2 1 5 8 \n3 1 6 9 \n");
}

TEST(Hend3_STInterface, EmptyOperationsDoNothing) {
    auto t = MakeTest(kY, {{Ones(12)}});
    dmat R{{1.0}}, E{{2.0}};
    EXPECT_EQ(t->CalcuE(R, E), 0.0);
    EXPECT_EQ(R[0][0], 1.0);
    dvec F{7.0};
    t->FValPermu({kW1}, F);
    EXPECT_EQ(F, dvec{7.0});
    dmat results;
    t->FValBatch(1, {{kW1}}, results);
    EXPECT_TRUE(results.empty());
}
