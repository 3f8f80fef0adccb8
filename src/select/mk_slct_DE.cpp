/*
 * Tests an interval on additive and dominance columns crossed with environments.
 */
#include "select/mk_slct_DE.h"

mk_slct_DE::~mk_slct_DE() = default;

void mk_slct_DE::interval_markers(int trait, int interval, dmat& out) const {
    FlankingColumns(trait, interval, true, true, out);
}
