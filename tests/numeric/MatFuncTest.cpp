/*
 * Pins the numeric helpers on inputs small enough to work out by hand: products, quadratic forms,
 * design columns, sorting and shuffling, followed by the exact texts of their errors. Data and
 * design matrices are lists of columns, while the B of a quadratic form and the matrix of a
 * row-times-matrix product are lists of rows, so an expected value has to be read in the layout of
 * its function. Output arguments are often reused or prefilled to show that old content does not
 * survive. The error cases form one table of calls and texts that a single parameterized test
 * runs.
 */
#include "numeric/MatFunc.h"

#include "support/ErrorText.h"
#include "base/BuildFamily.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

TEST(IsEqual, AbsoluteToleranceIsMachineEpsilon) {
    // The gap here is 2^-52, the machine epsilon itself, so a difference equal to the tolerance
    // already counts as unequal.
    EXPECT_FALSE(is_equal(1.0, 1.0 + std::ldexp(1.0, -52)));
    EXPECT_TRUE(is_equal(1e-17, 0.0));
    EXPECT_TRUE(is_equal(3.5, 3.5));
    EXPECT_FALSE(is_equal(1e6, 1e6 + 1e-9));  // absolute, so large values need exact equality
}

TEST(VectorProducts, DotElementWiseAndRowTimesMatrix) {
    EXPECT_DOUBLE_EQ(MatFunc::vec_multiply({1, 2, 3}, {4, -5, 6}), 12.0);
    // Longer than the result on purpose: the three products must replace all four old entries,
    // which fails if the function only writes over the front.
    dvec out{9, 9, 9, 9};
    MatFunc::comp_product({1, 2, 3}, {4, -5, 6}, out);
    EXPECT_EQ(out, (dvec{4, -10, 18}));
    // (1, 2) x [[1, 2, 3], [4, 5, 6]] = (9, 12, 15)
    MatFunc::vec_multiply_mat({1, 2}, {{1, 2, 3}, {4, 5, 6}}, out);
    EXPECT_EQ(out, (dvec{9, 12, 15}));
}

TEST(QuadraticForms, AtAIsTheGramMatrixOfTheColumns) {
    dmat out;
    MatFunc::At_A({{1, 2, 3}, {0, 1, -1}}, out);
    // Column products: 1 + 4 + 9 = 14 on the diagonal, and 1*0 + 2*1 + 3*(-1) = -1 off it.
    EXPECT_EQ(out, (dmat{{14, -1}, {-1, 2}}));
}

TEST(QuadraticForms, AtBAKeepsTheLowerTriangleOfANonSymmetricB) {
    // A has columns (1, 0) and (1, 1); B = [[1, 2], [0, 3]] (rows).
    // A'BA = [[1, 3], [1, 6]]; the lower triangle is mirrored.
    dmat out;
    // The two off-diagonal entries of A'BA differ, 3 above and 1 below, so the expected 1 in both
    // places shows which triangle is kept. A caller with a non-symmetric B does not get the true
    // product.
    MatFunc::At_B_A({{1, 0}, {1, 1}}, {{1, 2}, {0, 3}}, out);
    EXPECT_EQ(out, (dmat{{1, 1}, {1, 6}}));
    // The vector form returns the scalar a'Ba. With a = (1, 1) it is the sum of the entries of B,
    // 1 + 2 + 0 + 3 = 6, the same as the last diagonal entry above.
    EXPECT_DOUBLE_EQ(MatFunc::At_B_A(dvec{1, 1}, dmat{{1, 2}, {0, 3}}), 6.0);
}

// The vectors and matrices lie end to end, so for k = 1 and b = 2 the vector starts at 1 * 2 = 2
// and the matrix at 1 * 2 * 2 = 4. Reading the k = 0 entries by mistake would give 0 instead of
// 17.
TEST(QuadraticForms, BatchFormReadsTheKthVectorAndMatrix) {
    const std::vector<double> p{9, 9, 1, 2};                  // vectors of b = 2
    const std::vector<double> q{0, 0, 0, 0, 1, 2, 0, 3};      // the k = 1 matrix is [[1, 2], [0, 3]]
    EXPECT_DOUBLE_EQ(MatFunc::At_B_A(p.data(), q.data(), 1, 2), 1 + 2 * 2 + 3 * 4.0);
}

