#include "mixed/EffectTest.h"
#include "numeric/StatFunc.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <cfloat>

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
