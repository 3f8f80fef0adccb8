#pragma once
// Data sets with independently computed variance components, and small helpers for the
// mixed-model tests.

#include "mixed/mixed_model.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Exposes the model's internals to the tests.
struct ModelProbe : mixed_model {
    using mixed_model::_e;
    using mixed_model::_e_p;
    using mixed_model::_e_se;
    using mixed_model::_b_p;
    using mixed_model::_b_se;
    using mixed_model::_b_t;
    using mixed_model::_n;
    using mixed_model::_nf;
    using mixed_model::_nU;
    using mixed_model::_p;
    using mixed_model::_prior;
    using mixed_model::_q;
    using mixed_model::_s;
    using mixed_model::_seed;
    using mixed_model::_t;
    using mixed_model::_U_nnz;
    using mixed_model::_var;
    using mixed_model::_var_p;
    using mixed_model::_var_se;
    using mixed_model::_unit;
    using mixed_model::_Vinv;
    using mixed_model::_Q;
    using mixed_model::build_mme;
    using mixed_model::calc_Q;
    using mixed_model::gls;
    using mixed_model::minque0;
    using mixed_model::minque1;
    using mixed_model::minque_prior;
    using mixed_model::ols;
    using mixed_model::predict_aup;
    using mixed_model::predict_est;
    using mixed_model::predict_lup;
    using mixed_model::set_Vinv;
};

// Indicator columns of integer factor levels, one per distinct level in order of
// first appearance.
inline dmat indicators(const std::vector<int>& levels) {
    std::vector<int> seen;
    dmat cols;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        std::size_t c = 0;
        while (c < seen.size() && seen[c] != levels[i]) ++c;
        if (c == seen.size()) {
            seen.push_back(levels[i]);
            cols.emplace_back(levels.size(), 0.0);
        }
        cols[c][i] = 1.0;
    }
    return cols;
}

inline dvec ones(std::size_t n) { return dvec(n, 1.0); }

// A one-way or two-way random model with an intercept: y, the factors' levels and the
// variance components computed elsewhere (factors in order, residual last).
struct VarianceCase {
    const char* name;
    dvec y;
    std::vector<std::vector<int>> factors;
    dvec expected;
};

// Builds the model of a case: intercept, then one random factor per level list.
inline void build(mixed_model& m, const VarianceCase& c) {
    m.import(c.y);
    m.push_back_X(ones(c.y.size()));
    for (const auto& f : c.factors) m.push_back_U(indicators(f));
}

// Balanced one-way model, 4 groups of 5; ANOVA estimators (which every MINQUE equals in a
// balanced design): var(group) = 0.8446666667, var(residual) = 0.1105.
inline VarianceCase balanced_one_way() {
    return {"balanced",
            {5.1, 4.8, 5.6, 5.0, 5.3, 6.2, 6.8, 6.1, 6.5, 6.9,
             4.1, 4.4, 3.9, 4.8, 4.2, 5.5, 5.9, 5.2, 5.8, 6.0},
            {{1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4}},
            {0.8446666667, 0.1105}};
}

// Unbalanced one-way model; REML (R lme4): var(group) = 2.0528167,
// var(residual) = 0.36484577, mean 10.859252.
inline VarianceCase unbalanced_one_way() {
    return {"unbalanced",
            {10.2, 11.1, 9.8, 12.5, 13.1, 12.0, 12.9, 13.4, 8.9, 9.6, 11.0, 10.4, 11.8, 10.9,
             11.5, 10.1},
            {{1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 4, 4, 4, 4, 4, 4}},
            {2.0528167, 0.36484577}};
}
constexpr double kUnbalancedRemlMean = 10.859252;