// One indicator column per distinct level. "b" comes first in the data and so gets column 0,
// although "a" sorts before it; column meaning therefore depends on row order.
TEST(DesignColumns, CoeffXOrdersLevelsByFirstAppearance) {
    dmat out;
    MatFunc::coeff_X({"b", "a", "b"}, out);
    EXPECT_EQ(out, (dmat{{1, 0, 1}, {0, 1, 0}}));
}

TEST(DesignColumns, InteractionColumns) {
    dmat out{{7}};
    // The vector scales each column row by row: (1, 2) times (3, 4) gives (3, 8).
    MatFunc::coeff_interaction({1, 2}, {{3, 4}, {5, 6}}, out);
    EXPECT_EQ(out, (dmat{{3, 8}, {5, 12}}));
    // B outer, A inner: column k * nA + i = B[k] * A[i].
    MatFunc::interact_coeff({{1, 2}, {3, 4}}, {{1, 1}, {0, 1}, {2, 0}}, out);
    // With nA = 2, the column for k = 2, i = 1 sits at 2 * 2 + 1 = 5 and is (2, 0) times (3, 4) =
    // (6, 0).
    EXPECT_EQ(out, (dmat{{1, 2}, {3, 4}, {0, 2}, {0, 4}, {2, 0}, {6, 0}}));
}

#ifndef KELS_CPU_ONLY
TEST(DesignColumns, FloatBatchFormsFillTheTestsSlot) {
    // Two tests of 6 columns of length 2; the second test's block starts at 12.
    std::vector<float> batch(24, -1.0f);
    // Within the slot the columns follow each other in the same order as in the matrix form above.
    MatFunc::interact_coeff({{1, 2}, {3, 4}}, {{1, 1}, {0, 1}, {2, 0}}, batch.data(), 1, 6, 2);
    EXPECT_EQ(std::vector<float>(batch.begin() + 12, batch.end()),
              (std::vector<float>{1, 2, 3, 4, 0, 2, 0, 4, 2, 0, 6, 0}));
    // The slot of test 0 must keep its fill value, since the tests share one buffer and a write
    // outside the own slot would damage another test's columns.
    EXPECT_TRUE(std::all_of(batch.begin(), batch.begin() + 12, [](float x) { return x == -1.0f; }));

    std::vector<float> cols(4, 0.0f);
    // The expected values form each product in double and narrow it to float once, at the end.
    MatFunc::coeff_interaction({0.1, 2}, {{3, 4}, {5, 6}}, cols.data(), 0, 2, 2);
    EXPECT_EQ(cols, (std::vector<float>{static_cast<float>(0.1 * 3), 8, static_cast<float>(0.1 * 5), 12}));
}
#endif

// Entry i of the result is the old entry at index[i]: {2, 0, 1} picks 30, 10, 20. Without the
// copy, the first write would destroy the 10 that the second one needs.
TEST(Reorder, RearrangeVecGathersThroughACopy) {
    dvec v{10, 20, 30};
    MatFunc::RearrangeVec(v, {2, 0, 1});
    EXPECT_EQ(v, (dvec{30, 10, 20}));
}

TEST(Reorder, MergeSortIsStableAndMovesTheIndices) {
    dvec keys{2, 1, 2, 1};
    ivec idx{0, 1, 2, 3};
    MatFunc::MergeSort(keys, idx);
    EXPECT_EQ(keys, (dvec{1, 1, 2, 2}));
    EXPECT_EQ(idx, (ivec{1, 3, 0, 2}));
}

