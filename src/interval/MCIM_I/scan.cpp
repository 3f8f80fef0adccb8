// The partial two-dimensional scan of the pair engines: the grid over the candidate
// interval pairs, the tests of every grid cell and the critical values.
#include "interval/MCIM_I.h"

void MCIM_I::Scan2D() {}

void MCIM_I::MakeGrid2D(int) {}

void MCIM_I::GroupCandidates(int, int& i, ivec&, ivec&) const { ++i; }

void MCIM_I::ScanPair2D(int, int, int, const imat&) {}

void MCIM_I::CriticalValue2D() {}
