#include "numeric/StatFunc.h"

#include "support/ErrorText.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// Reference values in this file were computed with R (pf, qf, pt, lgamma, pbeta).

TEST(LnGamma, KnownValues) {
    EXPECT_NEAR(StatFunc::lngamma(1), 0.0, 1e-10);
    EXPECT_NEAR(StatFunc::lngamma(2), 0.0, 1e-10);
    EXPECT_NEAR(StatFunc::lngamma(0.5), 0.5723649429247, 1e-10);
    EXPECT_NEAR(StatFunc::lngamma(7.3), 7.14789252302225, 1e-10);
}

TEST(Betai, EndsAndKnownValues) {
    for (double a : {0.5, 1.0, 2.5, 40.0})
        for (double b : {0.5, 3.0, 100.0}) {
            EXPECT_EQ(betai(a, b, 0.0), 0.0);
            EXPECT_EQ(betai(a, b, 1.0), 1.0);
        }
    EXPECT_NEAR(betai(1, 1, 0.3), 0.3, 1e-12);
    EXPECT_NEAR(betai(2.5, 4, 0.3), 0.352197585906767, 1e-7 * 0.352197585906767);
    EXPECT_EQ(error_text([] { betai(1, 1, -0.1); }), "Bad x in routine betai!");
    EXPECT_EQ(error_text([] { betai(1, 1, 1.1); }), "Bad x in routine betai!");
}

struct FCase {
    double df1, df2, F, P;
};

class FUpperTail : public ::testing::TestWithParam<FCase> {};

TEST_P(FUpperTail, MatchesReference) {
    const FCase& c = GetParam();
    EXPECT_NEAR(StatFunc::fprob(c.df1, c.df2, c.F), c.P, 1e-7 * c.P);
}

INSTANTIATE_TEST_SUITE_P(
    R, FUpperTail,
    ::testing::Values(FCase{1, 100, 3.936, 0.0500040821532}, FCase{3, 47, 2.5, 0.0709174875538},
                      FCase{2, 10, 0.5, 0.620921323059}, FCase{10, 1000, 1.8, 0.0564818915678},
                      FCase{1, 5, 40, 0.00145658179429}, FCase{1, 3, 0.2, 0.6850376424743},
                      FCase{4, 3, 4, 0.1419928039291}, FCase{20, 2000, 0.2, 0.9999521519328},
                      FCase{1, 400, 30, 7.651471352599e-08}, FCase{2, 2000, 9, 0.0001284794778961},
                      FCase{6, 2000, 9, 1.003514882094e-09}, FCase{20, 400, 30, 4.72264691345e-67},
                      FCase{3, 8, 0, 1.0}),
    support::CaseNames([](const FCase& c) { return support::Label("F", c.F, "df", c.df1, c.df2); }));

TEST(FProb, DegreeOfFreedomZeroOrBelowHasPOne) {
    EXPECT_EQ(StatFunc::fprob(0, 10, 5), 1.0);
    EXPECT_EQ(StatFunc::fprob(3, 0, 5), 1.0);
    EXPECT_EQ(StatFunc::fprob(-1, 10, 5), 1.0);
}

class FInverse : public ::testing::TestWithParam<FCase> {};

TEST_P(FInverse, MatchesReference) {
    const FCase& c = GetParam();  // here F is the answer for the upper tail P
    EXPECT_NEAR(StatFunc::finv(c.df1, c.df2, c.P), c.F, 1e-6 * c.F);
}

INSTANTIATE_TEST_SUITE_P(
    R, FInverse,
    ::testing::Values(FCase{1, 100, 3.936142986, 0.05}, FCase{2, 200, 7.151930524, 0.001},
                      FCase{4, 30, 1.600098745, 0.2}, FCase{1, 1000, 24.22893415, 1e-6},
                      FCase{1, 3, 3647.77635431, 1e-05}, FCase{2, 3, 148.5, 0.001},
                      FCase{3, 3, 141.108461205, 0.001}, FCase{10, 8, 39.6998823306, 1e-05},
                      FCase{20, 3, 126.417773966, 0.001}, FCase{10, 2000, 1.34602480133, 0.2}),
    support::CaseNames([](const FCase& c) { return support::Label("P", c.P, "df", c.df1, c.df2); }));

