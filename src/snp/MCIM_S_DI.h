#pragma once
// The SNP engine with dominance and epistatic pairs (model code 6): the dominance
// engine's SNP columns, QTL factors, report columns and hybrid prediction with the pair
// engine's one- and two-dimensional search, estimation and report. A pair has the
// additive-by-additive term aa; with high-order epistasis ("_map_high_order_epistasis")
// also ad, da and dd, so the scan tests the four products of the two SNPs' additive and
// dominance columns jointly, the estimation fits the factors of each term and the pair
// tables get a column group per term.

#include "snp/MCIM_S_D.h"
#include "snp/MCIM_S_I.h"

class MCIM_S_DI : public MCIM_S_D, public virtual MCIM_S_I {
public:
    MCIM_S_DI(const data* d, const RunSettings& s) : MCIM_S(d, s), MCIM_S_D(d, s), MCIM_S_I(d, s) { _model = 6; }
    ~MCIM_S_DI() override = default;

    std::vector<PairTerm> PairTerms() const override { return PairTermList(_settings.high_order_epistasis); }
};
