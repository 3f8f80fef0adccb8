#include "mixed/EffectTest.h"
#include "numeric/StatFunc.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

struct TCase {
    const char* what;
    double est, se, t_num, df;
    double want_se, want_t;
    bool p_is_one;
};
class EffectTestRules : public ::testing::TestWithParam<TCase> {};

TEST_P(EffectTestRules, FollowTheReportingRules) {
    const TCase& c = GetParam();
    const EffectTest r = test_effect(c.est, c.se, c.t_num, c.df);
    EXPECT_DOUBLE_EQ(r.se, c.want_se);
    EXPECT_DOUBLE_EQ(r.t, c.want_t);
    if (c.p_is_one)
        EXPECT_DOUBLE_EQ(r.p, 1.0);
    else
        EXPECT_DOUBLE_EQ(r.p, StatFunc::tprob(c.df, c.want_t));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, EffectTestRules,
    ::testing::Values(
        TCase{"zero_estimate", 0.0, 0.4, 0.0, 10, 0.0, 0.0, true},
        TCase{"tiny_estimate", 0.5 * DBL_EPSILON, 0.4, 1e-16, 10, 0.0, 0.0, true},
        TCase{"signed_t", -2.0, 0.5, -2.0, 10, 0.5, -4.0, false},
        TCase{"vanishing_se", 1.5, 0.0, 1.5, 10, 0.0, 0.0, true},
        TCase{"se_at_rounding_level", 3.0e4, 1e-9, 3.0e4, 10, 1e-9, 0.0, true},
        TCase{"small_but_measured_se", 0x1p-12, 0x1p-16, 0x1p-12, 10, 0x1p-16, 16.0, false},
        TCase{"no_degree_of_freedom", 1.5, 0.5, 1.5, 0, 0.5, 3.0, true},
        TCase{"negative_degrees_of_freedom", 1.5, 0.5, 1.5, -3, 0.5, 3.0, true}),
    support::CaseNames([](const auto& c) { return std::string(c.what); }));

TEST(EffectTest, OneDegreeOfFreedomIsCauchy) {
    // two-sided P of t = 1 with 1 df: 1 - 2 atan(1)/pi = 0.5
    EXPECT_NEAR(test_effect(1.0, 1.0, 1.0, 1.0).p, 0.5, 1e-7);
}

// The two-sided P-value of t with df degrees of freedom, against R's 2 * pt(-|t|, df).
struct PCase {
    double t, df, P;
};
class EffectTestP : public ::testing::TestWithParam<PCase> {};

TEST_P(EffectTestP, IsStudentsTwoSidedTail) {
    const PCase& c = GetParam();
    EXPECT_NEAR(test_effect(c.t, 1.0, c.t, c.df).p, c.P, 1e-7 * c.P);
    EXPECT_NEAR(test_effect(-c.t, 1.0, -c.t, c.df).p, c.P, 1e-7 * c.P);
}

INSTANTIATE_TEST_SUITE_P(R, EffectTestP,
                         ::testing::Values(PCase{0.5, 1, 0.704832764699134}, PCase{1.96, 10, 0.0784362402476997},
                                           PCase{2.5, 4, 0.0667665448119881}, PCase{4, 99, 0.000122251527571113},
                                           PCase{6, 20000, 2.00714564112264e-09}, PCase{12, 3, 0.00124501580078934},
                                           PCase{30, 198, 1.39953822402407e-75}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// The jackknife tests the bias-corrected pseudo-value k b - (k - 1) m, not the printed
// estimate b: worked by hand, five refits 0, 0.002, ..., 0.008 (mean m = 0.004) of an
// estimate b = 0.01 give se = sqrt(4/5 sum (r - m)^2) = 0.0056569, t = |5 b - 4 m| / se =
// 6.0104 and P = 0.0038579 with 4 df (R: 2 * pt(-6.0104, 4)), although b / se is only
// 1.77: a small estimate can carry a small P-value when the refits lie to one side of it.
TEST(EffectTest, JackknifeTestsThePseudoValue) {
    const double b = 0.01, m = 0.004, k = 5;
    const double se = 0.00565685424949238;
    const EffectTest r = test_effect(b, se, std::fabs(k * b - (k - 1) * m), k - 1);
    EXPECT_NEAR(r.t, 6.01040764008565, 1e-9);
    EXPECT_NEAR(r.p, 0.00385794920458141, 1e-10);
    EXPECT_NEAR(b / se, 1.76776695296637, 1e-12);
}
