// The dominance-and-environment engine: the parts it joins and what it adds.
#include "interval/MCIM_DE.h"

#include "interval/TraitEntry.h"
#include "predict/GenotypeValue.h"
#include "predict/LineSearch.h"

// MCIM is a virtual base: this constructor builds it, and the parts' constructors pass
// no selector of their own.
MCIM_DE::MCIM_DE(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct)
    : MCIM(pData, settings, std::move(slct)), MCIM_D(pData, settings, nullptr), MCIM_E(pData, settings, nullptr) {}

MCIM_DE::~MCIM_DE() = default;

// Names the environment part's version outright. That one loops over FixedQtlTerms and crosses
// each term's column with the environment columns, so a dominance term in the list needs no code
// here.
void MCIM_DE::QtlCoeff(int t, int interval, double pos, dmat& out) const { MCIM_E::QtlCoeff(t, interval, pos, out); }

// Rebuilds both tables of trait t from empty, so a second call does not append twice. With de =
// 0.8 and ae = 0.3 in an environment, 0.4 and 0.1 are stored.
void MCIM_DE::CalcuHetQE(int t) {
    const auto i = static_cast<std::size_t>(t);
    const auto Q = static_cast<std::size_t>(_qtl_num.at(i));
    _HMP_qtl_env.at(i).assign(Q, {});
    _HBP_qtl_env.at(i).assign(Q, {});
    for (std::size_t j = 0; j < Q; ++j) {
        const dvec& de = EntryOf(EntryOf(_de, i), j);
        const dvec& ae = EntryOf(EntryOf(_ae, i), j);
        for (std::size_t k = 0; k < de.size(); ++k) {
            _HMP_qtl_env[i][j].push_back(de[k] * 0.5);
            // An environment without an ae entry counts as ae = 0, which keeps both lists as long
            // as de.
            _HBP_qtl_env[i][j].push_back(de[k] * 0.5 - (k < ae.size() ? ae[k] : 0.0));
        }
    }    if (_pair_heterosis) CalcuPairHetByEnv(t);
}

void MCIM_DE::PredictSuperior() {
    PredictLines();
    F1Values(_val_F1);
    SearchHybrids(_gen_SL_max, _val_SH_max, _gen_SH_max, kHighest);
    SearchHybrids(_gen_SL_min, _val_SH_min, _gen_SH_min, kLowest);
    // Must precede the loop below, which indexes the line and hybrid tables by environment.
    SizeEnvironmentPrediction(true);
    ArrangeGE();
    DropInsignificantGE();
    for (int k = 0; k < _env_num; ++k) {
        PredictEnvironmentLines(k);
        const auto e = static_cast<std::size_t>(k);
        // The hybrid search starts from the superior lines PredictEnvironmentLines has just
        // stored. The copy also gives the list its entry per trait, since sizing left it empty.
        _gen_SH_max_env[e] = _gen_SL_max_env[e];
        _gen_SH_min_env[e] = _gen_SL_min_env[e];
        for (int t = 0; t < _trait_num; ++t) {
            const auto i = static_cast<std::size_t>(t);
            const TraitEffects eff = EnvEffectsOf(t, k);
            _val_F1_env[e][i] = SnpGenotypeValue(_geno_F1.at(i), eff);
            _val_SH_max_env[e][i] = SearchHybrid(_gen_SH_max_env[e][i], eff, kHighest, kMarkTie);
            _val_SH_min_env[e][i] = SearchHybrid(_gen_SH_min_env[e][i], eff, kLowest, kMarkTie);
        }
    }
    OutSuperior(_settings.precision, 15);
}
