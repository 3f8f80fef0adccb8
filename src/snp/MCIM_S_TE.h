#pragma once
// The SNP triplet engine for traits measured in two or more environments (model code
// 9): the triplet engine's scans, selections, estimation and report with every term
// by environment. A SNP, a pair and a triplet each have their column (additive,
// additive-by-additive, additive-by-additive-by-additive) times every environment
// column of the trait, on every path of the pair and triplet scans and in the
// selections, and the estimation gives each QTL, pair and triplet a factor of
// environment-specific effects besides its kind's factor. An environment without an
// observation of the trait gives no column.

#include "snp/MCIM_S_T.h"

class MCIM_S_TE : public MCIM_S_T {
public:
    MCIM_S_TE(const data* d, const RunSettings& s) : MCIM_S(d, s), MCIM_S_I(d, s), MCIM_S_T(d, s) { _model = 9; }
    ~MCIM_S_TE() override = default;

    SnpModelTerms Terms() const override { return {.environment = true}; }
};
