/*
 * With r = 0.1 the doubled-haploid matrix takes 0.25, and sym then limits the homozygous classes.
 */
#include "data/data_RI_sib.h"

#include "data/TwoLocus.h"

void data_RI_sib::Trans_mat(dmat& out, double r, char sym) const {
    TwoLocus::restrict_to(out, TwoLocus::dh(TwoLocus::ri_sib(r)),
                          TwoLocus::allowed(TwoLocus::kHomozygous, _mk_sym, sym));
}
