#pragma once
// The marker-interval engine with three-locus epistasis: the additive effect of every
// QTL, the aa effect of every epistatic pair and the aaa effect of every triplet of
// loci, for two-founder populations without dominance (DH, RIL, backcrosses, BxFy) in
// one environment.
//
// After the pair engine's searches (Search1D, Search2D) the triplet search (Search3D)
// runs. When the data file asks for the three-dimensional scan ("T 3D", with
// "_2D_scan"), the selector's triplet analysis proposes candidate interval triples, a
// partial 3D scan tests the aaa column of every grid cell of the tested triples against
// the trait's QTL, its pairs and the selector's triplet cofactors, and critical values,
// peaks, support ranges, the triplets among the loci found, the merging of triplet
// loci and a stepwise selection follow. Without it the triplets are sought among the
// loci found alone: every pair with a third locus, a QTL or another pair's locus.
//
// The estimation declares the triplets as one more group of terms (aaa), so the core's
// runner fits, reads back and writes them; the report gains "_3D_effect",
// "_3D_heritability", "_all_peaks_3D" and "_plot_triplet", and the predictions use the
// triplets' loci and effects.
//
// The engine's parts: MCIM_T.cpp (class, search driver, triplet interface),
// MCIM_T/scan.cpp (grid, the partial 3D scan, critical values), MCIM_T/triplets.cpp
// (peaks, support ranges, triplets among loci, merging, selection, "_all_peaks_3D"),
// MCIM_T/estimate.cpp (triplet effects, heritabilities, variance components),
// MCIM_T/report.cpp (report blocks, configuration, genotype enumeration).

#include <array>
#include <memory>
#include <ostream>
#include <vector>

#include "interval/MCIM_I.h"
#include "numeric/MemoryNeed.h"

class MCIM_T : public MCIM_I {
public:
    MCIM_T(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct);
    ~MCIM_T() override;

    // ---- The core's slots ----
    // Search1D, Search2D, then Search3D.
    void Search() override;
    int TripletNum(int t) const override;
    void EstimateEffects(int precision) override;
    void CalcuHeritability(int t, const dvec& components) override;
    // The pair engine's heritability texts, then "_3D_heritability".
    void Out1DHeritability(int precision, int width) override;
    void EnumGenotypes() override;
    std::ostream& OutConfiguration(std::ostream& os, int precision) override;

    // ---- Triplet interface ----
    // Replaces out by the test column of a triplet from its loci's additive (a) and
    // dominance (d) columns for trait t: here the aaa column a1 * a2 * a3.
    virtual void TripletCoeff(int t, const dvec& a1, const dvec& d1, const dvec& a2, const dvec& d2, const dvec& a3,
                              const dvec& d3, dmat& out) const;
    // The header line of trait t's "_3D_effect" table, put first in its rows.
    virtual void Out3DEffectHead(int t, int interval_width, int value_width);

    // ---- The triplet search ----
    void Search3D();
    // One console line per mapped trait naming its triplets ("c-i x c-j x c-k"), as the
    // SNP triplet engine does, or none.
    void AnnounceTriplets() const;

