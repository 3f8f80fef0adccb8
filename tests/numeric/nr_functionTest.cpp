#include "numeric/nr_function.h"

#include "support/ErrorText.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Hypot, LengthWithoutOverflowAndTinyIsZero) {
    EXPECT_EQ(nr_function::Hypot(3, 4), 5.0);
    EXPECT_EQ(nr_function::Hypot(-4, 3), 5.0);
    EXPECT_EQ(nr_function::Hypot(1e-17, 1e-17), 0.0);
    EXPECT_DOUBLE_EQ(nr_function::Hypot(3e200, 4e200), 5e200);
}

// A well-conditioned covariance of two crossed random factors, I + 4 Ug Ug' + Uh Uh' over
// 40 observations: its repeated eigenvalue 1 leaves rounding-level superdiagonals after
// reflections that were applied, which the accumulations must still carry.
std::vector<double> crossed_factor_covariance() {
    const int g[] = {3, 2, 5, 4, 2, 3, 3, 2, 2, 3, 5, 1, 5, 4, 4, 3, 3, 4, 1, 3,
                     5, 4, 3, 3, 1, 2, 2, 2, 1, 2, 3, 5, 5, 3, 5, 2, 3, 2, 4, 4};
    const int h[] = {1, 1, 1, 2, 2, 1, 3, 3, 3, 2, 1, 1, 1, 1, 2, 3, 3, 2, 2, 1,
                     2, 3, 1, 1, 1, 2, 2, 1, 2, 2, 3, 1, 3, 1, 1, 3, 3, 3, 2, 3};
    std::vector<double> a(40 * 40);
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j)
            a[i * 40 + j] = (i == j) + 4.0 * (g[i] == g[j]) + (h[i] == h[j]);
    return a;
}

struct SvdCase {
    const char* what;
    std::vector<double> a;  // n x n, row order
    int n;
};

class Svd : public ::testing::TestWithParam<SvdCase> {};

// U diag(w) V' rebuilds the matrix, w is non-negative and V is orthogonal. The QR stage
// splits at superdiagonal elements below the absolute tol, so the rebuilt matrix is
// exact to about tol: the system's 1e-8 and a tight 1e-15.
TEST_P(Svd, RebuildsTheMatrix) {
    const SvdCase& c = GetParam();
    const std::size_t n = c.n;
    for (double tol : {1e-8, 1e-15}) {
        std::vector<double> u = c.a, w(n, 0.0), v(n * n, 0.0);
        nr_function::svdcmp(u.data(), w.data(), v.data(), c.n, c.n, tol);
        for (double x : w) EXPECT_GE(x, 0.0);
        for (std::size_t r = 0; r < n; ++r)
            for (std::size_t s = 0; s < n; ++s) {
                double rebuilt = 0.0, vtv = 0.0;
                for (std::size_t j = 0; j < n; ++j) {
                    rebuilt += u[r * n + j] * w[j] * v[s * n + j];
                    vtv += v[j * n + r] * v[j * n + s];
                }
                EXPECT_NEAR(rebuilt, c.a[r * n + s], 10 * tol + 1e-12) << c.what << " tol " << tol << " at " << r << "," << s;
                EXPECT_NEAR(vtv, r == s ? 1.0 : 0.0, 1e-12) << c.what;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Matrices, Svd,
    ::testing::Values(SvdCase{"general", {2, -1, 0, 3, 1, 4, -2, 5, 0.5, 1, 7, -3, 1, 1, 1, 1}, 4},
                      SvdCase{"rankTwo", {1, 2, 0, 1, 0, 1, 1, 3, 1, 3, 1, 4, 2, 4, 0, 2}, 4},
                      SvdCase{"scalar", {-3}, 1},
                      SvdCase{"withZeroColumn", {1, 0, 2, 3, 0, 4, 5, 0, 6}, 3},
                      SvdCase{"crossedFactorCovariance", crossed_factor_covariance(), 40}),
    support::CaseNames([](const auto& c) { return std::string(c.what); }));

TEST(Svd, NoRowsIsAnError) {
    double x = 0;
    EXPECT_EQ(error_text([&] { nr_function::svdcmp(&x, &x, &x, 0, 1, 1e-8); }),
              "Can not SVD this matrix! nr_function::svdcmp");
}

TEST(Ludcmp, PivotsByScaledMagnitude) {
    dmat a{{1, 2}, {3, 4}};
    ivec indx(2, -1);
    double d = 0;
    ludcmp(a, indx, d);
    EXPECT_EQ(indx[0], 1);
    EXPECT_EQ(d, -1.0);
    EXPECT_DOUBLE_EQ(std::fabs(a[0][0]), 3.0);
    EXPECT_DOUBLE_EQ(std::fabs(a[1][1]), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(std::fabs(a[0][0] * a[1][1]), 2.0);
}

TEST(Ludcmp, DeterminantOfA3x3) {
    dmat a{{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}};  // determinant 4
    ivec indx;                                     // enlarged to n entries
    double d = 0;
    ludcmp(a, indx, d);
    ASSERT_EQ(indx.size(), 3u);
    EXPECT_NEAR(d * a[0][0] * a[1][1] * a[2][2], 4.0, 1e-12);
}

TEST(Ludcmp, SingularWithoutZeroRowGetsATinyPivot) {
    dmat a{{1, 2}, {2, 4}};
    ivec indx(2);
    double d = 0;
    ludcmp(a, indx, d);
    EXPECT_EQ(a[1][1], 1e-8);
}

TEST(Ludcmp, ZeroRowIsAnErrorBeforeTheMatrixChanges) {
    dmat a{{1, 2}, {0, 0}};
    ivec indx(2);
    double d = 0;
    EXPECT_EQ(error_text([&] { ludcmp(a, indx, d); }), "Singular matrix in routine ludcmp");
    EXPECT_EQ(a, (dmat{{1, 2}, {0, 0}}));
    EXPECT_EQ(d, 1.0);
    dmat ragged{{1, 2}, {3}};
    EXPECT_EQ(error_text([&] { ludcmp(ragged, indx, d); }), "Not square matrix in routine ludcmp");
}
