/*
 * Builds A = d I - Z M Z' and computes with its factors; only to_dense forms the full matrix. A
 * reset comes first, as it fixes n and d and empties the factors. The two subtract calls then
 * widen Z and M together, so the rank is the number of columns in Z. Both products reduce their
 * input to the r values Z'v and leave the rest to subtract_factored.
 */
#include "mixed/SymLowRank.h"

#include <algorithm>

void SymLowRank::reset(std::size_t n, double d) {
    _n = n;
    _d = d;
    _Z.clear();
    _M.clear();
}

// M gains a zero row and column with beta on the diagonal, so the new term does not mix with
// earlier ones: M = [2] and beta = 3 give [[2, 0], [0, 3]]. Z is extended last because the new
// row's length is taken from the old rank.
void SymLowRank::subtract_rank_one(dvec w, double beta) {
    for (dvec& row : _M) row.push_back(0.0);
    _M.emplace_back(_Z.size() + 1, 0.0);
    _M.back().back() = beta;
    _Z.push_back(std::move(w));
}

void SymLowRank::subtract_block(const dmat& P, const dmat& G) {
    // r0 is the old rank and the offset at which G lands in M; it is read once because _Z grows
    // inside the loop.
    const std::size_t r0 = _Z.size(), k = P.size();
    for (dvec& row : _M) row.resize(r0 + k, 0.0);
    for (std::size_t i = 0; i < k; ++i) {
        dvec row(r0 + k, 0.0);
        for (std::size_t j = 0; j < k; ++j) row[r0 + j] = G[i][j];
        _M.push_back(std::move(row));
        _Z.push_back(P[i]);
    }
}

void SymLowRank::subtract_factored(const dvec& z, dvec& out) const {
    const std::size_t r = _Z.size();
    for (std::size_t k = 0; k < r; ++k) {
        double mz = 0.0;
        const dvec& Mk = _M[k];
        for (std::size_t l = 0; l < r; ++l) mz += Mk[l] * z[l];
        // A zero coefficient would change nothing, so the pass over n values is saved.
        if (mz == 0.0) continue;
        const double* Zk = _Z[k].data();
        for (std::size_t i = 0; i < _n; ++i) out[i] -= Zk[i] * mz;
    }
}

void SymLowRank::apply(const dvec& v, dvec& out) const {
    const std::size_t r = _Z.size();
    dvec z(r, 0.0);
    for (std::size_t k = 0; k < r; ++k) {
        const double* Zk = _Z[k].data();
        double s = 0.0;
        for (std::size_t i = 0; i < _n; ++i) s += Zk[i] * v[i];
        z[k] = s;
    }
    // z is complete before out is written, so out may be the same vector as v.
    out.resize(_n);
    for (std::size_t i = 0; i < _n; ++i) out[i] = _d * v[i];
    subtract_factored(z, out);
}

void SymLowRank::apply_sparse(const dvec& val, const ivec& row, dvec& out) const {
    const std::size_t r = _Z.size(), nnz = val.size();
    dvec z(r, 0.0);
    for (std::size_t k = 0; k < r; ++k) {
        const dvec& Zk = _Z[k];
        double s = 0.0;
        for (std::size_t a = 0; a < nnz; ++a) s += Zk[row[a]] * val[a];
        z[k] = s;
    }
    out.assign(_n, 0.0);
    // The value is assigned while the dot product above adds up, so the row indices must be
    // distinct.
    for (std::size_t a = 0; a < nnz; ++a) out[row[a]] = _d * val[a];
    subtract_factored(z, out);
}

void SymLowRank::diagonal(dvec& out) const {
    const std::size_t r = _Z.size();
    out.assign(_n, _d);
    // diag(Z M Z')_i = sum over k of Z_k[i] (sum over l of M[k][l] Z_l[i])
    dvec MZ(_n);
    for (std::size_t k = 0; k < r; ++k) {
        std::fill(MZ.begin(), MZ.end(), 0.0);
        for (std::size_t l = 0; l < r; ++l) {
            const double m = _M[k][l];
            if (m == 0.0) continue;
            const double* Zl = _Z[l].data();
            for (std::size_t i = 0; i < _n; ++i) MZ[i] += m * Zl[i];
        }
        const double* Zk = _Z[k].data();
        for (std::size_t i = 0; i < _n; ++i) out[i] -= Zk[i] * MZ[i];
    }
}

double SymLowRank::sum_squares() const {
    // tr(AA) = n d^2 - 2 d tr(MC) + tr(MC MC) with C = Z'Z.
    const std::size_t r = _Z.size();
    dmat C(r, dvec(r, 0.0));
#pragma omp parallel for schedule(dynamic) if (r * r * _n > 4000000)
    // Rows get shorter as k grows, hence the dynamic schedule. A pass writes only to row k of C,
    // and the lower triangle is mirrored once all rows are done.
    for (std::size_t k = 0; k < r; ++k) {
        const double* Zk = _Z[k].data();
        for (std::size_t l = k; l < r; ++l) {
            const double* Zl = _Z[l].data();
            double s = 0.0;
            for (std::size_t i = 0; i < _n; ++i) s += Zk[i] * Zl[i];
            C[k][l] = s;
        }
    }
    for (std::size_t k = 0; k < r; ++k)
        for (std::size_t l = 0; l < k; ++l) C[k][l] = C[l][k];
    dmat MC(r, dvec(r, 0.0));
#pragma omp parallel for if (r * r * r > 4000000)
    for (std::size_t k = 0; k < r; ++k)
        for (std::size_t l = 0; l < r; ++l) {
            const double m = _M[k][l];
            if (m == 0.0) continue;
            for (std::size_t j = 0; j < r; ++j) MC[k][j] += m * C[l][j];
        }
    // MC need not be symmetric, so tr(MC MC) pairs [k][j] with [j][k] instead of squaring entries.
    // With n = 2, d = 1, Z = (1, 1) and M = 0.5, MC is 1 and the result is 2 - 2 + 1 = 1.
    double tr = 0.0, tr2 = 0.0;
    for (std::size_t k = 0; k < r; ++k) {
        tr += MC[k][k];
        for (std::size_t j = 0; j < r; ++j) tr2 += MC[k][j] * MC[j][k];
    }
    return static_cast<double>(_n) * _d * _d - 2.0 * _d * tr + tr2;
}

void SymLowRank::to_dense(dmat& out) const {
    out.assign(_n, dvec(_n, 0.0));
    dvec e(_n, 0.0), col;
    for (std::size_t j = 0; j < _n; ++j) {
        // A times the unit vector j is column j; the entry is zeroed again so that e stays a unit
        // vector for the next column.
        e[j] = 1.0;
        apply(e, col);
        e[j] = 0.0;
        for (std::size_t i = 0; i < _n; ++i) out[i][j] = col[i];
    }
}
