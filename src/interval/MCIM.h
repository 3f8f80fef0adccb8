#pragma once
// The root of every marker-interval engine: mixed-model composite interval mapping
// with cofactor marker intervals.
//
// One run (Run) goes through virtual slots, so an engine changes the run by
// overriding slots, never by replacing Run:
//   InitTraits   the traits' designs (values, fixed, block and environment columns);
//   Search       Search1D: the selector picks each trait's cofactor intervals, every
//                usable interval is walked in steps of "_walk_speed" cM and each
//                position tested as a putative QTL (QtlCoeff gives its columns),
//                then critical values, peaks (PeakSearch), stepwise selection,
//                support ranges and merging; pair and triplet engines add their
//                scans behind it;
//   EstimateEffects, PredictSuperior, EstimateIndividuals: the estimation steps,
//                which build the per-trait report texts;
// and OutResult writes the report from those texts (OutTraitBlock per trait, the
// trailing sections after the last).
//
// What a model adds is its terms: QtlCoeff (the design columns of a putative QTL at
// a position: the additive column here, with dominance and environment columns in
// the engines that fit them), DomCoeff, the terms the estimation fits (FixedQtlTerms,
// EffectGroups, EnvironmentFactors: one runner turns them into columns, read-back and
// tables), and the report blocks it writes around the
// common ones (OutTraitPlots, OutVarCompBlock, Out1DBlocks, OutInteractionBlocks,
// OutPredictionBlocks, OutTrailingSections). An engine that combines two models
// derives virtually from both, so it holds one MCIM part with every table below.
//
// Numbering: traits and scan positions count from 0; an interval is named by the
// global number, from 1, of its left marker (the data set's map queries take it as a
// marker number) and runs to the next marker of its chromosome. A QTL's position is in
// cM from its interval's left marker. Per trait means one entry per trait; per QTL,
// per pair, per position, per environment follow the trait's own orders.

#include <array>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cfg/RunSettings.h"
#include "numeric/MatFunc.h"
#include "scan/DfMapping.h"
#include "scan/PairTerms.h"
#include "scan/QtlTerms.h"
#include "scan/TraitDesign.h"

class data;
class mk_slct;
class Hend3_ST;
class mixed_model;
struct TraitEffects;

class MCIM {
public:
    using Lines = std::vector<std::string>;

    // The engine reads pData, which must outlive it, under the run's settings, and owns
    // the selector.
    MCIM(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct);
    MCIM(const MCIM&) = delete;
    MCIM& operator=(const MCIM&) = delete;

    // ---- The virtual slots, in their order ----
    virtual ~MCIM();
    // The whole report but the closing time line; precision and width are not read
    // here (the texts are built), the switches ask for the selector's plot blocks and
    // the "_plot_QTL" blocks (never written by the CPU-only build).
    virtual void OutResult(std::ostream& os, int precision, int width, bool selector_plot, bool qtl_plot);
    // Counts and designs of every trait; a negative permutation count is taken as 0.
    virtual void InitTraits(int permutations);
    // A new F-test object of trait t (a permutation object when permutations > 0) with
    // the trait's values and its background blocks pushed; neither SetX nor InitPermu
    // has run. It reads the blocks in place. Safe to call from several threads.
    virtual std::unique_ptr<Hend3_ST> NewFTest(int t, int permutations) const;
    // A new mixed model of trait t: values, fixed columns, block and environment
    // factors; the caller pushes the QTL columns.
    virtual std::unique_ptr<mixed_model> NewMixedModel(int t) const;
    // Replaces out by the design columns of a putative QTL of trait t at position pos
    // of the interval: here its additive column. Safe to call from several threads.
    virtual void QtlCoeff(int t, int interval, double pos, dmat& out) const;
    // The dominance column of a putative QTL; nothing here (out is left as it is).
    virtual void DomCoeff(dvec& out, int t, int interval, double pos) const;
    virtual void Search();
    virtual void Search1D();
    // Per trait the scan indices, intervals and positions of the F profile's peaks
    // (replacing the lists' content); with use_threshold a peak must reach the trait's
    // critical F.
    virtual void PeakSearch(imat& idx, imat& intervals, dmat& positions, bool use_threshold);
    // Whether a local maximum j of trait t's profile (past the threshold when one is
    // asked for) is a peak: F of at least 1 here.
    virtual bool PeakPasses(int t, int j) const;
    virtual void EstimateEffects(int precision);
    virtual void Out1DEffectHead(int t, int interval_width, int value_width);
    virtual void CalcuHeritability(int t, const dvec& components);
    virtual void CalcuCoeff();
    virtual void Out1DHeritability(int precision, int width);
    virtual void OutVarComp(int precision, int width);
    virtual int EpiPairNum(int t) const;
    virtual int TripletNum(int t) const;
    virtual void PredictSuperior();
    virtual void EnumGenotypes();
    virtual void InitPrediction();
    virtual void DropInsignificant();
    virtual void OutSuperior(int precision, int width);
    virtual void EstimateIndividuals();
    virtual void InitIndividuals();
    virtual void OutIndividuals(int precision, int width);
    // "_Configuration_setting_in_computation" with the given precision; leaves fixed
    // notation and left adjustment on the stream.
    virtual std::ostream& OutConfiguration(std::ostream& os, int precision);
    // "_residuals_in_computation": four decimals in fixed notation, the stream's adjustment.
    virtual std::ostream& OutResiduals(std::ostream& os, int precision);

