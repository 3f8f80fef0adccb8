// The marker-interval engine with QTL-by-environment terms: the scan design, the
// environment factors of the estimation, the heritability columns by environment, and
// the predictions per environment.
#include "interval/MCIM_E.h"

#include <cfloat>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "data/data.h"
#include "predict/EffectFilter.h"
#include "predict/GenotypeValue.h"
#include "predict/IndividualRanking.h"
#include "predict/LineSearch.h"
#include "report/ReportCells.h"
#include "interval/TraitEntry.h"
#include "select/mk_slct.h"

// Crosses every model term with the trait's environment columns for the scan, and turns the
// estimated interaction effects into predictions per environment. Both prediction paths first
// compute the general values, then run ArrangeGE and DropInsignificantGE, and only then loop over
// the environments, where EnvEffectsOf adds the remaining interactions to the general effects. The
// interaction tables are shared and filtered in place, so whatever reads them afterwards sees the
// zeroed effects. The individuals' values are also copied for the residual section when residuals
// are requested.
MCIM_E::MCIM_E(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct)
    : MCIM(pData, settings, std::move(slct)) {}

MCIM_E::~MCIM_E() = default;

// With true, MCIM_I::PairCoeff also multiplies its pair columns by the environment columns.
bool MCIM_E::EnvironmentFactors() const { return true; }

// The columns run term after term and by environment within a term: two terms and three
// environments give six columns.
void MCIM_E::QtlCoeff(int t, int interval, double pos, dmat& out) const {
    out.clear();
    const dmat& env = _design.at(static_cast<std::size_t>(t)).X_env();
    dvec c;
    dmat by_env;
    for (QtlTerm term : FixedQtlTerms()) {
        TermCoeff(term, c, t, interval, pos);
        MatFunc::coeff_interaction(c, env, by_env);
        out.insert(out.end(), by_env.begin(), by_env.end());
    }
}

// Each term takes one total column and one per environment. For "a" and two environments these are
// h^2(ae), h^2(ae1) and h^2(ae2), the order in which OutHeritCellsByEnv fills them.
void MCIM_E::OutHeritHeadByEnv(std::ostream& os, const std::vector<TermTables>& terms, int width) {
    for (const TermTables& tab : terms) {
        const std::string e = std::string(tab.lower) + "e";
        os << std::setw(width) << "h^2(" + e + ")";
        for (int k = 1; k <= _env_num; ++k) os << std::setw(width) << "h^2(" + e + std::to_string(k) + ")";
    }
}

void MCIM_E::OutHeritCellsByEnv(std::ostream& os, const std::vector<TermTables>& terms, int t, int j, int width) {
    const auto i = static_cast<std::size_t>(t);
    const auto jj = static_cast<std::size_t>(j);
    for (const TermTables& tab : terms) {
        const dvec& p = (*tab.env_p)[i][jj];
        const dvec& h2 = (*tab.env_h2)[i][jj];
        // The total prints whenever one environment is significant, however small.
        report::HeritTotalCell(os, p, h2.at(0), width, _settings.SL_effect);
        // Entry 0 of h2 is the total and has no P-value of its own, so environment k's P-value
        // belongs to entry k + 1.
        for (std::size_t k = 0; k < p.size(); ++k) OutHeritCell(p[k], h2.at(k + 1), os, width);
    }
}

// ---------------------------------------------------------------- predictions

void MCIM_E::ArrangeGE() {
    // Only a wholly empty table is filled, so fitted effects stay untouched. The empty list per
    // trait lets later steps index the table and find no interactions.
    for (std::vector<dmat>* table : {&_de, &_aae, &_ade, &_dae, &_dde})
        if (table->empty()) table->assign(static_cast<std::size_t>(_trait_num), {});
}

// Works in place on the effects and leaves the P-values alone, so running it for the lines and
// again for the individuals zeroes the same entries.
void MCIM_E::DropInsignificantGE() {
    // A P-value equal to "_SL_effect" keeps its effect.
    const PredictionFilter filter = PredictionFilter::Level(_settings.SL_effect);
    const std::pair<std::vector<dmat>*, const std::vector<dmat>*> tables[] = {
        {&_ae, &_ae_p}, {&_de, &_de_p}, {&_aae, &_aae_p}, {&_ade, &_ade_p}, {&_dae, &_dae_p}, {&_dde, &_dde_p}};
    for (const auto& [effects, p] : tables)
        for (std::size_t t = 0; t < effects->size(); ++t) filter.ApplyEnv((*effects)[t], EntryOf(*p, t), 0.0);
}

// Starts as a copy of G, so a trait without interactions needs no further step. A general effect
// of 1.2 with an interaction of -0.5 in environment k gives 0.7.
void MCIM_E::SumEnvEffects(int k, const dmat& G, const std::vector<dmat>& GE, dmat& out) const {
    out = G;
    for (std::size_t t = 0; t < out.size() && t < static_cast<std::size_t>(_trait_num); ++t)
        if (!EntryOf(GE, t).empty()) out[t] = EnvEffect(k, G[t], GE[t]);
}

TraitEffects MCIM_E::EnvEffectsOf(int t, int k) const {
    const auto i = static_cast<std::size_t>(t);
    TraitEffects e = EffectsOf(t);
    const std::pair<dvec*, const std::vector<dmat>*> terms[] = {{&e.a, &_ae},  {&e.d, &_de},   {&e.aa, &_aae},
                                                                {&e.ad, &_ade}, {&e.da, &_dae}, {&e.dd, &_dde}};
    // Each term is handled on its own: a trait with ae but no de gets shifted additive effects and
    // keeps its general dominance effects.
    for (const auto& [general, ge] : terms)
        if (!EntryOf(*ge, i).empty()) *general = EnvEffect(k, *general, (*ge)[i]);
    return e;
}

