// Variance components of the mixed model: MINQUE at given prior values, MINQUE(0),
// MINQUE(1), iterated MINQUE, the EM-type iteration and the two-step method.
#include "base/Error.h"
#include "mixed/mixed_model.h"
#include "mixed/column_ops.h"
#include "numeric/Spread.h"
#include "numeric/StatFunc.h"
#include "numeric/mat_function.h"

#include <cfloat>
#include <cmath>

namespace {
constexpr int kMaxIterations = 200;
constexpr double kConvergence = 0.01;
}  // namespace

using column_ops::dot;
using column_ops::sparse_dot;

void mixed_model::estimate_variance() {
    switch (_var_method) {
    case 0: case 1: case 2: case 3: case 5: break;
    default: throw kels::Error("Illegal method option of variance estimation!");
    }
    require_response("No observation found! mixed_model::estimate_variance");
    on_unit_scale([&] {
        switch (_var_method) {
        case 0: minque0(); break;
        case 1: minque1(); break;
        case 2: iterate_minque(); break;
        case 3: iterate_em(); break;
        case 5: {
            minque1();
            const dvec prior = _var;
            minque_prior(prior);
            break;
        }
        }
    });
}

void mixed_model::set_Vinv_identity() { _Vinv.reset(static_cast<std::size_t>(_n), 1.0); }

void mixed_model::set_Vinv_diag(const dvec& prior) {
    // A zero residual prior would make V singular; the small-estimate replacement keeps
    // every fed-back residual estimate positive, so this only guards misuse.
    if (!(prior.back() > 0.0)) throw kels::Error("The residual variance must be positive! mixed_model::set_Vinv");
    _Vinv.reset(static_cast<std::size_t>(_n), 1.0 / prior.back());
}

void mixed_model::set_Vinv(const dvec& prior) {
    set_Vinv_diag(prior);
    // Sherman-Morrison, one random column at a time: with w = V^-1 c and g = prior_u c'w + 1,
    // V^-1 becomes V^-1 - (prior_u / g) w w'.
    int col = 0;
    dvec w;
    for (int u = 0; u < _nf; ++u) {
        const double pu = prior[u];
        for (int m = 0; m < _q[u]; ++m, ++col) {
            if (pu == 0.0 || _U_nnz[col] == 0) continue;  // adds nothing to V
            _Vinv.apply_sparse(_U_val[col], _U_row[col], w);
            const double d = sparse_dot(_U_val[col], _U_row[col], w);
            const double g = pu * d + 1.0;
            _Vinv.subtract_rank_one(std::move(w), pu / g);
            w.clear();
        }
    }
}

void mixed_model::form_XtVinvX() {
    _VinvX.assign(_p, dvec());
#pragma omp parallel for if (_p > 1 && static_cast<double>(_n) * _Vinv.rank() * _p > 1e6)
    for (int k = 0; k < _p; ++k) _Vinv.apply(_X[k], _VinvX[k]);
    _XVX.assign(_p, dvec(_p, 0.0));
    for (int j = 0; j < _p; ++j)
        for (int k = 0; k <= j; ++k) {
            const double s = dot(_X[j], _VinvX[k]);
            _XVX[j][k] = s;
            _XVX[k][j] = s;
        }
}

void mixed_model::calc_XtVinvX() {
    form_XtVinvX();
    if (_p > 0) mat_function::inverse_svdcmp(_XVX, kInverseTol);
}

void mixed_model::calc_Q() {
    _Q = _Vinv;
    bool intercept_form = _p == 0;
    if (_p == 1) {
        // The intercept form is exact for a constant column only; any other single
        // column takes the general form.
        const dvec& x = _X[0];
        intercept_form = std::fabs(x[0]) >= DBL_EPSILON;
        for (int i = 1; i < _n && intercept_form; ++i) intercept_form = x[i] == x[0];
    }
    if (intercept_form) {
        // Q = V^-1 - r r'/T with r = V^-1 1 and T = 1'V^-1 1: an overall mean removed.
        dvec r;
        _Vinv.apply(dvec(static_cast<std::size_t>(_n), 1.0), r);
        double T = 0.0;
        for (double v : r) T += v;
        _Q.subtract_block(dmat{r}, dmat{{1.0 / T}});
    } else {
        calc_XtVinvX();
        _Q.subtract_block(_VinvX, _XVX);
    }
}

void mixed_model::calc_QU(dmat& out, int u, int col0) const {
    out.assign(static_cast<std::size_t>(_q[u]), dvec());
#pragma omp parallel for if (_q[u] > 1 && static_cast<double>(_n) * _Q.rank() * _q[u] > 1e6)
    for (int m = 0; m < _q[u]; ++m)
        _Q.apply_sparse(_U_val[col0 + m], _U_row[col0 + m], out[m]);
}

void mixed_model::calc_UtMU(const SymLowRank& M, dmat& out, int u, int col0) const {
    const int q = _q[u];
    dmat w(static_cast<std::size_t>(q));
    for (int l = 0; l < q; ++l) M.apply_sparse(_U_val[col0 + l], _U_row[col0 + l], w[l]);
    out.assign(q, dvec(q, 0.0));
    for (int i = 0; i < q; ++i)
        for (int l = i; l < q; ++l) {
            const double s = sparse_dot(_U_val[col0 + i], _U_row[col0 + i], w[l]);
            out[i][l] = s;
            out[l][i] = s;
        }
}