    // ---- Run sequence ----
    void Run();

    // ---- One-dimensional scan and critical values (MCIM/scan.cpp) ----
    // The additive coefficient column of a putative QTL of trait t at pos:
    // P(QQ) - P(qq) of every observation, from its flanking markers.
    void PositionCoeff(dvec& out, int t, int interval, double pos) const;
    // Its dominance coefficient column: (P(Qq) - P(QQ) - P(qq)) / 2.
    void PositionDomCoeff(dvec& out, int t, int interval, double pos) const;
    // The test positions of an interval: 0, w, 2w, ... below its length (w the walk
    // speed), each taken as a multiple of w; 0 alone for an interval shorter than the
    // walk's tolerance; none for an interval of length 0.
    dvec ScanPositions(int interval) const;
    // Refuses, before any test, a walk that gives the scan more positions than a scan
    // tests (kMostPositions in MCIM/scan.cpp), and a scan whose tables (its positions' results for every trait,
    // with permutations the permutation tables of every thread) do not fit in memory;
    // each message names the count or the need.
    void RequireScan() const;
    void GenomeScan1D();
    // Sizes a scan's tables of every trait: with permutations maxima holds N zeros per
    // trait and P nothing, without them P an empty list per trait and maxima nothing.
    void SizeScanTables(dmat& maxima, dmat& P) const;
    // Tests every position of one interval of trait t against the trait's background
    // and the interval's cofactors; with permutations also against the permuted trait
    // (sequences), raising the maxima of each test's degrees of freedom to each
    // permutation's largest F. F (on the test's own degrees of freedom, dfs) and P
    // without permutations receive one value per position; df the degrees of freedom of
    // the test with the most columns entering.
    struct IntervalScan {
        dvec F, P;
        std::vector<scan::DF> dfs;
        std::array<double, 2> df{0.0, 0.0};
    };
    IntervalScan ScanInterval(int t, int interval, const imat& sequences, scan::DfMaxima& maxima) const;
    // Tests count column sets of trait t (columns(i, W) gives set i) on the calling
    // thread against one background: the trait's blocks and the groups extra. F[i]
    // receives the extra-sum-of-squares F of set i given the background and, without
    // permutations, P[i] its P-value (P may be null); with permutations (sequences: the
    // trait's) the sets are residualised on the background and tested against the
    // permuted residual trait too, so the F is the same statistic, and permutation r's
    // largest F raises maxima[r], or with by_df the maxima of the test's degrees of
    // freedom there. test_df (when given) receives each test's degrees of freedom.
    // Returns the degrees of freedom of the first test with the most columns entering
    // ({0, 0} when none entered).
    using ColumnSets = std::function<void(std::size_t i, dmat& W)>;
    std::array<double, 2> TestColumnSets(int t, const std::vector<const dmat*>& extra, std::size_t count,
                                         const ColumnSets& columns, const imat& sequences, double* F, double* P,
                                         dvec& maxima, scan::DF* test_df = nullptr,
                                         scan::DfMaxima* by_df = nullptr) const;
    void CriticalValue();

