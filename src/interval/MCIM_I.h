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

#include <array>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "interval/MCIM.h"
#include "numeric/MemoryNeed.h"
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
    // A locus with its support range (cM from the chromosome start).
    struct RangedLocus {
        int interval = 0;
        double pos = 0.0, start = 0.0, end = 0.0;
    };
    // Erases entry k of every list of a group of parallel lists (a trait's pair or
    // triplet lists).
    template <class Lists>
    static void EraseEach(Lists& lists, std::size_t k) {
        for (auto& l : lists)
            if (k < l.size()) l.erase(l.begin() + static_cast<std::ptrdiff_t>(k));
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
    // dominance (d1, d2) columns for trait t: per declared pair term (FixedPairTerms) the
    // product of its loci's columns (aa: a1 * a2), with environment factors that product
    // times each environment column of the trait (term after term, environment within
    // term).
    virtual void PairCoeff(int t, const dvec& a1, const dvec& d1, const dvec& a2, const dvec& d2, dmat& out) const;
    virtual void Search2D();
    virtual void EpiAmongQTL();
    // Tests the cells of rows first .. first + rows - 1 of the interval pair (u, v) of
    // trait t (rows: u's scan positions; columns: all of v's) against the trait's QTL and
    // the selector's cofactors of the pair (MCIM_I/scan.cpp): their F row after row into
    // F and, without permutations, their P into P; with permutations (the trait's
    // sequences) the permutations' largest F raise maxima. Returns the degrees of
    // freedom of the first test with the most columns entering. Safe to call from
    // several threads at once.
    virtual std::array<double, 2> ScanPair2D(int t, int u, int v, int first, int rows, const imat& sequences,
                                             double* F, double* P, dvec& maxima) const;
    virtual void EpiModelSlct();
    // The header line of trait t's "_2D_effect" table, put first in its rows.
    virtual void Out2DEffectHead(int t, int interval_width, int value_width);

    // ---- Two-dimensional scan (MCIM_I/scan.cpp) ----
    // Every trait's scan; Scan2D(t) scans trait t, the tables sized (SizeScan2D). A
    // trait that is not mapped, or whose candidates hold no pair of intervals that are
    // neither one nor adjacent, runs no test: its degrees of freedom stay 0.
    void Scan2D();
    void SizeScan2D();
    void Scan2D(int t);
    // Refuses, before the scan, grids and tests that do not fit in memory (Scan2DNeed):
    // one trait's grid at a time, every trait's when the plots keep them
    // ("_show_F_value"); nothing is needed when no trait tests a pair.
    void RequireScan2D() const;
    MemoryNeed::Need Scan2DNeed() const;
    void MakeGrid2D(int t);
    // From candidate i of trait t: the sorted first and second intervals of its group;
    // i becomes the first candidate after the group.
    void GroupCandidates(int t, int& i, ivec& first, ivec& second) const;
    // The interval pairs trait t's scan tests, in test order: per group every pair of
    // its first and second intervals that are neither one nor adjacent (a pair once per
    // group it falls in).
    std::vector<std::array<int, 2>> TestedPairs(int t) const;
    // The critical values of every trait, or of trait t: none (scan::Critical::None)
    // where no test ran.
    void CriticalValue2D();
    void CriticalValue2D(int t);
    // Frees trait t's grid cells (the plots read them, the peaks and ranges are made).
    void ReleaseGrid2D(int t);

    // Where a grid cell's F lies: per axis (two, or three for the triplet grid) and grid
    // position, its interval's place among the axis's intervals (ascending, those with
    // positions) and its offset there, and per place its interval and position count.
    struct GridIndex {
        std::array<ivec, 3> intervals, place, offset, count;
        explicit GridIndex(const imat& grid_intervals);
        // The place of an interval on an axis, -1 when it has none.
        int Place(int axis, int interval) const;
    };
    // The F of cell (r, c) of trait t's grid, nullptr for a cell no test reached.
    const double* CellF(int t, const GridIndex& g, int r, int c) const;
    // Its P at the trait's degrees of freedom; 1 for a cell no test reached.
    double CellP(int t, const GridIndex& g, int r, int c) const;

    // ---- Peaks, ranges, merging (MCIM_I/pairs.cpp) ----
    // Each rebuilds the tables of every trait, or fills those of trait t (sized).
    void PeakSearch2D(std::vector<std::array<ivec, 2>>& idx, std::vector<std::array<ivec, 2>>& intervals,
                      std::vector<std::array<dvec, 2>>& positions, bool use_threshold);
    void PeakSearch2D(int t, std::array<ivec, 2>& idx, std::array<ivec, 2>& intervals,
                      std::array<dvec, 2>& positions, bool use_threshold) const;
    void SupportRange2D();
    void SupportRange2D(int t);
    void MergeEpiLoci();
    bool MatchQTL1D(int t, int& interval, double& pos, double& start, double& end) const;
    void MatchLocus2D(int t, int& interval, double& pos, double& start, double& end) const;
    void OutAllPeaks2D();
    void OutAllPeaks2D(int t);
    // Erases trait t's pair k from every pair list (its columns too, when they are made).
    void RemovePair(int t, std::size_t k);
    // The QTL selection after the pair search: stepwise among the QTL that are no pair
    // locus, at 1 - (1 - "_SL_QTL")^(1/k) for k QTL, with the pair loci's QTL in the
    // background; those not kept leave. A pair's loci keep their main effects.
    void SelectQTL2D();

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

    // The columns PairCoeff takes of a locus of trait t: its additive column into a, its
    // dominance column into d (left empty in the models without dominance, DomCoeff).
    void LocusColumns(int t, int interval, double pos, dvec& a, dvec& d) const;

protected:
    // Lets match(interval, pos, start, end) move every locus of a trait's pairs (N = 2)
    // or triplets (N = 3), locus after locus of each in turn. The match works on a copy,
    // written back after it, so that it reads the lists as they were before it.
    template <std::size_t N, class Match>
    static void SnapLoci(std::array<ivec, N>& iv, std::array<dvec, N>& pos, std::array<dvec, 2 * N>& range,
                         Match match) {
        for (std::size_t k = 0; k < iv[0].size(); ++k)
            for (std::size_t l = 0; l < N; ++l) {
                int interval = iv[l][k];
                double p = pos[l][k], start = range[2 * l][k], end = range[2 * l + 1][k];
                match(interval, p, start, end);
                iv[l][k] = interval;
                pos[l][k] = p;
                range[2 * l][k] = start;
                range[2 * l + 1][k] = end;
            }
    }
    // The pair terms the scan, the selections and the estimation fit, in the order of
    // their columns: aa here.
    virtual const std::vector<PairTerm>& FixedPairTerms() const;
    std::vector<TermTables> PairTables();
    // The QTL, then the pairs with their pair terms.
    std::vector<EffectGroup> EffectGroups() override;
    bool HasEffectRows(int t) const override;
    void OutTraitPlots(std::ostream& os, int t, bool selector_plot, bool qtl_plot) override;
    void OutInteractionBlocks(std::ostream& os, int t) override;
    std::vector<ShareCells> VarCompCells(int t) const override;
};
