#pragma once
// Variance and covariance components of a group of t traits measured on the same n
// observations with the same design, by MINQUE(0) or MINQUE(1). The design, V^-1, Q and
// the MINQUE matrix are those of mixed_model and are built once for the whole group;
// only the quadratic forms become a matrix: for each component u the forms
// y_i'QU_uU_u'Qy_i of every trait and the cross-products y_i'QU_uU_u'Qy_j of every pair
// of traits. At given priors MINQUE is linear in these forms, so the covariance of two
// traits is [var(y_i + y_j) - var(y_i) - var(y_j)] / 2 of the single-trait estimates.
//
// Use: import_data(the trait rows), push_back_X, push_back_U, _var_method 0 or 1,
// estimate_variance, var_cmp(list). var_cmp gives one list per component (the factors
// in push order, the residual last) of the t variances followed by the covariances of
// the pairs (0,1), (0,2), ..., (0,t-1), (1,2), ..., (t-2,t-1).
//
// A group has no single-trait results: fixed effects, predictions, tests and the
// single-trait readers are refused.

#include "mixed/mixed_model.h"

#include <vector>

class mixed_model_MV : public virtual mixed_model {
public:
    mixed_model_MV() = default;
    ~mixed_model_MV() override = default;

    // The group's trait rows, each of n values; starts a new model as mixed_model::import.
    void import_data(const dmat& Y) override;
    // _var_method 0: MINQUE(0); 1: MINQUE(1); any other value is refused.
    void estimate_variance() override;
    // Copy of the component lists; throws "No variance found! mixed_model::var_cmp" before
    // an estimation.
    void var_cmp(dmat& out) override;
    using mixed_model::var_cmp;

    void estimate_fixed(bool se) override;
    void gibbs_test(bool resample, int N) override;

    int trait_num() const { return _nt; }

protected:
    void quad_form(const dmat& K, int u) override;
    void minque() override;
    // Variances below |y_i0| x 1e-8 (the scale of their trait) are replaced as in the
    // single-trait model; covariances keep their value and their sign.
    void replace_small_estimates() override;

    int _nt = 0;                    // traits t
    dmat _quad_mv;                  // t + t(t-1)/2 rows of f + 1 quadratic forms
    dmat _Y_mv;                     // the t trait rows
    dmat _var_mv;                   // f + 1 rows of t + t(t-1)/2 estimates
    std::vector<dmat> _t_mv;        // per trait and component: U_u'Qy_i (Qy_i for the residual)
};
