// Critical values as pairs of P and F: the permutation quantile with its P, and the
// false-discovery-rate cut-off with its F, both against R's F distribution.
#include <gtest/gtest.h>

#include "scan/Thresholds.h"

TEST(ScanCritical, PermutationQuantileWithItsUpperTail) {
    // 20 maxima 2.05, 2.10, ..., 3.00 (unsorted): k = 19, F = (2.95 + 3.00) / 2
    dvec maxima;
    for (int i = 20; i >= 1; --i) maxima.push_back(2.0 + 0.05 * i);
    const scan::Critical c = scan::PermutationCritical(maxima, 0.05, 2, 17);
    EXPECT_NEAR(c.F, 2.975, 1e-12);
    EXPECT_NEAR(c.P, 0.0780122794507128, 1e-12);  // R: pf(2.975, 2, 17, lower.tail = FALSE)
    EXPECT_TRUE(std::is_sorted(maxima.begin(), maxima.end()));
}

TEST(ScanCritical, FalseDiscoveryRateWithoutPValuesIsTheLevelAndItsQuantile) {
    const dvec P;
    const scan::Critical c = scan::FdrCritical(P, 0.01, 1, 30);
    EXPECT_EQ(c.P, 0.01);
    EXPECT_NEAR(c.F, 7.56247609463863, 1e-6);  // R: qf(0.01, 1, 30, lower.tail = FALSE)
}

TEST(ScanCritical, FalseDiscoveryRateLeavesTheScanOrder) {
    const dvec P{0.5, 1e-6, 0.2, 1e-5, 0.9, 0.04};
    const scan::Critical c = scan::FdrCritical(P, 0.05, 1, 10);
    EXPECT_EQ(P, (dvec{0.5, 1e-6, 0.2, 1e-5, 0.9, 0.04}));
    EXPECT_GE(c.P, 1e-5);
    EXPECT_LT(c.P, 0.2);
    EXPECT_GT(c.F, 0.0);
}
