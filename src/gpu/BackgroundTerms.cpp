/*
 * Computes in double, on the host, the parts of a least-squares fit that a background design
 * explains, and narrows them to float for the device. The constructor inverts X'X once; Rows then
 * uses that inverse for the trait rows and Write uses it for the columns of one test. Both Terms
 * overloads end in Write, which fills slot t of arrays laid out for T tests, so DropBlocks::Reset
 * must have sized the blocks for the same T and q beforehand. The const methods change only their
 * outputs and the caller's scratch.
 */
#include "gpu/BackgroundTerms.h"

#include <algorithm>

#include "base/Error.h"
#include "numeric/MatFunc.h"
#include "numeric/mat_function.h"

namespace gpu {

namespace {

// out (r x c) = A (r x k) B, B given k x c, or c x k when transposed (then A B'); each
// sum in the order of k.
void Product(const double* A, const double* B, std::size_t r, std::size_t k, std::size_t c, bool transposed,
             double* out) {
    for (std::size_t i = 0; i < r; ++i)
        for (std::size_t j = 0; j < c; ++j) {
            double s = 0.0;
            // B is k x c in the plain case, so l walks down column j; in the transposed case it is
            // c x k and l walks along row j. With k = 3, c = 2, j = 1 and l = 2 that is B[2 * 2 +
            // 1] = B[5] in both cases, but for l = 0 it is B[1] against B[3].
            for (std::size_t l = 0; l < k; ++l) s += A[i * k + l] * (transposed ? B[j * k + l] : B[l * c + j]);
            out[i * c + j] = s;
        }
}

}  // namespace

void DropBlocks::Reset(std::size_t T, int q, int slots) {
    M = slots;
    const std::size_t m = static_cast<std::size_t>(std::max(slots, 0));
    // Row number -1 marks an unused slot; the zero blocks of such a slot add nothing to a sum.
    rows.assign(T * m, -1);
    Sinv.assign(T * m * m, 0.0f);
    E.assign(T * static_cast<std::size_t>(q) * m, 0.0f);
    rank.assign(T, 0.0f);
}

BackgroundTerms::BackgroundTerms(std::vector<std::vector<double>> X) : _X(std::move(X)) {
    const std::size_t p = _X.size();
    // Without background columns the inverse stays empty and the rank 0. The loops over p then do
    // nothing, so Rows gives the plain sum of squares and Terms gives C = 0.
    if (p == 0) return;
    dmat G(p, dvec(p, 0.0));
    for (std::size_t i = 0; i < p; ++i)
        for (std::size_t j = 0; j <= i; ++j) G[i][j] = G[j][i] = MatFunc::vec_multiply(_X[i], _X[j]);
    // The inverse replaces G in place. It is a generalised one, so linearly dependent background
    // columns are allowed and merely lower the rank.
    _rank = mat_function::inverse_svdcmp(G, 1e-8);
    _G.resize(p * p);
    for (std::size_t i = 0; i < p; ++i)
        for (std::size_t j = 0; j < p; ++j) _G[i * p + j] = G[i][j];
}

BackgroundRows BackgroundTerms::Rows(const double* e, const kels::IndexTable& idx, std::size_t n, int N,
                                     bool residuals) const {
    const std::size_t p = _X.size(), rows = static_cast<std::size_t>(N) + 1, pitch = RowPitch(n);
    BackgroundRows out;
    out.p = static_cast<int>(p);
    out.rank = static_cast<float>(_rank);
    out.XtE.resize(p * rows);
    out.YtY.resize(rows);
    if (residuals) out.residuals.assign(rows * pitch, 0.0f);
    // One sum of squares serves all rows, which holds only while each index row is a permutation
    // of 0 .. n-1: reordering the values does not change their squares.
    double ee = 0.0;
    for (std::size_t i = 0; i < n; ++i) ee += e[i] * e[i];
    std::vector<double> xz(p), g(p);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t k = 0; k < p; ++k) {
            double s = 0.0;
            for (std::size_t i = 0; i < n; ++i) s += _X[k][i] * e[idx[r * n + i]];
            xz[k] = s;
            // Stored with the column k outermost: the values of one background column for all
            // trait rows lie next to each other.
            out.XtE[k * rows + r] = static_cast<float>(s);
        }
        double fit = 0.0;
        for (std::size_t a = 0; a < p; ++a)
            for (std::size_t b = 0; b < p; ++b) fit += xz[a] * _G[a * p + b] * xz[b];
        // The subtraction is done in double and only the result is narrowed, so rounding to float
        // does not hit two large, nearly equal numbers first.
        out.YtY[r] = static_cast<float>(ee - fit);
        if (!residuals) continue;
        // z_r - X g with g = (X'X)^- X'z_r.
        for (std::size_t a = 0; a < p; ++a) {
            double s = 0.0;
            for (std::size_t b = 0; b < p; ++b) s += _G[a * p + b] * xz[b];
            g[a] = s;
        }
        // Rows start pitch floats apart; the places from n up to the pitch keep the zeros from the
        // assign above.
        float* z = &out.residuals[r * pitch];
        for (std::size_t i = 0; i < n; ++i) {
            double v = e[idx[r * n + i]];
            for (std::size_t a = 0; a < p; ++a) v -= _X[a][i] * g[a];
            z[i] = static_cast<float>(v);
        }
    }
    return out;
}

