/*
 * Estimates variance and covariance components for several traits together. import_data stores the
 * trait rows, estimate_variance selects MINQUE(0) or MINQUE(1), and the overridden steps carry one
 * row of quadratic forms per variance or covariance. All these rows are solved with the same
 * inverted matrix, so it is computed once for the group.
 */
#include "mixed/mixed_model_MV.h"
#include "base/Error.h"
#include "mixed/column_ops.h"
#include "numeric/mat_function.h"

using column_ops::dot;

void mixed_model_MV::import_data(const dmat& Y) {
    if (Y.empty() || Y.front().empty()) throw kels::Error("\"Y\" is a empty vector! mixed_model::import");
    for (const dvec& y : Y)
        if (y.size() != Y.front().size()) throw kels::Error("The size of Y is mismatch! mixed_model_MV::import_data");
    // The checks come before this call, so refused data leave the current model as it was.
    start_model(static_cast<int>(Y.front().size()));
    _Y_mv = Y;
    _nt = static_cast<int>(Y.size());
    _quad_mv.clear();
    _var_mv.clear();
    _t_mv.clear();
}

void mixed_model_MV::estimate_variance() {
    if (_var_method != 0 && _var_method != 1)
        throw kels::Error("Illegal method option of variance estimation for multiple traits!");
    require_response("No observation found! mixed_model_MV::estimate_variance");
    if (_var_method == 0) minque0();
    else minque1();
}

void mixed_model_MV::var_cmp(dmat& out) {
    if (_var_mv.empty()) throw kels::Error("No variance found! mixed_model::var_cmp");
    out = _var_mv;
}

void mixed_model_MV::estimate_fixed(bool) {
    throw kels::Error("A trait group has no fixed-effect estimates! mixed_model_MV::estimate_fixed");
}

void mixed_model_MV::gibbs_test(bool, int) {
    throw kels::Error("A trait group has no effect tests! mixed_model_MV::gibbs_test");
}

// The vectors of all traits are formed first because each cross-product needs two of them. With t
// = 3, rows 0 to 2 hold the squares and rows 3, 4 and 5 the pairs (0,1), (0,2) and (1,2).
void mixed_model_MV::quad_form(const dmat& K, int u) {
    const std::size_t t = static_cast<std::size_t>(_nt);
    for (std::size_t i = 0; i < t; ++i) form_t(K, u, _Y_mv[i], _t_mv[i][u]);
    std::size_t row = 0;
    for (std::size_t i = 0; i < t; ++i, ++row) _quad_mv[row][u] = dot(_t_mv[i][u], _t_mv[i][u]);
    for (std::size_t i = 0; i < t; ++i)
        for (std::size_t j = i + 1; j < t; ++j, ++row) _quad_mv[row][u] = dot(_t_mv[i][u], _t_mv[j][u]);
}

void mixed_model_MV::minque() {
    const std::size_t t = static_cast<std::size_t>(_nt);
    const std::size_t f = static_cast<std::size_t>(_nf);
    const std::size_t rows = t + t * (t - 1) / 2;
    calc_Q();
    // Both arrays need their full size before quad_form writes into them.
    _t_mv.assign(t, dmat(f + 1));
    _quad_mv.assign(rows, dvec(f + 1, 0.0));
    minque_matrix();
    // The single-trait forms are not made for a group: nothing may predict from them.
    _t.clear();
    _s.clear();
    // _S is replaced by its inverse, which the sums below apply to each row of forms.
    mat_function::inverse_svdcmp(_S, kInverseTol);
    _var_mv.assign(f + 1, dvec(rows, 0.0));
    for (std::size_t c = 0; c <= f; ++c)
        for (std::size_t l = 0; l < rows; ++l) {
            double v = 0.0;
            for (std::size_t k = 0; k <= f; ++k) v += _S[c][k] * _quad_mv[l][k];
            _var_mv[c][l] = v;
        }
}

void mixed_model_MV::replace_small_estimates() {
    for (std::size_t i = 0; i < _Y_mv.size(); ++i) {
        const double scale = small_scale(_Y_mv[i]);
        // Column i of a component is the variance of trait i, so a loop over traits stops short of
        // the covariance columns.
        for (dvec& comp : _var_mv) comp[i] = replace_small(comp[i], scale);
    }
}
