// The dominance engine: its design columns, estimation, variance block, predictions
// and report blocks. The heterosis lies in MCIM_D/heterosis.cpp.
#include "interval/MCIM_D.h"

#include <iomanip>
#include <sstream>

#include "interval/TraitEntry.h"
#include "predict/GenotypeValue.h"
#include "predict/LineSearch.h"
#include "scan/ExplainedStep.h"

// Adds dominance to the base engine by calling the MCIM step and then its own part. The heterosis
// lists are sized before the base estimation, filled and summed per trait after that trait's
// variances, and turned into stored texts once the estimation is over. The report blocks only
// print those texts, so estimation has to come first. Prediction starts its hybrid searches from
// the superior lines' codes and scores them with the same per-trait effects as the F1.
MCIM_D::~MCIM_D() = default;

// The column order, additive at 0 and dominance at 1, is the order in which FixedQtlTerms names
// the terms; change both together.
void MCIM_D::QtlCoeff(int t, int interval, double pos, dmat& out) const {
    out.assign(2, dvec());
    PositionCoeff(out[0], t, interval, pos);
    DomCoeff(out[1], t, interval, pos);
}

void MCIM_D::DomCoeff(dvec& out, int t, int interval, double pos) const { PositionDomCoeff(out, t, interval, pos); }

std::vector<MCIM::QtlTerm> MCIM_D::FixedQtlTerms() const { return {QtlTerm::additive, QtlTerm::dominance}; }

void MCIM_D::EstimateEffects(int precision) {
    // This has to come first: CalcuHetQTL appends to these lists, so entries left from an earlier
    // run would be counted twice in the sums.
    SizeHeterosisTables();
    MCIM::EstimateEffects(precision);
    OutHeterosisTexts();
}

void MCIM_D::SizeHeterosisTables() {
    const auto T = static_cast<std::size_t>(_trait_num);
    const auto E = static_cast<std::size_t>(_env_num > 1 ? _env_num : 0);
    _HMP_qtl.assign(T, {});
    _HBP_qtl.assign(T, {});
    for (dvec* v : {&_HMP_sum, &_HBP_sum, &_HMP_total, &_HBP_total}) v->assign(T, 0.0);
    _HMP_qtl_env.assign(T, {});
    _HBP_qtl_env.assign(T, {});
    for (dmat* m : {&_HMP_env_sum, &_HBP_env_sum, &_HMP_env_total, &_HBP_env_total}) m->assign(T, dvec(E, 0.0));
    _Hr_pair.assign(T, {});
    _Hr_pair_sum.assign(T, 0.0);
    _Hr_pair_env.assign(T, {});
    _Hr_pair_env_sum.assign(T, dvec(E, 0.0));
}

void MCIM_D::OutHeterosisTexts() {
    explained_step("The heterosis tables could not be written", [&] {
        OutHeterosis(_settings.precision, 15);
        OutHeterosisTotal();
    });
}

void MCIM_D::TraitVariances(int t, mixed_model& model) {
    MCIM::TraitVariances(t, model);
    // Reads the trait's estimates in _a and _d with checked access, so they must be in place by
    // now.
    CalcuHetSum(t);
}

std::vector<MCIM::ShareCells> MCIM_D::VarCompCells(int t) const {
    const auto i = static_cast<std::size_t>(t);
    const bool env = _env_num > 1;
    ShareCells total{{"h^2(A+D)", _h2_A.at(i) + _h2_D.at(i)}};
    if (env) total.push_back({"h^2(AE+DE)", _h2_AE.at(i) + _h2_DE.at(i)});
    total.push_back({"V(e)/V(P)", _ve_share.at(i)});
    // With no more than one effect row only the totals are returned; OutHeterosis applies the same
    // limit of two rows to its heading.
    if (EntryOf(_eff_1D_rows, i).size() <= 1) return {total};
    ShareCells parts{{"h^2(A)", _h2_A[i]}, {"h^2(D)", _h2_D[i]}};
    if (env) parts.insert(parts.end(), {{"h^2(AE)", _h2_AE[i]}, {"h^2(DE)", _h2_DE[i]}});
    return {total, parts};
}

void MCIM_D::PredictSuperior() {
    // Must precede the hybrid searches, which start from superior line codes.
    PredictLines();
    F1Values(_val_F1);
    SearchHybrids(_gen_SL_max, _val_SH_max, _gen_SH_max, kHighest);
    SearchHybrids(_gen_SL_min, _val_SH_min, _gen_SH_min, kLowest);
    OutSuperior(_settings.precision, 15);
}

void MCIM_D::F1Values(dvec& out) const {
    out.assign(static_cast<std::size_t>(_trait_num), 0.0);
    for (int t = 0; t < _trait_num; ++t)
        out[static_cast<std::size_t>(t)] = SnpGenotypeValue(_geno_F1.at(static_cast<std::size_t>(t)), EffectsOf(t));
}

void MCIM_D::SearchHybrids(const imat& start, dvec& values, imat& codes, int direction) const {
    // The search works on this copy, so the superior line's own codes stay as they were.
    codes = start;
    values.assign(static_cast<std::size_t>(_trait_num), 0.0);
    for (int t = 0; t < _trait_num; ++t) {
        const auto i = static_cast<std::size_t>(t);
        values[i] = SearchHybrid(codes.at(i), EffectsOf(t), direction, kMarkTie);
    }
}

void MCIM_D::OutVarCompBlock(std::ostream& os, int t) {
    MCIM::OutVarCompBlock(os, t);
    os << EntryOf(_het_txt, static_cast<std::size_t>(t)) << "\n";
}

void MCIM_D::Out1DBlocks(std::ostream& os, int t) {
    MCIM::Out1DBlocks(os, t);
    os << EntryOf(_qtl_het_txt, static_cast<std::size_t>(t)) << "\n";
}