void BackgroundTerms::Terms(const std::vector<std::vector<double>>& W, std::size_t t, std::size_t T, float* C, float* B,
                            std::vector<double>& scratch) const {
    Write(W, nullptr, t, T, C, B, nullptr, scratch);
}

void BackgroundTerms::Terms(const std::vector<std::vector<double>>& W, const std::vector<int>& drop, std::size_t t,
                            std::size_t T, float* C, float* B, DropBlocks& blocks, std::vector<double>& scratch) const {
    // The check comes before any write, so a test with too many left-out rows throws with the
    // outputs untouched. A negative M counts as no slots.
    if (drop.size() > static_cast<std::size_t>(std::max(blocks.M, 0)))
        throw kels::Error("A test leaves out more rows than its blocks hold! gpu::BackgroundTerms::Terms");
    Write(W, &drop, t, T, C, B, &blocks, scratch);
}

void BackgroundTerms::Write(const std::vector<std::vector<double>>& W, const std::vector<int>* drop, std::size_t t,
                            std::size_t T, float* C, float* B, DropBlocks* blocks, std::vector<double>& scratch) const {
    const std::size_t q = W.size(), p = _X.size(), m = drop ? drop->size() : 0;
    // One block holds all work matrices in the order of the pointers below, and its size must
    // match their sum: q = 2, p = 3, m = 1 needs 12 + 6 + 1 + 4 + 8 = 31 doubles. The pointers
    // stay valid because nothing resizes scratch after this; reusing it between tests saves
    // allocations.
    scratch.resize(2 * q * p + 2 * m * p + m * m + 2 * q * m + 2 * q * q);
    double* wx = scratch.data();  // W'X, q x p
    double* b = wx + q * p;       // W'X (X'X)^-, q x p
    double* xd = b + q * p;       // X_D, m x p
    double* xg = xd + m * p;      // X_D (X'X)^-, m x p
    double* S = xg + m * p;       // I - X_D (X'X)^- X_D', then its inverse, m x m
    double* E = S + m * m;        // B X_D', q x m
    double* ES = E + q * m;       // E S^-, q x m
    double* c = ES + q * m;       // C, q x q
    double* extra = c + q * q;    // E S^- E', q x q
    for (std::size_t j = 0; j < q; ++j)
        for (std::size_t k = 0; k < p; ++k) wx[j * p + k] = MatFunc::vec_multiply(W[j], _X[k]);
    Product(wx, _G.data(), q, p, p, false, b);
    for (std::size_t i = 0; i < q * p; ++i) B[i * T + t] = static_cast<float>(b[i]);
    // B times X'W gives C, so the product with the inverse is formed only once.
    Product(b, wx, q, p, q, true, c);
    double rank = 0.0;
    if (m > 0) {
        for (std::size_t d = 0; d < m; ++d)
            for (std::size_t a = 0; a < p; ++a) xd[d * p + a] = _X[a][static_cast<std::size_t>((*drop)[d])];
        Product(xd, _G.data(), m, p, p, false, xg);
        Product(xg, xd, m, p, m, true, S);
        // Entries whose index is a multiple of m + 1 form the diagonal: 0, 4 and 8 for m = 3.
        for (std::size_t i = 0; i < m * m; ++i) S[i] = (i % (m + 1) == 0 ? 1.0 : 0.0) - S[i];
        Product(b, xd, q, p, m, true, E);
        // S loses rank when the left-out rows alone carry a direction of X, hence the generalised
        // inverse. If X is one column that is 1 in row 5 and 0 elsewhere, dropping row 5 gives S =
        // 1 - 1 = 0 and rank 0. E has to be formed from X_D, not from S, so its place before this
        // call is free, but ES needs the inverted S.
        rank = mat_function::inverse_svdcmp(S, 0, static_cast<int>(m), 1e-8);
        Product(E, S, q, m, m, false, ES);
        Product(ES, E, q, m, q, true, extra);
        // As W is 0 in the left-out rows, C + E S^- E' equals what X restricted to the remaining
        // rows explains of W'W, without inverting X'X again for each test.
        for (std::size_t i = 0; i < q * q; ++i) c[i] += extra[i];
    }
    for (std::size_t i = 0; i < q * q; ++i) C[i * T + t] = static_cast<float>(c[i]);
    if (!blocks) return;
    const std::size_t M = static_cast<std::size_t>(blocks->M);
    // Slots beyond this test's own rows are rewritten as unused: with M = 3 and rows 4 and 9 left
    // out, the entries are 4, 9, -1. A value from an earlier window cannot linger there.
    for (std::size_t d = 0; d < M; ++d) blocks->rows[d * T + t] = d < m ? (*drop)[d] : -1;
    for (std::size_t d = 0; d < M; ++d)
        for (std::size_t e = 0; e < M; ++e)
            blocks->Sinv[(d * M + e) * T + t] = d < m && e < m ? static_cast<float>(S[d * m + e]) : 0.0f;
    for (std::size_t j = 0; j < q; ++j)
        for (std::size_t d = 0; d < M; ++d) blocks->E[(j * M + d) * T + t] = d < m ? static_cast<float>(E[j * m + d]) : 0.0f;
    // This is the rank of S, not of X; it is 0 for a test that leaves nothing out.
    blocks->rank[t] = static_cast<float>(rank);
}

}  // namespace gpu
