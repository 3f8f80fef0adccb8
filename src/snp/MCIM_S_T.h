#pragma once
// The SNP engine with additive-by-additive-by-additive triplets (model code 8): the
// pair engine's one- and two-dimensional scans followed by a three-dimensional scan.
// Per trait the candidate triplets (every triplet of the genome with "3D" after the
// population's "T", else the triplets grown from the trait's epistatic pairs) are
// tested, each with its product column a1*a2*a3 against the trait's background, its
// one-dimensional QTL and its pairs; critical values come from the permutations'
// maxima or the false-discovery-rate rule, peaks from the grid of triplets, support
// ranges from walks along each of the three SNP axes. Then the triplets among the
// loci already found, the merging of triplet SNPs onto those loci, the final
// selection and the kept triplets' columns.
//
// A triplet's test leaves out the observations untyped at any of its SNPs (or at a
// QTL or pair SNP), exactly: the trait's background, and with permutations its one set
// of permuted residuals, are formed once per trait and every test corrects them for
// its own few left-out observations. Only the tested triplets hold an F (one float
// each): the exhaustive list is numbered by formula, never stored as a dense cube.
//
// The engine's parts: MCIM_S_T.cpp (class, search, lists), MCIM_S_T/scan.cpp (the
// scan on the CPU threads), MCIM_S_T/detect.cpp (critical values, peaks, ranges),
// MCIM_S_T/select.cpp (triplets among the loci, merging, selection, columns),
// MCIM_S_T/effects.cpp (effects and heritabilities), MCIM_S_T/report.cpp (the report).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ftest/Hend3_Permu.h"
#include "scan/GenotypeCodes.h"
#include "scan/Peaks.h"
#include "snp/MCIM_S_I.h"
#include "scan/PairScan.h"
#include "snp/TripletList.h"


class MCIM_S_T : public virtual MCIM_S_I {
public:
    MCIM_S_T(const data* d, const RunSettings& s) : MCIM_S(d, s), MCIM_S_I(d, s) { _model = 8; }
    ~MCIM_S_T() override = default;

    // ---- the engine interface ----
    void Search() override;
    int TripletNum(int t) override;

    // ---- triplet interface ----
    // Replaces out by the test columns of the triplet of SNPs s1, s2, s3 for trait t,
    // from their additive columns (here the product of the three), and returns the
    // observations missing a genotype at any of the three SNPs.
    virtual ivec TripletCoeff(int t, int s1, int s2, int s3, const dvec& a1, const dvec& a2, const dvec& a3,
                              dmat& out);

    // ---- three-dimensional scan ----
    void Search3D();
    // The candidate triplets of every trait.
    void TripletLists(std::vector<TripletList>& lists);
    void Scan3D();
    // The pair engine's memory and, when every triplet is scanned, the 3D scan's for every
    // trait.
    void RequireMemory() const override;
    // The memory of the 3D scan of triplets triplets for traits traits.
    MemoryNeed::Need TripletScanNeed(double triplets, double traits) const;
    void Scan3DTrait(int t, const imat& sequences);
    // The scan of the triplets typed everywhere, run by run of triplets
    // sharing their first two SNPs (MCIM_S_T/scan.cpp), each triplet's F and degrees of
    // freedom to keep (from any thread); the numbers of the triplets with a missing
    // genotype are appended to host, ascending.
    using KeepTriplet = std::function<void(std::size_t k, double F, const TestDF& df)>;
    void Scan3DRuns(int t, const scan::GenotypeCodes& codes, const Hend3_Permu& permu,
                    std::vector<std::size_t>& host, const KeepTriplet& keep);
    // The triplet tests of trait t: the trait's design, its 1D QTL and its pairs as
    // background, the trait and its permuted copies (none without permutations) as the
    // rows every test is made against.
    std::unique_ptr<Hend3_Permu> NewTripletPermu(int t);
    // The observations left out of every triplet test of trait t: those untyped at a
    // QTL or at a SNP of a pair.
    const ivec& PairDrop(int t) const;

    // ---- critical values, peaks, ranges (MCIM_S_T/detect.cpp) ----
    void CriticalValue3D();
    // Per trait three lists of grid positions and three of SNPs; with use_critical the
    // cells must pass the critical value.
    void PeakSearch3D(std::vector<imat>& cells, std::vector<imat>& snps, bool use_critical);
    void SupportRange3D();