// REML variance components from R lme4 (lmer, REML = TRUE), intercept the only fixed
// effect: one-way cases 1 and 2, two-way cases 4 and 5.
inline std::vector<VarianceCase> reml_cases() {
    return {
        {"lme4_case1",
         {7.416, 10.859, 11.145, 12.87, 11.864, 14.462, 12.108, 12.836, 12.116, 6.883,
          13.134, 7.352, 14.367, 14.323, 12.955, 13.699, 8.183, 11.605, 13.459, 12.215,
          11.966, 12.908, 12.231, 13.985, 12.926, 9.337, 11.056, 13.738, 12.409, 9.766,
          9.649, 8.863, 10.495, 13.154, 7.847, 13.31, 11.035, 7.69, 10.935, 10.568},
         {{8, 6, 5, 2, 5, 2, 6, 2, 6, 1, 4, 1, 3, 3, 2, 2, 8, 5, 2, 2,
           5, 2, 3, 2, 3, 7, 6, 4, 6, 8, 8, 7, 8, 4, 8, 3, 6, 1, 5, 5}},
         {5.3362599, 0.60853529}},
        {"lme4_case2",
         {6.397, 6.428, 8.404, 12.192, 9.625, 8.106, 9.663, 11.386, 9.299, 10.461,
          8.271, 11.743, 11.767, 6.913, 9.357, 10.398, 7.502, 8.305, 7.34, 11.025,
          7.933, 7.154, 8.367, 8.114, 10.41, 7.605, 7.149, 10.77, 11.278, 8.351,
          10.17, 10.35, 8.707, 10.162, 10.068, 9.945, 9.279, 6.29, 8.689, 8.197},
         {{1, 1, 2, 5, 2, 2, 2, 5, 2, 4, 2, 5, 4, 2, 3, 5, 1, 1, 1, 3,
           1, 1, 3, 1, 5, 1, 1, 4, 5, 1, 5, 3, 2, 2, 4, 4, 2, 1, 1, 3}},
         {1.9867762, 0.78190953}},
        {"lme4_case5",
         {12.957, 10.592, 13.222, 10.114, 7.656, 13.175, 9.997, 5.217, 6.605, 11.461,
          13.773, 6.589, 12.631, 9.82, 7.446, 9.621, 11.058, 8.365, 7.101, 12.7,
          12.054, 6.989, 12.364, 12.978, 6.847, 8.205, 8.55, 9.714, 5.048, 8.132,
          10.841, 11.687, 10.18, 11.946, 12.781, 6.874, 9.919, 5.94, 8.352, 6.659},
         {{3, 2, 5, 4, 2, 3, 3, 2, 2, 3, 5, 1, 5, 4, 4, 3, 3, 4, 1, 3,
           5, 4, 3, 3, 1, 2, 2, 2, 1, 2, 3, 5, 5, 3, 5, 2, 3, 2, 4, 4},
          {1, 1, 1, 2, 2, 1, 3, 3, 3, 2, 1, 1, 1, 1, 2, 3, 3, 2, 2, 1,
           2, 3, 1, 1, 1, 2, 2, 1, 2, 2, 3, 1, 3, 1, 1, 3, 3, 3, 2, 3}},
         {6.3429571, 1.985815, 0.49007859}},
        {"lme4_case6",
         {12.579, 12.126, 12.872, 9.665, 12.029, 8.308, 13.355, 11.308, 10.691, 9.658,
          10.875, 12.716, 12.582, 13.567, 10.67, 10.604, 10.487, 9.944, 9.23, 10.66,
          13.943, 13.856, 11.828, 12.929, 11.356, 12.154, 13.205, 12.126, 12.091, 10.083,
          13.081, 8.806, 13.238, 13.332, 11.279, 13.596, 10.59, 11.457, 11.247, 12.342},
         {{4, 3, 4, 6, 5, 2, 1, 5, 5, 2, 2, 5, 3, 4, 2, 6, 2, 2, 2, 1,
           3, 4, 5, 4, 5, 4, 4, 5, 1, 6, 1, 6, 4, 4, 5, 1, 6, 2, 6, 4},
          {3, 1, 2, 1, 1, 3, 2, 2, 1, 3, 2, 2, 2, 3, 3, 2, 3, 1, 1, 1,
           3, 3, 2, 3, 3, 3, 1, 1, 3, 3, 1, 2, 3, 2, 2, 3, 2, 2, 2, 1}},
         {1.7211915, 0.056804285, 0.65586539}},
    };
}