void mixed_model::form_t(const dmat& K, int u, const dvec& y, dvec& t) const {
    if (u == _nf) {
        _Q.apply(y, t);
    } else {
        t.assign(K.size(), 0.0);
        for (std::size_t i = 0; i < K.size(); ++i) t[i] = dot(K[i], y);
    }
}

void mixed_model::quad_form(const dmat& K, int u) {
    dvec& t = _t[u];
    form_t(K, u, _Y, t);
    double s = 0.0;
    for (double v : t) s += v * v;
    _s[u] = s;
}

void mixed_model::minque_matrix() {
    const int f = _nf;
    _t.assign(f + 1, dvec());
    _s.assign(f + 1, 0.0);
    _S.assign(f + 1, dvec(f + 1, 0.0));
    dmat K;
    int col0 = 0;
    for (int u = 0; u < f; ++u) {
        calc_QU(K, u, col0);
        quad_form(K, u);
        // S[u][v] = tr(Q V_u Q V_v) = squared norm of U_v'QU_u.
        int colv = col0;
        for (int v = u; v < f; ++v) {
            double s = 0.0;
            for (int l = 0; l < _q[v]; ++l, ++colv) {
                const int c = colv;
                for (const dvec& Km : K) {
                    const double x = sparse_dot(_U_val[c], _U_row[c], Km);
                    s += x * x;
                }
            }
            _S[u][v] = s;
            _S[v][u] = s;
        }
        double s = 0.0;  // tr(Q U_u U_u' Q)
        for (const dvec& Km : K) s += dot(Km, Km);
        _S[u][f] = s;
        _S[f][u] = s;
        col0 += _q[u];
    }
    quad_form(K, f);
    _S[f][f] = _Q.sum_squares();
}

void mixed_model::minque() {
    calc_Q();
    minque_matrix();
    mat_function::inverse_svdcmp(_S, kInverseTol);
    const int f = _nf;
    _var.assign(f + 1, 0.0);
    for (int i = 0; i <= f; ++i) {
        double v = 0.0;
        for (int j = 0; j <= f; ++j) v += _S[i][j] * _s[j];
        _var[i] = v;
    }
}

double mixed_model::small_scale(const dvec& y) {
    // In the units of a variance: the spread of y times the first value's distance from
    // the mean (times the spread again when that distance vanishes), so the floor follows
    // the trait's units and not its distance from zero. On the unit scale of the
    // estimation (mean 0, spread 1) it is the first value's magnitude.
    const Spread s = SpreadOf(y);
    if (!s.varies) return 1.0;
    const double sd = s.sd(), d = std::fabs(y[0] - s.mean);
    return sd * (d >= DBL_EPSILON * sd ? d : sd);
}

double mixed_model::replace_small(double v, double scale) {
    if (!(v < scale * 1e-8)) return v;
    int seed = MatFunc::kShuffleSeed;
    return scale * 1e-5 * StatFunc::ran_uniform(seed);
}

void mixed_model::replace_small_estimates() {
    const double scale = small_scale(_Y);
    for (double& v : _var) v = replace_small(v, scale);
}

void mixed_model::minque0() {
    _prior.assign(_nf + 1, 0.0);
    _prior.back() = 1.0;
    set_Vinv_identity();
    minque();
    replace_small_estimates();
}

void mixed_model::minque1() {
    _prior.assign(_nf + 1, 1.0);
    set_Vinv(_prior);  // V^-1 of I + sum of U_u U_u'
    minque();
    replace_small_estimates();
}

void mixed_model::minque_prior(const dvec& prior) {
    _prior = prior;
    set_Vinv(prior);
    minque();
    replace_small_estimates();
}

void mixed_model::iterate_minque() {
    dvec prior(_nf + 1, 1.0);
    for (int it = 0; it < kMaxIterations; ++it) {
        minque_prior(prior);
        const double floor = small_scale(_Y) * 1e-8;
        bool converged = true;
        for (int c = 0; c <= _nf && converged; ++c)
            if (_var[c] > floor && std::fabs((_var[c] - prior[c]) / prior[c]) > kConvergence)
                converged = false;
        if (converged) return;
        prior = _var;
    }
}

void mixed_model::iterate_em() {
    const int f = _nf;
    dvec prior(f + 1, 1.0);
    _t.assign(f + 1, dvec());
    _S.assign(f + 1, dvec());
    _s.assign(f + 1, 0.0);
    _var.assign(f + 1, 0.0);
    dmat K, QU;
    dvec diag;
    for (int it = 0; it < kMaxIterations; ++it) {
        set_Vinv(prior);
        _prior = prior;
        calc_Q();
        int col0 = 0;
        for (int j = 0; j <= f; ++j) {
            const double pj = prior[j];
            double trace_term = 0.0;  // sum over levels of (1 - prior_j K_kk) prior_j
            if (j < f) {
                calc_UtMU(_Vinv, K, j, col0);
                calc_QU(QU, j, col0);
                quad_form(QU, j);
                for (int k = 0; k < _q[j]; ++k) trace_term += (1.0 - pj * K[k][k]) * pj;
                col0 += _q[j];
            } else {
                _Vinv.diagonal(diag);
                quad_form(QU, j);
                for (int k = 0; k < _n; ++k) trace_term += (1.0 - pj * diag[k]) * pj;
            }
            _var[j] = (pj * pj * _s[j] + trace_term) / _q[j];
        }
        bool converged = true;
        for (int c = 0; c <= f && converged; ++c)
            if (std::fabs((_var[c] - prior[c]) / prior[c]) > kConvergence) converged = false;
        if (converged) return;
        prior = _var;
    }
}
