#pragma once
// The marker-interval engine with additive-by-additive epistasis between pairs of
// loci, for two-founder populations without dominance (DH, RIL, backcrosses, BxFy) in
// one environment, and the base of every interval engine with pairs.
//
// After the core's one-dimensional search (Search1D) the pair search (Search2D) runs:
// with "_2D_scan" the selector's interval-pair analysis proposes candidate interval
// pairs, a partial two-dimensional scan tests the pair columns of every grid cell of
// the candidates against the trait's one-dimensional QTL and the selector's pair
// cofactors, critical values, peaks and support ranges on both axes follow, the pairs
// among the one-dimensional QTL are added, the loci are merged onto QTL and onto one
// another, and a stepwise selection keeps the pairs; without it pairs are sought among
// the one-dimensional QTL alone. The estimation fits every QTL's additive column and
// every pair's aa column in one mixed model, and the report gains the pair sections.
//
// What a pair model changes is its pair terms: PairCoeff (the scan's and the
// selection's columns of a pair), FixedPairTerms (the terms the estimation fits) and
// Out2DEffectHead; the search, the peaks, the estimation runner and the report are
// shared by every engine with pairs.
//
// The engine's parts: MCIM_I.cpp (class, search driver, pair interface),
// MCIM_I/scan.cpp (grid, the partial 2D scan, critical values), MCIM_I/pairs.cpp
// (peaks, support ranges, merging of pair loci, pairs among QTL, the final selection,
// "_all_peaks_2D"), MCIM_I/estimate.cpp (pair effects, heritabilities, variance
// components), MCIM_I/report.cpp (the pair sections of the report, the genotype
// enumeration of the prediction).

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "interval/MCIM.h"
#include "scan/PairTerms.h"

class MCIM_I : public virtual MCIM {
public:
    MCIM_I(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct);
    ~MCIM_I() override;

    // Two loci are one locus when they lie in the same interval at positions less than
    // this apart (cM): the one rule by which QTL and pair loci are united.
    static constexpr double kLocusTolerance = 1e-6;
    static bool SameLocus(int interval_a, double pos_a, int interval_b, double pos_b) {
        return interval_a == interval_b && std::fabs(pos_a - pos_b) < kLocusTolerance;
    }

    // ---- The core's slots ----
    // Search1D, then Search2D.
    void Search() override;
    int EpiPairNum(int t) const override;
    void EstimateEffects(int precision) override;
    void CalcuHeritability(int t, const dvec& components) override;
    // The core's "_1D_heritability", then "_2D_heritability": the shares of every pair
    // with an effect row.
    void Out1DHeritability(int precision, int width) override;
    void EnumGenotypes() override;

    // ---- Pair interface ----
    // Replaces out by the test columns of a pair from its loci's additive (a1, a2) and
    // dominance (d1, d2) columns for trait t: here the aa column a1 * a2.
    virtual void PairCoeff(int t, const dvec& a1, const dvec& d1, const dvec& a2, const dvec& d2, dmat& out) const;
    virtual void Search2D();
    virtual void EpiAmongQTL();
    // Tests every grid cell of the interval pair (u, v) of trait t (MCIM_I/scan.cpp).
    virtual void ScanPair2D(int t, int u, int v, const imat& sequences);
    virtual void EpiModelSlct();
    // The header line of trait t's "_2D_effect" table, put first in its rows.
    virtual void Out2DEffectHead(int t, int interval_width, int value_width);

    // ---- Two-dimensional scan (MCIM_I/scan.cpp) ----
    void Scan2D();
    void MakeGrid2D(int t);
    // From candidate i of trait t: the sorted first and second intervals of its group;
    // i becomes the first candidate after the group.
    void GroupCandidates(int t, int& i, ivec& first, ivec& second) const;
    void CriticalValue2D();

    // ---- Peaks, ranges, merging (MCIM_I/pairs.cpp) ----
    void PeakSearch2D(std::vector<std::array<ivec, 2>>& idx, std::vector<std::array<ivec, 2>>& intervals,
                      std::vector<std::array<dvec, 2>>& positions, bool use_threshold);
    void SupportRange2D();
    void MergeEpiLoci();
    bool MatchQTL1D(int t, int& interval, double& pos, double& start, double& end) const;
    void MatchLocus2D(int t, int& interval, double& pos, double& start, double& end) const;
    void OutAllPeaks2D();

    // ---- Effects and heritability of pairs (MCIM_I/estimate.cpp) ----
    // The column of a pair term of trait t's pair k: the product of its loci's columns
    // of the term's factors (aa: both additive).
    void PairTermCoeff(PairTerm term, dvec& out, int t, int k) const;
    // The locus cells of both loci of trait t's pair k with their support ranges.
    void OutPairRowCells(int t, int k, std::ostream& os, int interval_width) const;
    // Adds the variances of trait t's significant pair effects to V(P): per pair and term
    // the effect squared times the variances of its two loci's coefficients (aa^2 vA^2),
    // per environment k the same with the environment's variances (aae_k^2 wA(k)^2),
    // entry 0 their sum.
    void CalcuEpiVar(int t);
    // Divides them by V(P): h^2(I) sums every pair term, h^2(A+AA) adds the aa terms to
    // h^2(A) (with environments h^2(IE) and h^2(AE+AAE) alike from entries 0).
    void CalcuEpiHeritability(int t);

    // ---- Report (MCIM_I/report.cpp) ----
    void OutPlotEpistasis(int t, std::ostream& os) const;

protected:
    // The pair terms the estimation fits, in the order of their columns: aa here.
    virtual std::vector<PairTerm> FixedPairTerms() const;
    std::vector<TermTables> PairTables();
    // The QTL, then the pairs with their pair terms.
    std::vector<EffectGroup> EffectGroups() override;
    bool HasEffectRows(int t) const override;
    void OutTraitPlots(std::ostream& os, int t, bool selector_plot, bool qtl_plot) override;
    void OutInteractionBlocks(std::ostream& os, int t) override;
    std::vector<ShareCells> VarCompCells(int t) const override;
};
