#include "ftest/Hend3_Permu_MV.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "ftest/FtestData.h"
#include "ftest/Hend3_Permu.h"
#include "numeric/StatFunc.h"
#include "support/ErrorText.h"

using ftest_test::Lcg;
using ftest_test::Ones;
using ftest_test::Sequences;
using ftest_test::ThreadCount;

namespace {

template <class T>
ftest_test::Held<T> MakePermu(const auto& Y, std::vector<dmat> groups, const imat& seqs) {
    auto t = ftest_test::Make<T>(Y, std::move(groups), static_cast<int>(seqs.size()));
    t->InitPermu(seqs);
    return t;
}

// The group with its observations reordered: place i takes every trait of observation seq[i].
dmat Reordered(const dmat& Y, const ivec& seq) {
    dmat out(Y.size(), dvec(seq.size()));
    for (std::size_t k = 0; k < Y.size(); ++k)
        for (std::size_t i = 0; i < seq.size(); ++i) out[k][i] = Y[k][static_cast<std::size_t>(seq[i])];
    return out;
}

// Residuals of each trait on [1, x] by the closed form of simple regression.
dmat ResidualsOnLine(const dmat& Y, const dvec& x) {
    const double n = static_cast<double>(x.size());
    double mx = 0, sxx = 0;
    for (double v : x) mx += v / n;
    for (double v : x) sxx += (v - mx) * (v - mx);
    dmat out;
    for (const dvec& y : Y) {
        double my = 0, sxy = 0;
        for (double v : y) my += v / n;
        for (std::size_t i = 0; i < x.size(); ++i) sxy += (x[i] - mx) * (y[i] - my);
        dvec e(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) e[i] = y[i] - my - sxy / sxx * (x[i] - mx);
        out.push_back(e);
    }
    return out;
}

struct Probe : Hend3_Permu_MV {
    using Hend3_Permu_MV::Hend3_Permu_MV;
    using Hend3_ST_MV::RaoDegrees;
    using Hend3_ST_MV::RaoF;
};

}  // namespace

TEST(Hend3_Permu_MVRows, EachRowIsTheJointTestOfTheReorderedResidualGroup) {
    const auto c = ftest_test::LoadWilksCases().front();  // three traits on [1, x]
    const std::size_t n = c.Y[0].size();
    const imat seqs = Sequences(n, 6, 11);
    auto t = MakePermu<Hend3_Permu_MV>(c.Y, {c.X}, seqs);

    const dmat E0 = ResidualsOnLine(c.Y, c.X[1]);
    for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(t->Y()[k * n + i], E0[k][i], 1e-12);
    EXPECT_EQ(t->R_X_mat(), dmat(3, dvec(3, 0.0)));
    EXPECT_EQ(t->rank_X(), 0.0);

    dvec F, P;
    t->FTestPermu(c.W, F, P);
    ASSERT_EQ(F.size(), 7u);
    const double df1 = t->DF_A(), df2 = t->DF_E();
    ivec identity(n);
    for (std::size_t i = 0; i < n; ++i) identity[i] = static_cast<int>(i);
    for (std::size_t r = 0; r < F.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        // The same test by the group object without permutations: residual group
        // reordered, no background, so nu = n - rank(W'W).
        Hend3_ST_MV direct;
        direct.init(Reordered(E0, r == 0 ? identity : seqs[r - 1]));
        direct.CalcuYtY();
        direct.SetX();
        double f = 0;
        const double p = direct.FTest(c.W, &f, true);
        EXPECT_NEAR(F[r], f, 1e-9 * f);
        EXPECT_NEAR(P[r], p, 1e-9);
        EXPECT_EQ(df1, direct.DF_A());
        EXPECT_EQ(df2, direct.DF_E());
    }
    dvec G;
    t->FValPermu(c.W, G);
    EXPECT_EQ(G, F);
}