    // ---- Peaks, QTL selection, support ranges and merging (MCIM/peaks.cpp) ----
    // Peak window in scan positions to each side: trunc("_filter_window" / "_walk_speed"),
    // at most the profile's positions.
    int PeakWindow(int positions) const;
    void SelectQTL(bool trim_peak_idx);
    void SupportInterval();
    void MergeQTL();
    void RemoveQTL(int t, int q);
    // Puts trait t's QTL, pairs and triplets in genome order (chromosome, then position
    // on it, of the first locus) and every list parallel to them alike.
    void SortQTL(int t);
    void OutAllPeaks1D();
    // P-value of scan position m of trait t at the trait's degrees of freedom.
    double PositionP(int t, int m) const;

    // ---- Cells of the effect tables (MCIM/cells.cpp) ----
    // Estimate, standard error and P-value, or "---" three times when p is not below
    // "_SL_effect"; returns p < "_SL_effect".
    bool OutEffectCells(double eff, double se, double p, std::ostream& os, int precision, int width) const;
    // Label "c-i", flanking markers, map position and, with the range, its support range.
    void OutQTLCells(int interval, double pos, double start, double end, std::ostream& os, int interval_width,
                     bool with_range) const;
    // The cells of OutEffectCells for every environment in order (one effect of each);
    // true when any environment's P-value is below "_SL_effect".
    bool OutEffectCellsGE(const dvec& eff, const dvec& se, const dvec& p, std::ostream& os, int precision,
                          int width) const;
    void OutHeritCell(double p, double h2, std::ostream& os, int width) const;
    // "c-i": the interval's chromosome and its number there, both from 1.
    std::string IntervalLabel(int interval) const;
    // The label in a field of 10.
    void OutIntervalId(std::ostream& os, int interval) const;
    // A block of trait t's pairs with an effect row: when there is one, the title line
    // and the head ("QTL_i", "QTL_j" and head's cells); then per such pair k its two
    // interval labels and cells(os, k), each line ended.
    void OutShownPairs(std::ostream& os, int t, const std::string& title,
                       const std::function<void(std::ostream&)>& head,
                       const std::function<void(std::ostream&, std::size_t k)>& cells) const;
    // Width of the interval column: twice the longest marker name plus 5, at least 12.
    int IntervalWidth() const;

