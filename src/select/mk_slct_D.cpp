/*
 * Tests an interval on additive and dominance columns, without environments.
 */
#include "select/mk_slct_D.h"

mk_slct_D::~mk_slct_D() = default;

void mk_slct_D::interval_markers(int trait, int interval, dmat& out) const {
    FlankingColumns(trait, interval, true, false, out);
}
