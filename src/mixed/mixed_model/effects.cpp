// Fixed effects of the mixed model by generalized or ordinary least squares, and the
// three prediction rules of the random effects.
#include "base/Error.h"
#include "mixed/mixed_model.h"
#include "mixed/column_ops.h"
#include "mixed/EffectTest.h"
#include "numeric/mat_function.h"

#include <cfloat>
#include <cmath>

namespace {
// Variance methods 2 and 3 keep V^-1 and Q of their last iteration; the others rebuild
// them at the estimates before estimating effects.
bool keeps_iteration_Vinv(int var_method) { return var_method == 2 || var_method == 3; }
}  // namespace

using column_ops::dot;
using column_ops::sparse_dot;

// The method option is checked before on_unit_scale runs, so an illegal value throws before any
// estimate is touched. With se false only _b is refilled, and _b_se, _b_t and _b_p keep what they
// held.
void mixed_model::estimate_fixed(bool se) {
    if (_fixed_method != 0 && _fixed_method != 1) throw kels::Error("Illegal method option for fixed effect estimation!");
    on_unit_scale([&] {
        if (_fixed_method == 0)
            ols(se);
        else
            gls(se);
    });
}

// v holds one sampling variance per fixed effect, on the same scale as _b.
void mixed_model::fixed_t_tests(const dvec& v) {
    const double df = static_cast<double>(_n - _p);
    _b_se.assign(_p, 0.0);
    _b_t.assign(_p, 0.0);
    _b_p.assign(_p, 1.0);
    for (int i = 0; i < _p; ++i) {
        // The test uses the coefficient as trait_origin returns it, while _b itself stays
        // unchanged.
        const double b = trait_origin(i, _b[i]);
        // A variance that rounding has pushed below zero counts as 0, since its square root would
        // be NaN.
        const EffectTest r = test_effect(b, v[i] < 0.0 ? 0.0 : std::sqrt(v[i]), b, df);
        _b_se[i] = r.se;
        _b_t[i] = r.t;
        _b_p[i] = r.p;
    }
}

void mixed_model::gls(bool se) { gls_with(se, nullptr); }

void mixed_model::gls_with(bool se, const dmat* penalty) {
    require_response("No observation found! mixed_model::gls");
    // Under variance methods 2 and 3 _Vinv is used as it stands, so estimate_variance has to run
    // first.
    if (!keeps_iteration_Vinv(_var_method)) {
        if (_var.size() != static_cast<std::size_t>(_nf + 1)) throw kels::Error("No variance found! mixed_model::gls");
        set_Vinv(_var);
    }
    // This refills _XVX from zero, so the penalty below is added to a fresh X'V^-1X and not to the
    // inverse left by an earlier call.
    form_XtVinvX();
    if (penalty)
        for (int j = 0; j < _p; ++j)
            for (int k = 0; k < _p; ++k) _XVX[j][k] += (*penalty)[j][k];
    if (_p > 0) mat_function::inverse_svdcmp(_XVX, kInverseTol);
    // b = G X'V^-1 y
    dvec z(_p);
    for (int c = 0; c < _p; ++c) z[c] = dot(_VinvX[c], _Y);
    _b.assign(_p, 0.0);
    for (int i = 0; i < _p; ++i) {
        double s = 0.0;
        for (int c = 0; c < _p; ++c) s += _XVX[i][c] * z[c];
        _b[i] = s;
    }
    if (!se) return;
    dvec v(_p);
    // V already carries the variance components, so the diagonal of the inverse is the variance of
    // b without a further residual factor.
    for (int i = 0; i < _p; ++i) v[i] = _XVX[i][i];
    fixed_t_tests(v);
}

// Computes out = V v without forming the n by n matrix: the residual variance times v, plus s[u] c
// (c'v) for each random column c. With s = {2, 1}, one column c = (1, 1) and v = (1, 3), the
// residual part is (1, 3), a = 4 * 2 = 8 and out = (9, 11). out must not be the same vector as v,
// which is still read after out is written.
void mixed_model::apply_V(const dvec& s, const dvec& v, dvec& out) const {
    out.resize(v.size());
    const double se = s[_nf];
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = se * v[i];
    int col = 0;
    for (int u = 0; u < _nf; ++u)
        for (int m = 0; m < _q[u]; ++m, ++col) {
            const dvec& c = _U[col];
            const double a = dot(c, v) * s[u];
            if (a == 0.0) continue;
            for (std::size_t i = 0; i < v.size(); ++i) out[i] += c[i] * a;
        }
}