TEST(Hend3_Permu_MVRows, OneTraitIsTheSingleTraitPermutationTest) {
    Lcg g(5);
    const std::size_t n = 30;
    const dvec y = g.Normals(n), x = g.Normals(n);
    const imat seqs = Sequences(n, 25, 12);
    auto group = MakePermu<Hend3_Permu_MV>(dmat{y}, {{Ones(n), x}}, seqs);
    auto single = MakePermu<Hend3_Permu>(y, {{Ones(n), x}}, seqs);
    for (std::size_t q : {1u, 3u}) {
        dmat W;
        for (std::size_t j = 0; j < q; ++j) W.push_back(g.Codes(n));
        dvec Fg, Pg, Fs, Ps;
        group->FTestPermu(W, Fg, Pg);
        single->FTestPermu(W, Fs, Ps);
        ASSERT_EQ(Fg.size(), Fs.size());
        for (std::size_t r = 0; r < Fg.size(); ++r) {
            EXPECT_NEAR(Fg[r], Fs[r], 1e-10 * Fs[r]);
            EXPECT_NEAR(Pg[r], Ps[r], 1e-10);
        }
        EXPECT_EQ(group->DF_A(), single->DF_A());
        EXPECT_EQ(group->DF_E(), single->DF_E());
    }
}

// The scans' batches: row 0 is the plain joint test of the columns added to the
// background; with the columns as given (FValBatchKept) row r is the plain joint test of
// the reordered residual group on the background and the columns, and with projected
// columns (FValBatch) the residual group is not fitted on the background again, only its
// rank leaves the error degrees of freedom.
TEST(Hend3_Permu_MVBatch, RowsAreJointTestsWithTheBackgroundRankOff) {
    for (std::size_t traits : {1u, 2u, 3u}) {
        SCOPED_TRACE(std::to_string(traits) + " traits");
        Lcg g(40 + traits);
        const std::size_t n = 36;
        dmat Y;
        for (std::size_t k = 0; k < traits; ++k) Y.push_back(g.Normals(n));
        const dmat X{Ones(n), g.Normals(n)};
        const dmat W{g.Codes(n), g.Normals(n)};
        const imat seqs = Sequences(n, 5, 3);
        auto permu = MakePermu<Hend3_Permu_MV>(Y, {X}, seqs);
        const dmat E0 = ResidualsOnLine(Y, X[1]);

        dmat kept, batch;
        std::vector<TestDF> kept_df, batch_df;
        permu->FValBatchKept(0, 1, {W}, {ivec{}}, kept, &kept_df);
        dmat Wres = ResidualsOnLine(W, X[1]);
        permu->FValBatch(1, {Wres}, batch, &batch_df);
        ASSERT_EQ(kept[0].size(), 6u);

        ivec identity(n);
        for (std::size_t i = 0; i < n; ++i) identity[i] = static_cast<int>(i);
        for (std::size_t r = 0; r < 6; ++r) {
            SCOPED_TRACE("row " + std::to_string(r));
            const dmat Zr = r == 0 ? Y : Reordered(E0, seqs[r - 1]);
            auto fitted = ftest_test::MakeSet<Hend3_ST_MV>(Zr, {X});
            double f = 0;
            fitted->FTest(W, &f, false);
            EXPECT_NEAR(kept[0][r], f, 1e-9 * f);
            EXPECT_EQ(kept_df[0].df1, fitted->DF_A());
            EXPECT_EQ(kept_df[0].df2, fitted->DF_E());
            // The residual group alone on the projected columns gives lambda; Rao's F
            // then takes the background's two columns off the error degrees of freedom.
            auto alone = ftest_test::MakeSet<Hend3_ST_MV>(r == 0 ? E0 : Zr, {});
            alone->FTest(Wres, &f, false);
            const auto df = Probe::RaoDegrees(static_cast<int>(traits), n - 2.0 - 2.0, 2.0);
            const double expected = Probe::RaoF(alone->Lambda(), df);
            EXPECT_NEAR(batch[0][r], expected, 1e-9 * expected);
            EXPECT_EQ(batch_df[0].df2, df.df2_int);
        }
        EXPECT_NEAR(batch[0][0], kept[0][0], 1e-9 * kept[0][0]);
        EXPECT_THROW(permu->FValBatchKept(0, 1, {W}, {ivec{3}}, kept, &kept_df), kels::Error);
    }
}