    // ---- Effects, heritabilities and variance components (MCIM/estimate.cpp) ----
    // The fixed QTL terms of a model; each QTL gets one column of every term.
    using QtlTerm = ::QtlTerm;
    // The column of one term of a putative QTL of trait t (PositionCoeff or DomCoeff).
    void TermCoeff(QtlTerm term, dvec& out, int t, int interval, double pos) const;
    // The frequencies of QQ, Qq and qq of a population made by the generation lists
    // (codes 0, -2, -5 selfing; -1 doubled haploids; 1, -3 and 2, -4 backcrosses to the
    // first and the second parent), each started from the F1 and weighted.
    static std::array<double, 3> GenotypeFrequencies(const std::vector<ivec>& generations, const dvec& weights);
    // Sizes, per trait, the QTL counts, the mean, the variance shares and their sums,
    // the tables of every declared term (EffectGroups), the effect rows and flags.
    void SizeEffectTables();
    // The locus cells of trait t's QTL j with its support range.
    void OutQtlRowCells(int t, int j, std::ostream& os, int interval_width) const;
    // The start of trait t's estimation: its QTL count, its QTL (pairs, triplets) in
    // genome order; returns the count.
    int BeginTraitEffects(int t);
    // Trait t's model, effects, effect rows and variance shares (the tables sized). The
    // model's fixed columns end with the declared groups' columns (EffectGroups): group
    // after group, in a group term after term, in a term locus after locus, each read
    // back by its distance from the last column; with environment factors each column's
    // factor (the column times every environment column) follows the environment factor
    // in the same order. A locus's row is written when one of its effects is significant.
    void EstimateTraitEffects(int t, int precision);
    // The variance of a term's coefficient over the population's genotypes (the
    // frequencies set): 1 - f(Qq) - (f(QQ) - f(qq))^2 additive, (1 - (2 f(Qq) - 1)^2) / 4
    // dominance.
    double TermVariance(QtlTerm term) const;
    // The same within each environment's share g of trait t's observations, entry k + 1
    // for environment k (entry 0 unused, all 0 in one environment): (1 - f(Qq)) g - g^2
    // (f(QQ) - f(qq))^2 additive, (1 - (2 f(Qq) - 1)^2 g) g / 4 dominance. An environment
    // without observation of the trait weighs 0.
    dvec TermVarianceByEnv(int t, QtlTerm term) const;
    // Entry k + 1 of h for every environment k whose effect is significant:
    // effects[k]^2 weight[k + 1]; entry 0 their sum, which it returns.
    double EnvContributions(const dvec& effects, const dvec& p, const dvec& weight, dvec& h) const;
    // The variances of trait t's significant effects in its heritability tables, not
    // yet divided by V(P); returns their sum.
    double CalcuQTLVar(int t);
    // Divides them by V(P) and adds them to the trait's totals.
    void ScaleQTLVar(int t);
    // Adds the residual variance ve to trait t's V(P) and sets its share V(e)/V(P).
    void AddResidualVariance(int t, double ve);
    // Divides every contribution of h (with environments: every entry of every list)
    // by var_P (0 when var_P is 0); returns the sum of the shares (of entries 0).
    static double ToShares(dvec& h, double var_P);
    static double ToShares(dmat& h, double var_P);
    // Labels and their variance shares: a line of the labels and a line of the values,
    // each in a cell of the width.
    using ShareCells = std::vector<std::pair<std::string, double>>;
    static void OutShareLines(std::ostream& os, int width, const ShareCells& cells);
    // The first line of trait t's "_variance_components" block (mean, V(P), total
    // heritability); sets the table format with the precision.
    void OutVarCompHead(std::ostream& os, int t, int precision) const;
    // V(G), V(GE) (0 without a genotype-by-environment factor) and V(e) of trait t's
    // QTL-free model as shares of their sum, which becomes V(P).
    void CalcuGenVar(int t);
    // The variance components of a model holding the values of the data set's trait d on
    // its copy lines: population as fixed, then replications (two or more), environments
    // (two or more), genotypes and, with both, genotype by environment as random factors,
    // by the variance method given (fixed effects by GLS, random effects by LUP). Whether
    // the last factor was pushed.
    bool FitCopyLines(int d, mixed_model& model, int var_method) const;

    // ---- Predictions (MCIM/predict.cpp) ----
    // The parents' values and the superior lines of every trait from its significant
    // effects (the prediction tables sized, insignificant effects set to 0); a locus
    // whose homozygotes give the line's value within the epsilon is marked "QQ/qq".
    void PredictLines();
    // Trait t's effect lists and pair loci as the prediction library reads them.
    TraitEffects EffectsOf(int t) const;
    // The observations of trait t (all with env < 0, else environment env's) and their count.
    void ListObservations(int t, int env, ivec& out, int& count) const;
    // The general estimation of EstimateIndividuals, before the write-out: the parental
    // rows, every observation's value, the residual copies and the ranking.
    void ValueIndividuals();
    // Adds the genotypic values of trait t's observations obs (positions among the
    // trait's observations) under the effects e to total (one slot per observation of
    // the trait) and to each QTL's and pair's list.
    void IndividualValues(int t, const TraitEffects& e, const ivec& obs, dvec& total, dmat& qtl, dmat& pair) const;
    // The same for trait t's triplets (aaa times the product of the three loci's additive
    // columns) into total and each triplet's list.
    void IndividualTripletValues(int t, const TraitEffects& e, const ivec& obs, dvec& total, dmat& tri) const;