// The order is {3, 1, 0, 2}, taken from the keys. As pos is also one of the lists to move, that
// order must not depend on pos once it is being rewritten.
TEST(Reorder, SortTogetherMovesEveryListWithItsKey) {
    ivec pos{7, 2, 7, 1}, start{60, 20, 70, 10}, end{80, 30, 90, 15};
    MatFunc::SortTogether(pos, {&pos, &start, &end});  // the key is one of the lists
    EXPECT_EQ(pos, (ivec{1, 2, 7, 7}));
    EXPECT_EQ(start, (ivec{10, 20, 60, 70}));  // equal keys keep their order
    EXPECT_EQ(end, (ivec{15, 30, 80, 90}));
}

TEST(Reorder, MergeSortAgreesWithAStableSortForEveryLength) {
    // Lengths around the run widths 1, 2, 4, 8, 16 exercise the short-pair and
    // single-run tails of both passes.
    for (int n = 0; n <= 70; ++n) {
        dvec keys(n);
        // The keys repeat 4, 6, 1, 3, 5, 0, 2, so ties begin at length 8 and each value occurs ten
        // times at length 70.
        for (int i = 0; i < n; ++i) keys[i] = (i * 37 + 11) % 7;  // many ties
        ivec idx(n);
        std::iota(idx.begin(), idx.end(), 0);
        ivec expected = idx;
        // Compares through the untouched keys; MergeSort gets a copy because it reorders the keys
        // along with the indices.
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) { return keys[a] < keys[b]; });
        dvec sorted = keys;
        MatFunc::MergeSort(sorted, idx);
        EXPECT_EQ(idx, expected) << "n = " << n;
        EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end())) << "n = " << n;
    }
}

// Not a stable sort: the equal keys 3 arrive with partners 9 and 2 and leave as 2, 9.
TEST(Reorder, BubbleSortPairOrdersByKeyThenPartner) {
    ivec key{3, 1, 3}, partner{9, 5, 2};
    bubble_sort_pair(key, partner);
    EXPECT_EQ(key, (ivec{1, 3, 3}));
    EXPECT_EQ(partner, (ivec{5, 2, 9}));
}

TEST(Shuffle, CopiesRepeatFromTheFixedSeed) {
    imat out;
    MatFunc::ShuffleVec(ivec{0, 1, 2, 3, 4}, 3, out);
    const imat expected{{1, 3, 2, 4, 0}, {1, 3, 0, 2, 4}, {4, 3, 1, 2, 0}};
    EXPECT_EQ(out, expected);
    // The second call must repeat the first, so no generator state carries over between calls. The
    // lists are tied to the seed and the order of draws; changing either changes them.
    MatFunc::ShuffleVec(ivec{0, 1, 2, 3, 4}, 3, out);
    EXPECT_EQ(out, expected);
}

TEST(Shuffle, GroupsShuffleOnlyAmongTheirOwnPositions) {
    imat out;
    // Row 0 holds the values and each later row lists positions that may trade places. In both
    // copies the values 0 to 2 stay in the first half and 3 to 5 in the second.
    MatFunc::ShuffleVec(imat{{0, 1, 2, 3, 4, 5}, {0, 1, 2}, {3, 4, 5}}, 2, out);
    EXPECT_EQ(out, (imat{{2, 1, 0, 3, 4, 5}, {2, 0, 1, 5, 4, 3}}));
    MatFunc::ShuffleVec(imat{{4, 5, 6}}, 2, out);  // no groups: plain copies
    EXPECT_EQ(out, (imat{{4, 5, 6}, {4, 5, 6}}));
}

// The shortest accepted input: one entry has a single order, so both copies equal it. An empty
// list is refused, as the table below shows.
TEST(Shuffle, SingleEntryIsCopiedWithoutDrawing) {
    imat out;
    MatFunc::ShuffleVec(ivec{7}, 2, out);
    EXPECT_EQ(out, (imat{{7}, {7}}));
}

class MatFuncMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MatFuncMessage, ThrowsTheText) {
    EXPECT_EQ(error_text(GetParam().call), GetParam().message) << GetParam().what;
}

