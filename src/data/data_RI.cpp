/*
 * With r = 0.1 the doubled-haploid matrix takes about 0.167, and sym then limits the classes.
 */
#include "data/data_RI.h"

#include "data/TwoLocus.h"

void data_RI::Trans_mat(dmat& out, double r, char sym) const {
    TwoLocus::restrict_to(out, TwoLocus::dh(TwoLocus::ri_selfing(r)),
                          TwoLocus::allowed(TwoLocus::kHomozygous, _mk_sym, sym));
}
