// The least-squares projector: residuals against R's lm with a rank-deficient
// background (an intercept beside every environment indicator), the rank, a
// residual written over its input, and the empty background.
#include <gtest/gtest.h>

#include "numeric/MatFunc.h"
#include "numeric/Projector.h"

namespace {

const dvec kY{3.1, 2.4, 5.6, 4.4, 3.9, 6.1, 2.2};

// Intercept, then indicators of E1, E2, E3 (E1 E2 E3 E1 E2 E3 E1): rank 3 of 4.
std::vector<double> Background(bool with_x) {
    std::vector<double> X(7, 1.0);
    const int env[] = {0, 1, 2, 0, 1, 2, 0};
    for (int e = 0; e < 3; ++e)
        for (int i = 0; i < 7; ++i) X.push_back(env[i] == e ? 1.0 : 0.0);
    if (with_x)
        for (double v : {1, -1, 1, 1, -1, 1, -1}) X.push_back(v);
    return X;
}

void ExpectNear(const dvec& got, const dvec& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-10) << i;
}

}  // namespace

TEST(Projector, ResidualsAreThoseOfLeastSquares) {
    const Projector env(Background(false), 7);
    EXPECT_EQ(env.p(), 4u);
    EXPECT_EQ(env.rank(), 3.0);
    dvec e(7);
    env.Residual(kY, e);
    // R: residuals(lm(y ~ env))
    ExpectNear(e, {-0.133333333333336, -0.75, -0.25, 1.166666666666668, 0.75, 0.25, -1.033333333333332});

    const Projector env_x(Background(true), 7);
    EXPECT_EQ(env_x.rank(), 4.0);
    Projector::Scratch s;
    env_x.Residual(kY, e, s);
    // R: residuals(lm(y ~ env + x))
    ExpectNear(e, {-0.65, -0.75, -0.25, 0.65, 0.75, 0.25, 0.0});
}

TEST(Projector, ResidualMayOverwriteItsInput) {
    const Projector env(Background(false), 7);
    dvec apart(7), in_place = kY;
    env.Residual(kY, apart);
    env.Residual(in_place, in_place);
    EXPECT_EQ(in_place, apart);
}

TEST(Projector, KeepsTheCrossProductsAndTheInverse) {
    const Projector env(Background(false), 7);
    EXPECT_EQ(env.XtX()[0], 7.0);            // 1'1
    EXPECT_EQ(env.XtX()[1 * 4 + 1], 3.0);    // E1 observations
    EXPECT_EQ(env.XtX()[1 * 4 + 2], 0.0);    // E1 and E2 never meet
    EXPECT_EQ(env.Column(2)[1], 1.0);        // the second observation is in E2
    // (X'X)^- is a generalized inverse: X'X G X'X = X'X
    const std::size_t p = env.p();
    for (std::size_t a = 0; a < p; ++a)
        for (std::size_t b = 0; b < p; ++b) {
            double v = 0.0;
            for (std::size_t k = 0; k < p; ++k)
                for (std::size_t l = 0; l < p; ++l) v += env.XtX()[a * p + k] * env.Ginv()[k * p + l] * env.XtX()[l * p + b];
            EXPECT_NEAR(v, env.XtX()[a * p + b], 1e-10) << a << " " << b;
        }
}

TEST(Projector, EmptyBackgroundLeavesTheValues) {
    const Projector none;
    EXPECT_EQ(none.p(), 0u);
    EXPECT_EQ(none.rank(), 0.0);
    const Projector no_columns({}, 7);
    dvec e(7);
    no_columns.Residual(kY, e);
    EXPECT_EQ(e, kY);
}
