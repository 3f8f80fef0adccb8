// The estimation steps of the run: QTL effects with their report rows, heritabilities
// and variance components, superior genotypes and individual genotypic values. Here
// they put each trait's QTL in genome order and size the report texts, which stay
// empty: the report then shows the scan's results (plots, all peaks, configuration)
// and no effect table.
#include "interval/MCIM.h"

void MCIM::EstimateEffects(int) {
    const auto T = static_cast<std::size_t>(_trait_num);
    _qtl_num.assign(T, 0);
    _eff_1D_rows.assign(T, {});
    _eff_1D_blocks.assign(1, std::vector<Lines>(T));
    _herit_1D_txt.assign(T, {});
    _var_comp_txt.assign(T, {});
    for (int t = 0; t < _trait_num; ++t) {
        _qtl_num[static_cast<std::size_t>(t)] = static_cast<int>(_qtl_interval[static_cast<std::size_t>(t)].size());
        SortQTL(t);
    }
}

void MCIM::Out1DEffectHead(int, int, int) {}

void MCIM::CalcuHeritability(int, const dvec&) {}

void MCIM::CalcuCoeff() {}

void MCIM::Out1DHeritability(int, int) {}

void MCIM::OutVarComp(int, int) {}

void MCIM::PredictSuperior() { OutSuperior(0, 0); }

void MCIM::EnumGenotypes() {}

void MCIM::InitPrediction() {}

void MCIM::DropInsignificant() {}

void MCIM::OutSuperior(int, int) { _superior_txt.assign(static_cast<std::size_t>(_trait_num), {}); }

void MCIM::EstimateIndividuals() { OutIndividuals(0, 0); }

void MCIM::InitIndividuals() {}

void MCIM::OutIndividuals(int, int) { _ind_txt.assign(static_cast<std::size_t>(_trait_num), {}); }
