/*
 * Checks the element-wise sum of vectors and difference of matrices, in which an empty operand
 * stands for zeros of the other's shape, and the text thrown when both are empty or the shapes
 * differ. Results go into an output that the tests reuse from call to call, so each call has to
 * replace what the last one left.
 */
#include "numeric/function.h"

#include "support/ErrorText.h"

#include <gtest/gtest.h>

TEST(VecPlusVec, EmptyOperandCountsAsZero) {
    dvec out;
    function::vec_plus_vec({1, 2}, {10, 20}, out);
    EXPECT_EQ(out, (dvec{11, 22}));
    function::vec_plus_vec({}, {3, 4}, out);
    EXPECT_EQ(out, (dvec{3, 4}));
    // The output still holds two elements here, so getting {5} also shows that it shrinks to the
    // operand's length.
    function::vec_plus_vec({5}, {}, out);
    EXPECT_EQ(out, (dvec{5}));
}

TEST(MatMinusMat, EmptyOperandCountsAsZero) {
    const dmat B{{1, 2, 3}, {4, 5, 6}};
    dmat out;
    function::mat_minus_mat({}, B, out);
    EXPECT_EQ(out, (dmat{{-1, -2, -3}, {-4, -5, -6}}));
    function::mat_minus_mat(B, {}, out);
    EXPECT_EQ(out, B);
    function::mat_minus_mat(B, {{1, 1, 1}, {1, 1, 1}}, out);
    EXPECT_EQ(out, (dmat{{0, 1, 2}, {3, 4, 5}}));
}

class FunctionMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(FunctionMessage, ThrowsTheText) {
    EXPECT_EQ(error_text(GetParam().call), GetParam().message) << GetParam().what;
}

namespace {
// The table's lambdas stand outside any function and capture nothing, so their outputs need
// namespace scope.
dvec v;
dmat m;
}  // namespace

// {{1, 2}, {3}} against {{1, 2}, {3, 4}} agrees in row count and first length, so only comparing
// every row finds the mismatch.
INSTANTIATE_TEST_SUITE_P(
    Checks, FunctionMessage,
    ::testing::Values(
        MessageCase{"sum of empties", [] { function::vec_plus_vec({}, {}, v); }, "Vector empty! function::vec_plus_vec"},
        MessageCase{"sum lengths", [] { function::vec_plus_vec({1}, {1, 2}, v); }, "Two vector mismatch! function::vec_plus_vec"},
        MessageCase{"difference of empties", [] { function::mat_minus_mat({}, {}, m); }, "matrix empty! function::mat_minus_mat"},
        MessageCase{"difference counts", [] { function::mat_minus_mat({{1}}, {{1}, {2}}, m); }, "Two matrix mismatch! function::mat_plus_mat"},
        MessageCase{"difference first lengths", [] { function::mat_minus_mat({{1, 2}}, {{1}}, m); }, "Two matrix mismatch! function::mat_plus_mat"},
        // A later vector that is shorter than its counterpart used to be read past its end.
        MessageCase{"difference later lengths", [] { function::mat_minus_mat({{1, 2}, {3}}, {{1, 2}, {3, 4}}, m); }, "Two matrix mismatch! function::mat_plus_mat"},
        MessageCase{"difference later B", [] { function::mat_minus_mat({{1, 2}, {3, 4}}, {{1, 2}, {3}}, m); }, "Two matrix mismatch! function::mat_plus_mat"}),
    message_case_name);