// One trait: the batches equal the single-trait permutation object's, FValBatch's after
// the caller's correction of the error degrees of freedom for the background.
TEST(Hend3_Permu_MVBatch, OneTraitEqualsTheSingleTraitBatches) {
    Lcg g(8);
    const std::size_t n = 40;
    const dvec y = g.Normals(n), x = g.Normals(n);
    const imat seqs = Sequences(n, 30, 4);
    auto group = MakePermu<Hend3_Permu_MV>(dmat{y}, {{Ones(n), x}}, seqs);
    auto single = MakePermu<Hend3_Permu>(y, {{Ones(n), x}}, seqs);
    const dmat W{g.Codes(n)};
    dmat Fg, Fs;
    std::vector<TestDF> dg, ds;
    group->FValBatchKept(0, 1, {W}, {ivec{}}, Fg, &dg);
    single->FValBatchKept(0, 1, {W}, {ivec{}}, Fs, &ds);
    for (std::size_t r = 0; r < Fs[0].size(); ++r) EXPECT_NEAR(Fg[0][r], Fs[0][r], 1e-9 * Fs[0][r]);
    EXPECT_EQ(dg[0].df2, ds[0].df2);

    const dmat Wres = ResidualsOnLine(W, x);
    group->FValBatch(1, {Wres}, Fg, &dg);
    single->FValBatch(1, {Wres}, Fs, &ds);
    const double scale = (ds[0].df2 - 2.0) / ds[0].df2;
    for (std::size_t r = 0; r < Fs[0].size(); ++r) EXPECT_NEAR(Fg[0][r], Fs[0][r] * scale, 1e-9 * Fs[0][r]);
    EXPECT_EQ(dg[0].df2, ds[0].df2 - 2.0);
    EXPECT_TRUE(group->OwnBackgroundDf());
    EXPECT_FALSE(single->OwnBackgroundDf());
}

// Groups of up to four traits and tests of up to four columns have kernels of their own
// that gather two permutation rows at a time; larger ones take the general loop.
TEST(Hend3_Permu_MVRows, SameResultsForAnyThreadCountAndShape) {
    Lcg g(17);
    const std::size_t n = 60;
    const imat seqs = Sequences(n, 50, 13);  // 51 rows: the last is gathered alone
    const std::pair<std::size_t, std::size_t> shapes[] = {{3, 2}, {1, 4}, {5, 1}, {2, 6}};
    for (const auto& [traits, columns] : shapes) {
        SCOPED_TRACE(std::to_string(traits) + " traits, " + std::to_string(columns) + " columns");
        dmat Y, W;
        for (std::size_t k = 0; k < traits; ++k) Y.push_back(g.Normals(n));
        for (std::size_t c = 0; c < columns; ++c) W.push_back(g.Codes(n));
        auto t = MakePermu<Hend3_Permu_MV>(Y, {{Ones(n)}}, seqs);
        dvec one, many;
        {
            ThreadCount threads(1);
            t->FValPermu(W, one);
        }
        for (int k : {2, 3, 7}) {
            ThreadCount threads(k);
            t->FValPermu(W, many);
            EXPECT_EQ(many, one) << k << " threads";
        }
        // The last row against the group test of the reordered residual group.
        dmat E(traits, dvec(n));
        for (std::size_t k = 0; k < traits; ++k)
            for (std::size_t i = 0; i < n; ++i) E[k][i] = t->Y()[k * n + i];
        Hend3_ST_MV direct;
        direct.init(Reordered(E, seqs.back()));
        direct.CalcuYtY();
        direct.SetX();
        double f = 0;
        direct.FTest(W, &f, false);
        EXPECT_NEAR(one.back(), f, 1e-9 * f);
    }
}

TEST(Hend3_Permu_MVRows, LargeTestsRunTheirRowsInParallelWithTheSameResult) {
    Lcg g(23);
    const std::size_t n = 1000;
    const dmat Y = {g.Normals(n), g.Normals(n), g.Normals(n), g.Normals(n)};
    const dmat W = {g.Codes(n), g.Codes(n), g.Codes(n), g.Codes(n)};
    auto t = MakePermu<Hend3_Permu_MV>(Y, {{Ones(n)}}, Sequences(n, 3200, 29));  // 5e7 multiply-adds
    dvec one, many;
    {
        ThreadCount threads(1);
        t->FValPermu(W, one);
    }
    ThreadCount threads(3);
    t->FValPermu(W, many);
    EXPECT_EQ(many, one);
}

// Every row is 0 (P 1) when there is nothing to test or no error left, and no row stops
// the run.
struct GroupPermuDegenerate {
    const char* name;
    dmat Y;
    dmat X;
    dmat W;
    bool all_rows;  // every row is 0, not only the observed one
};

class Hend3_Permu_MVDegenerate : public ::testing::TestWithParam<GroupPermuDegenerate> {};

