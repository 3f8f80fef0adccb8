/*
 * Checks the ordered product of a list of square matrices and the generalized inverse by singular
 * values, using small results worked by hand and properties recomputed with a plain product. The
 * inverse is written over its argument while the rank is returned, so a test that still needs the
 * input works on a copy.
 */
#include "numeric/mat_function.h"

#include "support/ErrorText.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Plain product of two square matrices given as rows (test oracle).
dmat times(const dmat& P, const dmat& Q) {
    // Q needs at least one row, since its first row gives the column count. Entries start at zero
    // because the loops add into them.
    dmat R(P.size(), dvec(Q.front().size(), 0.0));
    for (std::size_t r = 0; r < P.size(); ++r)
        for (std::size_t c = 0; c < Q.front().size(); ++c)
            for (std::size_t b = 0; b < Q.size(); ++b) R[r][c] += P[r][b] * Q[b][c];
    return R;
}

// A differing row count ends this helper but not the calling test. Rows of the expected matrix
// must be at least as long as the actual ones, as only the number of rows is compared before
// indexing.
void expect_near(const dmat& actual, const dmat& expected, double tol, const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t r = 0; r < actual.size(); ++r)
        for (std::size_t c = 0; c < actual[r].size(); ++c)
            EXPECT_NEAR(actual[r][c], expected[r][c], tol) << what << " at " << r << "," << c;
}

}  // namespace

TEST(MultiMultiply, OrderedProductInRowReading) {
    const dmat P{{1, 2}, {3, 4}}, Q{{0, 1}, {1, 0}};
    dmat out;
    mat_funcion::multi_multiply({P}, out);
    EXPECT_EQ(out, P);
    // The factors do not commute, so this pins the order: Q x P would swap P's rows and give {{3,
    // 4}, {1, 2}}.
    mat_function::multi_multiply({P, Q}, out);
    EXPECT_EQ(out, (dmat{{2, 1}, {4, 3}}));  // P x Q swaps P's columns
    // From the left, {{2, 1}, {4, 3}} x P = {{5, 8}, {13, 20}}; small whole numbers are exact in
    // doubles, so no tolerance is needed.
    mat_function::multi_multiply({P, Q, P}, out);
    EXPECT_EQ(out, times(times(P, Q), P));
}

TEST(GeneralizedInverse, ExamplesWithDroppedSingularValues) {
    // The singular values are 2 and 0. Only 2 is kept, with both parts of its unit vector
    // 1/sqrt(2), so each entry is 1/2 x 1/2 = 0.25 and the rank is 1.
    dmat ones{{1, 1}, {1, 1}};
    EXPECT_EQ(mat_function::inverse_svdcmp(ones, 1e-8), 1.0);
    expect_near(ones, {{0.25, 0.25}, {0.25, 0.25}}, 1e-15, "ones");

    // The middle value 1e-9 lies below the tolerance, so its place becomes 0 and it does not count
    // in the rank; inverted, it would put 1e9 there.
    dmat diag{{2, 0, 0}, {0, 1e-9, 0}, {0, 0, 4}};
    EXPECT_EQ(mat_function::inverse_svdcmp(diag, 1e-8), 2.0);
    expect_near(diag, {{0.5, 0, 0}, {0, 0, 0}, {0, 0, 0.25}}, 1e-15, "diagonal");
}

struct GinvCase {
    const char* what;
    dmat A;
    double rank;
};

class GeneralizedInverseProperties : public ::testing::TestWithParam<GinvCase> {};

// A G A = A and G A G = G (and, for this SVD form, A G and G A symmetric).
TEST_P(GeneralizedInverseProperties, PenroseConditionsAndRank) {
    const GinvCase& c = GetParam();
    // G starts as a copy because the call overwrites it, and the products below still need the
    // original A.
    dmat G = c.A;
    EXPECT_EQ(mat_function::inverse_svdcmp(G, 1e-8), c.rank);
    expect_near(times(times(c.A, G), c.A), c.A, 1e-9, "AGA = A");
    expect_near(times(times(G, c.A), G), G, 1e-9, "GAG = G");
    const dmat AG = times(c.A, G), GA = times(G, c.A);
    // Together with the two equations above, these symmetries admit exactly one G for a given A,
    // so the table needs no expected inverses, just ranks.
    for (std::size_t r = 0; r < G.size(); ++r)
        for (std::size_t s = 0; s < G.size(); ++s) {
            EXPECT_NEAR(AG[r][s], AG[s][r], 1e-9);
            EXPECT_NEAR(GA[r][s], GA[s][r], 1e-9);
        }
}

