/*
 * Tests intervals on additive and dominance columns crossed with environments; pairs use the aa
 * products alone in the first class and the wider term list in the second.
 */
#include "select/mk_slct_DIE_A.h"

mk_slct_DIE_A::~mk_slct_DIE_A() = default;

void mk_slct_DIE_A::interval_markers(int trait, int interval, dmat& out) const {
    FlankingColumns(trait, interval, true, true, out);
}

void mk_slct_DIE_A::pair_columns(int trait, int a, int b, dmat& out) const {
    FlankingPairColumns(trait, a, b, {PairTerm::aa}, out, true);
}

mk_slct_DIE_B::~mk_slct_DIE_B() = default;

void mk_slct_DIE_B::pair_columns(int trait, int a, int b, dmat& out) const {
    FlankingPairColumns(trait, a, b, PairTermList(true), out, true);
}
