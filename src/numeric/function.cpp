/*
 * Adds two vectors or subtracts two lists of rows, letting a wholly empty operand stand for zeros
 * of the other's shape. Two empty operands throw. Shapes are compared before out is touched, so a
 * mismatch leaves it as it was.
 */
#include "numeric/function.h"

#include <cstddef>

#include "base/Error.h"

namespace function {

void vec_plus_vec(const dvec& a, const dvec& b, dvec& out) {
    if (a.empty() && b.empty()) throw kels::Error("Vector empty! function::vec_plus_vec");
    if (b.empty()) { out = a; return; }
    if (a.empty()) { out = b; return; }
    if (a.size() != b.size()) throw kels::Error("Two vector mismatch! function::vec_plus_vec");
    // out may be a or b itself: the resize then changes nothing, and each element is read before
    // it is overwritten.
    out.resize(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i] + b[i];
}

void mat_minus_mat(const dmat& A, const dmat& B, dmat& out) {
    if (A.empty() && B.empty()) throw kels::Error("matrix empty! function::mat_minus_mat");
    if (B.empty()) { out = A; return; }
    if (A.empty()) {
        // The negation runs on the copy, so B keeps its signs.
        out = B;
        for (dvec& row : out)
            for (double& x : row) x = -x;
        return;
    }
    // Every vector, not only the first, must match its counterpart and the first length.
    if (A.size() != B.size()) throw kels::Error("Two matrix mismatch! function::mat_plus_mat");
    const std::size_t len = A.front().size();
    for (std::size_t i = 0; i < A.size(); ++i)
        if (A[i].size() != len || B[i].size() != len) throw kels::Error("Two matrix mismatch! function::mat_plus_mat");
    out.resize(A.size());
    for (std::size_t i = 0; i < A.size(); ++i) {
        out[i].resize(len);
        for (std::size_t j = 0; j < len; ++j) out[i][j] = A[i][j] - B[i][j];
    }
}

}  // namespace function
