// Effect estimation of the triplet engine: each trait's QTL, pairs and triplets as
// three random factors of one mixed model (each present only with its loci), on the
// observations typed at every SNP of the model, and their shares of the phenotypic
// variance.
#include "mixed/mixed_model.h"
#include "numeric/DelElements.h"
#include "snp/MCIM_S_T.h"
#include "snp/TraitTables.h"

namespace {

// Effects, standard errors and P-values of the factor at position at (from the end of
// the model's factor list), one per level.
void TakeFactor(mixed_model& model, int at, std::size_t levels, dvec& eff, dvec& se, dvec& p) {
    eff.assign(levels, 0.0);
    se.assign(levels, 0.0);
    p.assign(levels, 1.0);
    if (levels > 0) model.output_e(eff, se, p, at);
}

// The squared effects whose P-value is below the effect level (0 for the others) into
// h2; returns their sum.
double SquaredEffects(const dvec& eff, const dvec& p, double level, dvec& h2) {
    h2.assign(eff.size(), 0.0);
    double sum = 0.0;
    for (std::size_t i = 0; i < eff.size(); ++i)
        if (p[i] < level) sum += (h2[i] = eff[i] * eff[i]);
    return sum;
}

}  // namespace

void MCIM_S_T::EstimateEffects(int precision) {
    const int T = _trait_num;
    trait_tables::Reset<dmat>({&_aaa, &_aaa_se, &_aaa_p, &_h2_aaa}, T);
    _triplet_num.assign(T, 0);
    for (int t = 0; t < T; ++t) {
        const imat& trip = trait_tables::Entry(_triplet_snp, t);
        _triplet_num[t] = trip.empty() ? 0 : static_cast<int>(trip[0].size());
    }
    MCIM_S_I::EstimateEffects(precision);
}

int MCIM_S_T::EpiFactorNum(int t) const {
    return MCIM_S_I::EpiFactorNum(t) + (trait_tables::Entry(_triplet_num, t) > 0 ? 1 : 0);
}

void MCIM_S_T::PushEpiFactors(mixed_model& model, int t) {
    MCIM_S_I::PushEpiFactors(model, t);
    if (_triplet_num[t] == 0) return;
    const imat& trip = _triplet_snp[t];
    dmat levels(static_cast<std::size_t>(_triplet_num[t])), cols;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        TripletCoeffOf(t, {trip[0][k], trip[1][k], trip[2][k]}, cols);
        DelElementsVec(cols[0], _left_out[t], levels[k]);
    }
    model.push_back_U(levels);
}

void MCIM_S_T::TakeEpiEffects(mixed_model& model, int t) {
    // The triplet factor is the last one pushed, the pair factor the one before it.
    const auto P = static_cast<std::size_t>(_pair_num[t]), K = static_cast<std::size_t>(_triplet_num[t]);
    TakeFactor(model, 1, K, _aaa[t], _aaa_se[t], _aaa_p[t]);
    TakeFactor(model, K > 0 ? 2 : 1, P, _aa[t], _aa_se[t], _aa_p[t]);
}

void MCIM_S_T::CalcuPairVar(int t) {
    MCIM_S_I::CalcuPairVar(t);
    _var_P[t] += SquaredEffects(_aaa[t], _aaa_p[t], _settings.SL_effect, _h2_aaa[t]);
}

void MCIM_S_T::NormPairVar(int t) {
    MCIM_S_I::NormPairVar(t);
    const double vp = _var_P[t];
    if (vp == 0.0) return;
    for (double& h : _h2_aaa[t]) _h2_triplet_sum[t] += (h /= vp);
}
