/*
 * Keeps the response, the design and the results of the mixed model consistent with one another,
 * and converts results between the trait's units and the unit scale. A response is imported first,
 * since it clears the design and sets the length that pushed columns are checked against. Pushing
 * a factor extends the dense columns, their sparse copies and the level counts together. The
 * output methods compare result sizes with the current design before they read by position. The
 * scale methods work as a pair: results are moved to the unit scale before a computation and back
 * with the same scale after it.
 */
#include "mixed/mixed_model.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/Error.h"
#include "numeric/Spread.h"
#include "numeric/mat_function.h"

namespace {
// The fixed columns span the constant when their least-squares fit of it leaves no
// row further than this from 1.
constexpr double kSpanTolerance = 1e-8;

// The seed every new model's Gibbs sampler starts from, so a run repeats its draws.
constexpr int kGibbsSeed = -5251949;

// Every column of a pushed list is checked, so no later column can be short.
void require_length(const dmat& cols, int n, const char* message) {
    for (const dvec& col : cols)
        if (col.size() != static_cast<std::size_t>(n)) throw kels::Error(message);
}
}  // namespace

// _q holds an entry for the residual from the start, because push_back_U inserts before the last
// entry and so needs one to exist.
mixed_model::mixed_model() : _seed(kGibbsSeed), _q{0} {}

void mixed_model::import(const dvec& y) {
    // Checked before anything is cleared, so a refused response leaves the current model as it
    // was.
    if (y.empty()) throw kels::Error("\"Y\" is a empty vector! mixed_model::import");
    start_model(static_cast<int>(y.size()));
    _Y = y;
}

void mixed_model::start_model(int n) {
    // A new response starts a new model: a design pushed for another response would
    // no longer match it.
    _X.clear();
    _p = 0;
    _U.clear();
    _U_val.clear();
    _U_row.clear();
    _U_nnz.clear();
    _nU = 0;
    _nf = 0;
    _prior.clear();
    _Vinv.reset(0, 0.0);
    _Q.reset(0, 0.0);
    _VinvX.clear();
    _XVX.clear();
    _t.clear();
    _S.clear();
    _s.clear();
    _var.clear();
    _b.clear();
    _e.clear();
    clear_test_results();
    _effect_df = 0.0;
    _Y.clear();
    _n = n;
    _q = {_n};
}

// The whole list is checked before the first column is added, so a refused list leaves the design
// unchanged. Estimates of the smaller design are not cleared here; output_b notices them by their
// size.
int mixed_model::push_back_X(const dmat& X) {
    if (X.empty()) throw kels::Error("\"X\" is empty! mixed_model::push_back_X");
    require_length(X, _n, "The size of \"X\" and \"_n\" mismatch! mixed_model::push_back_X");
    _X.insert(_X.end(), X.begin(), X.end());
    _p = static_cast<int>(_X.size());
    return _p;
}

int mixed_model::push_back_X(const dvec& X_col) {
    if (X_col.size() != static_cast<std::size_t>(_n))
        throw kels::Error("The size of \"X_col\" and \"_n\" mismatch! mixed_model::push_back_X");
    _X.push_back(X_col);
    _p = static_cast<int>(_X.size());
    return _p;
}

void mixed_model::push_back_U(const dmat& Ui) {
    if (Ui.empty()) throw kels::Error("Empty Ui! mixed_model::push_back_U");
    require_length(Ui, _n, "The row number of \"Ui\" and \"_n\" mismatch! mixed_model::push_back_U");
    _U.insert(_U.end(), Ui.begin(), Ui.end());
    // The residual's count n must stay last, so the new count goes in front of it: with n = 100,
    // factors of 3 and then 5 columns turn {100} into {3, 100} and {3, 5, 100}, and _nf becomes 2.
    _q.insert(_q.end() - 1, static_cast<int>(Ui.size()));
    _nU = static_cast<int>(_U.size());
    _nf = static_cast<int>(_q.size()) - 1;
    for (const dvec& col : Ui) append_sparse(col);
}

void mixed_model::append_sparse(const dvec& col) {
    dvec val;
    ivec row;
    for (std::size_t i = 0; i < col.size(); ++i)
        if (std::fabs(col[i]) >= DBL_EPSILON) {
            val.push_back(col[i]);
            row.push_back(static_cast<int>(i));
        }
    _U_nnz.push_back(static_cast<int>(val.size()));
    _U_val.push_back(std::move(val));
    _U_row.push_back(std::move(row));
}

