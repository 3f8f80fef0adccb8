/*
 * Tests a pair on the wider term list, without environments.
 */
#include "select/mk_slct_DI_B.h"

mk_slct_DI_B::~mk_slct_DI_B() = default;

void mk_slct_DI_B::pair_columns(int trait, int a, int b, dmat& out) const {
    FlankingPairColumns(trait, a, b, PairTermList(true), out);
}
