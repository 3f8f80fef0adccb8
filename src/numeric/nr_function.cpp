#include "numeric/nr_function.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>

#include "base/Error.h"

namespace nr_function {

namespace {

double sign_of(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// First half of a Householder step over the elements at(from) .. at(to - 1) of one column
// or row: scales them, forms g and h and leaves f - g at the first element. A scale
// below DBL_EPSILON counts as zero and the step is skipped (returns false, g stays 0).
template <class At>
bool start_reflection(At at, int from, int to, double& scale, double& g, double& h) {
    for (int k = from; k < to; ++k) scale += std::fabs(at(k));
    if (scale < DBL_EPSILON) return false;
    double s = 0.0;
    for (int k = from; k < to; ++k) {
        at(k) /= scale;
        s += at(k) * at(k);
    }
    const double f = at(from);
    g = -sign_of(std::sqrt(s), f);
    h = f * g - s;
    at(from) = f - g;
    return true;
}

}  // namespace

double Hypot(double a, double b) {
    const double A = std::fabs(a), B = std::fabs(b);
    if (A > B) return A * std::sqrt(1.0 + (B / A) * (B / A));
    if (B < DBL_EPSILON) return 0.0;
    return B * std::sqrt(1.0 + (A / B) * (A / B));
}

// Golub-Reinsch. Departures from the published routine: the Householder stage treats
// scales below DBL_EPSILON as zero (the reflection is skipped, and so is its
// accumulation); the QR stage splits and cancels against the
// caller's absolute tol instead of the matrix norm; a value that has not converged after
// 30 sweeps stands as it is.
void svdcmp(double* a, double* w, double* v, int m, int n, double tol) {
    if (m <= 0) throw kels::Error("Can not SVD this matrix! nr_function::svdcmp");
    if (n <= 0) return;
    const std::size_t N = static_cast<std::size_t>(n);
    auto A = [a, N](int r, int c) -> double& { return a[static_cast<std::size_t>(r) * N + c]; };
    auto V = [v, N](int r, int c) -> double& { return v[static_cast<std::size_t>(r) * N + c]; };
    std::vector<double> rv1(N, 0.0);
    // Which Householder reflections the reduction applied. The accumulations below redo
    // exactly those: a reflection applied with a g below DBL_EPSILON (rounding-level
    // superdiagonals of repeated singular values) must still be accumulated, or U and V
    // stop matching the input.
    std::vector<char> col_applied(N, 0), row_applied(N, 0);
    double g = 0.0, scale = 0.0, s = 0.0, f = 0.0, h = 0.0;
    int l = 0;

    // Householder reduction to bidiagonal form.
    for (int i = 0; i < n; ++i) {
        l = i + 1;
        rv1[i] = scale * g;
        g = s = scale = 0.0;
        if (i < m) {
            auto column = [&A, i](int k) -> double& { return A(k, i); };
            if (start_reflection(column, i, m, scale, g, h)) {
                col_applied[i] = 1;
                for (int j = l; j < n; ++j) {
                    s = 0.0;
                    for (int k = i; k < m; ++k) s += A(k, i) * A(k, j);
                    f = s / h;
                    for (int k = i; k < m; ++k) A(k, j) += f * A(k, i);
                }
                for (int k = i; k < m; ++k) A(k, i) *= scale;
            }
        }
        w[i] = scale * g;
        g = s = scale = 0.0;
        if (i < m && i != n - 1) {
            auto row = [&A, i](int k) -> double& { return A(i, k); };
            if (start_reflection(row, l, n, scale, g, h)) {
                row_applied[i] = 1;
                for (int k = l; k < n; ++k) rv1[k] = A(i, k) / h;
                for (int j = l; j < m; ++j) {
                    s = 0.0;
                    for (int k = l; k < n; ++k) s += A(j, k) * A(i, k);
                    for (int k = l; k < n; ++k) A(j, k) += s * rv1[k];
                }
                for (int k = l; k < n; ++k) A(i, k) *= scale;
            }
        }
    }

    // Accumulation of the right-hand transformations.
    for (int i = n - 1; i >= 0; --i) {
        if (i < n - 1) {
            if (row_applied[i]) {
                for (int j = l; j < n; ++j) V(j, i) = (A(i, j) / A(i, l)) / g;
                for (int j = l; j < n; ++j) {
                    s = 0.0;
                    for (int k = l; k < n; ++k) s += A(i, k) * V(k, j);
                    for (int k = l; k < n; ++k) V(k, j) += s * V(k, i);
                }
            }
            for (int j = l; j < n; ++j) V(i, j) = V(j, i) = 0.0;
        }
        V(i, i) = 1.0;
        g = rv1[i];
        l = i;
    }

    // Accumulation of the left-hand transformations.
    for (int i = std::min(m, n) - 1; i >= 0; --i) {
        l = i + 1;
        g = w[i];
        for (int j = l; j < n; ++j) A(i, j) = 0.0;
        if (col_applied[i]) {
            g = 1.0 / g;
            for (int j = l; j < n; ++j) {
                s = 0.0;
                for (int k = l; k < m; ++k) s += A(k, i) * A(k, j);
                f = (s / A(i, i)) * g;
                for (int k = i; k < m; ++k) A(k, j) += f * A(k, i);
            }
            for (int j = i; j < m; ++j) A(j, i) *= g;
        } else {
            for (int j = i; j < m; ++j) A(j, i) = 0.0;
        }
        ++A(i, i);
    }

    // Implicit-shift QR diagonalization of the bidiagonal form.
    for (int k = n - 1; k >= 0; --k) {
        for (int its = 1; its <= 30; ++its) {
            bool cancel = true;
            int nm = 0;
            for (l = k; l >= 0; --l) {
                nm = l - 1;
                // rv1[0] is always 0, so the search ends at l = 0 at the latest.
                if (l == 0 || std::fabs(rv1[l]) < tol) {
                    cancel = false;
                    break;
                }
                if (std::fabs(w[nm]) < tol) break;
            }
            if (cancel) {
                double c = 0.0;
                s = 1.0;
                for (int i = l; i <= k; ++i) {
                    f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (std::fabs(f) < tol) break;
                    g = w[i];
                    h = Hypot(f, g);
                    w[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    for (int j = 0; j < m; ++j) {
                        const double y = A(j, nm), z = A(j, i);
                        A(j, nm) = y * c + z * s;
                        A(j, i) = z * c - y * s;
                    }
                }
            }
            double z = w[k];
            if (l == k) {
                if (z < 0.0) {
                    w[k] = -z;
                    for (int j = 0; j < n; ++j) V(j, k) = -V(j, k);
                }
                break;
            }
            double x = w[l];
            nm = k - 1;
            double y = w[nm];
            g = rv1[nm];
            h = rv1[k];
            f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = Hypot(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + sign_of(g, f))) - h)) / x;
            double c = 1.0;
            s = 1.0;
            for (int j = l; j <= nm; ++j) {
                const int i = j + 1;
                g = rv1[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = Hypot(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                for (int jj = 0; jj < n; ++jj) {
                    x = V(jj, j);
                    z = V(jj, i);
                    V(jj, j) = x * c + z * s;
                    V(jj, i) = z * c - x * s;
                }
                z = Hypot(f, h);
                w[j] = z;
                if (z != 0.0) {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (int jj = 0; jj < m; ++jj) {
                    y = A(jj, j);
                    z = A(jj, i);
                    A(jj, j) = y * c + z * s;
                    A(jj, i) = z * c - y * s;
                }
            }
            rv1[l] = 0.0;
            rv1[k] = f;
            w[k] = x;
        }
    }
}

}  // namespace nr_function

// Crout's method with partial pivoting and implicit row scaling.
void ludcmp(dmat& a, ivec& indx, double& d) {
    const std::size_t n = a.size();
    for (const dvec& row : a)
        if (row.size() != n) throw kels::Error("Not square matrix in routine ludcmp");
    if (indx.size() < n) indx.resize(n);
    d = 1.0;
    std::vector<double> vv(n);
    for (std::size_t i = 0; i < n; ++i) {
        double big = 0.0;
        for (std::size_t j = 0; j < n; ++j) big = std::max(big, std::fabs(a[i][j]));
        if (big < DBL_EPSILON) throw kels::Error("Singular matrix in routine ludcmp");
        vv[i] = 1.0 / big;
    }
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t i = 0; i < j; ++i) {
            double sum = a[i][j];
            for (std::size_t k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        double big = 0.0;
        std::size_t imax = j;
        for (std::size_t i = j; i < n; ++i) {
            double sum = a[i][j];
            for (std::size_t k = 0; k < j; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            const double dum = vv[i] * std::fabs(sum);
            if (dum >= big) {  // a later row wins a tie
                big = dum;
                imax = i;
            }
        }
        if (j != imax) {
            a[imax].swap(a[j]);
            d = -d;
            vv[imax] = vv[j];
        }
        indx[j] = static_cast<int>(imax);
        if (std::fabs(a[j][j]) < DBL_EPSILON) a[j][j] = 1e-8;
        if (j != n - 1) {
            const double dum = 1.0 / a[j][j];
            for (std::size_t i = j + 1; i < n; ++i) a[i][j] *= dum;
        }
    }
}