void mixed_model::rebuild_sparse_U() {
    _U_val.clear();
    _U_row.clear();
    _U_nnz.clear();
    for (const dvec& col : _U) append_sparse(col);
}

// With level counts {3, 5, n} the factors start at columns 0 and 3, and u = _nf gives 8, the total
// number of random columns.
int mixed_model::first_column(int u) const {
    int c = 0;
    for (int v = 0; v < u; ++v) c += _q[v];
    return c;
}

void mixed_model::require_response(const char* message) const {
    if (_n <= 0) throw kels::Error(message);
}

void mixed_model::clear_test_results() {
    _b_se.clear();
    _b_t.clear();
    _b_p.clear();
    _e_se.clear();
    _e_p.clear();
    _var_se.clear();
    _var_p.clear();
    _joint_range.clear();
    _joint_cov.clear();
}

void mixed_model::var_cmp(dvec& out) const {
    if (_var.empty()) throw kels::Error("No variance found! mixed_model::var_cmp");
    out = _var;
}

void mixed_model::output_b(double& b, double& se, double& p, int pos) {
    if (pos < 0) throw kels::Error("\"pos\" must not be negative! mixed_model::output_b");
    // A size of _b other than _p means that no estimate exists or that columns were pushed after
    // it, and the position would then point at the wrong effect.
    if (pos > _p - 1 || _b.size() != static_cast<std::size_t>(_p))
        throw kels::Error("\"pos\" exceed the size of \"_b\"! mixed_model::output_b");
    if (_b_se.size() != _b.size() || _b_p.size() != _b.size())
        throw kels::Error("No standard error of fixed effects, run a test first! mixed_model::output_b");
    // Positions run backwards: with three fixed columns, pos 0 reads index 2 and pos 2 reads index
    // 0.
    const std::size_t i = static_cast<std::size_t>(_p - 1 - pos);
    b = _b[i];
    se = _b_se[i];
    p = _b_p[i];
}

void mixed_model::output_e(dvec& e, dvec& se, dvec& p, int pos) {
    if (pos < 0) throw kels::Error("\"pos\" must not be negative! mixed_model::output_e");
    // Predictions exist only after a test (or a prediction step) on this design.
    if (pos > _nf || _e.size() != static_cast<std::size_t>(_nf + 1))
        throw kels::Error("pos exceed the size of _e! mixed_model::output_e");
    // The residual is stored last, so with two factors pos 0 reads index 2, pos 1 the second
    // factor and pos 2 the first.
    const std::size_t i = static_cast<std::size_t>(_nf - pos);
    if (pos == 0) {  // the residual has predictions only
        e = _e[i];
        se.clear();
        p.clear();
        return;
    }
    // These lists have no entry for the residual, which is why their length is _nf and why pos 0
    // returns before this check.
    if (_e_se.size() != static_cast<std::size_t>(_nf) || _e_p.size() != static_cast<std::size_t>(_nf))
        throw kels::Error("No standard error of random effects, run a test first! mixed_model::output_e");
    e = _e[i];
    se = _e_se[i];
    p = _e_p[i];
}

void mixed_model::e(dvec& out, int pos) const {
    if (pos < 0) throw kels::Error("\"pos\" must not be negative! mixed_model::e");
    if (pos > _nf || _e.size() != static_cast<std::size_t>(_nf + 1))
        throw kels::Error("r is too large, no random effect in this position! mixed_model::e");
    out = _e[static_cast<std::size_t>(_nf - pos)];
}