    // ---- Report (MCIM/report.cpp) ----
    void OutPlotQTL(int t, std::ostream& os) const;
    // The same block with the given values in place of the trait's profile.
    void OutPlotQTL(int t, std::ostream& os, const dvec& values) const;
    void OutResidualTable(std::ostream& os, int t, const dvec& predicted) const;
    // "_residuals_in_computation" against the fitted values pred (per trait, per
    // observation) and their QTL and pair parts.
    std::ostream& OutResidualSection(std::ostream& os, const dmat& pred, const std::vector<dmat>& qtl,
                                     const std::vector<dmat>& pair);
    void OutFPlotForR(std::ostream& os) const;
    // The plot of the given profiles: per profile its critical F, F values and name, on
    // the positions of the first.
    struct Profiles {
        const dvec& F_crit;
        const dmat& F;
        const imat& grid_interval;
        const dmat& grid_dist;
        const std::vector<std::string>& names;
    };
    void OutFPlotForR(std::ostream& os, const Profiles& p) const;

protected:
    // ---- Estimation steps a model extends ----
    // The fixed terms of every QTL, in the order their columns enter the mixed model:
    // additive here.
    virtual std::vector<QtlTerm> FixedQtlTerms() const;
    // The tables of one term of the estimation: its estimates, P-values and variance
    // contributions (later shares) per trait and locus, and with environment factors the
    // same per environment (the shares' lists: the sum first, then one per environment);
    // its heads in the effect table ("A", "AA") and in the heritability block ("a", "aa").
    struct TermTables {
        dmat* eff;
        dmat* p;
        dmat* h2;
        std::vector<dmat>* env_eff;
        std::vector<dmat>* env_p;
        std::vector<dmat>* env_h2;
        const char* upper;
        const char* lower;
    };
    TermTables Tables(QtlTerm term);
    TermTables Tables(PairTerm term);
    std::vector<TermTables> QtlTables();
    // A kind of locus the estimation fits, as a model declares it: the QTL here, the
    // pair engines add their pairs. Its terms' tables in column order, and per trait its
    // count of loci, the column of term j of locus k, the locus cells of a row, the head
    // line of its effect table, and the table's rows, first block and flags.
    struct EffectGroup {
        std::vector<TermTables> terms;
        std::function<int(int t)> count;
        std::function<void(int t, std::size_t j, int k, dvec& out)> column;
        std::function<void(int t, int k, std::ostream& os, int interval_width)> cells;
        std::function<void(int t, int interval_width, int value_width)> head;
        std::vector<Lines>* rows;
        std::vector<std::vector<Lines>>* blocks;
        imat* shown;
        // Founder effects (the multi-way crosses): the kind of effect group the mixed
        // model organises them by (0 founders, 1 founder pairs, 2 founder combinations of
        // a pair), or -1 for the two-founder terms above. A founder locus enters as one
        // random factor of its columns, which founder_columns gives with the groups of
        // founders (pairs, cells) each column stands for; founder_cells reads locus k
        // back from the fitted model, writes its value cells and says whether one of its
        // effects is significant.
        int founder_kind = -1;
        std::function<void(int t, int k, dmat& columns, imat& groups)> founder_columns;
        std::function<bool(int t, int k, mixed_model& model, std::ostream& os, int precision)> founder_cells;
        // The width of the value cells in the effect table's head.
        int value_extra = 8;
    };
    virtual std::vector<EffectGroup> EffectGroups();
    // Where a group's columns lie in trait t's model: its count of loci, its first
    // column among the declared ones, and the count of all declared columns.
    struct GroupPlace {
        int count, first, columns;
    };
    // Reads a group's effects back from the fitted model into its tables and writes its
    // head, rows and flags.
    void TakeGroupEffects(int t, mixed_model& model, const EffectGroup& group, GroupPlace at, int precision);
    // Whether every term's column enters the model with a random factor of its
    // interaction with the environments (the column times each environment column of the
    // trait); none here.
    virtual bool EnvironmentFactors() const;
    // The value heads of terms in an effect table: each term's name, "SE", "P-Value";
    // with environment factors then each term's name with "E" and the environment's
    // number, "SE", "P-Value".
    void OutTermHeads(std::ostream& os, const std::vector<TermTables>& terms, int value_width) const;
    // After trait t's model is fitted and its rows written: the variance shares from the
    // model's components (models with heterosis add the trait's heterosis).
    virtual void TraitVariances(int t, mixed_model& model);
    // The share lines of trait t's "_variance_components" block after its first line:
    // "h^2(A)" (with environments "h^2(AE)") and "V(e)/V(P)" here.
    virtual std::vector<ShareCells> VarCompCells(int t) const;
    // The heritability heads of terms ("h^2(a)"), then OutHeritHeadByEnv; and the cells of
    // trait t's locus j, then OutHeritCellsByEnv.
    void OutHeritHead(std::ostream& os, const std::vector<TermTables>& terms, int width);
    void OutHeritCells(std::ostream& os, const std::vector<TermTables>& terms, int t, int j, int width);
    // The environment columns of a heritability block after the terms' own: the heads,
    // and the cells of trait t's locus j; nothing here.
    virtual void OutHeritHeadByEnv(std::ostream& os, const std::vector<TermTables>& terms, int width);
    virtual void OutHeritCellsByEnv(std::ostream& os, const std::vector<TermTables>& terms, int t, int j,
                                    int width);
    // The traits' designs of InitTraits: one per trait of the data set here.
    virtual std::vector<scan::TraitDesign> TraitDesigns(const scan::DesignOptions& options);
    // The data set's trait whose observation lines, labels, sample ratios and coefficients
    // trait t follows (a trait-group engine maps each trait of a group to its group, whose
    // lines they share); trait t's name in the report and its values on the copy lines.
    virtual int DataTrait(int t) const { return t; }
    virtual std::string TraitName(int t) const;
    virtual void GenoValues(int t, dvec& y) const;
    // Whether the traits' replications enter their designs as block factors: as the data
    // file says here.
    virtual bool ReplicationBlocks() const;
    // The columns of the engine's widest test of one locus, which a trait's observations
    // must leave room for.
    virtual int LocusColumns() const;
    // Whether the scan compares tests of different degrees of freedom on their P-values,
    // every F put on the trait's reference degrees of freedom (_df_1D); the engines whose
    // loci enter with as many columns as founder groups do. Otherwise F is the test's own.
    virtual bool CompareOnP() const;
    // Whether a trait's QTL are put in genome order before their effects are estimated.
    bool _sort_qtl = true;

