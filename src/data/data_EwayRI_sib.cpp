/*
 * Scales three founder terms by 1 / (1 + 6r), so that one, one and six of them sum to 1.
 */
#include "data/data_EwayRI_sib.h"

void data_EwayRI_sib::Trans_mat_founder(dmat& out, double r, int c, int m) const {
    const double s = 1 / (1 + 6 * r);
    homozygous_block(out, (1 - r) * s, r * s, r * s, c, m);
}
