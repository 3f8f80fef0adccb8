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
    for (const TermTables& tab : PairTableList()) SizeTables(tab);
    trait_tables::Reset<dvec>({&_h2_ae_aae_sum}, _trait_num);
    MCIM_S::EstimateEffects(precision);
}

MCIM_S::TermTables MCIM_S_I::PairTables(PairTerm term) {
    switch (term) {
        case PairTerm::ad:
            return {"AD", "ad", &_ad, &_ad_se, &_ad_p, &_h2_ad, &_h2_pair_sum, &_ade, &_ade_se, &_ade_p, &_h2_ade,
                    &_h2_pair_env_sum};
        case PairTerm::da:
            return {"DA", "da", &_da, &_da_se, &_da_p, &_h2_da, &_h2_pair_sum, &_dae, &_dae_se, &_dae_p, &_h2_dae,
                    &_h2_pair_env_sum};
        case PairTerm::dd:
            return {"DD", "dd", &_dd, &_dd_se, &_dd_p, &_h2_dd, &_h2_pair_sum, &_dde, &_dde_se, &_dde_p, &_h2_dde,
                    &_h2_pair_env_sum};
        default:
            return {"AA", "aa", &_aa, &_aa_se, &_aa_p, &_h2_aa, &_h2_pair_sum, &_aae, &_aae_se, &_aae_p, &_h2_aae,
                    &_h2_pair_env_sum};
    }
}

std::vector<MCIM_S::TermTables> MCIM_S_I::PairTableList() {
    std::vector<TermTables> out;
    for (PairTerm term : PairTerms()) out.push_back(PairTables(term));
    return out;
}

void MCIM_S_I::CountPairs() {
    _pair_num.assign(_trait_num, 0);
    for (int t = 0; t < _trait_num; ++t) {
        const imat& pairs = trait_tables::Entry(_pair_snp, t);
        _pair_num[t] = pairs.empty() ? 0 : static_cast<int>(pairs[0].size());
    }
}

int MCIM_S_I::EpiFactorNum(int t) const {
    const ivec groups(PairTerms().size(), trait_tables::Entry(_pair_num, t));
    return FactorGroupCount(Terms().environment, groups);
}

dmat MCIM_S_I::LocusProducts(int t, const imat& snps, std::size_t n, const std::vector<QtlTerm>& factors) {
    dmat products(n);
    dvec a;
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t s = 0; s < snps.size(); ++s) {
            const QtlTerm term = s < factors.size() ? factors[s] : QtlTerm::additive;
            TermCoeff(term, s == 0 ? products[k] : a, t, snps[s][k]);
            if (s > 0) MatFunc::comp_product(products[k], a, products[k]);
        }
    return products;
}

// Each pair term is a group of factors, in term order.
void MCIM_S_I::PushEpiFactors(mixed_model& model, int t) {
    const auto P = static_cast<std::size_t>(_pair_num[t]);
    for (PairTerm term : PairTerms()) {
        const auto [f1, f2] = PairFactors(term);
        PushFactorGroup(model, t, LocusProducts(t, _pair_snp[t], P, {f1, f2}));
    }
}

void MCIM_S_I::TakeEpiEffects(mixed_model& model, int t) {
    const int P = _pair_num[t];
    const std::vector<TermTables> tables = PairTableList();
    const std::vector<FactorGroup> at = FactorGroupLayout(Terms().environment, ivec(tables.size(), P));
    for (std::size_t j = 0; j < tables.size(); ++j)
        TakeFactorGroup(model, t, at[j], static_cast<std::size_t>(P), tables[j]);
}

void MCIM_S_I::CalcuPairVar(int t) {
    _var_P[t] += GroupShares(t, static_cast<std::size_t>(EpiPairNum(t)), PairTableList());
}

// h^2(I) and h^2(IE) hold every pair term; h^2(A+AA) and h^2(AE+AAE) the aa terms only.
void MCIM_S_I::NormPairVar(int t) {
    const bool env = Terms().environment;
    _h2_a_aa_sum[t] = _h2_a_sum[t];
    if (env) _h2_ae_aae_sum[t] = _h2_ae_sum[t];
    if (_var_P[t] == 0.0) return;
    for (const TermTables& tab : PairTableList()) NormHerit(t, tab);
    for (double h : _h2_aa[t]) _h2_a_aa_sum[t] += h;
    if (env)
        for (const dvec& h : _h2_aae[t]) _h2_ae_aae_sum[t] += h[0];
}
