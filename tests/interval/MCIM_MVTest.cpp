// The trait-group engine's correlation text and the correlations of a component list.
#include "interval/MCIM_MV.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Three traits: the strict upper triangle under the names of traits 2 and 3, fields of
// 15; an estimate beyond +-1 is written as its sign, one without a value as "---".
TEST(MCIM_MVCorrelation, BlockText) {
    const std::string pad13(13, ' '), pad11(11, ' '), pad10(10, ' '), pad15(15, ' '), pad12(12, ' ');
    EXPECT_EQ(MCIM_MV::CorrelationBlock({"y1", "y2", "y3"}, {0.52, -0.13, 0.40}, 2, "_Phenomenon", "Phen"),
              "_Phenomenon_correlation_coefficient:\n"
              "Phen" + pad13 + "y2" + pad13 + "y3\n"
              "y1" + pad11 + "0.52" + pad10 + "-0.13\n"
              "y2" + pad15 + pad11 + "0.40\n\n");
    EXPECT_EQ(MCIM_MV::CorrelationBlock({"a", "b", "c"}, {1.7, -3.0, NAN}, 3, "_Genetic_effects", "Gene"),
              "_Genetic_effects_correlation_coefficient:\n"
              "Gene" + std::string(14, ' ') + "b" + std::string(14, ' ') + "c\n"
              "a" + pad10 + "1.000" + std::string(9, ' ') + "-1.000\n"
              "b" + pad15 + pad12 + "---\n\n");
}

// t variances, then the covariances of (0,1), (0,2), (1,2): r = c / sqrt(v_i v_j), with
// its sign; variances whose product is not positive give no value.
TEST(MCIM_MVCorrelation, FromComponents) {
    const dvec r = MCIM_MV::CovarToCorrelation({4.0, 9.0, 1.0, -3.0, 1.0, 0.75}, 3);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_DOUBLE_EQ(r[0], -0.5);
    EXPECT_DOUBLE_EQ(r[1], 0.5);
    EXPECT_DOUBLE_EQ(r[2], 0.25);
    const dvec none = MCIM_MV::CovarToCorrelation({0.0, 2.0, 0.3}, 2);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(std::isnan(none[0]));
    const dvec negative = MCIM_MV::CovarToCorrelation({-1.0, 2.0, 0.3}, 2);
    EXPECT_TRUE(std::isnan(negative[0]));
}

}  // namespace
