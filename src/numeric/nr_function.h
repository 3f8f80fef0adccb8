#pragma once
// Singular value decomposition (Golub-Reinsch) and Crout LU decomposition in their
// published Numerical Recipes forms, with this system's zero tests and tolerances.

#include "numeric/MatFunc.h"

namespace nr_function {

// a = U diag(w) V' for the m x n matrix a (row order). On return a holds U (m x n),
// w the n singular values (non-negative, unsorted) and v the n x n matrix V (row order,
// not transposed). The QR stage splits and cancels against tol and makes at most 30
// sweeps per singular value. a, w and v must hold m*n, n and n*n doubles.
void svdcmp(double* a, double* w, double* v, int m, int n, double tol);

// Length of (a, b) without overflow; 0 when both magnitudes are below DBL_EPSILON.
double Hypot(double a, double b);

}  // namespace nr_function

// LU decomposition in place of the n x n matrix a given as n rows, with partial pivoting
// and implicit row scaling: the strict lower triangle receives L (unit diagonal), the
// rest U of the row-permuted matrix; indx[j] the pivot row of column j (indx is enlarged
// to n entries when shorter); d the parity (+1 or -1) of the row interchanges. The
// magnitude of the determinant is the absolute product of the diagonal. A pivot below
// DBL_EPSILON in magnitude is replaced by 1e-8.
void ludcmp(dmat& a, ivec& indx, double& d);
