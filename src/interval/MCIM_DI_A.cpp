// The dominance epistasis engines: MCIM_DI_A (a, d, aa) and MCIM_DI_B (a, d, aa, ad,
// da, dd with the pairs' heterosis).
#include "interval/MCIM_DI_A.h"

#include "interval/MCIM_DI_B.h"
#include "base/BuildFamily.h"
#include "interval/TraitEntry.h"

// Wraps the pair engine's estimation in the heterosis steps, sorts a trait's heritability shares
// into totals and groups, and adds the epistasis plot and the pairs' heterosis text to the report.
// MCIM is a virtual base, so the most derived constructor builds it and hands it the selector,
// while the parts receive nullptr. MCIM_DI_B reuses all of this and changes only the list of pair
// terms and the flag that counts pairs in the heterosis.
MCIM_DI_A::MCIM_DI_A(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct)
    : MCIM(pData, settings, std::move(slct)), MCIM_D(pData, settings, nullptr), MCIM_I(pData, settings, nullptr) {}

MCIM_DI_A::~MCIM_DI_A() = default;

void MCIM_DI_A::EstimateEffects(int precision) {
    // The tables are sized before the estimation and written as texts after it, so these three
    // calls must keep their order.
    SizeHeterosisTables();
    MCIM_I::EstimateEffects(precision);
    OutHeterosisTexts();
}

std::vector<MCIM::ShareCells> MCIM_DI_A::VarCompCells(int t) const {
    const auto i = static_cast<std::size_t>(t);
    // A run with one environment gets no environment cells even if the engine declares the
    // factors.
    const bool env = _env_num > 1 && EnvironmentFactors();
    ShareCells totals{{"h^2(A+D)", _h2_A.at(i) + _h2_D.at(i)}};
    if (env) totals.push_back({"h^2(AE+DE)", _h2_AE.at(i) + _h2_DE.at(i)});
    totals.push_back({"h^2(I)", _h2_I.at(i)});
    if (env) totals.push_back({"h^2(IE)", _h2_IE.at(i)});
    totals.push_back({"V(e)/V(P)", _ve_share.at(i)});
    // Entry 0 of a row list is its header line, so only a size above 1 means that an effect was
    // written.
    const bool qtl = EntryOf(_eff_1D_rows, i).size() > 1, pairs = EntryOf(_eff_2D_rows, i).size() > 1;
    ShareCells parts;
    if (qtl) parts.insert(parts.end(), {{"h^2(A)", _h2_A[i]}, {"h^2(D)", _h2_D[i]}});
    if (pairs) parts.insert(parts.end(), {{"h^2(I)", _h2_I[i]}, {"h^2(A+AA)", _h2_A_AA.at(i)}});
    if (env && qtl) parts.insert(parts.end(), {{"h^2(AE)", _h2_AE[i]}, {"h^2(DE)", _h2_DE[i]}});
    if (env && pairs) parts.insert(parts.end(), {{"h^2(IE)", _h2_IE[i]}, {"h^2(AE+AAE)", _h2_AE_AAE.at(i)}});
    return {totals, parts};
}

void MCIM_DI_A::OutTraitPlots(std::ostream& os, int t, bool selector_plot, bool qtl_plot) {
    MCIM::OutTraitPlots(os, t, selector_plot, qtl_plot);
    if (qtl_plot && _settings.scan_2d && kFamily.trait_plots) OutPlotEpistasis(t, os);
}

void MCIM_DI_A::OutInteractionBlocks(std::ostream& os, int t) {
    MCIM_I::OutInteractionBlocks(os, t);
    // The text table stays empty in an engine that keeps no pair heterosis, hence the test before
    // indexing it.
    if (EpiPairNum(t) > 0 && !_epi_het_txt.empty()) os << EntryOf(_epi_het_txt, static_cast<std::size_t>(t)) << "\n";
}

MCIM_DI_B::MCIM_DI_B(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct)
    : MCIM(pData, settings, std::move(slct)), MCIM_D(pData, settings, nullptr), MCIM_I(pData, settings, nullptr),
      MCIM_DI_A(pData, settings, nullptr) {
    // Set in the body because a base class's member cannot stand in this initializer list.
    _pair_heterosis = true;
}

MCIM_DI_B::~MCIM_DI_B() = default;

const std::vector<PairTerm>& MCIM_DI_B::FixedPairTerms() const { return PairTermList(true); }
