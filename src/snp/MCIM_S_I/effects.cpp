// The pairs' part of the effect estimation: the pairs' factors after the QTL factors
// (with environment terms one factor per pair of its additive-by-additive column times
// every environment column, then one factor of the pairs' columns), their effects read
// back, and the pairs' variance contributions and heritabilities.
#include "mixed/mixed_model.h"
#include "numeric/DelElements.h"
#include "snp/MCIM_S_I.h"
#include "snp/TraitTables.h"

void MCIM_S_I::EstimateEffects(int precision) {
    CountPairs();
    SizeTables(PairTables());
    trait_tables::Reset<dvec>({&_h2_ae_aae_sum}, _trait_num);
    MCIM_S::EstimateEffects(precision);
}

MCIM_S::TermTables MCIM_S_I::PairTables() {
    return {"AA", "aa", &_aa, &_aa_se, &_aa_p, &_h2_aa, &_h2_pair_sum, &_aae, &_aae_se, &_aae_p, &_h2_aae,
            &_h2_pair_env_sum};
}

void MCIM_S_I::CountPairs() {
    _pair_num.assign(_trait_num, 0);
    for (int t = 0; t < _trait_num; ++t) {
        const imat& pairs = trait_tables::Entry(_pair_snp, t);
        _pair_num[t] = pairs.empty() ? 0 : static_cast<int>(pairs[0].size());
    }
}

int MCIM_S_I::EpiFactorNum(int t) const {
    return FactorGroupCount(Terms().environment, {trait_tables::Entry(_pair_num, t)});
}

dmat MCIM_S_I::LocusProducts(int t, const imat& snps, std::size_t n) {
    dmat products(n);
    dvec a;
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t s = 0; s < snps.size(); ++s) {
            TermCoeff(QtlTerm::additive, s == 0 ? products[k] : a, t, snps[s][k]);
            if (s > 0) MatFunc::comp_product(products[k], a, products[k]);
        }
    return products;
}

void MCIM_S_I::PushEpiFactors(mixed_model& model, int t) {
    PushFactorGroup(model, t, LocusProducts(t, _pair_snp[t], static_cast<std::size_t>(_pair_num[t])));
}

void MCIM_S_I::TakeEpiEffects(mixed_model& model, int t) {
    const int P = _pair_num[t];
    TakeFactorGroup(model, t, FactorGroupLayout(Terms().environment, {P})[0], static_cast<std::size_t>(P),
                    PairTables());
}

void MCIM_S_I::CalcuPairVar(int t) {
    _var_P[t] += GroupShares(t, static_cast<std::size_t>(EpiPairNum(t)), PairTables());
}

void MCIM_S_I::NormPairVar(int t) {
    const bool env = Terms().environment;
    _h2_a_aa_sum[t] = _h2_a_sum[t];
    if (env) _h2_ae_aae_sum[t] = _h2_ae_sum[t];
    if (_var_P[t] == 0.0) return;
    NormHerit(t, PairTables());
    for (double h : _h2_aa[t]) _h2_a_aa_sum[t] += h;
    if (env)
        for (const dvec& h : _h2_aae[t]) _h2_ae_aae_sum[t] += h[0];
}
