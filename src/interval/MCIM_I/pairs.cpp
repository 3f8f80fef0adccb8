// The pair search: peaks of the two-dimensional scan, support ranges, the merging of
// pair loci, pairs among the one-dimensional QTL and the final selection.
#include "interval/MCIM_I.h"

void MCIM_I::Search2D() {}

void MCIM_I::EpiAmongQTL() {}

void MCIM_I::EpiModelSlct() {}

void MCIM_I::PeakSearch2D(std::vector<std::array<ivec, 2>>&, std::vector<std::array<ivec, 2>>&,
                          std::vector<std::array<dvec, 2>>&, bool) {}

void MCIM_I::SupportRange2D() {}

void MCIM_I::MergeEpiLoci() {}

bool MCIM_I::MatchQTL1D(int, int&, double&, double&, double&) const { return false; }

void MCIM_I::MatchLocus2D(int, int&, double&, double&, double&) const {}

void MCIM_I::OutAllPeaks2D() {}
