// Effects of the QTL and pairs, the pairs' variance shares, "_2D_heritability" and the
// "_variance_components" block of the pair engines.
#include "interval/MCIM_I.h"

void MCIM_I::EstimateEffects(int precision) { MCIM::EstimateEffects(precision); }

void MCIM_I::CalcuHeritability(int t, const dvec& components) { MCIM::CalcuHeritability(t, components); }

void MCIM_I::CalcuEpiVar(int) {}

void MCIM_I::CalcuEpiHeritability(int) {}

void MCIM_I::Out1DHeritability(int precision, int width) { MCIM::Out1DHeritability(precision, width); }

void MCIM_I::OutVarComp(int precision, int width) { MCIM::OutVarComp(precision, width); }

std::vector<MCIM::ShareCells> MCIM_I::VarCompCells(int t) const { return MCIM::VarCompCells(t); }
