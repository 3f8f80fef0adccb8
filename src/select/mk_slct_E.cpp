/*
 * Tests an interval on additive columns crossed with environments, without dominance.
 */
#include "select/mk_slct_E.h"

mk_slct_E::~mk_slct_E() = default;

void mk_slct_E::interval_markers(int trait, int interval, dmat& out) const {
    FlankingColumns(trait, interval, false, true, out);
}