TEST(FInv, FindsOneHundredExactlyFromItsOwnTail) {
    for (double df1 : {1.0, 3.0, 10.0})
        for (double df2 : {2.0, 20.0, 300.0})
            EXPECT_EQ(StatFunc::finv(df1, df2, StatFunc::fprob(df1, df2, 100)), 100.0) << df1 << " " << df2;
}

TEST(FInv, DegreeOfFreedomZeroOrBelowGivesZeroAtOnce) {
    EXPECT_EQ(StatFunc::finv(0, 100, 0.05), 0.0);
    EXPECT_EQ(StatFunc::finv(2, 0, 0.05), 0.0);
    EXPECT_EQ(StatFunc::finv(-3, -1, 1e-9), 0.0);
}

TEST(FInv, AnswersFarAboveAreReachedInBoundedSteps) {
    // With one and one degree of freedom P(F' > F) = (2/pi) atan(1/sqrt(F)), so the
    // answer is 1/tan(pi p/2)^2: about 4e23 for p = 1e-12 and beyond any double for 1e-200
    // (the plain climb by 100 would take billions of steps, or never end).
    const double pi = std::acos(-1.0);
    for (double p : {1e-6, 1e-12, 1e-60, 1e-150}) {
        const double t = std::tan(pi * p / 2.0);
        EXPECT_NEAR(StatFunc::finv(1, 1, p), 1.0 / (t * t), 1e-9 / (t * t)) << p;
    }
    EXPECT_EQ(StatFunc::finv(1, 1, 1e-200), std::numeric_limits<double>::infinity());
}

TEST(FInv, EdgesOfTheProbability) {
    EXPECT_EQ(error_text([] { StatFunc::finv(2, 10, 1.0); }), "Bad x in routine betai!");
    EXPECT_EQ(StatFunc::finv(2, 10, 0.0), std::numeric_limits<double>::infinity());
}

struct TCase {
    double t, v, P;
};

class TTwoSided : public ::testing::TestWithParam<TCase> {};

TEST_P(TTwoSided, MatchesReference) {
    const TCase& c = GetParam();
    EXPECT_NEAR(StatFunc::tprob(c.v, c.t), c.P, 1e-7 * c.P);
    EXPECT_NEAR(StatFunc::tprob(c.v, -c.t), c.P, 1e-7 * c.P);
}

INSTANTIATE_TEST_SUITE_P(
    R, TTwoSided,
    ::testing::Values(TCase{2.1, 10, 0.0620772442022}, TCase{0.3, 3, 0.78376329204},
                      TCase{5, 100, 2.4501734135e-06}, TCase{0, 5, 1}, TCase{0.5, 1, 0.7048327646991},
                      TCase{3.5, 2, 0.07282735005447}, TCase{6, 30, 1.39427687672e-06},
                      TCase{6, 1000, 2.755369173377e-09}),
    support::CaseNames([](const TCase& c) { return support::Label("t", c.t, "df", c.v); }));

TEST(TProb, DegreeOfFreedomZeroOrBelowHasPOne) {
    EXPECT_EQ(StatFunc::tprob(0, 3.0), 1.0);
}

TEST(RanUniform, FirstValuesFromTheShuffleSeed) {
    int seed = -5251949;
    EXPECT_EQ(StatFunc::ran_uniform(seed), 0.29528207997571776);
    EXPECT_EQ(StatFunc::ran_uniform(seed), 0.5753693299253329);
    EXPECT_EQ(StatFunc::ran_uniform(seed), 0.25990899478081103);
    EXPECT_EQ(seed, 1222332332);
}

// A run of draws made at once is the same as the draws one by one, restart included,
// and leaves the generator where they leave it: the draws after it are the same too.
TEST(RanUniform, FillDrawsWhatSingleDrawsDraw) {
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{5000}}) {
        std::vector<double> one(count + 40), run(count + 40);
        int a = -5251949;
        for (double& u : one) u = StatFunc::ran_uniform(a);
        int b = -5251949;
        StatFunc::ran_uniform_fill(b, run.data(), count);
        for (std::size_t i = count; i < run.size(); ++i) run[i] = StatFunc::ran_uniform(b);
        EXPECT_EQ(run, one) << count;
        EXPECT_EQ(b, a);
    }
}

