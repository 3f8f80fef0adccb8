/*
 * Asks for the additive products alone, crossed with the environment columns.
 */
#include "select/mk_slct_IE.h"

mk_slct_IE::~mk_slct_IE() = default;

void mk_slct_IE::pair_columns(int trait, int a, int b, dmat& out) const {
    FlankingPairColumns(trait, a, b, {PairTerm::aa}, out, true);
}
