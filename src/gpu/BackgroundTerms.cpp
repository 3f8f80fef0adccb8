#include "gpu/BackgroundTerms.h"

#include "numeric/MatFunc.h"
#include "numeric/mat_function.h"

namespace gpu {

BackgroundTerms::BackgroundTerms(std::vector<std::vector<double>> X) : _X(std::move(X)) {
    const std::size_t p = _X.size();
    if (p == 0) return;
    dmat G(p, dvec(p, 0.0));
    for (std::size_t i = 0; i < p; ++i)
        for (std::size_t j = 0; j <= i; ++j) G[i][j] = G[j][i] = MatFunc::vec_multiply(_X[i], _X[j]);
    _rank = mat_function::inverse_svdcmp(G, 1e-8);
    _G.resize(p * p);
    for (std::size_t i = 0; i < p; ++i)
        for (std::size_t j = 0; j < p; ++j) _G[i * p + j] = G[i][j];
}

BackgroundRows BackgroundTerms::Rows(const double* e, const kels::IndexTable& idx, std::size_t n, int N) const {
    const std::size_t p = _X.size(), rows = static_cast<std::size_t>(N) + 1;
    BackgroundRows out;
    out.p = static_cast<int>(p);
    out.rank = static_cast<float>(_rank);
    out.XtE.resize(p * rows);
    out.YtY.resize(rows);
    double ee = 0.0;
    for (std::size_t i = 0; i < n; ++i) ee += e[i] * e[i];
    std::vector<double> xz(p);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t k = 0; k < p; ++k) {
            double s = 0.0;
            for (std::size_t i = 0; i < n; ++i) s += _X[k][i] * e[idx[r * n + i]];
            xz[k] = s;
            out.XtE[k * rows + r] = static_cast<float>(s);
        }
        double fit = 0.0;
        for (std::size_t a = 0; a < p; ++a)
            for (std::size_t b = 0; b < p; ++b) fit += xz[a] * _G[a * p + b] * xz[b];
        out.YtY[r] = static_cast<float>(ee - fit);
    }
    return out;
}

void BackgroundTerms::Terms(const std::vector<std::vector<double>>& W, std::size_t t, std::size_t T, float* C,
                            float* B, std::vector<double>& WtX) const {
    const std::size_t q = W.size(), p = _X.size();
    WtX.resize(2 * q * p);
    double* wx = WtX.data();      // W'X, q x p
    double* b = wx + q * p;       // W'X (X'X)^-, q x p
    for (std::size_t j = 0; j < q; ++j)
        for (std::size_t k = 0; k < p; ++k) wx[j * p + k] = MatFunc::vec_multiply(W[j], _X[k]);
    for (std::size_t j = 0; j < q; ++j)
        for (std::size_t k = 0; k < p; ++k) {
            double s = 0.0;
            for (std::size_t m = 0; m < p; ++m) s += wx[j * p + m] * _G[m * p + k];
            b[j * p + k] = s;
            B[(j * p + k) * T + t] = static_cast<float>(s);
        }
    for (std::size_t j = 0; j < q; ++j)
        for (std::size_t l = 0; l < q; ++l) {
            double s = 0.0;
            for (std::size_t k = 0; k < p; ++k) s += b[j * p + k] * wx[l * p + k];
            C[(j * q + l) * T + t] = static_cast<float>(s);
        }
}

}  // namespace gpu
