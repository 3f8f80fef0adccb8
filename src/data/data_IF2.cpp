/*
 * Feeds the RIL fraction into the F2 matrix: r = 0.1 acts as about 0.167.
 */
#include "data/data_IF2.h"

void data_IF2::Trans_mat(dmat& out, double r, char sym) const {
    f2_family(out, TwoLocus::f2(TwoLocus::ri_selfing(r)), sym);
}