// The zero matrix keeps no singular value, so its inverse is zero too. The last matrix has
// singular values 1, 1 and 1000, all far enough above the tolerance to count, and being
// nonsymmetric it would expose a transposed result.
INSTANTIATE_TEST_SUITE_P(
    Matrices, GeneralizedInverseProperties,
    ::testing::Values(
        GinvCase{"full3", {{4, -2, 1}, {3, 6, -4}, {2, 1, 8}}, 3},
        // Row 3 = row 1 + row 2 and row 4 = 2 x row 1: rank 2.
        GinvCase{"deficient4", {{1, 2, 0, 1}, {0, 1, 1, 3}, {1, 3, 1, 4}, {2, 4, 0, 2}}, 2},
        // A design cross-product X'X of an intercept and two dummies of one factor (rank 2).
        GinvCase{"designXtX", {{6, 3, 3}, {3, 3, 0}, {3, 0, 3}}, 2},
        GinvCase{"zero", {{0, 0}, {0, 0}}, 0},
        GinvCase{"nonsymmetric", {{0, 1, 0}, {0, 0, 1}, {1e3, 0, 0}}, 3}),
    support::CaseNames([](const auto& c) { return std::string(c.what); }));

TEST(GeneralizedInverse, FullRankGivesTheInverse) {
    // The determinant is 4 x 6 - 7 x 2 = 10, so the inverse is {{6, -7}, {-2, 4}} / 10.
    dmat A{{4, 7}, {2, 6}};
    mat_function::inverse_svdcmp(A, 1e-8);
    expect_near(A, {{0.6, -0.7}, {-0.2, 0.4}}, 1e-14, "2x2 inverse");
}

TEST(GeneralizedInverse, BatchFormInvertsOnlyTheKthMatrix) {
    // Each 2 x 2 matrix takes four consecutive values, so index 1 starts at the fifth. The nines
    // before it form a singular matrix whose generalized inverse has entries 1/36, so inverting
    // the wrong one would show.
    std::vector<double> batch{9, 9, 9, 9, 4, 7, 2, 6};
    EXPECT_EQ(mat_function::inverse_svdcmp(batch.data(), 1, 2, 1e-8), 2.0);
    const std::vector<double> expected{9, 9, 9, 9, 0.6, -0.7, -0.2, 0.4};
    for (std::size_t i = 0; i < batch.size(); ++i) EXPECT_NEAR(batch[i], expected[i], 1e-14);
}

class MatFunctionMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MatFunctionMessage, ThrowsTheText) {
    EXPECT_EQ(error_text(GetParam().call), GetParam().message) << GetParam().what;
}

namespace {
dmat m;
}  // namespace

// The size row pairs a 1 x 1 with a 2 x 2 matrix: each is square, so only comparing them with each
// other can fail. The inverse rows declare a local matrix because the call works in place on its
// argument.
INSTANTIATE_TEST_SUITE_P(
    Checks, MatFunctionMessage,
    ::testing::Values(
        MessageCase{"product of nothing", [] { mat_function::multi_multiply({}, m); }, "Empty matrix! mat_funcion::multi_multiply!"},
        MessageCase{"product of empty", [] { mat_function::multi_multiply({dmat{}}, m); }, "Empty matrix! mat_funcion::multi_multiply"},
        MessageCase{"product first not square", [] { mat_function::multi_multiply({dmat{{1, 2}, {3, 4, 5}}}, m); }, "Not square matrix! mat_funcion::multi_multiply"},
        MessageCase{"product first row", [] { mat_function::multi_multiply({dmat{{1, 2}}}, m); }, "Not square matrix! mat_funcion::multi_multiply"},
        MessageCase{"product sizes", [] { mat_function::multi_multiply({dmat{{1}}, dmat{{1, 2}, {3, 4}}}, m); }, "Matrices size not equal! mat_funcion::multi_multiply"},
        MessageCase{"product later row", [] { mat_function::multi_multiply({dmat{{1, 0}, {0, 1}}, dmat{{1, 2}, {3}}}, m); }, "Not square matrix! mat_funcion::multi_multiply"},
        MessageCase{"inverse empty", [] { dmat e; mat_function::inverse_svdcmp(e, 1e-8); }, "Can not inverse this matrix! mat_function::inverse_svdcmp"},
        MessageCase{"inverse 2 of 3", [] { dmat e{{1, 2, 3}, {4, 5, 6}}; mat_function::inverse_svdcmp(e, 1e-8); }, "Can not inverse this matrix! mat_function::inverse_svdcmp"},
        MessageCase{"inverse short later row", [] { dmat e{{1, 2}, {4}}; mat_function::inverse_svdcmp(e, 1e-8); }, "Can not inverse this matrix! mat_function::inverse_svdcmp"},
        MessageCase{"inverse batch", [] { double x = 1; mat_function::inverse_svdcmp(&x, 0, 0, 1e-8); }, "Can not inverse this matrix! mat_function::inverse_svdcmp"}),
    message_case_name);
