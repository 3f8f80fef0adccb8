#pragma once
// The SNP codings the engines ask the population for: the additive and dominance
// columns of a SNP over a trait's kept lines (or over every observation line) and the
// kept lines whose genotype is missing at some SNP.

#include "data/data.h"
#include "numeric/MatFunc.h"

namespace snp_coding {

inline void a_coeff(const data& d, dvec& out, int t, int c, int m) { d.SNP_a_coeff(out, t, c, m); }

inline void d_coeff(const data& d, dvec& out, int t, int c, int m) { d.SNP_d_coeff(out, t, c, m); }

#ifndef KELS_CPU_ONLY
// The dominance coding of every observation line (individual genotypic values).
inline void d_coeff_obs(const data& d, dvec& out, int t, int c, int m) { d.SNP_d_coeff_obs(out, t, c, m); }
#endif

// snps count from 0.
inline ivec miss_ind(const data& d, int t, const ivec& snps) {
    ivec out;
    d.SNP_miss_ind(out, t, snps);
    return out;
}

}  // namespace snp_coding
