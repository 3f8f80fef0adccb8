#pragma once
// The marker-interval engine for populations with three genotypes (F2, IF2, RIX)
// measured in two or more environments: every QTL has the general effects a and d
// (fixed) and, per environment, the effects ae and de (one random factor each). It joins
// the dominance engine (terms, estimation with the heterosis, hybrids, report blocks) and
// the environment engine (scan design, the terms' environment factors, tables,
// per-environment lines, individuals and residuals) over one MCIM part, and adds the
// heterosis per environment (HMP(qe) = de / 2, HBP(qe) = de / 2 - ae) and the F1 and the
// superior hybrids per environment. Both parts are virtual bases, so the engine with
// pairs, dominance and environments joins this one with the dominance pair engine.

#include <memory>

#include "interval/MCIM_D.h"
#include "interval/MCIM_E.h"

class MCIM_DE : public virtual MCIM_D, public virtual MCIM_E {
public:
    MCIM_DE(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct);
    ~MCIM_DE() override;

    // The additive and the dominance column, each times every environment column.
    void QtlCoeff(int t, int interval, double pos, dmat& out) const override;
    // The dominance engine's prediction, then per environment the lines, the F1 and the
    // superior hybrids.
    void PredictSuperior() override;

    // Appends HMP(qe) and HBP(qe) of every QTL and environment of trait t (with pair
    // heterosis also every pair's Hr(qqe k)).
    void CalcuHetQE(int t) override;
};