TEST_P(Hend3_Permu_MVDegenerate, FZeroPOne) {
    const auto& c = GetParam();
    auto t = MakePermu<Hend3_Permu_MV>(c.Y, {c.X}, Sequences(c.Y[0].size(), 4, 3));
    dvec F, P;
    ASSERT_NO_THROW(t->FTestPermu(c.W, F, P));
    ASSERT_EQ(F.size(), 5u);
    EXPECT_EQ(F[0], 0.0);
    EXPECT_EQ(P[0], 1.0);
    if (c.all_rows) {
        EXPECT_EQ(F, dvec(5, 0.0));
        EXPECT_EQ(P, dvec(5, 1.0));
    }
}

const dvec kA = {1.2, 0.4, 2.2, 1.9, 0.1, 1.5, 0.8, 2.7};
const dvec kB = {3.3, 2.1, 2.4, 1.0, 3.8, 2.9, 1.7, 2.2};
const dvec kW = {1, -1, 0, 1, 1, -1, 0, 1};
const dvec kW0 = {1, -1, 0, 1, -1, -1, 0, 1};  // sums to 0, so the residual on the mean keeps its shape

INSTANTIATE_TEST_SUITE_P(
    Cases, Hend3_Permu_MVDegenerate,
    ::testing::Values(
        GroupPermuDegenerate{"RankZero", {kA, kB}, {Ones(8)}, {dvec(8, 0.0)}, true},
        // The background does not count here: three observations leave df2 = 0.
        GroupPermuDegenerate{"NoErrorDf", {{1, 2, 4}, {2, 2, 5}, {0, 1, 3}}, {Ones(3)}, {{1, 0, 1}}, true},
        // The background fits the second trait exactly: its residual is 0.
        GroupPermuDegenerate{"TraitFittedByBackground", {kA, dvec(8, 2.5)}, {Ones(8)}, {kW}, true},
        // The observed residual of the second trait lies on the test column (which is
        // tested without the mean, so it sums to 0).
        GroupPermuDegenerate{"TraitOnTestColumn", {kA, [] {
                                                  dvec y(8);
                                                  for (std::size_t i = 0; i < 8; ++i) y[i] = 3.0 + 2.0 * kW0[i];
                                                  return y;
                                              }()},
                        {Ones(8)}, {kW0}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Hend3_Permu_MVF, LambdaAboveOneByRoundingGivesZeroNotANegativeF) {
    const auto df = Probe::RaoDegrees(2, 20.0, 1.0);
    ASSERT_TRUE(df.ok);
    EXPECT_EQ(Probe::RaoF(1.0 + 1e-15, df), 0.0);
    EXPECT_EQ(Probe::RaoF(0.0, df), 0.0);  // an infinite F
    EXPECT_GT(Probe::RaoF(0.5, df), 0.0);
    EXPECT_EQ(StatFunc::fprob(df.df1_int, df.df2_int, Probe::RaoF(1.0 + 1e-15, df)), 1.0);
}

TEST(Hend3_Permu_MVErrors, RefusedInputs) {
    const dmat Y = {kA, kB};
    const imat seqs = Sequences(8, 3, 7);
    EXPECT_EQ(error_text([&] { MakePermu<Hend3_Permu_MV>(Y, {}, seqs); }),
              "Can not inverse this matrix! mat_function::inverse_svdcmp");
    EXPECT_EQ(error_text([&] { ftest_test::Make<Hend3_Permu_MV>(Y, {{Ones(8)}}, 4)->InitPermu(seqs); }),
              "Too few permutation sequences! Hend3_Permu_MV::InitPermu");
    imat bad = seqs;
    bad[0][2] = -1;
    EXPECT_EQ(error_text([&] { MakePermu<Hend3_Permu_MV>(Y, {{Ones(8)}}, bad); }),
              "Illegal permutation sequence! Hend3_Permu_MV::InitPermu");
    dvec F;
    auto fresh = ftest_test::Make<Hend3_Permu_MV>(Y, {{Ones(8)}}, 3);
    EXPECT_EQ(error_text([&] { fresh->FValPermu({kW}, F); }),
              "InitPermu must run before the permutation tests! Hend3_Permu_MV::FValPermu");
    auto t = MakePermu<Hend3_Permu_MV>(Y, {{Ones(8)}}, seqs);
    EXPECT_EQ(error_text([&] { t->FValPermu({}, F); }), "Can not inverse this matrix! mat_function::inverse_svdcmp");
    EXPECT_EQ(error_text([] { Hend3_Permu_MV bad_count(-1); }),
              "Illegal permutation times! Hend3_Permu_MV::Hend3_Permu_MV");
}
