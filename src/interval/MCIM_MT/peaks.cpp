// Peaks of the multi-founder engines' F profiles.
#include "interval/MCIM_MT.h"
#include "scan/Peaks.h"

bool MCIM_MT::PeakPasses(int t, int j) const {
    const auto i = static_cast<std::size_t>(t);
    return scan::StrongNeighbourhood(_F_1D[i], j, _F_crit[i]);
}
