#include "numeric/MatFunc.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(IsEqual, AbsoluteToleranceIsMachineEpsilon) {
    EXPECT_FALSE(is_equal(1.0, 1.0 + std::ldexp(1.0, -52)));
    EXPECT_TRUE(is_equal(1e-17, 0.0));
    EXPECT_TRUE(is_equal(3.5, 3.5));
}
