#pragma once
// The mixed linear model of one trait,
//
//     y = X b + U_1 e_1 + ... + U_f e_f + e,
//
// with fixed columns X, f random factors (factor u has q_u levels and q_u design
// columns U_u) and a residual e. Variance components come from MINQUE and its
// iterations, fixed effects from ordinary or generalized least squares, random effects
// from one of three prediction rules, and every effect is tested by a delete-group
// jackknife or by Gibbs sampling.
//
// Use: import the trait values, push the fixed columns and the random factors, set the
// three method options, run one test, read the results by position. Positions count
// from the last component pushed: output_b(0) is the last fixed column, output_e(0) the
// residual, output_e(1) the last factor, output_e(f) the first.
//
// Components are numbered in push order, factor u being component u and the residual
// component f. V = s2_e I + sum of s2_u U_u U_u'. V^-1 and the projection
// Q = V^-1 - V^-1 X (X'V^-1X)^- X'V^-1 are kept in factored form (SymLowRank): the
// identity minus a term of rank p + (number of random columns), so no n x n array is
// ever formed and the model scales to many thousands of observations.
//
// Failures throw a kels::Error with the message.

#include "mixed/SymLowRank.h"
#include "numeric/MatFunc.h"

#include <utility>
#include <vector>

class mixed_model {
public:
    mixed_model();
    virtual ~mixed_model() = default;

    // ---- operations the derived forms give meaning to (nothing here) ----
    virtual void import_data(const dmat& /*Y*/) {}
    virtual void set_design_counts(int /*blocks*/, int /*environments*/) {}
    virtual void set_founder_num(int /*founders*/) {}
    virtual void push_back_HomoEffects(const std::vector<imat>& /*groups*/, int /*count*/,
                                       int /*type*/) {}

    // ---- response and design ----

    // Sets the response y and its length n. Starts a new model: fixed columns, random
    // factors and every estimate are cleared (the method options and the Gibbs seed stay).
    void import(const dvec& y);

    // Appends fixed columns (each of n values) in list order; returns the new p.
    virtual int push_back_X(const dmat& X);
    // Appends one fixed column of n values.
    int push_back_X(const dvec& X_col);

    // Appends one random factor given by its q columns of n values.
    void push_back_U(const dmat& Ui);

    // ---- estimation and tests ----

    // Variance components by _var_method: 0 MINQUE(0), 1 MINQUE(1), 2 iterated MINQUE,
    // 3 EM-type iteration, 5 MINQUE(1) then MINQUE at its estimates.
    virtual void estimate_variance();
    // Fixed effects by _fixed_method: 0 OLS (sandwich variance), 1 GLS; se also gives
    // standard errors, t values and two-sided P-values.
    virtual void estimate_fixed(bool se);
    // Random effects by _rand_method: 0 at the estimates, 1 LUP, 2 AUP.
    void predict_random_effects();

    // Gibbs-sampling test of every effect with N kept samples (N > 0); resample also
    // draws the variance components. Prints two progress lines (not in the CPU-only build).
    virtual void gibbs_test(bool resample, int N);
    // Delete-group jackknife over consecutive blocks of group_size (>= 1) observations;
    // predict_random also predicts and tests the random effects.
    virtual void jackknife(bool predict_random, int group_size);

    // ---- results ----

    // The f + 1 variance components, residual last.
    void var_cmp(dvec& out) const;
    virtual void var_cmp(dmat& /*out*/) {}

    // Estimate, standard error and P-value of the fixed effect pos places before the
    // last one pushed (pos 0: the last fixed column).
    virtual void output_b(double& b, double& se, double& p, int pos);
    // Predictions, standard errors and P-values of the component pos places from the end
    // (pos 0: the residual, whose standard errors and P-values are empty).
    virtual void output_e(dvec& e, dvec& se, dvec& p, int pos);
    // Predictions of the component pos places from the end.
    void e(dvec& out, int pos) const;

    virtual void FixedEffect(dvec& /*est*/, dvec& /*se*/, dvec& /*p*/, int /*q*/, int /*type*/) {}
    virtual void RandEffect(dvec& /*est*/, dvec& /*se*/, dvec& /*p*/, int /*q*/, int /*type*/) {}
    virtual void EffGrpSN(ivec& /*out*/, int /*q*/, int /*type*/) {}

    // Method options, written by the callers; the constructor's values are the defaults.
    int _var_method = 1;
    int _fixed_method = 1;
    int _rand_method = 1;

