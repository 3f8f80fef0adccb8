#pragma once
// The marker-interval engine for populations whose loci show three genotypes (F2, IF2,
// RIX): every position is scanned with its additive and its dominance column (two
// numerator degrees of freedom), each QTL gets an additive effect a and a dominance
// effect d in one mixed model, the report adds the heterosis the QTL explain, and the
// prediction adds the F1 and the superior hybrids.
//
// Heterosis of a QTL, from its estimates (before insignificant effects are dropped for
// the prediction): over the mid-parent HMP(q) = d / 2, over the better parent
// HBP(q) = d / 2 - a. A trait's totals sum every QTL, significant or not. The engines
// with environment terms add per environment k HMP(qe) = de / 2 and HBP(qe) = de / 2 - ae
// (CalcuHetQE) and the totals per environment, which the writers here print when there
// are several environments. The engines with high-order epistasis add each pair's
// epistatic heterosis Hr(qq) (PairHeterosis) to both totals.
//
// The engine derives virtually from MCIM, so an engine with environment terms joins it
// with MCIM_E over one MCIM part; the heterosis-QTL engine and the epistasis engines
// with dominance derive from it too. The heterosis lists are members here, one entry
// per trait (the pair lists only for the engines with epistatic pairs).

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "interval/MCIM.h"
#include "select/mk_slct.h"

class MCIM_D : public virtual MCIM {
public:
    // An engine derived from this one builds the MCIM part itself (virtual base), so the
    // selector handed here then goes unused.
    MCIM_D(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct)
        : MCIM(pData, settings, std::move(slct)) {}
    ~MCIM_D() override;

    // The additive column, then the dominance column.
    void QtlCoeff(int t, int interval, double pos, dmat& out) const override;
    void DomCoeff(dvec& out, int t, int interval, double pos) const override;
    // The estimation of MCIM with both terms, then the heterosis blocks.
    void EstimateEffects(int precision) override;
    // Superior lines, the F1 and the superior hybrids.
    void PredictSuperior() override;

    // ---- The D-interface ----
    // Trait t's heterosis per QTL and pair (CalcuHetQTL, CalcuHetQE) and its totals: the
    // QTL's and the pairs' sums, per environment the environment's sums plus the
    // general total.
    virtual void CalcuHetSum(int t);
    // Appends HMP(q) and HBP(q) of every QTL of trait t (and the pairs' Hr(qq) with pair
    // heterosis).
    virtual void CalcuHetQTL(int t);
    // The QTL-by-environment heterosis of trait t; nothing here.
    virtual void CalcuHetQE(int t);
    // Every trait's "_QTL_heterosis" text: the QTL with a written effect row (and with
    // pair heterosis "_epistasis_heterosis").
    virtual void OutHeterosis(int precision, int width);
    // Every trait's "_heterosis" text: the totals, per environment when there are several.
    void OutHeterosisTotal();

    // ---- Heterosis of epistatic pairs (the engines with high-order epistasis) ----
    // 1 - 2r for the recombination fraction r between the loci of trait t's pair k:
    // r = 0.5 on two chromosomes; on one, r of the map function at the whole cM between
    // the loci (the whole cM between their intervals' left markers plus the loci's
    // offsets, taken whatever the loci's order), at most 0.5.
    double PairLinkage(int t, std::size_t k) const;
    // The epistatic heterosis of a pair with linkage w: (1 + w^2) / 4 dd + (w / 2 - 1) aa.
    static double PairHeterosis(double w, double aa, double dd) {
        return (1.0 + w * w) / 4.0 * dd + (w / 2.0 - 1.0) * aa;
    }
    // Appends Hr(qq) of every pair of trait t, from its estimates whatever their P-values.
    void CalcuPairHet(int t);
    // Sets Hr(qqe k) of every pair and environment of trait t from aae k and dde k.
    void CalcuPairHetByEnv(int t);
    // Every trait's "_epistasis_heterosis" text: the pairs with an effect row.
    void OutEpiHeterosis(int precision, int width);

    // Sizes the heterosis lists of every trait before the estimation.
    void SizeHeterosisTables();
    // The "_QTL_heterosis" and "_heterosis" texts after the estimation.
    void OutHeterosisTexts();

    // ---- Prediction steps ----
    // The F1's value of every trait (Qq at every QTL).
    void F1Values(dvec& out) const;
    // Ten passes of the hybrid search of every trait from start (a superior line's
    // codes): each QTL is tried as Qq and kept so when that moves the value beyond the
    // epsilon in the direction; a tie is marked "QQ/Qq", "Qq/qq" or "ALL".
    void SearchHybrids(const imat& start, dvec& values, imat& codes, int direction) const;

    // ---- Heterosis, per trait ----
    dvec _HMP_sum, _Hr_pair_sum, _HMP_total;
    dmat _HMP_env_sum, _Hr_pair_env_sum, _HMP_env_total;  // per environment
    dmat _HMP_qtl, _Hr_pair;                              // per QTL, per pair
    std::vector<dmat> _HMP_qtl_env, _Hr_pair_env;         // per QTL or pair, per environment
    dvec _HBP_sum, _HBP_total;
    dmat _HBP_env_sum, _HBP_env_total;
    dmat _HBP_qtl;
    std::vector<dmat> _HBP_qtl_env;
    std::vector<std::string> _het_txt, _qtl_het_txt, _epi_het_txt;

protected:
    std::vector<QtlTerm> FixedQtlTerms() const override;
    // The variance shares, then the trait's heterosis.
    void TraitVariances(int t, mixed_model& model) override;
    // "h^2(A+D)" (with environments "h^2(AE+DE)") and "V(e)/V(P)"; when the trait has
    // written effect rows also "h^2(A)", "h^2(D)" (and "h^2(AE)", "h^2(DE)").
    std::vector<ShareCells> VarCompCells(int t) const override;
    // "_heterosis" after the variance components, "_QTL_heterosis" after the
    // heritabilities.
    void OutVarCompBlock(std::ostream& os, int t) override;
    void Out1DBlocks(std::ostream& os, int t) override;

    // Whether the model estimates additive effects, so that HBP is known; an engine
    // without them prints "---" for every HBP.
    bool _better_parent = true;
    // Whether the model's pairs enter the heterosis (the engines with high-order
    // epistasis): CalcuHetQTL appends every pair's Hr(qq), CalcuHetQE (environment
    // engines) its Hr(qqe k), OutHeterosis writes "_epistasis_heterosis".
    bool _pair_heterosis = false;
};
