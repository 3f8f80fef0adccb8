// The pairs' part of the effect estimation: one random factor of the pairs'
// additive-by-additive columns after the QTL factor, its effects read back, and the
// pairs' variance contributions and heritabilities.
#include "mixed/mixed_model.h"
#include "numeric/DelElements.h"
#include "snp/MCIM_S_I.h"
#include "snp/TraitTables.h"

void MCIM_S_I::EstimateEffects(int precision) {
    const int T = _trait_num;
    CountPairs();
    trait_tables::Reset<dmat>({&_aa, &_aa_se, &_aa_p, &_h2_aa}, T);
    MCIM_S::EstimateEffects(precision);
}

void MCIM_S_I::CountPairs() {
    _pair_num.assign(_trait_num, 0);
    for (int t = 0; t < _trait_num; ++t) {
        const imat& pairs = trait_tables::Entry(_pair_snp, t);
        _pair_num[t] = pairs.empty() ? 0 : static_cast<int>(pairs[0].size());
    }
}

int MCIM_S_I::EpiFactorNum(int t) const { return trait_tables::Entry(_pair_num, t) > 0 ? 1 : 0; }

dmat MCIM_S_I::PairFactorColumns(int t) {
    const imat& pairs = _pair_snp[t];
    const ivec& drop = _left_out[t];
    dmat factor;
    dvec a1, a2;
    dmat cols;
    for (int k = 0; k < _pair_num[t]; ++k) {
        TermCoeff(QtlTerm::additive, a1, t, pairs[0][k]);
        TermCoeff(QtlTerm::additive, a2, t, pairs[1][k]);
        PairCoeff(t, pairs[0][k], pairs[1][k], a1, a2, cols);
        for (const dvec& c : cols) DelElementsVec(c, drop, factor.emplace_back());
    }
    return factor;
}

void MCIM_S_I::PushEpiFactors(mixed_model& model, int t) {
    if (_pair_num[t] > 0) model.push_back_U(PairFactorColumns(t));
}

void MCIM_S_I::TakeEpiEffects(mixed_model& model, int t) {
    const auto K = static_cast<std::size_t>(_pair_num[t]);
    _aa[t].assign(K, 0.0);
    _aa_se[t].assign(K, 0.0);
    _aa_p[t].assign(K, 1.0);
    if (K > 0) model.output_e(_aa[t], _aa_se[t], _aa_p[t], 1);
}

void MCIM_S_I::CalcuPairVar(int t) {
    const auto K = static_cast<std::size_t>(EpiPairNum(t));
    dvec& h2 = _h2_aa[t];
    h2.assign(K, 0.0);
    double sum = 0.0;
    for (std::size_t k = 0; k < K; ++k)
        if (_aa_p[t][k] < _settings.SL_effect) sum += (h2[k] = _aa[t][k] * _aa[t][k]);
    _var_P[t] += sum;
}

void MCIM_S_I::NormPairVar(int t) {
    _h2_a_aa_sum[t] = _h2_a_sum[t];
    const double vp = _var_P[t];
    if (vp == 0.0) return;
    for (double& h : _h2_aa[t]) {
        h /= vp;
        _h2_a_aa_sum[t] += h;
        _h2_pair_sum[t] += h;
    }
}