    // ---- Report blocks a model extends (each writes one part of a trait's block) ----
    virtual void OutTraitBlock(std::ostream& os, int t, bool selector_plot, bool qtl_plot);
    // The selector's "_plot_interval" and "_plot_QTL" (GPU builds only).
    virtual void OutTraitPlots(std::ostream& os, int t, bool selector_plot, bool qtl_plot);
    // Whether trait t has loci in its effect tables (QTL here; pair engines add pairs).
    virtual bool HasEffectRows(int t) const;
    // The "_variance_components" text (models with heterosis add theirs behind it).
    virtual void OutVarCompBlock(std::ostream& os, int t);
    // "_all_peaks_1D", "_1D_effect" and "_1D_heritability".
    virtual void Out1DBlocks(std::ostream& os, int t);
    // The pair and triplet sections; nothing here.
    virtual void OutInteractionBlocks(std::ostream& os, int t);
    // The superior-genotype and individual texts.
    virtual void OutPredictionBlocks(std::ostream& os, int t);
    // Configuration, "_F_plot_for_R" and residuals after the last trait.
    virtual void OutTrailingSections(std::ostream& os);

public:
    // ---- Object links and counts ----
    const data* _data = nullptr;
    // The run's settings, read once when the options were settled.
    RunSettings _settings;
    std::unique_ptr<mk_slct> _slct;
    int _trait_num = 0;
    int _rep_num = 0;
    int _env_num = 0;
    ivec _obs_num;
    // Per trait: its values (Y), missing observation lines and background blocks
    // (fixed, replication blocks, environments), read by the F tests and mixed models.
    std::vector<scan::TraitDesign> _design;
    std::vector<std::vector<dmat>> _X_qtl;  // per trait, per QTL: its design columns
    std::vector<std::vector<dmat>> _epi_X;  // per trait, per pair
    int _PermuTimes = 0;                    // 0: critical values by the false-discovery-rate rule