    // ---- triplets among the loci, merging, selection, columns (MCIM_S_T/select.cpp) ----
    // Triplets of each pair with a third locus of the trait's model (a 1D QTL or a pair
    // SNP neither in nor next to the pair), chosen by forward selection against the
    // trait's QTL and pairs; appended to the trait's triplets.
    void TriAmongQtl();
    // Moves triplet SNPs onto the loci of the model whose ranges meet theirs, then drops
    // triplets holding a SNP twice and, of equal triplets, all but the last.
    void MergeTriLoci();
    // Replaces the SNP and its range by those of the first 1D QTL of trait t on its
    // chromosome whose range meets it; tells whether there was one.
    bool SnapToQtl(int t, int& snp, int& start, int& end);
    // ... by the first pair SNP on its chromosome whose range meets it and is narrower.
    bool SnapToPair(int t, int& snp, int& start, int& end);
    // ... by every triplet SNP in turn on its chromosome whose range meets the current
    // one and is narrower.
    void SnapToTriplet(int t, int& snp, int& start, int& end);
    // Forward selection among each trait's triplets (two or more) at "_SL_marker".
    void TriModelSlct();
    // The kept triplets' columns, and each trait's observations left out of its effect
    // model (untyped at a SNP of a QTL, pair or triplet).
    void TripletColumns();
    // One console line per trait naming its triplets.
    void OutTripletsFound() const;
    // The columns of trait t's triplet of SNPs s; returns the observations untyped at
    // one of them.
    ivec TripletCoeffOf(int t, const std::array<int, 3>& s, dmat& out);
    // The positions among the candidates (column lists over the trait's observations)
    // that forward selection at the level keeps against trait t's design, QTL and pairs,
    // all without the observations in drop; ascending.
    ivec SelectTriplets(int t, std::vector<dmat> candidates, const ivec& drop, double level);
    // F and P of the tested triplet k of trait t.
    double TripletF(int t, std::int64_t k) const;
    double TripletP(int t, std::int64_t k) const;
    // The blocks of grid axis d (0, 1, 2): chromosomes on axis 3 and, with the
    // exhaustive scan, on all three; otherwise runs of consecutive SNPs on axes 1, 2.
    scan::Blocks AxisBlocks(int t, int d) const;

    // ---- effects, heritability, report (MCIM_S_T/effects.cpp, MCIM_S_T/report.cpp) ----
    // One mixed model per trait with its QTL, pairs and triplets as three random
    // factors (each present only with its loci), on the observations typed at every
    // SNP of the model.
    void EstimateEffects(int precision) override;
    // The report of MCIM_S with the triplet blocks: the plots after the pairs' plots,
    // the "_3D_effects" texts after the pair texts.
    void OutPlotInteraction(std::ostream& os) override;
    void OutPlotEpistasis(int t, std::ostream& os) override;
    bool TripletRowsShown(int t) const override;
    void Out3DTexts(std::ostream& os, int t) override;
    void OutTables(int precision, int width) override;
    void OutVarComp(int precision, int width) override;
    void Out3DTables(int precision, int width);
    void Out3DEffect(std::ostream& os, int t, int precision);
    virtual void Out3DEffectHead(std::ostream& os, int t, int name_width, int cell_width);
    void Out3DHeritability(std::ostream& os, int t, int width);
    void OutAllPeaks3D();
    void OutPlotIntervalTriplet(std::ostream& os);
    void OutPlotTriplet(int t, std::ostream& os);

    // ---- three-dimensional scan tables, one entry per trait ----
    std::vector<TripletList> _triplet_list;
    // F of every candidate triplet, in triplet order.
    std::vector<std::vector<float>> _F_3D;
    // Without permutations: P of every candidate triplet, in triplet order.
    std::vector<dvec> _P_3D;
    dvec _df1_3D, _df2_3D;
    dvec _crit_3D;
    std::vector<imat> _peak_cell_3D, _all_peak_cell_3D, _all_peak_triplet;
    ivec _triplet_num;
    // Printed rows: per trait the number of triplet rows of "_3D_effects".
    ivec _triplet_shown;
    std::vector<std::string> _text_3D, _all_peaks_3D_text;

protected:
    // The pair factor (the pair engine's), then the triplet factor; the triplets' part
    // of V(P) and their shares of it after the pairs'.
    // The tables of the triplets' effects (aaa, and by environment aaae).
    TermTables TripletTables();
    void PushEpiFactors(mixed_model& model, int t) override;
    void TakeEpiEffects(mixed_model& model, int t) override;
    int EpiFactorNum(int t) const override;
    void CalcuPairVar(int t) override;
    void NormPairVar(int t) override;
};
