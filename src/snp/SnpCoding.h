#pragma once
// The SNP codings the engines ask the population for: the additive column of a SNP
// over a trait's kept lines and the kept lines whose genotype is missing at some SNP.
// The population classes supply them; a build whose data classes do not yet carry a
// coding fails at run time with a clear message instead of at compile time.

#include "data/data.h"
#include "numeric/MatFunc.h"

namespace snp_coding {

template <class D>
void a_coeff(const D& d, dvec& out, int t, int c, int m) {
    if constexpr (requires { d.SNP_a_coeff(out, t, c, m); })
        d.SNP_a_coeff(out, t, c, m);
    else
        throw "The additive SNP coding is not available yet! MCIM_S::AdditiveCoeff";
}

template <class D>
void d_coeff(const D& d, dvec& out, int t, int c, int m) {
    if constexpr (requires { d.SNP_d_coeff(out, t, c, m); })
        d.SNP_d_coeff(out, t, c, m);
    else
        throw "The dominance SNP coding is not available yet! MCIM_S::DomCoeff";
}

#ifndef KELS_CPU_ONLY
// The dominance coding of every observation line (individual genotypic values).
template <class D>
void d_coeff_obs(const D& d, dvec& out, int t, int c, int m) {
    if constexpr (requires { d.SNP_d_coeff_obs(out, t, c, m); })
        d.SNP_d_coeff_obs(out, t, c, m);
    else
        throw "The dominance SNP coding is not available yet! MCIM_S::DomCoeffAll";
}
#endif

// snps count from 0.
template <class D>
ivec miss_ind(const D& d, int t, const ivec& snps) {
    ivec out;
    if constexpr (requires { d.SNP_miss_ind(out, t, snps); })
        d.SNP_miss_ind(out, t, snps);
    else if constexpr (requires { out = d.SNP_miss_ind(t, snps); })
        out = d.SNP_miss_ind(t, snps);
    else
        throw "The missing-genotype list is not available yet! MCIM_S::SnpCoeff";
    return out;
}

}  // namespace snp_coding
