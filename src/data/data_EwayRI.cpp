/*
 * Scales three founder terms by 1 / (1 + 2r), so that one, one and six of them sum to 1.
 */
#include "data/data_EwayRI.h"

void data_EwayRI::Trans_mat_founder(dmat& out, double r, int c, int m) const {
    const double s = 1 / (1 + 2 * r);
    homozygous_block(out, (1 - r) * (1 - r) * s, r * (1 - r) * s, r * s / 2, c, m);
}
