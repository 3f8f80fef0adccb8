// Effect estimation: one mixed model per trait with the trait's QTL as random
// factors, tested by Gibbs sampling or a delete-group jackknife.
#include <algorithm>

#include "cfg/Options.h"
#include "data/InputFlags.h"
#include "data/data.h"
#include "mixed/mixed_model.h"
#include "snp/DelElements.h"
#include "snp/MCIM_S.h"

// Clears the results of all traits, then for each trait builds the model, tests it, reads the
// effects and turns them into variance shares. The tables are written once, after the last trait.
void MCIM_S::EstimateEffects(int /*precision*/) {
    const auto T = static_cast<std::size_t>(_trait_num);
    _qtl_num.assign(T, 0);
    _qtl_shown.assign(T, 0);
    _mean.assign(T, 0.0);
    _var_P.assign(T, 0.0);
    _h2_pair_sum.assign(T, 0.0);
    _h2_triplet_sum.assign(T, 0.0);
    _h2_pair_env_sum.assign(T, 0.0);
    _ve_ratio.assign(T, 0.0);
    _h2_a_sum.assign(T, 0.0);
    _h2_ae_sum.assign(T, 0.0);
    _h2_d_sum.assign(T, 0.0);
    _h2_de_sum.assign(T, 0.0);
    _a.assign(T, {});
    _a_se.assign(T, {});
    _a_p.assign(T, {});
    _h2_a.assign(T, {});
    _text_1D.assign(T, {});
    _row_shown.assign(T, {});
    for (int t = 0; t < _trait_num; ++t) {
        _qtl_num[t] = static_cast<int>(_qtl_snp[t].size());
        // Must precede PushQtlFactors: the factor levels follow the QTL order, and the effects
        // read back are matched to QTL by position.
        SortQtl(t);
        auto model = NewMixedModel(t, _left_out[t]);
        if (_qtl_num[t] > 0) PushQtlFactors(*model, t);
        // A sample size of 0 selects the jackknife instead of Gibbs sampling.
        if (g_GibbsSmplSize != 0)
            model->gibbs_test(false, g_GibbsSmplSize);
        else
            model->jackknife(true, _env_num);
        _mean[t] = model->_b.empty() ? 0.0 : model->_b[0];
        TakeQtlEffects(*model, t);
        dvec components;
        model->var_cmp(components);
        // CalcuHeritability reads the last component, so an empty list has to stop here.
        if (components.empty()) throw "No variance found! mixed_model::var_cmp";
        CalcuHeritability(t, components);
    }
    OutTables(g_precision, 15);
}

void MCIM_S::PushQtlFactors(mixed_model& model, int t) {
    // One random factor per design column of a SNP (the additive column here; the
    // dominance engines add a second), each with one level per QTL in sorted order.
    std::vector<dmat> factors;
    dmat cols;
    for (std::size_t j = 0; j < _qtl_snp[t].size(); ++j) {
        SnpCoeff(t, _qtl_snp[t][j], cols);
        // Only ever grows, so a SNP with fewer columns does not discard factors already begun.
        factors.resize(std::max(factors.size(), cols.size()));
        for (std::size_t c = 0; c < cols.size(); ++c) {
            factors[c].emplace_back();
            // Cuts the same rows that NewMixedModel was given for the trait values, so that both
            // have equal length.
            DelElementsVec(cols[c], _left_out[t], factors[c].back());
        }
    }
    for (const dmat& f : factors) model.push_back_U(f);
}

// The defaults, effect 0 and P 1, stand for no effect; a trait without QTL gets empty lists and
// the model is not asked.
void MCIM_S::TakeQtlEffects(mixed_model& model, int t) {
    const auto n = static_cast<std::size_t>(_qtl_num[t]);
    _a[t].assign(n, 0.0);
    _a_se[t].assign(n, 0.0);
    _a_p[t].assign(n, 1.0);
    if (n == 0) return;
    model.output_e(_a[t], _a_se[t], _a_p[t], 1);
}

// Trait values, fixed columns and every random block lose the same rows. The covariate, replicate
// and environment factors are pushed here, ahead of the QTL factors that EstimateEffects adds.
std::unique_ptr<mixed_model> MCIM_S::NewMixedModel(int t, ivec drop) {
    auto model = std::make_unique<mixed_model>();
    dvec y;
    DelElementsVec(_Y[t], drop, y);
    model->import(y);
    dmat cols;
    DelElements(_X_fixed[t], drop, cols);
    model->push_back_X(cols);
    auto push_factor = [&](const dmat& block) {
        DelElements(block, drop, cols);
        model->push_back_U(cols);
    };
    if (_cov_num > 0) push_factor(_X_cov[t]);
    if (g_RepBlock && _rep_num > 1) push_factor(_X_rep[t]);
    // With a single environment there is nothing to compare, so no factor is added.
    if (_env_num >= 2) push_factor(_X_env[t]);
    model->_var_method = 5;
    model->_fixed_method = 1;
    model->_rand_method = 1;
    return model;
}
