#pragma once
// Products of square matrices and the generalized inverse, the only inverse in the
// system: singular values at or below the tolerance are dropped and the rank is returned.

#include "numeric/MatFunc.h"

namespace mat_function {

// Ordered product L[0] x L[1] x ... of square matrices given as rows; a list of one
// matrix yields a copy.
void multi_multiply(const std::vector<dmat>& L, dmat& out);

// Replaces the square matrix M by its generalized inverse V diag(1/w) U' from its
// singular value decomposition, dropping singular values with |w| <= tol; returns the
// number of singular values kept (the rank) as a double. Callers pass tol = 1e-8.
double inverse_svdcmp(dmat& M, double tol);

// The same for the k-th b x b matrix (row order) of a flat batch p, in place.
double inverse_svdcmp(double* p, int k, int b, double tol);

}  // namespace mat_function

// The system's messages (and some callers) spell the product helper's group
// "mat_funcion"; both names reach the same functions.
namespace mat_funcion = mat_function;