void mixed_model::ols(bool se) {
    dmat A;
    MatFunc::At_A(_X, A);
    if (!A.empty()) mat_function::inverse_svdcmp(A, kInverseTol);
    // H_j = row j of (X'X)^- X'
    dmat H(_p, dvec(static_cast<std::size_t>(_n), 0.0));
    for (int j = 0; j < _p; ++j)
        for (int l = 0; l < _p; ++l) {
            const double a = A[j][l];
            for (int k = 0; k < _n; ++k) H[j][k] += _X[l][k] * a;
        }
    _b.assign(_p, 0.0);
    for (int j = 0; j < _p; ++j) _b[j] = dot(_Y, H[j]);
    // The coefficients need no variance components; only the standard errors below do.
    if (!se) return;
    if (_var.size() != static_cast<std::size_t>(_nf + 1)) throw kels::Error("No variance found! mixed_model::ols");
    // Sandwich variance H V H', V applied in factored form.
    dmat VH(_p);
    for (int j = 0; j < _p; ++j) apply_V(_var, H[j], VH[j]);
    dvec v(_p);
    // Only the diagonal of H V H' is needed, so each row of H meets just its own product.
    for (int i = 0; i < _p; ++i) v[i] = dot(H[i], VH[i]);
    fixed_t_tests(v);
}

void mixed_model::predict_random_effects() {
    if (_rand_method < 0 || _rand_method > 2) throw kels::Error("Illegal method option for random prediction!");
    on_unit_scale([&] {
        switch (_rand_method) {
        case 0: predict_est(); break;
        case 1: predict_lup(); break;
        default: predict_aup(); break;
        }
    });
}

void mixed_model::predict_est() {
    if (_var.size() != static_cast<std::size_t>(_nf + 1))
        throw kels::Error("No variance found! mixed_model::predict_est");
    // Q has to follow set_Vinv because calc_Q starts from the current _Vinv.
    if (!keeps_iteration_Vinv(_var_method)) {
        set_Vinv(_var);
        calc_Q();
    }
    // e_u = s2_u U_u'Qy, residual s2_e Qy
    dvec Qy;
    _Q.apply(_Y, Qy);
    _e.assign(_nf + 1, dvec());
    int col = 0;
    for (int u = 0; u < _nf; ++u) {
        _e[u].assign(_q[u], 0.0);
        // col runs on across the factors, because their columns lie one after another in a single
        // list.
        for (int j = 0; j < _q[u]; ++j, ++col)
            _e[u][j] = sparse_dot(_U_val[col], _U_row[col], Qy) * _var[u];
    }
    _e[_nf] = Qy;
    for (double& x : _e[_nf]) x *= _var[_nf];
}

// _t and _prior come from the last variance estimation, so the predictions are prior_u U_u'Qy at
// the priors used there, not at the final _var. The last entry of _t is Qy itself and gives the
// residuals.
void mixed_model::predict_lup() {
    if (_t.size() != static_cast<std::size_t>(_nf + 1) || _prior.size() != _t.size())
        throw kels::Error("No variance found! mixed_model::predict_lup");
    _e.assign(_nf + 1, dvec());
    for (int i = 0; i <= _nf; ++i) {
        _e[i] = _t[i];
        for (double& x : _e[i]) x *= _prior[i];
    }
}

// Rescales the predictions of predict_lup so that each component's sum of squares becomes (q - 1)
// times its estimated variance. For t = (1, -1, 0), variance 2 and prior 0.5, ss = 2 and w =
// sqrt(2 * 2 / 2) / 0.5 = 2.83; the predictions 0.5 and -0.5 become 1.41 and -1.41, whose squares
// sum to 4.
void mixed_model::predict_aup() {
    if (_t.size() != static_cast<std::size_t>(_nf + 1) || _prior.size() != _t.size() ||
        _var.size() != _t.size())
        throw kels::Error("No variance found! mixed_model::predict_aup");
    dvec w(_nf + 1, 0.0);
    for (int i = 0; i <= _nf; ++i) {
        double ss = 0.0;
        for (double x : _t[i]) ss += x * x;
        // A component whose t values are all 0, or whose prior is 0, has only zero
        // predictions: they stay 0 instead of becoming 0 x infinity.
        if (ss > 0.0 && _prior[i] != 0.0)
            w[i] = std::sqrt((_q[i] - 1) * _var[i] / ss) / _prior[i];
    }
    // This fills _e with t times the prior; the division by the prior inside w then cancels that
    // factor.
    predict_lup();
    for (int i = 0; i <= _nf; ++i)
        for (double& x : _e[i]) x *= w[i];
}
