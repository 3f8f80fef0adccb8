#pragma once
// The marker-interval engine of the multi-way crosses: populations bred from four or
// eight founder lines (four-way DH, four-way RIL by selfing or sib mating, eight-way
// RIL).
//
// A putative QTL has one column per founder allele instead of the additive column of
// the two-founder engine; founders whose columns carry the same information at a
// position (they share their alleles at both flanking markers) are merged into one
// column and get one effect. The scan, critical values, QTL selection, support ranges,
// merging and the report frame are the core's; this engine adds:
//   - the founder columns of a position (QtlCoeff) and their groups, parts in
//     MCIM_MT/founders.cpp;
//   - a scan that compares positions on their P-values, as they tell different numbers
//     of founder groups apart (CompareOnP: every F on the trait's reference df);
//   - a peak rule whose candidates must also have a strong neighbourhood (PeakPasses,
//     MCIM_MT/peaks.cpp);
//   - the estimation's founder loci, declared to the core's runner as effect groups of
//     kind 0 in a multi-founder mixed model (mixed_model_MT), the effect table with one
//     "A<k>" cell triple per founder, and the variance shares from the founders'
//     genotype frequencies (MCIM_MT/estimate.cpp, MCIM_MT/cells.cpp).
// No superior genotypes are predicted: the engine's own settings turn that off.
// Founders are numbered from 0 here and from 1 in the report.

#include <memory>
#include <utility>
#include <vector>

#include "interval/MCIM.h"

class MCIM_MT : public virtual MCIM {
public:
    MCIM_MT(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct);
    ~MCIM_MT() override;

    // ---- Slots of the core ----
    // The trait's multi-founder mixed model: values, fixed columns, the replication
    // factor (two or more replications) and the environment factor; groups merge at
    // "_SL_QTL".
    std::unique_ptr<mixed_model> NewMixedModel(int t) const override;
    // The founder columns of the position, merged where founders cannot be told apart
    // (not at a marker, whose columns come one per allele-sharing group already).
    void QtlCoeff(int t, int interval, double pos, dmat& out) const override;
    // The core's local maxima (window, F of 1 unless alone, threshold) that have a strong
    // neighbourhood: the F values at the adjacent scan positions and the peak's own
    // average at least the critical value (at either end of the profile the values
    // present), in the all-peaks pass too.
    bool PeakPasses(int t, int j) const override;
    void Out1DEffectHead(int t, int interval_width, int value_width) override;
    // h^2(a) of every QTL with a row, as plain numbers.
    void Out1DHeritability(int precision, int width) override;
    // The core's individual genotypic values rest on two-founder effects: skipped with a
    // console line.
    void EstimateIndividuals() override;
    std::ostream& OutResiduals(std::ostream& os, int precision) override;

    // ---- Founder columns and groups (MCIM_MT/founders.cpp) ----
    // The columns of every founder the position tells apart, unmerged.
    void FounderCoeff(dmat& out, int t, int interval, double pos) const;
    // Pearson correlation of every two columns (NaN for a constant column).
    static dmat CalcuCorr(const dmat& columns);
    // Merges perfectly correlated columns into the lowest-numbered one (their sum) and
    // returns the founders of every remaining column; columns beyond the first F are
    // left alone.
    static imat MergeFounders(dmat& columns, int F);
    // The founder groups of a QTL's columns: merged as QtlCoeff merges them between
    // markers; at a marker the columns stay and the groups are the marker's.
    imat FounderGroups(dmat& columns, int interval, double pos) const;
    // The columns and groups of trait t's QTL k for the estimation; a QTL without columns,
    // or whose columns do not match its groups, is refused naming the trait, the interval
    // and the position.
    void QtlFounderColumns(int t, int k, dmat& columns, imat& groups) const;

    // ---- Variance coefficients and shares (MCIM_MT/estimate.cpp) ----
    // The founder x founder genotype frequencies of a population bred by the generation
    // record (codes -1 doubled haploids; 0, -2, -5 selfing), each record from the cross
    // of the first half of the founders with the second, weighted; the last record stands.
    static dmat FounderFrequencies(int F, const std::vector<ivec>& generations, const dvec& weights);
    // The frequencies collapsed on the serial groups of one QTL (sn: one serial per
    // founder): per group its block sum, and per two groups twice their cross block.
    static std::pair<dvec, dvec> GroupCoeff(const dmat& P, const ivec& sn);
    // A QTL's genetic variance: over every serial group the sum of P[i][j] b_i b_j for
    // founders i, j in it, b the estimate shown in each founder's cell (founders without
    // a serial count nowhere).
    static double QtlVariance(const dmat& P, const ivec& sn, const dvec& founder_effects);
    // The estimate shown in each founder's cell: that of the group naming the founder (0
    // for a founder no group names).
    static dvec FounderEffects(const imat& groups, const dvec& effects, int F);
    // FounderFrequencies of the data set's generation records and weights.
    dmat PopulationFrequencies() const;
    // Rebuilds _coeff_f and _coeff_fd for trait t's QTL.
    void CalcuCoeff(int t);
    // Trait t's QTL shares _a_h2 and their total _h2_A.
    void CalcuQtlVar(int t);

    // ---- Cells (MCIM_MT/cells.cpp) ----
    // One cell triple per founder (kind 0), founder pair (1) or founder-combination (2),
    // as many as serials: the estimate with its group's serial ("1.2500(2)"), standard
    // error and P-value of the group naming the cell, "---" three times for a serial of
    // -1 or a cell no group names. True when some group's P-value is below "_SL_QTL".
    bool OutEffectCells(const dvec& eff, const dvec& se, const dvec& p, const ivec& sn, std::ostream& os, int q,
                        int precision, int width, int kind) const;
    // The same for every environment in turn (value lists environment outer).
    bool OutEffectCellsGE(const dvec& eff, const dvec& se, const dvec& p, const ivec& sn, std::ostream& os, int q,
                          int precision, int width, int kind) const;
    // The cell triples of one group table (groups of one locus) on its values.
    static void FounderCells(std::ostream& os, const imat& groups, const dvec& eff, const dvec& se, const dvec& p,
                             const ivec& sn, int offset, int precision, int width);

    // ---- Tables: per trait, per QTL, one entry per effect group ----
    std::vector<dmat> _eff_f, _p_f, _se_f;
    // Of the trait being estimated, per QTL: its founder groups and each founder's serial.
    std::vector<imat> _grps_f;
    imat _grp_sn;
    // Of the trait being estimated, per QTL: coefficient per serial group, per two groups.
    dmat _coeff_f, _coeff_fd;
    int _founder_num = 0;

protected:
    std::vector<EffectGroup> EffectGroups() override;
    // The QTL-free variance components, then the QTL shares.
    void TraitVariances(int t, mixed_model& model) override;
    // Two or more replications are block factors whatever the data file says.
    bool ReplicationBlocks() const override;
    // The widest test of a locus: a marker's founder columns.
    int LocusColumns() const override;
    // Positions tell different numbers of founder groups apart: compared on P.
    bool CompareOnP() const override;
    // The group table of an effect kind (0, 1, 2).
    const std::vector<imat>& GroupsOf(int kind) const;

    // The founder-pair and founder-combination groups (kinds 1 and 2) of the models with
    // dominance and pairs; empty here.
    std::vector<imat> _grps_fd, _grps_ff;
};
