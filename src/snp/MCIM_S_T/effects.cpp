// Effect estimation of the triplet engine: each trait's QTL, pairs and triplets in one
// mixed model (the triplets' factors after the pairs', laid out as theirs), on the
// observations typed at every SNP of the model, and their shares of the phenotypic
// variance.
#include "mixed/mixed_model.h"
#include "numeric/DelElements.h"
#include "snp/MCIM_S_T.h"
#include "snp/TraitTables.h"

void MCIM_S_T::EstimateEffects(int precision) {
    const int T = _trait_num;
    SizeTables(TripletTables());
    trait_tables::Reset<dvec>({&_h2_triplet_env_sum}, T);
    _triplet_num.assign(T, 0);
    for (int t = 0; t < T; ++t) {
        const imat& trip = trait_tables::Entry(_triplet_snp, t);
        _triplet_num[t] = trip.empty() ? 0 : static_cast<int>(trip[0].size());
    }
    MCIM_S_I::EstimateEffects(precision);
}

MCIM_S::TermTables MCIM_S_T::TripletTables() {
    return {"AAA", "aaa", &_aaa, &_aaa_se, &_aaa_p, &_h2_aaa, &_h2_triplet_sum, &_aaae, &_aaae_se, &_aaae_p,
            &_h2_aaae, &_h2_triplet_env_sum};
}

int MCIM_S_T::EpiFactorNum(int t) const {
    return FactorGroupCount(Terms().environment,
                            {trait_tables::Entry(_pair_num, t), trait_tables::Entry(_triplet_num, t)});
}

void MCIM_S_T::PushEpiFactors(mixed_model& model, int t) {
    MCIM_S_I::PushEpiFactors(model, t);
    PushFactorGroup(model, t, LocusProducts(t, _triplet_snp[t], static_cast<std::size_t>(_triplet_num[t])));
}

void MCIM_S_T::TakeEpiEffects(mixed_model& model, int t) {
    const int P = _pair_num[t], K = _triplet_num[t];
    const std::vector<FactorGroup> at = FactorGroupLayout(Terms().environment, {P, K});
    TakeFactorGroup(model, t, at[0], static_cast<std::size_t>(P), PairTables());
    TakeFactorGroup(model, t, at[1], static_cast<std::size_t>(K), TripletTables());
}

void MCIM_S_T::CalcuPairVar(int t) {
    MCIM_S_I::CalcuPairVar(t);
    _var_P[t] += GroupShares(t, static_cast<std::size_t>(TripletNum(t)), TripletTables());
}

void MCIM_S_T::NormPairVar(int t) {
    MCIM_S_I::NormPairVar(t);
    if (_var_P[t] == 0.0) return;
    NormHerit(t, TripletTables());
}