namespace {
// Output arguments for the failing calls. The lambdas of the table capture nothing and can only
// name variables with static storage; the contents are not examined.
dvec dv;
dmat dm;
imat im;
}  // namespace

// Texts are compared character for character, leading spaces included, so rewording an error means
// changing its entry here. The text also tells which check fired: coeff_interaction reports a
// wrong first column itself, while a wrong later column carries the text of comp_product.
INSTANTIATE_TEST_SUITE_P(
    Checks, MatFuncMessage,
    ::testing::Values(
        MessageCase{"dot of empty", [] { MatFunc::vec_multiply({}, {}); }, "Empty vector! MatFunc::vec_multiply"},
        MessageCase{"dot mismatch", [] { MatFunc::vec_multiply({1}, {1, 2}); }, "Two vector mismatch! MatFunc::vec_multiply"},
        MessageCase{"product empty", [] { MatFunc::comp_product({}, {1}, dv); }, "Empty vector! MatFunc::comp_product"},
        MessageCase{"product mismatch", [] { MatFunc::comp_product({1}, {1, 2}, dv); }, "Two vector mismatch! MatFunc::comp_product"},
        MessageCase{"row times empty", [] { MatFunc::vec_multiply_mat({1}, {}, dv); }, "Empty matrix or vector! MatFunc::vec_multiply_mat"},
        MessageCase{"row times count", [] { MatFunc::vec_multiply_mat({1, 2}, {{1}}, dv); }, "Matrix and vector size mismath! MatFunc::vec_multiply_mat"},
        MessageCase{"row times empty row", [] { MatFunc::vec_multiply_mat({1}, {{}}, dv); }, "Illegal matrix! MatFunc::vec_multiply_mat"},
        MessageCase{"row times short later row", [] { MatFunc::vec_multiply_mat({1, 2}, {{1, 2}, {3}}, dv); }, "Illegal matrix! MatFunc::vec_multiply_mat"},
        MessageCase{"AtA no columns", [] { MatFunc::At_A({}, dm); }, "The column number of A matrix is zero! MatFunc::At_A"},
        MessageCase{"AtA no rows", [] { MatFunc::At_A({{}}, dm); }, "The row number of A matrix is zero! MatFunc::At_A"},
        MessageCase{"AtA short later column", [] { MatFunc::At_A({{1, 2}, {1}}, dm); }, "The row number of A matrix mismatch! MatFunc::At_A"},
        MessageCase{"AtBA empty", [] { MatFunc::At_B_A(dmat{}, dmat{{1}}, dm); }, "Empty matrix! MatFunc::At_B_A"},
        MessageCase{"AtBA B not square", [] { MatFunc::At_B_A(dmat{{1, 2}}, dmat{{1, 2}, {3}}, dm); }, "B is not square matrix! MatFunc::At_B_A"},
        MessageCase{"AtBA sizes", [] { MatFunc::At_B_A(dmat{{1}}, dmat{{1, 2}, {3, 4}}, dm); }, "The size of the two matrix mismatch! MatFunc::At_B_A"},
        MessageCase{"AtBA short later column", [] { MatFunc::At_B_A(dmat{{1, 2}, {1}}, dmat{{1, 2}, {3, 4}}, dm); }, "The size of the two matrix mismatch! MatFunc::At_B_A"},
        MessageCase{"aBa empty", [] { MatFunc::At_B_A(dvec{1}, dmat{}); }, "Empty matrix! MatFunc::At_B_A"},
        MessageCase{"aBa B not square", [] { MatFunc::At_B_A(dvec{1}, dmat{{1, 2}}); }, "B is not square matrix! MatFunc::At_B_A"},
        MessageCase{"aBa sizes", [] { MatFunc::At_B_A(dvec{1, 2}, dmat{{1}}); }, "The size of matrix and vector mismatch! MatFunc::At_B_A"},
        MessageCase{"vMv batch", [] { double x = 0; MatFunc::At_B_A(&x, &x, 0, 0); }, "Empty matrix! MatFunc::At_B_A"},
        MessageCase{"vMv batch negative index", [] { double x = 0; MatFunc::At_B_A(&x, &x, -1, 1); }, "The size of matrix and vector mismatch! MatFunc::At_B_A"},
        MessageCase{"coeff_X empty", [] { MatFunc::coeff_X({}, dm); }, "Empty vector! MatFunc::coeff_X"},
        MessageCase{"coeff_interaction first", [] { MatFunc::coeff_interaction({1, 2}, {{1}}, dm); }, "The sizes of the vector and the matrix mismatch! MatFunc::coeff_interaction"},
        MessageCase{"coeff_interaction no columns", [] { MatFunc::coeff_interaction({1, 2}, {}, dm); }, "The sizes of the vector and the matrix mismatch! MatFunc::coeff_interaction"},
        MessageCase{"coeff_interaction later", [] { MatFunc::coeff_interaction({1, 2}, {{1, 2}, {1}}, dm); }, "Two vector mismatch! MatFunc::comp_product"},
        MessageCase{"interact_coeff empty", [] { MatFunc::interact_coeff({}, {{1}}, dm); }, "Empty matrix! MatFunc::interact_coeff"},
        MessageCase{"interact_coeff first", [] { MatFunc::interact_coeff({{1}}, {{1, 2}}, dm); }, "The two matrices mismatch! MatFunc::coeff_interaction"},
        MessageCase{"interact_coeff later", [] { MatFunc::interact_coeff({{1, 2}, {1}}, {{1, 2}}, dm); }, "Two vector mismatch! MatFunc::comp_product"},
#ifndef KELS_CPU_ONLY
        MessageCase{"float product len", [] { float f[4]; MatFunc::comp_product({1, 2}, {1, 2}, f, 0, 1, 0, 3); }, "matrix dimension error! MatFunc::interact_coeff"},
        MessageCase{"float product column outside", [] { float f[4]; MatFunc::comp_product({1, 2}, {1, 2}, f, 0, 2, 2, 2); }, "matrix dimension error! MatFunc::interact_coeff"},
        MessageCase{"float interaction cols", [] { float f[4]; MatFunc::coeff_interaction({1, 2}, {{1, 2}}, f, 0, 2, 2); }, " matrix dimension error! MatFunc::interact_coeff"},
        MessageCase{"float interact cols", [] { float f[4]; MatFunc::interact_coeff({{1, 2}}, {{1, 2}}, f, 0, 2, 2); }, " matrix dimension error! MatFunc::interact_coeff"},
#endif
        MessageCase{"rearrange length", [] { dvec v{1, 2}; MatFunc::RearrangeVec(v, {0}); }, "Can not rearrange this vector! MatFunc::RearrangeVec"},
        MessageCase{"rearrange index outside", [] { dvec v{1, 2}; MatFunc::RearrangeVec(v, {0, 2}); }, "Can not rearrange this vector! MatFunc::RearrangeVec"},
        MessageCase{"merge sort lengths", [] { dvec k{1}; ivec i; MatFunc::MergeSort(k, i); }, "The size of the two vector are not indentical! MatFunc::MergeSort"},
        MessageCase{"bubble partner short", [] { ivec k{2, 1}, p{0}; bubble_sort_pair(k, p); }, "The size of the two vector mismatch! bubble_sort_pair"},
        MessageCase{"shuffle empty", [] { MatFunc::ShuffleVec(ivec{}, 1, im); }, "The size of vector to be shuffled should not be empty! MatFunc::ShuffleVec"},
        MessageCase{"shuffle empty group", [] { MatFunc::ShuffleVec(imat{{0, 1}, {}}, 1, im); }, "The size of vector to be shuffled should not be empty! MatFunc::ShuffleVec"},
        MessageCase{"shuffle group outside", [] { MatFunc::ShuffleVec(imat{{0, 1}, {0, 2}}, 1, im); }, "The position to be shuffled is out of range! MatFunc::ShuffleVec"}),
    message_case_name);
