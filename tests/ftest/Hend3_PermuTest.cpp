#include "ftest/Hend3_Permu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "ftest/FtestData.h"
#include "ftest/ThreadNum.h"
#include "numeric/StatFunc.h"
#include "support/CaseName.h"
#include "support/ErrorText.h"
#include "support/KeepGlobals.h"
#include "base/BuildFamily.h"

using ftest_test::Lcg;
using ftest_test::Ones;
using ftest_test::Sequences;
using ftest_test::ThreadCount;

namespace {

const dvec kY = {3.1, 2.4, 5.6, 4.4, 3.9, 6.1, 2.2, 4.8, 5.0, 3.3, 4.1, 5.9};
const dvec kX = {1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6};
const dvec kW1 = {1, -1, 1, 1, -1, -1, 1, 1, -1, 1, -1, 1};
const dvec kW2 = {0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 1, 1};

ftest_test::Held<Hend3_Permu> MakePermu(const dvec& y, std::vector<dmat> groups, const imat& seqs) {
    auto t = ftest_test::Make<Hend3_Permu>(y, std::move(groups), static_cast<int>(seqs.size()));
    t->InitPermu(seqs);
    return t;
}

// The F of two full-rank columns fitted to e reordered by seq, without intercept:
// R = v'(W'W)^-1 v with v = W'e_s, F = (R/2) / ((e'e - R)/(n - 2)).
double DirectF(const dvec& e, const ivec& seq, const dvec& w1, const dvec& w2) {
    const std::size_t n = e.size();
    double a11 = 0, a12 = 0, a22 = 0, v1 = 0, v2 = 0, ee = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double ei = e[static_cast<std::size_t>(seq[i])];
        a11 += w1[i] * w1[i], a12 += w1[i] * w2[i], a22 += w2[i] * w2[i];
        v1 += w1[i] * ei, v2 += w2[i] * ei, ee += ei * ei;
    }
    const double det = a11 * a22 - a12 * a12;
    const double R = (a22 * v1 * v1 - 2 * a12 * v1 * v2 + a11 * v2 * v2) / det;
    return (R / 2) / ((ee - R) / static_cast<double>(n - 2));
}

// Residual of kY on [1, kX] by the closed form of simple regression.
dvec ResidualOfY() {
    double mx = 0, my = 0;
    for (int i = 0; i < 12; ++i) mx += kX[i] / 12, my += kY[i] / 12;
    double sxy = 0, sxx = 0;
    for (int i = 0; i < 12; ++i) sxy += (kX[i] - mx) * (kY[i] - my), sxx += (kX[i] - mx) * (kX[i] - mx);
    dvec e(12);
    for (int i = 0; i < 12; ++i) e[i] = kY[i] - my - sxy / sxx * (kX[i] - mx);
    return e;
}

}  // namespace

TEST(Hend3_PermuRows, MatchDirectRecomputation) {
    const imat seqs = Sequences(12, 9, 1);
    auto t = MakePermu(kY, {{Ones(12), kX}}, seqs);
    dvec F, P;
    t->FTestPermu({kW1, kW2}, F, P);
    ASSERT_EQ(F.size(), 10u);
    ASSERT_EQ(P.size(), 10u);
    EXPECT_EQ(t->DF_A(), 2.0);
    EXPECT_EQ(t->DF_E(), 10.0);

    const dvec e = ResidualOfY();
    ivec identity(12);
    for (int i = 0; i < 12; ++i) identity[i] = i;
    for (std::size_t r = 0; r < F.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        const double f = DirectF(e, r == 0 ? identity : seqs[r - 1], kW1, kW2);
        EXPECT_NEAR(F[r], f, 1e-10 * f);
        EXPECT_NEAR(P[r], StatFunc::fprob(2, 10, f), 1e-12);
    }
    // The observed row is not the F of the background test (0.626...): the background
    // leaves the trait only, and df2 does not count its rank.
    EXPECT_GT(std::fabs(F[0] - 0.626432573846), 1e-3);

    dvec G;
    t->FValPermu({kW1, kW2}, G);
    EXPECT_EQ(G, F);
}

