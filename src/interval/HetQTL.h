#pragma once
// The heterosis-QTL engine: maps loci through their dominance effect alone, for
// two-founder populations with heterozygotes (F2, IF2, RIX) whose data file asks for
// heterosis QTL, in one or several environments (no environment terms). Its selector
// (HetMkSlct) chooses cofactors on the flanking markers' dominance columns, the scan
// tests each position's dominance column (one df), and each QTL gets one dominance
// effect d in one mixed model; its QTL keep the order of the selection.
//
// What it reports of the dominance model's blocks:
// - effects: D, its SE and P-value per QTL (a row when d is significant), the additive
//   effect counted 0 with P-value 1 by the prediction and the individual values;
// - "_QTL_heritability": every QTL's share d^2 (1 - (2 f(Qq) - 1)^2) / 4 / V(P) when d is
//   significant, else 0; with replications V(P) is that of the trait's QTL-free model
//   (MCIM::CalcuGenVar), without them (where that model's genotype-versus-residual split
//   is always one half) the QTL model's, the QTL's shares plus V(e), as in the other
//   engines; "_variance_components": that V(P) and V(e) share, h^2(D) the sum of the
//   QTL's shares and h^2(A) 0;
// - heterosis over the mid-parent d / 2 per QTL and in total; over the better parent
//   "---" (it needs the additive effect this model does not estimate).

#include <memory>
#include <vector>

#include "interval/MCIM_D.h"

class HetQTL : public MCIM_D {
public:
    HetQTL(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct);
    ~HetQTL() override;

    // The dominance column alone.
    void QtlCoeff(int t, int interval, double pos, dmat& out) const override;
    // "D" in a cell of 12 whatever the value width.
    void Out1DEffectHead(int t, int interval_width, int value_width) override;
    // "_QTL_heritability": every QTL's dominance share.
    void Out1DHeritability(int precision, int width) override;

protected:
    std::vector<QtlTerm> FixedQtlTerms() const override;
    // The QTL-free variance partition, the dominance shares and the heterosis.
    void TraitVariances(int t, mixed_model& model) override;
};
