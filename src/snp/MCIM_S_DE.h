#pragma once
// The SNP engine with dominance for traits measured in two or more environments: a
// SNP is scanned with its additive and dominance columns each times every environment
// column, and every QTL is estimated with additive, dominance, additive-by-environment
// and dominance-by-environment effects. The dominance coding, the report's writers and
// the prediction with hybrids are the dominance engine's.

#include "snp/MCIM_S_D.h"

class MCIM_S_DE : public MCIM_S_D {
public:
    MCIM_S_DE(const data* d, const RunSettings& s) : MCIM_S(d, s), MCIM_S_D(d, s) {}
    ~MCIM_S_DE() override = default;

    SnpModelTerms Terms() const override { return {.dominance = true, .environment = true}; }
};