TEST(RanUniform, NegativeSeedRestartsTheSequence) {
    int a = -17, b = -17;
    const double first = StatFunc::ran_uniform(a);
    StatFunc::ran_uniform(a);
    EXPECT_EQ(StatFunc::ran_uniform(b), first);
    for (int i = 0; i < 1000; ++i) {
        const double u = StatFunc::ran_uniform(a);
        ASSERT_GT(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
}

TEST(RanGauss, PairsFromOneDrawAndMoments) {
    int seed = -99;
    int check = -99;
    const double u1 = StatFunc::ran_uniform(check), u2 = StatFunc::ran_uniform(check);
    // From this seed the first pair of uniforms falls inside the unit circle and is used.
    const double x1 = 2 * u1 - 1, x2 = 2 * u2 - 1, r = x1 * x1 + x2 * x2;
    ASSERT_TRUE(r > 0 && r < 1);
    const double f = std::sqrt(-2 * std::log(r) / r);
    EXPECT_EQ(StatFunc::ran_gauss(seed), x2 * f);
    EXPECT_EQ(StatFunc::ran_gauss(seed), x1 * f);  // the cached partner
    double sum = 0, sq = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const double g = StatFunc::ran_gauss(seed);
        sum += g;
        sq += g * g;
    }
    EXPECT_NEAR(sum / n, 0.0, 0.03);
    EXPECT_NEAR(sq / n, 1.0, 0.05);
}

// The deviates of ran_gauss(seed) one call at a time: count of them, then three more
// (the cached partner of an odd count among them) and the seed after.
std::vector<double> gauss_by_calls(int seed, bool cached_before, std::size_t count) {
    if (cached_before) StatFunc::ran_gauss(seed);
    std::vector<double> out;
    for (std::size_t i = 0; i < count + 3; ++i) out.push_back(StatFunc::ran_gauss(seed));
    out.push_back(seed);
    return out;
}

TEST(RanGauss, FillDrawsWhatSingleCallsDraw) {
    struct Case {
        int seed;
        bool cached_before;  // a deviate is cached when the fill starts
        std::size_t count;
    };
    for (const Case c : {Case{-99, false, 0}, Case{-99, false, 1}, Case{-99, false, 2}, Case{-99, true, 0},
                         Case{-99, true, 1}, Case{-99, true, 2}, Case{-5251949, false, 1001}, Case{-5251949, true, 1000},
                         Case{-5251949, true, 4097}}) {
        const std::vector<double> expected = gauss_by_calls(c.seed, c.cached_before, c.count);
        int seed = c.seed;
        if (c.cached_before) StatFunc::ran_gauss(seed);
        std::vector<double> got(c.count);
        StatFunc::ran_gauss_fill(seed, got.data(), c.count);
        for (int i = 0; i < 3; ++i) got.push_back(StatFunc::ran_gauss(seed));
        got.push_back(seed);
        EXPECT_EQ(got, expected) << c.seed << " " << c.cached_before << " " << c.count;
    }
}

TEST(RanGamma, MeanIsTheShapeAndChidevDoublesIt) {
    int seed = -7;
    double sum = 0;
    const int n = 4000;
    for (int i = 0; i < n; ++i) sum += StatFunc::ran_gamma(seed, 3.0);
    EXPECT_NEAR(sum / n, 3.0, 0.15);

    int s1 = -11, s2 = -11;
    EXPECT_EQ(StatFunc::chidev(s1, 3.0), 2.0 * StatFunc::ran_gamma(s2, 1.5));
    EXPECT_EQ(error_text([] { int s = -1; StatFunc::chidev(s, 2.0); }), "Invalid degree of freedom! StatFunc::chidev");
}

TEST(Spline, ClampedSplineOfACubicIsExact) {
    // y = x^3 with its own end slopes: the second derivatives are 6x at every knot.
    const dvec x{0, 0.5, 1, 2, 3};
    dvec y, y2(x.size());
    for (double v : x) y.push_back(v * v * v);
    StatFunc::spline(x, y, 0.0, 27.0, y2);
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(y2[i], 6 * x[i], 1e-12);
    // Natural ends have second derivative 0.
    StatFunc::spline(x, y, 1e30, 1e30, y2);
    EXPECT_EQ(y2.front(), 0.0);
    EXPECT_EQ(y2.back(), 0.0);
}

TEST(Pi0, IsTheEstimateAtTheLastGridValueCappedAtOne) {
    dvec grid;
    for (double l = 0.0; l < 0.9001; l += 0.05) grid.push_back(l);
    ASSERT_EQ(grid.size(), 19u);
    EXPECT_EQ(grid.back(), 0.9000000000000002);
    // 20 P-values, 2 at least 0.9000000000000002: 2 / (0.0999999999999998 x 20).
    dvec P;
    for (int i = 0; i < 20; ++i) P.push_back(i / 20.0 + 0.01);
    EXPECT_NEAR(StatFunc::pi0(P, grid), 2 / ((1 - grid.back()) * 20), 1e-12);
    EXPECT_EQ(StatFunc::pi0({0.95, 0.96}, grid), 1.0);
}

TEST(FdrCutoff, TenPValuesWithoutAStrictCrossing) {
    dvec P{0.8, 0.001, 0.5, 0.02, 0.01, 0.3, 0.95, 0.04, 0.7, 0.9}, q;
    double fdr = -1;
    EXPECT_EQ(StatFunc::fdr_cutoff(P, q, 0.05, fdr), 0.05);
    EXPECT_EQ(P, (dvec{0.001, 0.01, 0.02, 0.04, 0.3, 0.5, 0.7, 0.8, 0.9, 0.95}));
    const dvec expected{0.01, 0.05, 0.2 / 3, 0.1, 0.6, 5.0 / 6, 0.95, 0.95, 0.95, 0.95};
    ASSERT_EQ(q.size(), expected.size());
    for (std::size_t i = 0; i < q.size(); ++i) EXPECT_NEAR(q[i], expected[i], 1e-12) << i;
    EXPECT_DOUBLE_EQ(fdr, 0.125);
}

struct FdrCase {
    const char* what;
    dvec P;
    double alpha, cutoff, fdr;
};

class FdrFallback : public ::testing::TestWithParam<FdrCase> {};

TEST_P(FdrFallback, CutoffAndRate) {
    FdrCase c = GetParam();
    dvec q;
    double fdr = -1;
    EXPECT_DOUBLE_EQ(StatFunc::fdr_cutoff(c.P, q, c.alpha, fdr), c.cutoff) << c.what;
    EXPECT_DOUBLE_EQ(fdr, c.fdr) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, FdrFallback,
    ::testing::Values(
        // No P-value reaches the last grid value: pi0 and every q-value are 0.
        FdrCase{"noNullsLarge", {0.2, 0.6}, 0.05, 0.05, 0.0},
        FdrCase{"noNullsSmall", {0.001, 0.002}, 0.05, 0.002, 0.0},
        // Every q-value above alpha: the smallest P-value, with none strictly below it.
        FdrCase{"allAbove", {0.95, 0.3, 0.99}, 0.05, 0.05, 0.0},
        FdrCase{"allAboveSmallP", {0.04, 0.93, 0.97, 0.99}, 0.01, 0.01, 0.0},
        // A single P-value: only the fallback rules apply (q = 1 x 0.95 > 0.05).
        FdrCase{"single", {0.95}, 0.05, 0.05, 0.0},
        // A strict crossing between q[1] = 0.04 and q[2] = 0.4 x 4 x 1 / 3 (pi0 = 1).
        FdrCase{"crossing", {0.01, 0.02, 0.3, 0.95}, 0.05, (0.02 + 0.3) / 2, 0.16 * 4 / 2}),
    support::CaseNames([](const auto& c) { return std::string(c.what); }));

TEST(FdrCutoff, EmptyListReturnsTheLevelAndLeavesTheOutputs) {
    dvec P, q{7};
    double fdr = 3;
    EXPECT_EQ(StatFunc::fdr_cutoff(P, q, 0.05, fdr), 0.05);
    EXPECT_EQ(q, dvec{7});
    EXPECT_EQ(fdr, 3);
}
