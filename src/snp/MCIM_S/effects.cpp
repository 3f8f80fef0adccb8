// Effect estimation: one mixed model per trait with the trait's QTL as random
// factors, tested by Gibbs sampling or a delete-group jackknife.
#include <algorithm>

#include "base/Error.h"
#include "base/ShownText.h"
#include "data/data.h"
#include "mixed/mixed_model.h"
#include "numeric/DelElements.h"
#include "scan/ExplainedStep.h"
#include "snp/MCIM_S.h"
#include "snp/TraitTables.h"

void MCIM_S::EstimateEffects(int /*precision*/) {
    using trait_tables::Reset;
    const int T = _trait_num;
    Reset<ivec>({&_qtl_num, &_qtl_shown, &_pair_shown}, T);
    Reset<dvec>({&_mean, &_var_P, &_h2_pair_sum, &_h2_triplet_sum, &_h2_pair_env_sum, &_ve_ratio, &_h2_a_sum,
                 &_h2_ae_sum, &_h2_d_sum, &_h2_de_sum, &_h2_a_aa_sum},
                T);
    Reset<dmat>({&_a, &_a_se, &_a_p, &_h2_a}, T);
    Reset<std::vector<std::string>>({&_text_1D, &_text_2D}, T);
    Reset<std::vector<ivec>>({&_row_shown, &_pair_row_shown}, T);
    SizeTermTables();
    for (int t = 0; t < _trait_num; ++t) {
        // A trait that is not mapped has no model: its tables keep their empty entries.
        if (!_design[t].Mapped()) continue;
        explained_step("The genetic effects of trait \"" + kels::shown_text(_data->Trait_name(t)) +
                                   "\" could not be estimated", [&] {
            _qtl_num[t] = static_cast<int>(_qtl_snp[t].size());
            SortQtl(t);
            auto model = NewMixedModel(t, _left_out[t]);
            if (_qtl_num[t] > 0) PushQtlFactors(*model, t);
            PushEpiFactors(*model, t);
            if (_settings.gibbs_size != 0)
                model->gibbs_test(false, _settings.gibbs_size);
            else
                model->jackknife(true, _design[t].JackknifeGroup());
            _mean[t] = model->_b.empty() ? 0.0 : model->_b[0];
            TakeQtlEffects(*model, t);
            TakeEpiEffects(*model, t);
            dvec components;
            model->var_cmp(components);
            if (components.empty()) throw kels::Error("No variance found! mixed_model::var_cmp");
            CalcuHeritability(t, components);
        });
    }
    explained_step("The effect tables could not be written", [&] { OutTables(_settings.precision, 15); });
}

void MCIM_S::SizeTermTables() {
    for (QtlTerm term : Terms().Terms()) SizeTables(Tables(term));
    if (Terms().environment) _env_eff.assign(static_cast<std::size_t>(_trait_num), {});
}

void MCIM_S::SizeTables(const TermTables& tab) {
    const auto T = static_cast<std::size_t>(_trait_num);
    for (dmat* m : {tab.eff, tab.se, tab.p, tab.h2}) m->assign(T, {});
    if (Terms().environment)
        for (std::vector<dmat>* m : {tab.env_eff, tab.env_se, tab.env_p, tab.h2_env}) m->assign(T, {});
}

void MCIM_S::PushFactorGroup(mixed_model& model, int t, const dmat& columns) {
    const ivec& drop = _left_out[t];
    const bool by_env = Terms().environment;
    dmat env;
    if (by_env) DelElements(_design[t].X_env(), drop, env);
    dmat levels(columns.size()), cols;
    for (std::size_t j = 0; j < columns.size(); ++j) {
        DelElementsVec(columns[j], drop, levels[j]);
        if (!by_env) continue;
        MatFunc::coeff_interaction(levels[j], env, cols);
        model.push_back_U(cols);
    }
    if (!levels.empty()) model.push_back_U(levels);
}

void MCIM_S::TakeFactorGroup(mixed_model& model, int t, const FactorGroup& at, std::size_t n,
                             const TermTables& tab) {
    dvec& eff = (*tab.eff)[t];
    dvec& se = (*tab.se)[t];
    dvec& p = (*tab.p)[t];
    eff.assign(n, 0.0);
    se.assign(n, 0.0);
    p.assign(n, 1.0);
    if (n > 0) model.output_e(eff, se, p, at.main);
    if (!Terms().environment) return;
    (*tab.env_eff)[t].assign(n, {});
    (*tab.env_se)[t].assign(n, {});
    (*tab.env_p)[t].assign(n, {});
    // One slot per environment of the data set; an unobserved one has no effect.
    const TraitEnvironments& envs = _design[t].env;
    dvec e, s, p_env;
    for (std::size_t j = 0; j < n; ++j) {
        model.output_e(e, s, p_env, at.by_env[j]);
        (*tab.env_eff)[t][j] = envs.Spread(e, 0.0);
        (*tab.env_se)[t][j] = envs.Spread(s, 0.0);
        (*tab.env_p)[t][j] = envs.Spread(p_env, 1.0);
    }
}

void MCIM_S::PushQtlFactors(mixed_model& model, int t) {
    const std::size_t n = _qtl_snp[t].size();
    for (QtlTerm term : Terms().Terms()) {
        dmat columns(n);
        for (std::size_t j = 0; j < n; ++j) TermCoeff(term, columns[j], t, _qtl_snp[t][j]);
        PushFactorGroup(model, t, columns);
    }
}

void MCIM_S::TakeQtlEffects(mixed_model& model, int t) {
    const SnpModelTerms terms = Terms();
    const int n = _qtl_num[t];
    const auto kinds = terms.Terms();
    const std::vector<FactorGroup> groups =
        FactorGroupLayout(terms.environment, ivec(kinds.size(), n), EpiFactorNum(t));
    for (std::size_t g = 0; g < kinds.size(); ++g)
        TakeFactorGroup(model, t, groups[g], static_cast<std::size_t>(n), Tables(kinds[g]));
    if (terms.environment) {
        dvec e;
        model.e(e, QtlFactorLayout(terms, n, EpiFactorNum(t)).env);
        _env_eff[t] = _design[t].env.Spread(e, 0.0);
    }
}

std::unique_ptr<mixed_model> MCIM_S::NewMixedModel(int t, ivec drop) {
    auto model = _design[t].Without(drop).NewMixedModel();
    // The random effects are predicted at the final variance estimates, the same the
    // Gibbs test shrinks with. A prediction with the first step's estimates (linear
    // unbiased prediction) contradicts them when the first step puts a factor's
    // variance at zero that the second step finds large: an additive QTL effect that
    // its per-environment effects alias is then predicted near 0, in every jackknife
    // refit alike.
    model->_rand_method = 0;
    return model;
}
