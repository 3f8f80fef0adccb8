// The pair sections of the report and the genotype enumeration of the prediction.
#include "interval/MCIM_I.h"

void MCIM_I::Out2DEffectHead(int, int, int) {}

void MCIM_I::OutPlotEpistasis(int, std::ostream&) const {}

bool MCIM_I::HasEffectRows(int t) const { return MCIM::HasEffectRows(t); }

void MCIM_I::OutTraitPlots(std::ostream& os, int t, bool selector_plot, bool qtl_plot) {
    MCIM::OutTraitPlots(os, t, selector_plot, qtl_plot);
}

void MCIM_I::OutInteractionBlocks(std::ostream& os, int t) { MCIM::OutInteractionBlocks(os, t); }

void MCIM_I::EnumGenotypes() { MCIM::EnumGenotypes(); }