    // ---- One-dimensional scan and the permutation maxima of the higher scans ----
    dmat _permu_max_1D, _permu_max_2D, _permu_max_3D;  // per trait, per permutation
    ivec _usable_iv;                                   // intervals the scan walks, in genome order
    dmat _F_1D;                                        // per trait, per position (CompareOnP: on _df_1D)
    dmat _P_1D;                                        // per trait, per position; without permutations
    imat _grid_interval_1D;                            // per trait, per position: interval
    dmat _grid_dist_1D;                                // per trait, per position: cM from the left marker
    std::vector<std::array<double, 2>> _df_1D;         // per trait: df1, df2 of its critical value
    dvec _P_crit, _F_crit;                             // per trait

    // ---- Two- and three-dimensional scans (pair and triplet engines) ----
    std::vector<std::array<ivec, 2>> _epi_cand;    // per trait: first and second intervals of candidate pairs
    // The grid keeps the F of its tested cells alone: per trait, per tested block (a pair
    // of an axis-0 and an axis-1 interval), its cells row after row; _F_2D_block gives,
    // per trait, per axis-0 interval and axis-1 interval (each in its axis's order), the
    // block's number in _F_2D, or -1 where no test ran.
    std::vector<dmat> _F_2D;
    std::vector<imat> _F_2D_block;
    dmat _P_2D;                                    // per trait; without permutations
    std::vector<imat> _grid_interval_2D;           // per trait, per axis, per grid position
    std::vector<dmat> _grid_dist_2D;               // per trait, per axis, per grid position
    std::vector<std::array<double, 2>> _df_2D;     // per trait: df1, df2
    std::vector<std::array<double, 2>> _crit_2D;   // per trait: critical P, critical F
    std::vector<std::array<ivec, 3>> _tri_cand;    // per trait: the three intervals of candidate triples
    // Like the pair grid, the triplet grid keeps its tested cells alone: per trait, per
    // tested block (an interval triple), its cells with axis 2 fastest, as floats;
    // _F_3D_block lists per trait each block's places on the three axes, ascending.
    std::vector<std::vector<std::vector<float>>> _F_3D;
    std::vector<std::vector<std::array<int, 3>>> _F_3D_block;
    dmat _P_3D;
    std::vector<imat> _grid_interval_3D;
    std::vector<dmat> _grid_dist_3D;
    std::vector<std::array<double, 2>> _df_3D;
    std::vector<std::array<double, 2>> _crit_3D;

    // ---- QTL, pairs and triplets ----
    ivec _qtl_num;
    imat _all_peak_idx_1D, _all_peak_interval_1D;  // per trait, per peak of the all-peaks pass
    dmat _all_peak_pos_1D;
    imat _qtl_idx;                                 // per trait, per QTL: scan index of its peak
    imat _qtl_interval;                            // per trait, per QTL
    dmat _qtl_pos;                                 // per trait, per QTL: cM from the left marker
    std::vector<std::array<dvec, 2>> _qtl_range;   // per trait: starts, ends (cM from the chromosome start)
    std::vector<std::string> _all_peaks_1D_txt;
    std::vector<Lines> _eff_1D_rows;               // per trait: "_1D_effect" header, then rows
    std::vector<std::vector<Lines>> _eff_1D_blocks;  // per block, per trait
    ivec _epi_num;
    std::vector<std::array<ivec, 2>> _all_peak_idx_2D, _all_peak_interval_2D;  // per trait, per axis, per peak
    std::vector<std::array<dvec, 2>> _all_peak_pos_2D;
    std::vector<std::array<ivec, 2>> _epi_idx, _epi_interval;  // per trait, per locus, per pair
    std::vector<std::array<dvec, 2>> _epi_pos;
    std::vector<std::array<dvec, 4>> _epi_range;  // start, end of the first locus, then the second
    std::vector<std::string> _all_peaks_2D_txt;
    std::vector<Lines> _eff_2D_rows;
    std::vector<std::vector<Lines>> _eff_2D_blocks;
    ivec _tri_num;
    std::vector<std::array<ivec, 3>> _tri_idx, _tri_interval;
    std::vector<std::array<dvec, 3>> _tri_pos;
    std::vector<std::array<dvec, 6>> _tri_range;
    std::vector<Lines> _eff_3D_rows;

