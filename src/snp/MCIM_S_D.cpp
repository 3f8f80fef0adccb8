#include "snp/MCIM_S_D.h"

#include "data/data.h"
#include "snp/SnpCoding.h"

#ifndef KELS_CPU_ONLY
void MCIM_S_D::DomCoeffAll(dvec& out, int t, int snp) {
    snp_coding::d_coeff_obs(*_data, out, t, _data->Chr_of_mk(snp + 1), _data->Mk_in_chr(snp + 1));
}
#endif

void MCIM_S_D::DomCoeff(dvec& out, int t, int snp) {
    snp_coding::d_coeff(*_data, out, t, _data->Chr_of_mk(snp + 1), _data->Mk_in_chr(snp + 1));
}
