/*
 * Passes the silkworm F2 matrix through the same f2_family step as FB4.
 */
#include "data/data_Silkworm_F2.h"

void data_Silkworm_F2::Trans_mat(dmat& out, double r, char sym) const { f2_family(out, TwoLocus::silkworm_f2(r), sym); }
