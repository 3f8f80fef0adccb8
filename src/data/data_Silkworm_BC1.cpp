/*
 * Cuts the silkworm backcross matrix down to the classes that sym allows.
 */
#include "data/data_Silkworm_BC1.h"

#include "data/TwoLocus.h"

void data_Silkworm_BC1::Trans_mat(dmat& out, double r, char sym) const {
    TwoLocus::restrict_to(out, TwoLocus::silkworm_bc(r), TwoLocus::allowed(TwoLocus::kSilkwormBC, _mk_sym, sym));
}
