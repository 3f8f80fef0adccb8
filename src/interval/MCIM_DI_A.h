#pragma once
// The marker-interval engine with epistasis for populations whose loci show three
// genotypes (F2, IF2, RIX) in one environment: every QTL has an additive effect a and a
// dominance effect d, every epistatic pair an additive-by-additive effect aa. It joins
// the dominance engine (QTL columns, heterosis, hybrids, its report blocks) and the
// pair engine (the pair search, its scan of the aa column, the pair tables and
// sections) over one MCIM part; the aa pairs add nothing to the heterosis.
//
// MCIM_DI_B derives from it with the full set of pair terms. Both parts are virtual
// bases, so MCIM_DIE_A joins this engine with MCIM_DE (dominance and environments) and
// holds each part once; with environment factors the variance block adds the
// environment totals.

#include <memory>
#include <ostream>
#include <vector>

#include "interval/MCIM_D.h"
#include "interval/MCIM_I.h"

class MCIM_DI_A : public virtual MCIM_D, public virtual MCIM_I {
public:
    MCIM_DI_A(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct);
    ~MCIM_DI_A() override;

    // The pair counts, the heterosis tables, the core's estimation of every declared
    // term (a and d of the QTL, the pair terms), then the heterosis texts.
    void EstimateEffects(int precision) override;

protected:
    // "h^2(A+D)", "h^2(I)", "V(e)/V(P)"; then "h^2(A)", "h^2(D)" when the trait has a QTL
    // row and "h^2(I)", "h^2(A+AA)" when it has a pair row. With environment factors
    // "h^2(AE+DE)" and "h^2(IE)" join the totals, "h^2(AE)", "h^2(DE)" and "h^2(IE)",
    // "h^2(AE+AAE)" the groups.
    std::vector<ShareCells> VarCompCells(int t) const override;
    // The plots of the build family (none in the CPU-only build).
    void OutTraitPlots(std::ostream& os, int t, bool selector_plot, bool qtl_plot) override;
    // The pair sections, then "_epistasis_heterosis" where the engine keeps it.
    void OutInteractionBlocks(std::ostream& os, int t) override;
};