    // Fixed-effect estimates in push order; the engines read the intercept directly.
    dvec _b;

protected:
    // Singular values at or below this are dropped by every generalized inverse.
    static constexpr double kInverseTol = 1e-8;

    // ---- variance components (mixed_model/variance.cpp) ----

    // t_u = U_u'Qy (q_u values) and s_u = |t_u|^2 for a factor u < f, from the columns
    // K = Q U_u; for the residual (u = f) K is not read: t_f = Qy, s_f = y'QQy.
    virtual void quad_form(const dmat& K, int u);
    // MINQUE at the current V^-1: fills _Q, _t, _s, _S (its generalized inverse) and _var.
    virtual void minque();
    virtual void minque0();
    virtual void minque1();
    void minque_prior(const dvec& prior);
    void iterate_minque();
    void iterate_em();

    // V^-1 = I; = I / prior_e; = V^-1 at the prior values (one rank-one update per column).
    void set_Vinv_identity();
    void set_Vinv_diag(const dvec& prior);
    void set_Vinv(const dvec& prior);
    // _VinvX = V^-1 X and _XVX = X'V^-1X, then _XVX replaced by its generalized inverse.
    void calc_XtVinvX();
    // _VinvX and the raw _XVX = X'V^-1X (lower triangle mirrored), without the inverse.
    void form_XtVinvX();
    // Q = V^-1 - V^-1 X (X'V^-1X)^- X'V^-1; with no fixed column, or a single constant
    // one, the intercept form V^-1 - r r'/T (r = V^-1 1, T = 1'r).
    void calc_Q();
    // out = Q times each column of factor u (u < f), whose first column is col0.
    void calc_QU(dmat& out, int u, int col0) const;
    // out = U_u' M U_u (q_u x q_u) for factor u, whose first column is col0.
    void calc_UtMU(const SymLowRank& M, dmat& out, int u, int col0) const;
    // The MINQUE matrix S (f + 1 square, before inversion) and the quadratic forms, at _Q.
    void minque_matrix();
    // Replaces estimates below scale x 1e-8 by scale x 1e-5 x u, u the first uniform draw
    // from the fixed seed (scale: small_scale of the response).
    virtual void replace_small_estimates();
    // A variance-sized scale of y: its standard deviation times |y_0 - mean| (times the
    // standard deviation again when y_0 is the mean; 1 without spread). On the unit scale
    // the estimation works on, |z_0|.
    static double small_scale(const dvec& y);
    // v, or scale x 1e-5 x u when v is below scale x 1e-8 (u: the first uniform draw from
    // the fixed seed, which restarts the process-wide generator).
    static double replace_small(double v, double scale);
    // t = U_u'Qy (q_u values) from the columns K = Q U_u of a factor u < f; t = Qy for the
    // residual (u = f, K not read).
    void form_t(const dmat& K, int u, const dvec& y, dvec& t) const;

    // ---- fixed effects and prediction (mixed_model/effects.cpp) ----

    virtual void gls(bool se);
    // Generalized least squares with penalty (p x p, or none) added to X'V^-1X before its
    // inverse: the constrained estimates of the multi-way-cross model.
    void gls_with(bool se, const dmat* penalty);
    void ols(bool se);
    // out = V v at the variance values s (dense random columns, all values).
    void apply_V(const dvec& s, const dvec& v, dvec& out) const;
    void predict_est();
    void predict_lup();
    void predict_aup();
    // Standard errors, t values and P-values of _b from the variances v with df = n - p.
    void fixed_t_tests(const dvec& v);

    // ---- tests (mixed_model/resampling.cpp) ----

    // The Gibbs sampler of gibbs_test; penalty (p x p, or none) is added to the fixed
    // block of the mixed-model equations; announce prints the two progress lines (never
    // in the CPU-only build).
    void run_gibbs(bool resample, int N, const dmat* penalty, bool announce);
    void gibbs_on_unit_scale(bool resample, int N, const dmat* penalty, bool announce);
    void jackknife_on_unit_scale(bool predict_random, int group_size);
    // W = the p fixed columns then the random columns (dense copies), A = W'W; returns m.
    int build_mme(dmat& W, dmat& A) const;
    // Ranges [first, last) of unknowns (fixed columns, then the random columns factor
    // after factor) whose joint posterior covariance the Gibbs test keeps in _joint_cov
    // (from its kept draws), so that differences among them can be tested with it. None
    // by default.
    virtual std::vector<std::pair<int, int>> joint_blocks() const { return {}; }
    // Rebuilds the sparse copy of the random columns from the dense _U.
    void rebuild_sparse_U();
    // Appends the sparse copy of one random column: its values of magnitude at least
    // DBL_EPSILON and their rows (smaller values count as zero in every sparse product).
    void append_sparse(const dvec& col);
    // Clears the standard errors and P-values a previous test left.
    void clear_test_results();

