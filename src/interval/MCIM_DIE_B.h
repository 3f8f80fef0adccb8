#pragma once
// The high-order pair engine with dominance and environments: MCIM_DIE_A with the pair
// terms aa, ad, da and dd, each with its factor per environment (aae, ade, dae, dde): a
// pair is scanned and selected on the 4 x environments columns, term after term, and its
// heterosis Hr(qq) and Hr(qqe k) enter the totals and "_epistasis_heterosis".

#include <memory>
#include <vector>

#include "interval/MCIM_DIE_A.h"

class MCIM_DIE_B : public MCIM_DIE_A {
public:
    // The pairs enter the heterosis.
    MCIM_DIE_B(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct);
    ~MCIM_DIE_B() override;

protected:
    // aa, ad, da, dd.
    const std::vector<PairTerm>& FixedPairTerms() const override;
};
