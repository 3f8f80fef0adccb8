/*
 * Differs from the silkworm F2 only in the matrix given to f2_family.
 */
#include "data/data_Silkworm_FB4.h"

void data_Silkworm_FB4::Trans_mat(dmat& out, double r, char sym) const {
    f2_family(out, TwoLocus::silkworm_fb4(r), sym);
}
