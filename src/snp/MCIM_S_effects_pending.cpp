// Stand-in while the mixed linear model is not in the tree: the scan and the QTL
// selection run, the effect estimation says that it is not available yet.
#include "snp/MCIM_S.h"

namespace {
[[noreturn]] void NotYet() { throw "The effect estimation (mixed model) is not available yet!"; }
}  // namespace

void MCIM_S::EstimateEffects(int) { NotYet(); }
void MCIM_S::PushQtlFactors(mixed_model&, int) { NotYet(); }
void MCIM_S::TakeQtlEffects(mixed_model&, int) { NotYet(); }
std::unique_ptr<mixed_model> MCIM_S::NewMixedModel(int, ivec) { NotYet(); }
