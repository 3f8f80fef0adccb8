/*
 * Checks the rule that decides whether an effect is kept for prediction: its p-value may not
 * exceed one limit, and its share of V(P), the squared effect over V(P), may not fall below
 * another. Each boundary case runs through both the single-effect test and the list version, which
 * must agree. Dropped effects become 0 in place, so the remaining ones keep their positions. The
 * last test derives the limits from the run's settings, and there the expected result depends on
 * the build.
 */
#include "predict/EffectFilter.h"

#include "data/InputFlags.h"
#include "support/CaseName.h"
#include "base/BuildFamily.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

struct FilterCase {
    const char* name;
    double effect, p, var_P;
    bool kept;
};

class FilterBoundary : public ::testing::TestWithParam<FilterCase> {};

// Thresholds 0.05 and 0.01 with V(P) = 4: an effect of 0.2 has the share exactly 0.01.
TEST_P(FilterBoundary, KeepsOrDrops) {
    const auto& c = GetParam();
    PredictionFilter f;
    f.max_p = 0.05;
    f.min_var_ratio = 0.01;
    EXPECT_EQ(f.Keeps(c.effect, c.p, c.var_P), c.kept);
    dvec effects{c.effect};
    f.Apply(effects, {c.p}, c.var_P);
    if (c.kept)
        EXPECT_EQ(effects[0], c.effect);
    else
        EXPECT_EQ(effects[0], 0.0);
}

// NaN compares false with every number, so a filter that drops only on p > limit would keep it;
// the NaN cases require a drop.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Boundaries, FilterBoundary, ::testing::Values(
    FilterCase{"PEqualToThresholdKept", 1.0, 0.05, 4.0, true},
    FilterCase{"PJustAboveDropped", 1.0, std::nextafter(0.05, 1.0), 4.0, false},
    FilterCase{"LargeEffectAboveThresholdDropped", 1e6, 0.06, 4.0, false},
    FilterCase{"NaNPDropped", 1.0, kNaN, 4.0, false},
    FilterCase{"NaNEffectDropped", kNaN, 0.01, 4.0, false},
    FilterCase{"ShareEqualToThresholdKept", 0.2, 0.01, 4.0, true},
    FilterCase{"NegativeEffectShareEqualKept", -0.2, 0.01, 4.0, true},
    FilterCase{"ShareJustBelowDropped", 0.19999, 0.01, 4.0, false},
    FilterCase{"ZeroVarianceOnlyPTests", 1e-9, 0.01, 0.0, true}),
    support::ByName());

TEST(PredictionFilter, EnvironmentValuesUseTheirOwnPValuesAndMissingPValuesDrop) {
    PredictionFilter f;
    f.max_p = 0.05;
    f.min_var_ratio = 0.0;
    dmat gxe{{1.0, 2.0, 3.0}, {4.0, 5.0}};
    // The second row has two effects but one p-value: 5.0 has none and becomes 0. In the first row
    // 2.0 goes because 0.2 > 0.05, while 3.0 stays at exactly 0.05.
    f.ApplyEnv(gxe, {{0.01, 0.2, 0.05}, {0.01}}, 1.0);
    EXPECT_EQ(gxe, (dmat{{1.0, 0.0, 3.0}, {4.0, 0.0}}));
}

TEST(PredictionFilter, SettingsOfTheBuild) {
    InputFlags flags;  // the phenotype file's "_Prediction yes 0.02 0.002"
    flags.pred_p_value = 0.02;
    flags.pred_var_ratio = 0.002;
    const PredictionFilter f = PredictionFilter::FromSettings(RunSettings{.SL_effect = 0.01}, flags);
#ifdef KELS_CPU_ONLY
    EXPECT_EQ(f.max_p, 0.01);  // that build filters by "_SL_effect" alone
    EXPECT_FALSE(f.var_ratio_test);
    EXPECT_TRUE(f.Keeps(1e-9, 0.01, 1.0));
#else
    EXPECT_EQ(f.max_p, 0.02);
    EXPECT_EQ(f.min_var_ratio, 0.002);
    EXPECT_TRUE(f.var_ratio_test);
    // The p-value passes, 0.01 <= 0.02, but the share 0.01 * 0.01 / 1 = 0.0001 is below 0.002.
    EXPECT_FALSE(f.Keeps(0.01, 0.01, 1.0));
#endif
}
