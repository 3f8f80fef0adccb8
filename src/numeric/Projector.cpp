#include "numeric/Projector.h"

#include "numeric/mat_function.h"

namespace {

double Dot(const double* a, const double* b, std::size_t n) {
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
}

}  // namespace

Projector::Projector(std::vector<double> X, std::size_t n) : _n(n), _X(std::move(X)) {
    _p = n > 0 ? _X.size() / n : 0;
    _X.resize(_p * n);
    _XtX.assign(_p * _p, 0.0);
    for (std::size_t a = 0; a < _p; ++a)
        for (std::size_t b = a; b < _p; ++b) _XtX[a * _p + b] = _XtX[b * _p + a] = Dot(Column(a), Column(b), n);
    _G = _XtX;
    if (_p > 0) _rank = mat_function::inverse_svdcmp(_G.data(), 0, static_cast<int>(_p), 1e-8);
}

void Projector::Residual(std::span<const double> v, std::span<double> out, Scratch& s) const {
    const std::size_t n = _n, p = _p;
    s.xv.resize(p);
    s.c.assign(p, 0.0);
    for (std::size_t a = 0; a < p; ++a) s.xv[a] = Dot(Column(a), v.data(), n);
    for (std::size_t a = 0; a < p; ++a)
        for (std::size_t k = 0; k < p; ++k) s.c[a] += _G[a * p + k] * s.xv[k];
    // The fit X c, summed column after column, then taken off v: v is read only after
    // its products are formed, so out may be v itself.
    for (std::size_t i = 0; i < n; ++i) {
        double fit = 0.0;
        for (std::size_t a = 0; a < p; ++a) fit += Column(a)[i] * s.c[a];
        out[i] = v[i] - fit;
    }
}

void Projector::Residual(std::span<const double> v, std::span<double> out) const {
    Scratch s;
    Residual(v, out, s);
}
