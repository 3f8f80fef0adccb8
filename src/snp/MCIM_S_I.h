#pragma once
// The SNP engine with additive-by-additive epistasis between pairs of SNPs (model
// code 4). Its genome scan is the one-dimensional scan of MCIM_S followed by a
// two-dimensional scan: per trait the candidate SNP pairs (every pair with "_2D_scan",
// else the pairs of the SNPs inside the one-dimensional QTL's support ranges), an F
// test of each pair's interaction column against the trait's background with its
// one-dimensional QTL, critical values, peaks of the pair grid, support ranges on both
// SNP axes, the pairs forward selection finds among the one-dimensional QTL, the
// merging of pairs that point at the same loci, and the design columns of the kept
// pairs; then the joint selection of QTL and pairs. The estimation fits the trait's
// QTL and its pairs (one random factor of additive-by-additive columns) in one mixed
// model, and the report gains the pair sections.
//
// The pair's column is tested with the background taken out of it as well as out of
// the trait, on every path (CPU threads, devices, without permutations); an observation
// untyped at either SNP of a pair, or at a one-dimensional QTL, is left out of that
// pair's test. The engine's parts: MCIM_S_I.cpp (class, search, pair lists),
// MCIM_S_I/scan.cpp (the scan on CPU threads), MCIM_S_I/scan_gpu.cpp (the scan on the
// devices), MCIM_S_I/pairs.cpp (critical values, peaks, ranges, selection, merging,
// the joint selection), MCIM_S_I/effects.cpp (pair effects, heritabilities, variance
// components), MCIM_S_I/report.cpp (the pair sections of the report).
//
// The other epistasis and triplet engines derive from this class and change the pair
// interface (PairCoeff and the report's pair writers).

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "ftest/Hend3_ST.h"
#include "scan/GenotypeCodes.h"
#include "scan/Peaks2D.h"
#include "snp/MCIM_S.h"
#include "snp/PairGrid.h"
#include "scan/PairTerms.h"

class Hend3_Permu;

class MCIM_S_I : public virtual MCIM_S {
public:
    MCIM_S_I(const data* d, const RunSettings& s) : MCIM_S(d, s) { _model = 4; }
    ~MCIM_S_I() override = default;

    // ---- the engine interface ----
    void Search() override;
    int EpiPairNum(int t) override;
    void EstimateEffects(int precision) override;
    void OutVarComp(int precision, int width) override;
    void Out2DTables(int precision, int width) override;
    void OutPlotInteraction(std::ostream& os) override;
    void OutPlotEpistasis(int t, std::ostream& os) override;

    // ---- pair interface ----
    // The pair's terms: aa here; the dominance engines with high-order epistasis add ad,
    // da and dd.
    virtual std::vector<PairTerm> PairTerms() const { return {PairTerm::aa}; }
    // Replaces out by the test columns of the pair of SNPs s1 and s2 for trait t (each
    // pair term's product of the SNPs' columns, with environment terms times every
    // environment column of the trait; term after term, environment within term) and
    // returns the observations missing a genotype at either SNP.
    virtual ivec PairCoeff(int t, int s1, int s2, dmat& out);
    // Test columns per pair of trait t: what the scan's buffers hold per pair.
    virtual int PairColumns(int t) const;
    // The scan's test columns of the pair of SNPs s1 and s2 from trait t's packed codes
    // (the same columns PairCoeff gives): every path of the scan (devices, CPU threads,
    // without permutations) tests these.
    virtual void ScanColumns(int t, const scan::GenotypeCodes& codes, int s1, int s2, dmat& out) const;

    // ---- two-dimensional scan ----
    // Trait t's packed codes (MCIM_S::PackCodes) of every SNP, at its own index.
    scan::GenotypeCodes PairCodes(int t);
    void Search2D();
    // The candidate pairs of every trait.
    void PairList(std::vector<PairGrid>& list);
    void Scan2D();
    void Scan2DTrait(int t, const imat& sequences);
    // The 1D scan's memory and, when every pair is scanned, the 2D scan's for every trait.
    void RequireMemory() const override;
    // The memory of the 2D scan of pairs pairs for traits traits.
    MemoryNeed::Need PairScanNeed(double pairs, double traits) const;
    // The scan of the pairs typed everywhere, run by run of pairs sharing their first
    // SNP (MCIM_S_I/scan.cpp), each pair's F and degrees of freedom to keep (from any
    // thread); the numbers of the pairs with a missing genotype are appended to host,
    // ascending.
    using KeepPair = std::function<void(std::size_t k, double F, const TestDF& df)>;
    void Scan2DRuns(int t, const scan::GenotypeCodes& codes, const Hend3_Permu& permu, ivec& host,
                    const KeepPair& keep);
    // Whether the scan's test columns are the product of the two SNPs' codes, or that
    // product by environment (the runs by first SNP rely on it): not with high-order
    // terms.
    virtual bool ScanByProducts() const { return PairTerms().size() == 1; }
    // The tests of trait t's pairs: the trait's design and its 1D QTL as background, the
    // trait and its permuted copies (none for 0 permutations) as the rows every test is
    // made against.
    std::unique_ptr<Hend3_Permu> NewPairFTest(int t, int permutations);
    // The observations left out of every pair test of trait t: those missing a
    // genotype at one of its one-dimensional QTL.
    const ivec& QtlDrop(int t) const;
    // The device path of a trait's permutation scan (MCIM_S_I/scan_gpu.cpp): with at
    // least one CUDA device, tests on the devices every pair on the observations typed
    // at both SNPs and at the QTL, puts the numbers of the pairs a device test cannot
    // take (more rows left out than it takes, codes outside the packed range) in host
    // and returns true; returns false (testing nothing) without a device or when no
    // batch fits the devices' memory.
    bool Scan2DDevices(int t, const scan::GenotypeCodes& codes, Hend3_Permu& permu, ivec& host);

