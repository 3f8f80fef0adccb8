/*
 * Scales the founder terms by 1 / (1 + 2r), so that one, one and two of them sum to 1.
 */
#include "data/data_FwayRI.h"

void data_FwayRI::Trans_mat_founder(dmat& out, double r, int c, int m) const {
    const double s = 1 / (1 + 2 * r);
    homozygous_block(out, (1 - r) * s, r * s, r * s, c, m);
}