TEST(Hend3_PermuInit, ResidualTraitAndIndexTable) {
    const imat seqs = Sequences(12, 3, 2);
    auto t = MakePermu(kY, {{Ones(12)}, {kX}}, seqs);
    const dvec e = ResidualOfY();
    double ee = 0;
    for (int i = 0; i < 12; ++i) {
        EXPECT_NEAR(t->Y()[i], e[i], 1e-12);
        ee += t->Y()[i] * t->Y()[i];
    }
    EXPECT_DOUBLE_EQ(t->YtY(), ee);
    EXPECT_EQ(t->R_X(), 0.0);
    EXPECT_EQ(t->rank_X(), 0.0);
    EXPECT_EQ(t->X(), dvec(24, 0.0));
    const auto& idx = t->PermuIdx();
    ASSERT_EQ(idx.size(), 4u * 12u);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(idx[i], i);
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(idx[(r + 1) * 12 + i], static_cast<std::size_t>(seqs[r][i]));

    std::ostringstream os;
    t->Print(os);
    EXPECT_EQ(os.str().rfind("_n = 12\nfactor level number: \n1 1 \ndata lines: \n", 0), 0u);
    std::ostringstream first;
    first << t->Y()[0] << " 1 1 \n";
    EXPECT_NE(os.str().find(first.str()), std::string::npos);
}

