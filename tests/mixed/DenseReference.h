/*
 * Computes variance components and fixed effects from full n x n matrices, favouring plain
 * formulas over speed. Both minque and gls build V from variance values and invert it; minque then
 * removes the fixed columns through Q and solves its equations, while gls solves for the fixed
 * effects directly. X and U are stored column by column but the products work on rows, so Xrows
 * and outer convert them first. Nothing is cached: each call starts again from X, U and y, which
 * must be filled beforehand.
 */
#pragma once
// Textbook dense forms of the mixed-model quantities (V, V^-1 by Gauss-Jordan,
// Q, the MINQUE equations, GLS), for checking the factored computations of the model on
// small designs.

#include "numeric/MatFunc.h"

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

// Each column in X and U needs one entry for each entry of y. Variance vectors hold one value for
// each factor in the order of U, followed by the residual variance.
struct DenseReference {
    dmat X;                   // fixed columns
    std::vector<dmat> U;      // random factors, each a column list
    dvec y;

    // The size comes from y alone, so y must be filled even for V and Q, which do not use its
    // values.
    std::size_t n() const { return y.size(); }

    static dmat zeros(std::size_t r, std::size_t c) { return dmat(r, dvec(c, 0.0)); }

    // B must have at least one row, as its first row gives the width of the result, and as many
    // rows as A has columns.
    static dmat mul(const dmat& A, const dmat& B) {  // rows x rows
        dmat C = zeros(A.size(), B[0].size());
        for (std::size_t i = 0; i < A.size(); ++i)
            for (std::size_t k = 0; k < B.size(); ++k)
                for (std::size_t j = 0; j < B[0].size(); ++j) C[i][j] += A[i][k] * B[k][j];
        return C;
    }

    static dvec mul(const dmat& A, const dvec& v) {
        dvec out(A.size(), 0.0);
        for (std::size_t i = 0; i < A.size(); ++i)
            for (std::size_t k = 0; k < v.size(); ++k) out[i] += A[i][k] * v[k];
        return out;
    }

    // Gauss-Jordan inverse with partial pivoting (the test matrices are non-singular).
    static dmat inverse(const dmat& M) {
        const std::size_t n = M.size();
        dmat a = M, inv = zeros(n, n);
        // The identity goes through the same row operations as the copy of M, and is the inverse
        // once that copy has become the identity. For rows (2, 1) and (1, 1) it ends as (1, -1)
        // and (-1, 2).
        for (std::size_t i = 0; i < n; ++i) inv[i][i] = 1.0;
        for (std::size_t c = 0; c < n; ++c) {
            std::size_t piv = c;
            // Taking the largest entry on or below the diagonal limits rounding error and avoids
            // dividing by a zero that a row swap can remove.
            for (std::size_t r = c + 1; r < n; ++r)
                if (std::fabs(a[r][c]) > std::fabs(a[piv][c])) piv = r;
            std::swap(a[c], a[piv]);
            std::swap(inv[c], inv[piv]);
            // The pivot is copied because the loop overwrites it with 1 when j reaches c. The
            // factor f below is copied for the same reason.
            const double d = a[c][c];
            for (std::size_t j = 0; j < n; ++j) {
                a[c][j] /= d;
                inv[c][j] /= d;
            }
            for (std::size_t r = 0; r < n; ++r) {
                if (r == c || a[r][c] == 0.0) continue;
                const double f = a[r][c];
                for (std::size_t j = 0; j < n; ++j) {
                    a[r][j] -= f * a[c][j];
                    inv[r][j] -= f * inv[c][j];
                }
            }
        }
        return inv;
    }

    // U_u U_u' as n x n rows
    dmat outer(std::size_t u) const {
        // Each column adds its own product. For the 0/1 columns (1, 1, 0) and (0, 0, 1), an entry
        // is 1 exactly where two observations share a level.
        dmat out = zeros(n(), n());
        for (const dvec& c : U[u])
            for (std::size_t i = 0; i < n(); ++i)
                for (std::size_t j = 0; j < n(); ++j) out[i][j] += c[i] * c[j];
        return out;
    }

