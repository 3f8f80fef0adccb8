/*
 * Gives founder terms of which one, one and two sum to 1; at r = 0.5 each is 0.25.
 */
#include "data/data_FwayDH.h"

void data_FwayDH::Trans_mat_founder(dmat& out, double r, int c, int m) const {
    homozygous_block(out, (1 - r) * (1 - r), r * (1 - r), r / 2, c, m);
}
