#pragma once
// The SNP engine for traits measured in two or more environments, without dominance:
// a SNP is scanned with its additive column times every environment column (no
// separate main column: together they carry the additive effect), and every QTL is
// estimated with an additive effect and one additive-by-environment effect per
// environment. The report's tables print the environment columns by the number of
// environments.

#include "snp/MCIM_S.h"

class MCIM_S_E : public virtual MCIM_S {
public:
    MCIM_S_E(const data* d, const RunSettings& s) : MCIM_S(d, s) {}
    ~MCIM_S_E() override = default;

    SnpModelTerms Terms() const override { return {.environment = true}; }
};