    // ---- the trait's scale (mixed_model.cpp) ----
    // Every estimation works on the response centred and scaled to unit variance, so
    // that no tolerance or floor of the numerical steps meets the trait's own units or
    // its distance from zero; each public operation maps its results back to the
    // trait's units when it ends (effects and standard errors times the scale, the
    // fixed effects that carry the constant plus their share of the centre, variances
    // times the scale squared; t values and P-values are the same on both scales).
    // Internal working values (priors, V^-1, Q, the quadratic forms) stay on the unit
    // scale, which every operation computes alike from the same response and design.
    struct UnitScale {
        double centre = 0.0;  // subtracted: the mean, or 0 when the fixed columns do not span the constant
        double scale = 1.0;   // divided by: the standard deviation (1 for a response without spread)
        dvec offset;          // per fixed column: its share of the centre, in units of the scale
    };
    // Runs body with the response on the unit scale (at once, when already there).
    template <class Body>
    void on_unit_scale(Body&& body);
    UnitScale unit_scale_of_response() const;
    // Moves the results (estimates, standard errors, variances, predictions) between
    // the trait's units and the unit scale.
    void results_to_unit_scale(const UnitScale& u);
    void results_to_trait_scale(const UnitScale& u);
    // The value, in units of the scale, that fixed effect j's estimate b (on the unit
    // scale) has on the trait's scale: what its t test is taken on, so the test of an
    // effect that carries the constant is that of the trait's units.
    double trait_origin(int j, double b) const;

    // ---- helpers shared by the parts ----
    // Clears the design and every estimate for a response of n observations.
    void start_model(int n);
    // Checks that a response is present before an estimation.
    void require_response(const char* message) const;
    int first_column(int u) const;  // global index of factor u's first random column

    int _seed;                 // Gibbs sampler's seed, -5251949 at construction
    int _n = 0;                // observations
    dvec _Y;                   // response
    dmat _X;                   // fixed columns
    int _p = 0;                // fixed columns count
    dmat _U;                   // random columns, factor after factor (dense)
    dmat _U_val;               // per column: values with magnitude >= DBL_EPSILON
    imat _U_row;               // per column: their rows
    ivec _U_nnz;               // per column: their count
    ivec _q;                   // level counts of the factors, then n
    int _nU = 0;               // random columns count
    int _nf = 0;               // factors count f
    dvec _prior;               // prior values of the last MINQUE or EM iteration
    SymLowRank _Vinv;          // V^-1 (at _prior, or at the estimates after gls)
    dmat _VinvX;               // V^-1 X, p columns of n values
    dmat _XVX;                 // (X'V^-1X)^-
    SymLowRank _Q;             // Q
    dmat _t;                   // t_u per component
    dmat _S;                   // generalized inverse of the MINQUE matrix
    dvec _s;                   // s_u per component
    dvec _var, _var_se, _var_p;
    dvec _b_se, _b_t, _b_p;
    dmat _e;                   // predictions: q_u per factor, then n for the residual
    dmat _e_se, _e_p;          // per factor
    // Per range of joint_blocks: the covariance of its unknowns over the kept Gibbs draws
    // (empty after any other test).
    std::vector<std::pair<int, int>> _joint_range;
    std::vector<dmat> _joint_cov;
    int _founder_num = 0;
    // Degrees of freedom of the last test's effect t tests: N kept Gibbs samples, or the
    // jackknife refits less one.
    double _effect_df = 0.0;
    // While a public operation runs: the scale in use and the response in its own units.
    bool _on_unit_scale = false;
    UnitScale _unit;
    dvec _Y_trait;
};

template <class Body>
void mixed_model::on_unit_scale(Body&& body) {
    if (_on_unit_scale) {
        body();
        return;
    }
    // Leaves the response and the results in the trait's units however the body ends.
    struct Scope {
        mixed_model& m;
        ~Scope() {
            m._Y.swap(m._Y_trait);
            m._Y_trait.clear();
            m._on_unit_scale = false;
            m.results_to_trait_scale(m._unit);
        }
    };
    _unit = unit_scale_of_response();
    results_to_unit_scale(_unit);
    _Y_trait = _Y;
    for (double& y : _Y) y = (y - _unit.centre) / _unit.scale;
    _on_unit_scale = true;
    Scope scope{*this};
    body();
}
