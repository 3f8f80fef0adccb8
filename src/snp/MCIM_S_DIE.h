#pragma once
// The SNP engine with dominance and epistatic pairs for traits measured in two or more
// environments (model code 7): as MCIM_S_DI, with every QTL term and every pair term
// also crossed with the environments the trait was observed in. A SNP is scanned with
// its additive and dominance columns times every environment column, a pair with each
// pair term's product times every environment column; the estimation fits one
// term-by-environment factor per QTL and per pair before each term's factor.

#include "snp/MCIM_S_DI.h"

class MCIM_S_DIE : public MCIM_S_DI {
public:
    MCIM_S_DIE(const data* d, const RunSettings& s) : MCIM_S(d, s), MCIM_S_I(d, s), MCIM_S_DI(d, s) { _model = 7; }
    ~MCIM_S_DIE() override = default;

    SnpModelTerms Terms() const override { return {.dominance = true, .environment = true}; }
};