    // ---- Three-dimensional scan (MCIM_T/scan.cpp) ----
    // Sizes every trait's tables; a trait whose lists test nothing keeps degrees of
    // freedom 0 and declares no triplet.
    void SizeScan3D();
    void Scan3D(int t);
    // Refuses, before the scan, tested cells that do not fit in memory: one trait's at a
    // time, every trait's when the plots keep them ("_show_F_value").
    void RequireScan3D() const;
    MemoryNeed::Need Scan3DNeed() const;
    void MakeGrid3D(int t);
    // From candidate i of trait t: the sorted axis lists of its group (candidates whose
    // axis-0 intervals rise by at most 1 from one to the next); i becomes the first
    // candidate after the group.
    void GroupCandidates3D(int t, int& i, std::array<ivec, 3>& axes) const;
    // The interval triples trait t's scan tests, in test order: per group every triple
    // of its axis lists whose intervals are neither one nor adjacent (r - q > 1, s - r > 1).
    std::vector<std::array<int, 3>> TestedTriples(int t) const;
    // Tests the cells of axis-0 rows first .. first + rows - 1 of the triple (q, r, s) of
    // trait t (the other two axes whole, axis 2 fastest) against the trait's QTL, pairs
    // and the selector's cofactors of the triple: their F into F and, without
    // permutations, their P into P; with permutations the permutations' largest F raise
    // maxima. Returns the degrees of freedom of the first test with the most columns
    // entering. Safe to call from several threads at once.
    std::array<double, 2> ScanTriple3D(int t, int q, int r, int s, int first, int rows, const imat& sequences,
                                       double* F, double* P, dvec& maxima) const;
    void CriticalValue3D(int t);
    // Frees trait t's tested cells (the plots read them; peaks and ranges are made).
    void ReleaseGrid3D(int t);

    // Where a grid cell's F lies: per axis its interval's place and offset (GridIndex),
    // and the tested blocks of interval places, ascending.
    struct Grid3D {
        GridIndex index;
        const std::vector<std::array<int, 3>>* blocks = nullptr;
        explicit Grid3D(const imat& grid_intervals) : index(grid_intervals) {}
    };
    Grid3D GridOf(int t) const;
    // The F of cell (x, y, z) of trait t's grid, nullptr for a cell no test reached.
    const float* CellF3D(int t, const Grid3D& g, int x, int y, int z) const;
    // Its P at the trait's degrees of freedom; 1 for a cell no test reached.
    double CellP3D(int t, const Grid3D& g, int x, int y, int z) const;

    // ---- Peaks, ranges, triplets among loci, merging (MCIM_T/triplets.cpp) ----
    // The peaks of trait t's grid (grid indices, intervals, positions per axis) in cell
    // order; with the threshold a peak reaches the trait's critical F.
    void PeakSearch3D(int t, std::array<ivec, 3>& idx, std::array<ivec, 3>& intervals, std::array<dvec, 3>& positions,
                      bool use_threshold) const;
    void SupportRange3D(int t);
    void TriAmongQTL();
    void MergeTriLoci();
    bool MatchPairLocus(int t, int& interval, double& pos, double& start, double& end) const;
    void MatchLocus3D(int t, int& interval, double& pos, double& start, double& end) const;
    void TriModelSlct();
    void OutAllPeaks3D(int t, const std::array<ivec, 3>& idx, const std::array<ivec, 3>& intervals,
                       const std::array<dvec, 3>& positions);
    // Erases trait t's triplet k from every triplet list.
    void RemoveTriplet(int t, std::size_t k);
    // The aaa column of trait t's triplet k.
    void TripletColumn(int t, std::size_t k, dvec& out) const;

    // ---- Effects and heritability of triplets (MCIM_T/estimate.cpp) ----
    // The locus cells of trait t's triplet k, its loci in interval order.
    void OutTripletRowCells(int t, int k, std::ostream& os, int interval_width) const;
    // Adds the variances of trait t's significant triplet effects to V(P): aaa^2 vA^3.
    void CalcuTriVar(int t);
    // Divides them by V(P): h^2(T) and h^2(A+AA+AAA).
    void CalcuTriHeritability(int t);

    // ---- Report (MCIM_T/report.cpp) ----
    void OutPlotTriplet(int t, std::ostream& os) const;

protected:
    TermTables TripletTables();
    // The QTL, the pairs, then the triplets (aaa).
    std::vector<EffectGroup> EffectGroups() override;
    bool HasEffectRows(int t) const override;
    void OutTraitPlots(std::ostream& os, int t, bool selector_plot, bool qtl_plot) override;
    void OutInteractionBlocks(std::ostream& os, int t) override;
    std::vector<ShareCells> VarCompCells(int t) const override;

    std::vector<std::vector<Lines>> _eff_3D_blocks;
};