void MCIM_E::PredictSuperior() {
    PredictLines();
    SizeEnvironmentPrediction(false);
    ArrangeGE();
    DropInsignificantGE();
    for (int k = 0; k < _env_num; ++k) PredictEnvironmentLines(k);
    OutSuperior(_settings.precision, 15);
}

void MCIM_E::SizeEnvironmentPrediction(bool hybrids) {
    const auto E = static_cast<std::size_t>(_env_num);
    const auto T = static_cast<std::size_t>(_trait_num);
    for (dmat* m : {&_val_P1_env, &_val_P2_env, &_val_SL_max_env, &_val_SL_min_env}) m->assign(E, dvec(T, 0.0));
    for (std::vector<imat>* m : {&_gen_SL_max_env, &_gen_SL_min_env}) m->assign(E, {});
    // Returning here leaves the hybrid tables unsized, so only a caller that passed true may index
    // them.
    if (!hybrids) return;
    for (dmat* m : {&_val_F1_env, &_val_SH_max_env, &_val_SH_min_env}) m->assign(E, dvec(T, 0.0));
    for (std::vector<imat>* m : {&_gen_SH_max_env, &_gen_SH_min_env}) m->assign(E, {});
}

void MCIM_E::PredictEnvironmentLines(int k) {
    const auto e = static_cast<std::size_t>(k);
    // Both searches start from the first parent's genotypes. Copying the whole list gives each
    // trait its entry and keeps _geno_P1 intact for the parental value below.
    _gen_SL_max_env[e] = _geno_P1;
    _gen_SL_min_env[e] = _geno_P1;
    for (int t = 0; t < _trait_num; ++t) {
        const auto i = static_cast<std::size_t>(t);
        const TraitEffects eff = EnvEffectsOf(t, k);
        _val_P1_env[e][i] = SnpGenotypeValue(_geno_P1[i], eff);
        _val_P2_env[e][i] = SnpGenotypeValue(_geno_P2[i], eff);
        _val_SL_max_env[e][i] = SearchLine(_gen_SL_max_env[e][i], eff, kHighest, kMarkTie);
        _val_SL_min_env[e][i] = SearchLine(_gen_SL_min_env[e][i], eff, kLowest, kMarkTie);
    }
}

void MCIM_E::EstimateIndividuals() {
    ValueIndividuals();
    ArrangeGE();
    DropInsignificantGE();
    // A ratio of 1, within rounding, skips the ranking, and the observation lists then keep their
    // order.
    const bool rank = std::fabs(_data->Input_flags().est_ind_ratio - 1.0) >= DBL_EPSILON;
    for (int k = 0; k < _env_num; ++k) {
        const auto e = static_cast<std::size_t>(k);
        for (int t = 0; t < _trait_num; ++t) {
            const auto i = static_cast<std::size_t>(t);
            const TraitEffects eff = EnvEffectsOf(t, k);
            const int Q = _qtl_num[i], P = EpiPairNum(t);
            FixedGenotypeRow(_geno_P1[i], eff, Q, P, 0, kPredictionCoding, _ind_P1_env[e][i]);
            FixedGenotypeRow(_geno_P2[i], eff, Q, P, 0, kPredictionCoding, _ind_P2_env[e][i]);
            // Each observation lies in one environment and gets that environment's value.
            IndividualValues(t, eff, _ind_obs_env[e][i][0], _ind_pred_env[i], _ind_qtl_val_env[i],
                             _ind_pair_val_env[i]);
        }
        if (!rank) continue;
        imat lists;
        for (const auto& obs : _ind_obs_env[e]) lists.push_back(obs[0]);
        dmat values;
        // The predictions are indexed by observation across all environments, so this
        // environment's values are first gathered in the order of its list.
        RearrangeEnv(_ind_pred_env, lists, values);
        for (int t = 0; t < _trait_num; ++t) {
            const auto i = static_cast<std::size_t>(t);
            imat order{_ind_obs_env[e][i][0], _ind_obs_env[e][i][1]};
            // The values can be moved away because RearrangeEnv rebuilds them for the next
            // environment.
            SortIndividuals(std::move(values[i]), order, _ind_count_env[e][i], _ind_labels[i]);
            // Both lists are written back together, so that they stay parallel after the sort.
            _ind_obs_env[e][i] = {order[0], order[1]};
        }
    }
    // OutResiduals reads these copies, so they are taken once every environment has filled in its
    // observations.
    if (_settings.out_residuals) {
        _res_pred_env = _ind_pred_env;
        _res_qtl_val_env = _ind_qtl_val_env;
        _res_pair_val_env = _ind_pair_val_env;
    }
    OutIndividuals(_settings.precision, 15);
}

void MCIM_E::RearrangeEnv(const dmat& values, const imat& lists, dmat& out) const {
    out.assign(static_cast<std::size_t>(_trait_num), {});
    // An observation list {4, 7} yields values[t][4] and values[t][7]; an index out of range
    // throws through at().
    for (std::size_t t = 0; t < out.size() && t < lists.size(); ++t)
        for (int o : lists[t]) out[t].push_back(values.at(t).at(static_cast<std::size_t>(o)));
}

std::ostream& MCIM_E::OutResiduals(std::ostream& os, int) {
    return OutResidualSection(os, _res_pred_env, _res_qtl_val_env, _res_pair_val_env);
}