    // The residual variance goes on the diagonal and each factor adds its variance times its outer
    // product. With s = (2, 1) and the columns (1, 1, 0) and (0, 0, 1), the diagonal is 3, the
    // first two observations have covariance 2 and the rest is 0.
    dmat V(const dvec& s) const {
        dmat out = zeros(n(), n());
        for (std::size_t i = 0; i < n(); ++i) out[i][i] = s.back();
        for (std::size_t u = 0; u < U.size(); ++u) {
            const dmat O = outer(u);
            for (std::size_t i = 0; i < n(); ++i)
                for (std::size_t j = 0; j < n(); ++j) out[i][j] += s[u] * O[i][j];
        }
        return out;
    }

    // X as n rows of p values
    dmat Xrows() const {
        dmat out = zeros(n(), X.size());
        for (std::size_t k = 0; k < X.size(); ++k)
            for (std::size_t i = 0; i < n(); ++i) out[i][k] = X[k][i];
        return out;
    }

    static dmat transpose(const dmat& A) {
        dmat out = zeros(A[0].size(), A.size());
        for (std::size_t i = 0; i < A.size(); ++i)
            for (std::size_t j = 0; j < A[0].size(); ++j) out[j][i] = A[i][j];
        return out;
    }

    // (X'V^-1X)^-
    dmat G(const dmat& Vinv) const {
        // An ordinary inverse is taken, so the columns of X must be linearly independent.
        const dmat Xr = Xrows();
        return inverse(mul(transpose(Xr), mul(Vinv, Xr)));
    }

    dmat Q(const dmat& Vinv) const {
        // Without fixed columns there is nothing to remove, and the products below would read the
        // first row of an empty matrix.
        if (X.empty()) return Vinv;
        const dmat Xr = Xrows();
        const dmat VX = mul(Vinv, Xr);
        // V^-1 is symmetric, so the transpose of V^-1 X serves as X'V^-1 and saves a product.
        const dmat P = mul(mul(VX, G(Vinv)), transpose(VX));
        dmat out = Vinv;
        for (std::size_t i = 0; i < n(); ++i)
            for (std::size_t j = 0; j < n(); ++j) out[i][j] -= P[i][j];
        return out;
    }

    // Sums only the diagonal of AB, which takes n^2 steps instead of the n^3 of a full product.
    // Both matrices must be square and of equal size.
    static double trace_product(const dmat& A, const dmat& B) {
        double s = 0.0;
        for (std::size_t i = 0; i < A.size(); ++i)
            for (std::size_t j = 0; j < A.size(); ++j) s += A[i][j] * B[j][i];
        return s;
    }

    // MINQUE at prior values: S[u][v] = tr(Q V_u Q V_v), s_u = y'Q V_u Q y, var = S^- s.
    dvec minque(const dvec& prior) const {
        const dmat Q_ = Q(inverse(V(prior)));
        const std::size_t f = U.size();
        std::vector<dmat> QVu(f + 1);
        for (std::size_t u = 0; u < f; ++u) QVu[u] = mul(Q_, outer(u));
        // The residual takes the last slot. Its matrix is the identity, so Q times it is Q itself.
        QVu[f] = Q_;
        const dvec Qy = mul(Q_, y);
        dmat S = zeros(f + 1, f + 1);
        dvec s(f + 1, 0.0);
        for (std::size_t u = 0; u <= f; ++u) {
            const dvec QVQy = mul(QVu[u], Qy);
            for (std::size_t i = 0; i < n(); ++i) s[u] += y[i] * QVQy[i];
            for (std::size_t v = 0; v <= f; ++v) S[u][v] = trace_product(QVu[u], QVu[v]);
        }
        // The result has the order that V expects, residual last, so it can be passed back as the
        // next prior. Nothing keeps the values from being negative.
        return mul(inverse(S), s);
    }

    // GLS estimates (X'V^-1X)^- X'V^-1 y at the variance values s.
    dvec gls(const dvec& s) const {
        // Returns one estimate for each column of X, in the same order.
        const dmat Vinv = inverse(V(s));
        const dmat Xr = Xrows();
        return mul(G(Vinv), mul(transpose(Xr), mul(Vinv, y)));
    }
};
