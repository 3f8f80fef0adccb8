#pragma once
// The dominance epistasis engine with high-order epistasis: besides aa every pair has
// the additive-by-dominance (ad: the first locus's additive column times the second's
// dominance column), dominance-by-additive (da) and dominance-by-dominance (dd) effects.
// The scan and the selections test the four columns of a pair, the estimation fits
// them, the report gains their heads and shares, and the heterosis counts the pairs:
// each pair's epistatic heterosis Hr(qq) (MCIM_D::PairHeterosis) enters the trait's
// totals, and "_epistasis_heterosis" lists the pairs with an effect row.

#include <memory>
#include <vector>

#include "interval/MCIM_DI_A.h"

class MCIM_DI_B : public MCIM_DI_A {
public:
    // The pairs enter the heterosis.
    MCIM_DI_B(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct);
    ~MCIM_DI_B() override;

protected:
    // aa, ad, da, dd.
    const std::vector<PairTerm>& FixedPairTerms() const override;
};
