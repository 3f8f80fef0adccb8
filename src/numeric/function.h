#pragma once
// Element-wise sums and differences of vectors and lists where an empty operand
// counts as zero.

#include "numeric/MatFunc.h"

namespace function {

// out = a + b element by element; an empty a gives b, an empty b gives a.
void vec_plus_vec(const dvec& a, const dvec& b, dvec& out);

// out = A - B element by element; an empty A gives -B, an empty B gives A.
// Every vector of A must match the vector of B at the same place.
void mat_minus_mat(const dmat& A, const dmat& B, dmat& out);

}  // namespace function