    // ---- critical values, peaks, ranges, selection, merging (MCIM_S_I/pairs.cpp) ----
    void CriticalValue2D();
    void PeakSearch2D(std::vector<imat>& cells, std::vector<imat>& pairs, bool use_critical);
    void SupportRange2D();
    void PairModelSlct();
    void MergePairs();
    // Replaces the SNP and its range by a 1D QTL of trait t on its chromosome whose
    // range meets it; tells whether there was one.
    bool MergeWithQtl(int t, int& snp, int& start, int& end);
    // Replaces the SNP and its range by the narrowest range of the trait's pairs on its
    // chromosome that meets it (a later one on equal width).
    void MergeWithPairs(int t, int& snp, int& start, int& end);
    // Joins the pairs' SNPs to the trait's QTL and keeps the pairs that a selection
    // among all of them, with every QTL in the background, chooses.
    void EpiModelSlct();
    void PairCoeffAll();
    // _pair_num: the number of pairs of every trait.
    void CountPairs();
    // One console line per trait naming its pairs after the merge.
    void OutPairsFound() const;

    // F and P of cell (r, c) of trait t's grid (F 0 and P 1 for an untested cell).
    double CellF(int t, int r, int c) const;
    double CellP(int t, int r, int c) const;
    // The blocks of the grid's rows (chromosomes with "_2D_scan", else runs of
    // consecutive SNPs) and of its columns (chromosomes).
    scan::Blocks RowBlocks(int t) const;
    scan::Blocks ColBlocks(int t) const;
    // Both axes of the grid with the SNP engines' windows.
    scan::Grid2D Axes2D(int t) const;

    // ---- pair effects and report (MCIM_S_I/effects.cpp, MCIM_S_I/report.cpp) ----
    virtual void Out2DEffect(std::ostream& os, int t, int precision);
    virtual void Out2DEffectHead(std::ostream& os, int t, int name_width, int cell_width);
    virtual void Out2DHeritability(std::ostream& os, int t, int precision, int width);
    void OutAllPeaks2D();

protected:
    void PushEpiFactors(mixed_model& model, int t) override;
    void TakeEpiEffects(mixed_model& model, int t) override;
    int EpiFactorNum(int t) const override;
    void CalcuPairVar(int t) override;
    void NormPairVar(int t) override;
    // The variance-component text of every trait: the QTL's and pairs' shares (with
    // triplets the pairs' and triplets' together, and the triplets' own), each with its
    // environment form when there are several environments.
    void OutEpiVarComp(int width, bool triplets);
    // The tables of one pair term's effects (aa: aa, and by environment aae), and of
    // every term of the model in order.
    TermTables PairTables(PairTerm term = PairTerm::aa);
    std::vector<TermTables> PairTableList();
    // Per locus k (of n) of trait t whose SNPs are snps[0][k], snps[1][k] ...: the
    // product of their columns over the trait's observations, of SNP s the column of
    // term factors[s] (additive when factors is shorter).
    dmat LocusProducts(int t, const imat& snps, std::size_t n, const std::vector<QtlTerm>& factors = {});

public:
    // ---- two-dimensional scan tables, one entry per trait ----
    std::vector<PairGrid> _pair_list;
    // F of every candidate pair, in pair order; released once the trait's ranges are
    // found unless F values are to be shown.
    std::vector<std::vector<float>> _F_2D;
    // Without permutations: P of every candidate pair, in pair order.
    std::vector<dvec> _P_2D;
    dvec _df1_2D, _df2_2D;
    dvec _crit_2D, _crit_F_2D;
    std::vector<imat> _peak_cell_2D, _pair_snp_scan, _all_peak_cell, _all_peak_pair;
    std::vector<ivec> _left_out_qtl;
    ivec _pair_num;
};
