/*
 * Scales the founder terms by 1 / (1 + 6r), so that one, one and two of them sum to 1.
 */
#include "data/data_FwayRI_sib.h"

void data_FwayRI_sib::Trans_mat_founder(dmat& out, double r, int c, int m) const {
    const double s = 1 / (1 + 6 * r);
    homozygous_block(out, s, 2 * r * s, 2 * r * s, c, m);
}