// Chooses how the response is centred and scaled. The early returns leave the centre and the
// offsets at 0, so a response that cannot be centred through the fixed columns is still scaled.
mixed_model::UnitScale mixed_model::unit_scale_of_response() const {
    UnitScale u;
    u.offset.assign(static_cast<std::size_t>(_p), 0.0);
    const std::size_t n = _Y.size();
    if (n == 0) return u;
    const Spread spread = SpreadOf(_Y);
    const double mean = spread.mean;
    // Without spread the scale stays 1, which keeps the later divisions by it defined.
    if (spread.varies) u.scale = spread.sd();
    if (_p == 0) return u;
    // The constant's weights w (X w = 1): a constant column carries it alone, as the
    // intercept; otherwise the least-squares fit of the constant when the columns are
    // of full rank and fit it exactly. Without either (no intercept, or an aliased design
    // whose solution the constant would not pick alike) the response is only scaled.
    dvec w(static_cast<std::size_t>(_p), 0.0);
    bool spans = false;
    for (int j = 0; j < _p && !spans; ++j) {
        const dvec& x = _X[j];
        // The first value becomes a divisor below, so a column starting at or near zero is passed
        // over; the negated comparison also passes over NaN.
        if (x.empty() || !(std::fabs(x[0]) > kSpanTolerance)) continue;
        spans = std::all_of(x.begin(), x.end(), [&](double v) { return v == x[0]; });
        if (spans) w[j] = 1.0 / x[0];
    }
    if (!spans) {
        dmat XtX;
        MatFunc::At_A(_X, XtX);
        // From here on XtX is used as the inverse of X'X, so w = (X'X)^-1 X'1, with Xt1 holding
        // the column sums.
        if (mat_function::inverse_svdcmp(XtX, kInverseTol) < static_cast<double>(_p)) return u;
        dvec Xt1(static_cast<std::size_t>(_p), 0.0);
        for (int j = 0; j < _p; ++j)
            for (double x : _X[j]) Xt1[j] += x;
        for (int j = 0; j < _p; ++j)
            for (int k = 0; k < _p; ++k) w[j] += XtX[j][k] * Xt1[k];
        // Least squares gives weights even when the constant is outside the span, so the fit is
        // checked row by row. Two columns that split the observations into groups of ones get w =
        // (1, 1) and pass.
        for (std::size_t i = 0; i < n; ++i) {
            double fit = 0.0;
            for (int j = 0; j < _p; ++j) fit += _X[j][i] * w[j];
            if (!(std::fabs(fit - 1.0) <= kSpanTolerance)) return u;
        }
    }
    u.centre = mean;
    // With mean 50, standard deviation 10 and a constant column of 2s, w is 0.5 and the offset
    // 2.5; back in trait units that is 10 * 2.5 = 25 per unit of the column, or 50 in all.
    for (int j = 0; j < _p; ++j) u.offset[j] = mean / u.scale * w[j];
    return u;
}

// The result is still divided by the scale; outside a unit-scale run b comes back unchanged.
double mixed_model::trait_origin(int j, double b) const {
    return _on_unit_scale && static_cast<std::size_t>(j) < _unit.offset.size() ? b + _unit.offset[j] : b;
}

namespace {
void scale_all(dvec& v, double f) {
    for (double& x : v) x *= f;
}
void scale_all(dmat& m, double f) {
    for (dvec& v : m) scale_all(v, f);
}
}  // namespace

// Exact reverse of results_to_trait_scale up to rounding: with mean 50, standard deviation 10 and
// an intercept column of ones, b = 52 becomes 5.2 - 5 = 0.2, and 10 * (0.2 + 5) returns 52.
// Estimates whose count differs from the offsets are left alone, as they belong to another set of
// fixed columns.
void mixed_model::results_to_unit_scale(const UnitScale& u) {
    const double s = u.scale;
    if (_b.size() == u.offset.size())
        for (std::size_t j = 0; j < _b.size(); ++j) _b[j] = _b[j] / s - u.offset[j];
    // The offset is a fixed shift and does not alter spread, so standard errors are only scaled,
    // and variances and covariances take the square.
    scale_all(_b_se, 1.0 / s);
    scale_all(_var, 1.0 / (s * s));
    scale_all(_var_se, 1.0 / (s * s));
    scale_all(_e, 1.0 / s);
    scale_all(_e_se, 1.0 / s);
    for (dmat& c : _joint_cov) scale_all(c, 1.0 / (s * s));
}

// Runs from the destructor of the scope in on_unit_scale, so also when the computation throws. It
// must get the same scale that the results were moved with, and the offset is added before
// multiplying because it is in units of the scale.
void mixed_model::results_to_trait_scale(const UnitScale& u) {
    const double s = u.scale;
    if (_b.size() == u.offset.size())
        for (std::size_t j = 0; j < _b.size(); ++j) _b[j] = s * (_b[j] + u.offset[j]);
    scale_all(_b_se, s);
    scale_all(_var, s * s);
    scale_all(_var_se, s * s);
    scale_all(_e, s);
    scale_all(_e_se, s);
    for (dmat& c : _joint_cov) scale_all(c, s * s);
}
