/*
 * Multiplies a list of equally sized square matrices and inverts square matrices through their
 * singular value decomposition. Both inverse entry points end in invert_flat, which works on one
 * contiguous row-order block; the row-list form copies its matrix in and out around that call. A
 * singular matrix is no error here: the returned rank falls below n, and callers must read it to
 * notice.
 */
#include "numeric/mat_function.h"

#include "base/Error.h"
#include "numeric/nr_function.h"

#include <cmath>
#include <cstddef>

namespace mat_function {

void multi_multiply(const std::vector<dmat>& L, dmat& out) {
    if (L.empty()) throw kels::Error("Empty matrix! mat_funcion::multi_multiply!");
    const dmat& first = L.front();
    if (first.empty()) throw kels::Error("Empty matrix! mat_funcion::multi_multiply");
    const std::size_t n = first.size();
    for (const dvec& row : first)
        if (row.size() != n) throw kels::Error("Not square matrix! mat_funcion::multi_multiply");
    // out carries the running product while later factors are still read, so it must not be one of
    // them.
    out = first;
    // Each row of out is needed for n sums, so the product is built in next and then swapped in.
    dmat next(n, dvec(n, 0.0));
    for (std::size_t i = 1; i < L.size(); ++i) {
        const dmat& factor = L[i];
        if (factor.size() != n) throw kels::Error("Matrices size not equal! mat_funcion::multi_multiply");
        for (const dvec& row : factor)
            if (row.size() != n) throw kels::Error("Not square matrix! mat_funcion::multi_multiply");
        for (std::size_t r = 0; r < n; ++r) {
            for (std::size_t c = 0; c < n; ++c) {
                double sum = 0.0;
                for (std::size_t b = 0; b < n; ++b) sum += out[r][b] * factor[b][c];
                next[r][c] = sum;
            }
        }
        out.swap(next);
    }
}

namespace {

// Overwrites the n x n matrix at a (row order) with its generalized inverse and returns
// the rank. Scratch is allocated per call so threads may invert different matrices.
double invert_flat(double* m, std::size_t n, double tol) {
    // svdcmp overwrites its input with U, so it gets a copy.
    std::vector<double> a(m, m + n * n), w(n, 0.0), v(n * n, 0.0);
    nr_function::svdcmp(a.data(), w.data(), v.data(), static_cast<int>(n), static_cast<int>(n), tol);
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t c = 0; c < n; ++c) {
            double sum = 0.0;
            // Dropped singular values add nothing, which avoids dividing by nearly 0: diag(4, 0)
            // becomes diag(0.25, 0) with rank 1.
            for (std::size_t j = 0; j < n; ++j)
                if (std::fabs(w[j]) > tol) sum += v[r * n + j] * a[c * n + j] / w[j];
            m[r * n + c] = sum;
        }
    }
    int rank = 0;
    // Same test as in the sum above, so the rank counts exactly the terms used.
    for (double x : w)
        if (std::fabs(x) > tol) ++rank;
    return rank;
}

}  // namespace

double inverse_svdcmp(dmat& M, double tol) {
    const std::size_t n = M.size();
    if (n == 0) throw kels::Error("Can not inverse this matrix! mat_function::inverse_svdcmp");
    for (const dvec& row : M)
        if (row.size() != n) throw kels::Error("Can not inverse this matrix! mat_function::inverse_svdcmp");
    std::vector<double> flat(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < n; ++k) flat[i * n + k] = M[i][k];
    const double rank = invert_flat(flat.data(), n, tol);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < n; ++k) M[i][k] = flat[i * n + k];
    return rank;
}

double inverse_svdcmp(double* p, int k, int b, double tol) {
    if (b <= 0 || k < 0 || p == nullptr) throw kels::Error("Can not inverse this matrix! mat_function::inverse_svdcmp");
    const std::size_t n = static_cast<std::size_t>(b);
    // The offset is computed in size_t, so a large batch does not overflow int; with k = 2 and b =
    // 3 the matrix starts at p + 18.
    return invert_flat(p + static_cast<std::size_t>(k) * n * n, n, tol);
}

}  // namespace mat_function
