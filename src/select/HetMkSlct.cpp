#include "select/HetMkSlct.h"

HetMkSlct::~HetMkSlct() = default;

void HetMkSlct::interval_markers(int trait, int interval, dmat& out) const {
    mk_slct_D::interval_markers(trait, interval, out);
    out.erase(out.begin(), out.begin() + 2);  // the additive columns come first
}
