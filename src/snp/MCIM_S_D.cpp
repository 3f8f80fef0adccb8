/*
 * Fetches a SNP's dominance column from the data object, whose marker numbers are the SNP index
 * plus one.
 */
#include "snp/MCIM_S_D.h"

#include "data/data.h"

void MCIM_S_D::DomCoeffAll(dvec& out, int t, int snp) {
    _data->SNP_d_coeff_obs(out, t, _data->Chr_of_mk(snp + 1), _data->Mk_in_chr(snp + 1));
}

void MCIM_S_D::DomCoeff(dvec& out, int t, int snp) {
    _data->SNP_d_coeff(out, t, _data->Chr_of_mk(snp + 1), _data->Mk_in_chr(snp + 1));
}