    // ---- Variance components and heritabilities (per trait) ----
    dvec _mu, _var_P, _vg_share, _vge_share, _ve_share;
    std::vector<std::string> _var_comp_txt;
    dvec _h2_A, _h2_AE, _h2_D, _h2_DE;
    dvec _h2_I, _h2_IE, _h2_A_AA, _h2_AE_AAE;
    dvec _h2_T, _h2_TE, _h2_A_AA_AAA, _h2_AE_AAE_AAAE;

    // ---- Effect tables: per trait, per locus; with environment per environment too,
    // and an _h2 table with environments holds the sum first, then one per environment ----
    dmat _env_eff;  // per trait, per environment
    dmat _a, _a_p, _a_h2;
    std::vector<dmat> _ae, _ae_p, _ae_h2;
    dmat _d, _d_p, _d_h2;  // empty in models without dominance
    std::vector<dmat> _de, _de_p, _de_h2;
    std::vector<std::string> _herit_1D_txt;
    dmat _aa, _aa_p, _aa_h2, _ad, _ad_p, _ad_h2, _da, _da_p, _da_h2, _dd, _dd_p, _dd_h2;
    std::vector<dmat> _aae, _aae_p, _aae_h2, _ade, _ade_p, _ade_h2, _dae, _dae_p, _dae_h2, _dde, _dde_p, _dde_h2;
    std::vector<std::string> _herit_2D_txt;
    dmat _aaa, _aaa_p, _aaa_h2;
    std::vector<dmat> _aaae, _aaae_p, _aaae_h2;
    std::vector<std::string> _herit_3D_txt;

    // ---- Superior-genotype prediction ----
    imat _pred_interval;                           // per trait, per QTL
    imat _geno_P1, _geno_P2, _geno_F1;             // per trait, per QTL: genotype codes
    std::vector<std::array<ivec, 2>> _pred_pairs;  // per trait: the two loci of each pair in the QTL list
    std::vector<imat> _pred_triplets;              // per trait
    dvec _val_SL_max, _val_SL_min, _val_SH_max, _val_SH_min;
    imat _gen_SL_max, _gen_SL_min, _gen_SH_max, _gen_SH_min;
    dmat _val_SL_max_env, _val_SL_min_env, _val_SH_max_env, _val_SH_min_env;  // per environment, per trait
    std::vector<imat> _gen_SL_max_env, _gen_SL_min_env, _gen_SH_max_env, _gen_SH_min_env;
    dvec _val_P1, _val_P2, _val_F1;  // _val_F1 empty: no hybrids
    dmat _val_P1_env, _val_P2_env, _val_F1_env;
    std::vector<std::string> _superior_txt;

    // ---- Individual genotypic values and residuals ----
    std::vector<std::vector<std::string>> _ind_labels;
    std::vector<std::array<ivec, 2>> _ind_obs;                   // per trait: observations, ranked list
    std::vector<std::vector<std::array<ivec, 2>>> _ind_obs_env;  // per environment, per trait
    ivec _ind_count;
    dmat _ind_pred;  // per trait, per observation
    dmat _ind_P1, _ind_P2;
    std::vector<dmat> _ind_qtl_val, _ind_pair_val, _ind_tri_val;  // per trait, per locus, per observation
    imat _ind_count_env;                                          // per environment, per trait
    dmat _ind_pred_env;
    std::vector<dmat> _ind_P1_env, _ind_P2_env;
    std::vector<dmat> _ind_qtl_val_env, _ind_pair_val_env, _ind_tri_val_env;
    std::vector<std::string> _ind_txt;
    dmat _res_pred;
    std::vector<dmat> _res_qtl_val, _res_pair_val;
    dmat _res_pred_env;
    std::vector<dmat> _res_qtl_val_env, _res_pair_val_env;

    // ---- Shared flags and frequencies ----
    std::array<double, 3> _geno_freq{0.0, 0.0, 0.0};  // QQ, Qq, qq
    imat _qtl_sig, _epi_sig, _tri_sig;
};