// Set up from the draws of the shuffles, on one thread or three, taken before or while the
// index is made, the object is the one set up from the shuffles themselves: trait, index
// table, F values (through class sums made in the same pass or afterwards); refused draws
// are refused with the sequences' messages.
TEST(Hend3_PermuInit, FromDrawsAsFromTheirSequences) {
    ivec base(12);
    for (int i = 0; i < 12; ++i) base[i] = i;
    const int N = 6000;  // 72012 index entries: made on all threads
    const ShuffleDraws draws(base, N);
    auto from_sequences = MakePermu(kY, {{Ones(12)}, {kX}}, draws.All());
    dvec expected;
    from_sequences->FValPermu({kW1, kW2}, expected);
    // Drawn before, or on another thread while the index is made from them; with the
    // columns of a first test, the class sums' trait rows are made in the same pass.
    for (const int threads : {1, 3})
        for (const bool drawing : {false, true}) {
            SCOPED_TRACE(std::to_string(threads) + " threads" + (drawing ? ", drawn meanwhile" : ""));
            ftest_test::ThreadCount count(threads);
            auto t = ftest_test::Make<Hend3_Permu>(kY, {{Ones(12)}, {kX}}, N);
            if (drawing) {
                const ShuffleDraws fresh(base, N);
                std::thread draw([&] { fresh.Draw(); });
                t->InitPermu(fresh, {kW1.data(), kW2.data()});
                draw.join();
            } else {
                t->InitPermu(draws);
            }
            EXPECT_EQ(t->Y(), from_sequences->Y());
            ASSERT_EQ(t->PermuIdx().size(), from_sequences->PermuIdx().size());
            for (std::size_t k = 0; k < t->PermuIdx().size(); ++k)
                ASSERT_EQ(t->PermuIdx()[k], from_sequences->PermuIdx()[k]) << "entry " << k;
            dvec F;
            t->FValPermu({kW1, kW2}, F);
            EXPECT_EQ(F, expected);
        }
    const auto message = [](const ShuffleDraws& d, int N, std::vector<dmat> groups) {
        auto t = ftest_test::Make<Hend3_Permu>(kY, std::move(groups), N);
        try {
            t->InitPermu(d);
        } catch (const kels::Error& e) {
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    EXPECT_EQ(message(draws, N + 1, {{Ones(12)}}), "Too few permutation sequences! Hend3_Permu::InitPermu");
    EXPECT_EQ(message(ShuffleDraws(ivec(11, 0), 3), 3, {{Ones(12)}}),
              "Illegal permutation sequence! Hend3_Permu::InitPermu");
    EXPECT_EQ(message(draws, N, {{Ones(12)}}), "accepted");
}

struct PermuDegenerate {
    const char* name;
    dvec y;
    dmat X;
    dmat W;
};

class Hend3_PermuDegenerate : public ::testing::TestWithParam<PermuDegenerate> {};

TEST_P(Hend3_PermuDegenerate, EveryRowIsZero) {
    const auto& c = GetParam();
    auto t = MakePermu(c.y, {c.X}, Sequences(c.y.size(), 4, 3));
    dvec F, P;
    t->FTestPermu(c.W, F, P);
    EXPECT_EQ(F, dvec(5, 0.0));
    EXPECT_EQ(P, dvec(5, 1.0));
    dmat results;
    t->FValBatch(1, {c.W}, results);
    EXPECT_EQ(results[0], dvec(5, 0.0));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Hend3_PermuDegenerate,
    ::testing::Values(
        // W'W of rank 0.
        PermuDegenerate{"ZeroColumns", kY, {Ones(12), kX}, {dvec(12, 0.0), dvec(12, 0.0)}},
        // Columns that span the whole sample leave no error degrees of freedom.
        PermuDegenerate{"RankN", {1.0, 3.0, 2.5}, {Ones(3)}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        // The background explains the trait exactly: the residual is 0.
        PermuDegenerate{"ExactBackground", {1, 3, 5, 7, 9, 11}, {Ones(6), {0, 1, 2, 3, 4, 5}}, {{1, -1, 1, 1, -1, 0}}}),
    support::ByName());

TEST(Hend3_PermuBatch, MixedRanksUseEachTestsOwnDegreesOfFreedom) {
    auto t = MakePermu(kY, {{Ones(12), kX}}, Sequences(12, 7, 4));
    dvec w2x2 = kW2;
    for (auto& v : w2x2) v *= 2;
    const std::vector<dmat> tests = {
        {kW1, kW2},                        // rank 2
        {kW1, kW1},                        // rank 1
        {kW2, w2x2},                       // rank 1
        {dvec(12, 0.0), dvec(12, 0.0)}};   // rank 0, last of the batch
    dmat results;
    std::vector<TestDF> dfs;
    t->FValBatch(4, tests, results, &dfs);
    ASSERT_EQ(results.size(), 4u);
    ASSERT_EQ(dfs.size(), 4u);
    const double df1[] = {2, 1, 1, 0};
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE("test " + std::to_string(k));
        dvec F;
        t->FValPermu(tests[k], F);
        EXPECT_EQ(results[k], F);
        EXPECT_EQ(dfs[k].df1, df1[k]);
        EXPECT_EQ(dfs[k].df2, 12 - df1[k]);
    }
    EXPECT_GT(results[0][0], 0.0);
    EXPECT_GT(results[1][0], 0.0);
    EXPECT_EQ(results[3], dvec(8, 0.0));
    // The object's pair is that of the last test.
    t->FValBatch(4, tests, results);
    EXPECT_EQ(t->DF_A(), 0.0);
    EXPECT_EQ(t->DF_E(), 12.0);
}

TEST(Hend3_PermuBatch, SameResultsForAnyThreadCount) {
    Lcg g(8);
    const std::size_t n = 50;
    const dvec y = g.Normals(n);
    auto t = MakePermu(y, {{Ones(n)}}, Sequences(n, 21, 5));
    for (std::size_t q : {1u, 3u, 20u}) {
        SCOPED_TRACE("columns per test " + std::to_string(q));
        std::vector<dmat> tests(37);
        for (auto& w : tests)
            for (std::size_t j = 0; j < q; ++j) w.push_back(g.Codes(n));
        dmat one, many;
        {
            ThreadCount threads(1);
            t->FValBatch(37, tests, one);
        }
        for (int k : {2, 3, 7}) {
            ThreadCount threads(k);
            t->FValBatch(37, tests, many);
            EXPECT_EQ(many, one) << k << " threads";
        }
        dvec F;
        t->FValPermu(tests[36], F);
        EXPECT_EQ(one[36], F);
    }
}

TEST(Hend3_PermuBatch, WindowsCoverARunOfTests) {
    const support::KeepGlobals<int> keep{THREAD_NUM};
#ifndef KELS_CPU_ONLY
    THREAD_NUM = 4;
#endif
    const int window = Hend3_Permu::Window();
#ifdef KELS_CPU_ONLY
    EXPECT_EQ(window, 2048);
#else
    EXPECT_EQ(window, 4);
#endif
    Lcg g(9);
    const std::size_t n = 6;
    auto t = MakePermu(g.Normals(n), {{Ones(n)}}, Sequences(n, 2, 6));
    const int b = window + 3;
    std::vector<dmat> all(static_cast<std::size_t>(b));
    for (auto& w : all) w = {g.Codes(n)};
    dmat expected;
    t->FValBatch(b, all, expected);

    const dvec untouched{-7.0};
    for (int a = 0; a < b; a += window) {
        const std::vector<dmat> tests(all.begin() + a, all.end());
        dmat results(static_cast<std::size_t>(window), untouched);
        t->FValBatchRange(a, b, tests, results);
        for (int i = 0; i < window; ++i) {
            if (a + i < b) {
                EXPECT_EQ(results[i], expected[a + i]) << a + i;
            } else {
                EXPECT_EQ(results[i], untouched) << a + i;
            }
        }
    }
    // A window that starts at the end of the run tests nothing and leaves the
    // degrees of freedom alone.
    dvec F;
    t->FValPermu({dvec(n, 0.0)}, F);
    dmat results(1, untouched);
    t->FValBatchRange(b, b, all, results);
    EXPECT_EQ(results[0], untouched);
    EXPECT_EQ(t->DF_A(), 0.0);
}

TEST(Hend3_PermuErrors, RefusedInputs) {
    auto expect_msg = [](auto&& f, const char* msg) { EXPECT_EQ(error_text(f), msg); };
    const imat seqs = Sequences(12, 3, 7);
    expect_msg([&] { MakePermu(kY, {}, seqs); }, "Can not inverse this matrix! mat_function::inverse_svdcmp");
    expect_msg([&] { ftest_test::Make<Hend3_Permu>(kY, {{Ones(12)}}, 4)->InitPermu(seqs); },
               "Too few permutation sequences! Hend3_Permu::InitPermu");
    imat bad = seqs;
    bad[1][3] = 12;
    expect_msg([&] { MakePermu(kY, {{Ones(12)}}, bad); }, "Illegal permutation sequence! Hend3_Permu::InitPermu");
    bad = seqs;
    bad[2].pop_back();
    expect_msg([&] { MakePermu(kY, {{Ones(12)}}, bad); }, "Illegal permutation sequence! Hend3_Permu::InitPermu");

    auto fresh = ftest_test::Make<Hend3_Permu>(kY, {{Ones(12)}}, 3);
    dvec F;
    EXPECT_THROW(fresh->FValPermu({kW1}, F), kels::Error);

    auto t = MakePermu(kY, {{Ones(12)}}, seqs);
    expect_msg([&] { t->FValPermu({}, F); }, "Can not inverse this matrix! mat_function::inverse_svdcmp");
    dmat results;
    expect_msg([&] { t->FValBatch(2, {{kW1}, {kW1, kW2}}, results); },
               "The tests of a batch differ in their number of columns! Hend3_Permu::FValBatch");
    expect_msg([&] { t->FValBatch(2, {{kW1}}, results); }, "Fewer tests than asked for! Hend3_Permu::FValBatch");
    EXPECT_THROW(t->FValBatch(1, {{dvec(5, 1.0)}}, results), kels::Error);
    EXPECT_THROW(Hend3_Permu(-1), kels::Error);
}

namespace {

// The rows outside drop of v.
dvec Kept(const dvec& v, const ivec& drop) {
    dvec out;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (!std::binary_search(drop.begin(), drop.end(), static_cast<int>(i))) out.push_back(v[i]);
    return out;
}

dmat Kept(const dmat& cols, const ivec& drop) {
    dmat out;
    for (const dvec& c : cols) out.push_back(Kept(c, drop));
    return out;
}

// The F of y on the background groups and W over the rows outside drop, from a fresh
// test object that never sees the dropped rows.
double FreshF(const dvec& y, const std::vector<dmat>& groups, const dmat& W, const ivec& drop) {
    std::vector<dmat> kept;
    for (const dmat& g : groups) kept.push_back(Kept(g, drop));
    auto t = ftest_test::Make<Hend3_ST>(Kept(y, drop), kept);
    t->SetX();
    double F = 0.0;
    t->FTest(Kept(W, drop), &F, false);
    return F;
}

// A background of an intercept, two environments (lines 0-19 and 20-39) and a
// covariate; test columns of one and of two codes.
struct KeptCase {
    dvec y, cov;
    dmat env;
    std::vector<dmat> tests;
    std::vector<ivec> drops;
    explicit KeptCase(std::uint64_t seed) {
        Lcg g(seed);
        const std::size_t n = 40;
        y = g.Normals(n);
        cov = g.Normals(n);
        env = {dvec(n, 0.0), dvec(n, 0.0)};
        for (std::size_t i = 0; i < n; ++i) env[i < 20 ? 0 : 1][i] = 1.0;
        for (double& v : y) v += 10.0;
        ivec all_e2;
        for (int i = 20; i < 40; ++i) all_e2.push_back(i);
        // no drop; one row; several; a whole environment (the background loses rank);
        // the first and the last row
        drops = {{}, {7}, {2, 3, 11, 30, 31}, all_e2, {0, 39}};
        const std::size_t kinds = drops.size();
        for (std::size_t k = 0; k < kinds; ++k) tests.push_back({g.Codes(n)});
        for (std::size_t k = 0; k < kinds; ++k) tests.push_back({g.Codes(n), g.Codes(n)});
        for (std::size_t k = 0; k < kinds; ++k) drops.push_back(drops[k]);
    }
    std::vector<dmat> Groups() const { return {{ftest_test::Ones(40)}, env, {cov}}; }
};

}  // namespace

// A test that leaves out its dropped rows gives the F that an object which never saw
// them gives, whichever rows are dropped, also when the background loses rank.
TEST(Hend3_STKeptRows, EqualTheFitWithoutTheDroppedRows) {
    const KeptCase c(31);
    auto t = ftest_test::Make<Hend3_ST>(c.y, c.Groups());
    t->SetX();
    for (std::size_t k = 0; k < c.tests.size(); ++k) {
        SCOPED_TRACE("test " + std::to_string(k));
        double F = -1.0;
        const double P = t->FTest(c.tests[k], c.drops[k], &F, true);
        const double want = FreshF(c.y, c.Groups(), c.tests[k], c.drops[k]);
        EXPECT_NEAR(F, want, 1e-10 * (1 + want));
        EXPECT_EQ(t->DF_E(), 40.0 - static_cast<double>(c.drops[k].size()) - (c.drops[k].size() == 20 ? 2 : 3) -
                                 static_cast<double>(c.tests[k].size()));
        EXPECT_NEAR(P, StatFunc::fprob(t->DF_A(), t->DF_E(), F), 1e-12);
    }
    // The object is left as it was: the full-data test again.
    double F0 = 0.0, F1 = 0.0;
    t->FTest(c.tests[2], &F0, false);
    t->FTest(c.tests[2], ivec{}, &F1, false);
    EXPECT_EQ(F0, F1);
    EXPECT_NEAR(F0, FreshF(c.y, c.Groups(), c.tests[2], {}), 1e-10 * (1 + F0));
    EXPECT_EQ(error_text([&] { t->FTest(c.tests[0], ivec{3, 3}, &F0, false); }),
              "Illegal list of dropped observations! Hend3_ST::FTest");
    EXPECT_EQ(error_text([&] { t->FTest(c.tests[0], ivec{40}, &F0, false); }),
              "Illegal list of dropped observations! Hend3_ST::FTest");
}

// Row r of a batch on kept rows is the F of the residual trait reordered by
// permutation r, fitted over the kept rows on the background and the test's columns
// (brute force: a fresh object on those rows); row 0 is the observed trait's F.
TEST(Hend3_PermuKeptRows, EveryRowEqualsTheFitWithoutTheDroppedRows) {
    const KeptCase c(32);
    const imat seqs = Sequences(40, 6, 9);
    auto t = MakePermu(c.y, c.Groups(), seqs);
    const dvec e = t->Y();  // the residual trait
    ivec identity(40);
    for (int i = 0; i < 40; ++i) identity[i] = i;
    for (std::size_t q : {1u, 2u}) {
        std::vector<dmat> tests;
        std::vector<ivec> drops;
        for (std::size_t k = 0; k < c.tests.size(); ++k)
            if (c.tests[k].size() == q) tests.push_back(c.tests[k]), drops.push_back(c.drops[k]);
        dmat results;
        std::vector<TestDF> dfs;
        const int count = static_cast<int>(tests.size());
        t->FValBatchKept(0, count, tests, drops, results, &dfs);
        for (int k = 0; k < count; ++k) {
            SCOPED_TRACE("columns " + std::to_string(q) + ", test " + std::to_string(k));
            ASSERT_EQ(results[k].size(), 7u);
            EXPECT_NEAR(results[k][0], FreshF(c.y, c.Groups(), tests[k], drops[k]), 1e-9 * (1 + results[k][0]));
            for (std::size_t r = 0; r < 7; ++r) {
                const ivec& seq = r == 0 ? identity : seqs[r - 1];
                dvec z(40);
                for (int i = 0; i < 40; ++i) z[i] = e[static_cast<std::size_t>(seq[i])];
                const double want = FreshF(z, c.Groups(), tests[k], drops[k]);
                EXPECT_NEAR(results[k][r], want, 1e-9 * (1 + want)) << "row " << r;
            }
            const double kept = 40.0 - static_cast<double>(drops[k].size());
            EXPECT_EQ(dfs[k].df1, static_cast<double>(q));
            EXPECT_EQ(dfs[k].df2, kept - (drops[k].size() == 20 ? 2 : 3) - static_cast<double>(q));
        }
        // any thread count, the same numbers
        for (int threads : {1, 3}) {
            ThreadCount set(threads);
            dmat again;
            t->FValBatchKept(0, count, tests, drops, again);
            EXPECT_EQ(again, results) << threads << " threads";
        }
    }
    dmat results;
    EXPECT_EQ(error_text([&] { t->FValBatchKept(0, 1, {c.tests[0]}, {ivec{5, 2}}, results); }),
              "Illegal list of dropped observations! Hend3_Permu::FValBatchKept");
}

// A test of one column on every observation takes all its rows at once (two at a time in
// vector lanes); its F values are, bit for bit, those of the row-by-row rule, which the
// batch test of a column of many distinct values takes (gathered products, summed in the
// order of the brute-force sums below), for odd and even row counts.
TEST(Hend3_PermuProducts, OneColumnAtOnceIsTheRowByRowF) {
    const KeptCase c(41);
    Lcg g(8);
    for (std::size_t N : {6u, 7u}) {
        auto t = MakePermu(c.y, c.Groups(), Sequences(40, N, 9));
        dvec Z;
        t->PermutedResiduals(Z);
        const dvec w = g.Normals(40);
        dmat results;
        t->FValBatchKept(0, 1, {{w}}, {ivec{}}, results);
        dvec acc(N + 1, 0.0), F(N + 1);
        for (std::size_t r = 0; r <= N; ++r)
            for (std::size_t i = 0; i < 40; ++i) acc[r] += w[i] * Z[r * 40 + i];
        ftest_detail::PermuScratch s;
        t->FValFromProducts({w.data()}, acc.data(), F.data(), nullptr, s);
        for (std::size_t r = 0; r <= N; ++r) EXPECT_EQ(F[r], results[0][r]) << N << " permutations, row " << r;
    }
}

// The F values from a caller's products W'z_r (here summed by brute force from the
// reordered residual trait) are the batch test's on every row, for one and two columns.
TEST(Hend3_PermuProducts, EqualTheBatchTestWithoutDroppedRows) {
    const KeptCase c(33);
    const imat seqs = Sequences(40, 6, 9);
    auto t = MakePermu(c.y, c.Groups(), seqs);
    dvec Z;
    t->PermutedResiduals(Z);
    ASSERT_EQ(Z.size(), 7u * 40u);
    ftest_detail::PermuScratch s;
    for (std::size_t k : {0u, 5u}) {  // the tests of one and of two columns without drops
        const dmat& W = c.tests[k];
        const std::size_t q = W.size();
        dmat results;
        std::vector<TestDF> dfs;
        t->FValBatchKept(0, 1, {W}, {ivec{}}, results, &dfs);
        dvec acc(7 * q, 0.0), F(7);
        for (std::size_t r = 0; r < 7; ++r)
            for (std::size_t j = 0; j < q; ++j)
                for (std::size_t i = 0; i < 40; ++i) acc[r * q + j] += W[j][i] * Z[r * 40 + i];
        std::vector<const double*> cols;
        for (const dvec& w : W) cols.push_back(w.data());
        TestDF df;
        t->FValFromProducts(cols, acc.data(), F.data(), &df, s);
        for (std::size_t r = 0; r < 7; ++r) EXPECT_NEAR(F[r], results[0][r], 1e-10 * (1 + F[r])) << q << " columns, row " << r;
        EXPECT_EQ(df.df1, dfs[0].df1);
        EXPECT_EQ(df.df2, dfs[0].df2);
    }
}
