#pragma once
// The SNP engine for populations whose SNPs show three genotypes (F2-type codes),
// measured in one environment: every SNP is scanned, selected and estimated with an
// additive and a dominance column, the report's tables get dominance columns, and the
// superior-genotype prediction adds the F1 and the superior hybrids.
//
// The dominance column is the population's coding: 1 for the heterozygote and 0 for
// the homozygotes, a missing genotype and every SNP of a sex chromosome (whose column
// is then all zero and the SNP is tested on its additive column alone); in the
// CPU-only build 0.5 for the heterozygote, -0.5 for the other genotypes and 0 for a
// missing one.

#include "snp/MCIM_S.h"

class MCIM_S_D : public virtual MCIM_S {
public:
    MCIM_S_D(const data* d, const RunSettings& s) : MCIM_S(d, s) {}
    ~MCIM_S_D() override = default;

    void DomCoeffAll(dvec& out, int t, int snp) override;
    void DomCoeff(dvec& out, int t, int snp) override;
    SnpModelTerms Terms() const override { return {.dominance = true}; }
    // Superior lines, the F1 and the superior hybrids.
    void PredictSuperior() override { PredictGenotypes(true); }
};
