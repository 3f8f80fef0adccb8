#pragma once
// The marker-interval engine with epistasis for populations with three genotypes (F2,
// IF2, RIX) measured in two or more environments: every QTL has a, d (fixed) and per
// environment ae, de (a random factor each), every pair aa (fixed) and per environment
// aae. It joins the dominance-and-environment engine (QTL columns crossed with the
// environments, heterosis and hybrids per environment, individuals and residuals per
// environment) and the dominance pair engine (the pair search, its estimation and
// report blocks) over one MCIM, MCIM_D, MCIM_E and MCIM_I part each (virtual bases);
// the pair columns are crossed with the environments by the environment factors
// (MCIM_I::PairCoeff), and the estimation, heads and shares follow from the declared
// terms. Its aa pairs add nothing to the heterosis.
//
// MCIM_DIE_B derives from it with the full set of pair terms and the pairs' heterosis.

#include <memory>

#include "interval/MCIM_DE.h"
#include "interval/MCIM_DI_A.h"

class MCIM_DIE_A : public MCIM_DE, public MCIM_DI_A {
public:
    MCIM_DIE_A(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct);
    ~MCIM_DIE_A() override;
};
