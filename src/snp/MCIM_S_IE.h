#pragma once
// The SNP epistasis engine for traits measured in two or more environments (model
// code 5): the pair engine's search, estimation and report with every term by
// environment. A SNP is scanned and selected with its additive column times every
// environment column of the trait, a pair with its additive-by-additive column times
// every environment column (on every path of the pair scan and in the selections), and
// the estimation gives each QTL and each pair a factor of environment-specific effects
// besides the QTL's and the pairs' factors. An environment without an observation of
// the trait gives no column (its effect slots stay absent, "---" in the report).

#include "snp/MCIM_S_I.h"

class MCIM_S_IE : public virtual MCIM_S_I {
public:
    MCIM_S_IE(const data* d, const RunSettings& s) : MCIM_S(d, s), MCIM_S_I(d, s) { _model = 5; }
    ~MCIM_S_IE() override = default;

    SnpModelTerms Terms() const override { return {.environment = true}; }
};
