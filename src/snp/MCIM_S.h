#pragma once
// The root of every SNP engine: each SNP of each trait is tested as a putative QTL.
//
// One run: InitTraits (trait values and background blocks), Search (the genome scan
// with its critical values, peaks, QTL selection, support ranges and QTL columns),
// EstimateEffects (one mixed model per trait with the QTL as a random factor, then
// heritabilities and the report texts), the optional predictions, and OutResult,
// which writes the report from the per-trait texts.
//
// The engines with dominance, environment, pair and triplet terms derive from this
// class (virtually, so one MCIM_S part exists per engine). The dominance and
// environment engines differ only in their genetic terms (Terms): the columns of a
// SNP, the random factors of their QTL, the effect tables read back and the report's
// columns all follow from them, so the flow of scan, detection, estimation and report
// is shared. This class holds the tables of every scan order.
//
// Numbering: traits, SNPs and scan positions count from 0. The data object's map
// queries take 1-based marker numbers, so a SNP s is asked as s + 1.

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "base/ReleaseBehind.h"
#include "cfg/RunSettings.h"
#include "data/TraitEnvironments.h"
#include "numeric/MatFunc.h"
#include "numeric/MemoryNeed.h"
#include "numeric/ShuffleDraws.h"
#include "snp/QtlFactors.h"
#include "predict/GenotypeValue.h"
#include "scan/GenotypeCodes.h"
#include "scan/Peaks.h"
#include "scan/TraitDesign.h"

class data;
class Hend3_ST;
class Hend3_Permu;
class mixed_model;

class MCIM_S {
public:
    // The engine of data set d under the run's settings.
    MCIM_S(const data* d, const RunSettings& settings);
    MCIM_S(const MCIM_S&) = delete;
    MCIM_S& operator=(const MCIM_S&) = delete;

    // ---- the engine interface ----
    virtual ~MCIM_S();
    // The whole report; precision and width are not read (the run's settings are).
    virtual void OutResult(std::ostream& os, std::int32_t precision, int width, bool plot_interval,
                           bool plot_QTL);
    // A new F-test object of trait t with its background blocks pushed; a permutation
    // object when permutations > 0.
    virtual std::unique_ptr<Hend3_ST> NewFTest(int t, int permutations);
    virtual void Search();
    // Replaces out by the design columns of SNP snp for trait t and returns the trait's
    // observations (ascending) whose genotype at the SNP is missing.
    virtual ivec SnpCoeff(int t, int snp, dmat& out);
    // The trait's observations (ascending) whose genotype at the SNP is missing.
    virtual ivec SnpMissing(int t, int snp);
    virtual void DomCoeffAll(dvec& out, int t, int snp);
    virtual void DomCoeff(dvec& out, int t, int snp);
    virtual void EstimateEffects(int precision);
    virtual void CalcuHeritability(int t, const dvec& components);
    virtual void OutTables(int precision, int width);
    virtual void OutVarComp(int precision, int width);
    // The pair engines' "_2D_effect" and "_2D_heritability" texts; none here.
    virtual void Out2DTables(int /*precision*/, int /*width*/) {}
    virtual void Out1DEffect(std::ostream& os, int t, int precision, int width);
    virtual void Out1DEffectHead(std::ostream& os, int t, int name_width, int cell_width);
    virtual void Out1DHeritability(std::ostream& os, int t, int precision, int width);
    virtual int EpiPairNum(int t);
    virtual int TripletNum(int t);
    virtual void PredictSuperior();

    // ---- run sequence ----
    void Run();
    void InitTraits(int permutations);
    std::unique_ptr<mixed_model> NewMixedModel(int t, ivec drop);
    void AdditiveCoeff(dvec& out, int t, int snp);
    // Adapts a trait's permutation sequences (permutations of 0 .. n-1) to the loss of
    // the observations in drop (ascending): each dropped row leaves every sequence and
    // the remaining rows are renumbered 0 .. n-k-1, keeping their order.
    void TrimPermuSeq(imat& sequences, int t, const ivec& drop) const;

    // ---- one-dimensional scan ----
    void Search1D();
    // Appends the SNPs the 1D scan tests and sets _snp_num to the data set's count.
    void SnpList(ivec& list);
    void Scan1D();
    // Refuses, before anything is allocated, a permutation scan larger than the memory
    // of the machine, with a message saying how much it needs.
    void RequirePermuMemory1D() const;
    // Refuses, at the end of InitTraits and so before any work, a run whose scans'
    // tables (as far as the data and the settings fix them) do not fit in memory: the 1D
    // permutation scan here; the pair and triplet engines add the scans of every pair
    // and every triplet.
    virtual void RequireMemory() const;
    // One trait's scan: its packed codes (PackCodes) and the draws of its permutations,
    // which may still be drawn on another thread; release() is called once they are no
    // longer needed. Its codes and F test are freed behind it (_behind) while the run
    // goes on.
    void Scan1DTrait(int t, scan::GenotypeCodes codes, const ShuffleDraws& shuffles,
                     const std::function<void()>& release);
    // The device path of a trait's permutation scan (MCIM_S/scan_gpu.cpp): with at least
    // one CUDA device, tests every SNP typed in every observation on the devices into
    // F, df1, df2 and the maxima, puts the positions of the others in host and returns
    // true; returns false (testing nothing) without a device or for tests too wide.
    bool Scan1DDevices(int t, const scan::GenotypeCodes& codes, Hend3_Permu& permu, dvec& F, dvec& df1, dvec& df2,
                       ivec& host);

    // ---- detection ----
    void CriticalValue1D();
    // blocks: each trait's SnpBlocks (made once for the peaks and their support ranges).
    void PeakSearch1D(const std::vector<scan::Blocks>& blocks, imat& positions, imat& snps, bool use_critical);
    void QtlModelSlct(bool for_scan);
    void SupportRange(const std::vector<scan::Blocks>& blocks);
    void MergeQtl();
    void RemoveQtl(int t, int q);
    void QtlCoeff();

    // ---- estimation ----
    void SortQtl(int t);
    void CalcuQtlVar(int t);
    void NormQtlVar(int t);
    void EstimateIndividuals();

    // ---- report ----
    void Out1DTables(int precision, int width);
    void OutSnpId(int snp, int range_start, int range_end, std::ostream& os, int name_width);
    bool OutEffectCells(double effect, double se, double p, std::ostream& os, int precision,
                        int width);
    bool OutEnvEffectCells(const dvec& effects, const dvec& ses, const dvec& ps, std::ostream& os,
                           int precision, int width);
    void OutHeritCell(double p, double value, std::ostream& os, int width);
    void OutQtlLabel(std::ostream& os, int width, int snp);
    void OutPlotInterval(std::ostream& os);
    void OutPlotQtl(int t, std::ostream& os);
    // The pair engines' plots, after the interval and QTL plots; none here.
    virtual void OutPlotInteraction(std::ostream& /*os*/) {}
    virtual void OutPlotEpistasis(int /*t*/, std::ostream& /*os*/) {}
    // The triplet engines' texts of trait t, after the pair texts, and whether the
    // trait has printed triplet rows; none here.
    virtual bool TripletRowsShown(int /*t*/) const { return false; }
    virtual void Out3DTexts(std::ostream& /*os*/, int /*t*/) {}
    void OutAllPeaks1D();
    void OutConfiguration(std::ostream& os);
    void OutResiduals(std::ostream& os);

    // Widths of the report's tables: SNP-name column (2L + 5, at least 12) and the
    // value cells of the effect tables (decimals + 8).
    int NameWidth() const;
    static int CellWidth(int precision) { return precision + 8; }

    // The model's genetic terms: additive here; the dominance and environment engines
    // add theirs.
    virtual SnpModelTerms Terms() const { return {}; }
    // The column of one term of SNP snp over trait t's observations (the additive
    // coding, or DomCoeff).
    virtual void TermCoeff(QtlTerm term, dvec& out, int t, int snp);
    // The design columns of SNP snp for trait t: each term's column, or with
    // environment terms its products with every environment column.
    void SnpColumns(int t, int snp, dmat& out);
    // The columns every locus's column of trait t is multiplied by: with environment
    // terms the trait's environment columns (one per environment with an observation of
    // it), none otherwise. A pair's or triplet's columns follow the same rule.
    const dmat& ByEnvironment(int t) const;
    // Per observation of trait t the index of its column in ByEnvironment(t); empty
    // without environment terms.
    ivec EnvironmentGroups(int t) const;
    // Trait t's codes at every SNP of the scan list, once for its scan (CodesOf).
    scan::GenotypeCodes PackCodes(int t);
    // The same at the SNPs of snps: position k of the codes holds SNP snps[k].
    scan::GenotypeCodes PackCodes(int t, const ivec& snps) { return CodesOf(t, snps); }
    // The codes a scan reads: views over the data set's genotype store through its SNP
    // codings (the additive coding, and the dominance coding of the dominance engines:
    // the columns TermCoeff gives), with the missing observations of each SNP. An
    // engine whose columns come from elsewhere packs them (ColumnCodes).
    virtual scan::GenotypeCodes CodesOf(int t, const ivec& snps);
    // Each term's column (TermCoeff) and the missing observations (SnpMissing) of every
    // SNP, packed. Refuses, before it allocates them, codes larger than the machine's
    // memory.
    scan::GenotypeCodes ColumnCodes(int t, const ivec& snps);
    // The design columns of scan position k from the packed codes, as SnpColumns gives
    // them.
    // The permutation tests of the SNPs host (indices into the trait's codes) on the CPU:
    // their F, degrees of freedom and the maxima of the permuted F values.
    void ScanHostTiles(int t, const scan::GenotypeCodes& codes, Hend3_Permu& permu, const ivec& host, dvec& F,
                       dvec& df1, dvec& df2);
    void TestColumns(int t, const scan::GenotypeCodes& codes, int k, dmat& out) const;

    // ---- superior-genotype prediction (MCIM_S/predict.cpp) ----
    // The whole prediction; the dominance engines ask for the F1 and the hybrids.
    void PredictGenotypes(bool hybrids);
    void PredictionSnps();
    void InitEffectTables();
    void DropWeakEffects();
    void InitEnvEffectTables();
    void DropWeakEnvEffects();
    // Trait t's effects over its prediction loci: the general ones (env < 0) or the
    // G+GE effects of environment env.
    TraitEffects EffectsOf(int t, int env) const;
    void FixedGenotypeValues(const std::vector<ivec>& codes, int env, dvec& out) const;
    void SearchSuperiorLine(const std::vector<ivec>& start, int env, dvec& values,
                            std::vector<ivec>& codes, int direction) const;
    void SearchSuperiorHybrid(const std::vector<ivec>& start, int env, dvec& values,
                              std::vector<ivec>& codes, int direction) const;
    void OutSuperior();

    // ---- individual genotypic values (MCIM_S/individuals.cpp) ----
    // Lines of trait t: every observation line (the trait's kept lines in the CPU-only
    // build, whose population codes SNPs only for those).
    int LineNum(int t) const;
    void InitIndividuals();
    // The lines of trait t in environment e (all lines for a negative e), ascending.
    void EnvLines(int t, int e, ivec& out, int& count) const;
    void FixedGenotypeRows(const std::vector<ivec>& codes, int env, dmat& rows);
    void IndividualValues(int env, const std::vector<ivec>& lines, dmat& total, std::vector<dmat>& qtl,
                          std::vector<dmat>& pair, std::vector<dmat>& triplet);
    void GatherValues(const dmat& values, const std::vector<imat>& lists, dmat& out) const;
    void SortIndividuals(dmat values, std::vector<imat>& lists, ivec& counts) const;
    void KeepResiduals(const dmat& total, const std::vector<dmat>& qtl, const std::vector<dmat>& pair,
                       const std::vector<dmat>& triplet, dmat& r_total, std::vector<dmat>& r_qtl,
                       std::vector<dmat>& r_pair, std::vector<dmat>& r_triplet) const;
    std::string LocusHead(int snp, bool chr_name) const;
    void OutQtlHeadCell(int snp, std::ostream& os) const;
    void OutPairHeadCell(int s1, int s2, std::ostream& os) const;
    void OutTripletHeadCell(int s1, int s2, int s3, std::ostream& os) const;
    void OutPredictionRows(int t, const dvec& values, const ivec& lines, int count, std::ostream& os) const;
    void OutIndividuals();

protected:
    // Estimation hooks shared by the engines: the QTL factors of trait t (columns
    // without the left-out rows) pushed after the background factors, and the
    // effects read back from the tested model, both laid out by QtlFactorLayout.
    virtual void PushQtlFactors(mixed_model& model, int t);
    virtual void TakeQtlEffects(mixed_model& model, int t);
    // The pair and triplet engines' factors, pushed after the QTL factors, and their
    // effects read back; the number of them that trait t's model holds.
    virtual void PushEpiFactors(mixed_model& /*model*/, int /*t*/) {}
    virtual void TakeEpiEffects(mixed_model& /*model*/, int /*t*/) {}
    virtual int EpiFactorNum(int /*t*/) const { return 0; }
    // The pair and triplet engines' variance contributions, added to V(P) after the
    // QTL's, and their heritabilities once V(P) is complete.
    virtual void CalcuPairVar(int /*t*/) {}
    virtual void NormPairVar(int /*t*/) {}
    // The QTL's total heritability of trait t over the model's terms with its name
    // ("h^2(A+D)"), and the same of the terms' environment shares ("h^2(AE+DE)").
    struct QtlShares {
        std::string name, env_name;
        double sum = 0.0, env_sum = 0.0;
    };
    QtlShares QtlShareTotals(int t);
    // The per-trait tables of a pair or triplet scan.
    struct EpiScanTables {
        std::vector<std::vector<float>>& F;
        dmat& P;
        dvec &df1, &df2;
        dmat& permu_max;
    };
    // The frame of the pair and triplet scans: gives every trait an empty F and P list,
    // no degrees of freedom and its permutation maxima (none without permutations), then
    // runs scan(t, sequences) for every trait that has(t) candidates, with its
    // permutation sequences when permuted.
    void ScanTraits(const EpiScanTables& tables, const std::function<bool(int)>& has,
                    const std::function<void(int, const imat&)>& scan);
    // The memory of a pair or triplet scan of tests tests of q columns for each of traits
    // traits: held bytes a test kept for every trait (its F, without permutations its P),
    // passing bytes a test for one trait at a time (the tests left to the batch test;
    // what the false-discovery-rate cut-off sorts), a window of the batch test's columns
    // and, with permutations, the permutation tables, shared and per thread. what names
    // the scan, lower says how to scan fewer tests; the message advises that or fewer
    // permutations, whichever part is larger.
    MemoryNeed::Need EpiScanNeed(const std::string& what, double tests, double held, double passing, double traits,
                                 double q, const std::string& lower) const;
    // Releases a scan's F and P grids unless the F-value plots read them again.
    template <class Grid>
    void ReleaseGrids(std::vector<Grid>& F, dmat& P) const {
        if (_settings.show_F) return;
        for (Grid& f : F) Grid().swap(f);
        for (dvec& p : P) dvec().swap(p);
    }
    // The first line of a trait's variance-component text.
    void OutVarCompHead(std::ostream& os, int t) const;
    // Sizes the effect and heritability tables of the model's terms to the number of
    // traits.
    void SizeTermTables();

    // The effect, heritability and environment tables of one term (of the QTL, of the
    // pairs, of the triplets), for the estimation and the writers.
    struct TermTables {
        const char* upper;  // "A", "D", "AA": report column names
        const char* lower;  // "a", "d", "aa": heritability column names
        dmat *eff, *se, *p, *h2;
        dvec* h2_sum;
        std::vector<dmat> *env_eff, *env_se, *env_p, *h2_env;
        dvec* h2_env_sum;
    };
    TermTables Tables(QtlTerm term);
    // Sizes a term's tables (those by environment with environment terms) to the
    // number of traits.
    void SizeTables(const TermTables& tab);

    // One group of loci of one term in trait t's effect model (the QTL of a term, the
    // pairs, the triplets). Push: columns holds per locus its column over the trait's
    // observations (the left-out ones still in); with environment terms each locus gets
    // a factor of its column times every environment column of the trait, then the
    // loci one factor of their columns. Take: the n loci's effects from the positions
    // of the group, each by-environment effect spread to one slot per environment of
    // the data set (an unobserved one absent: 0, P 1).
    void PushFactorGroup(mixed_model& model, int t, const dmat& columns);
    void TakeFactorGroup(mixed_model& model, int t, const FactorGroup& at, std::size_t n, const TermTables& tab);
    // Variance contributions of a term's locus j of trait t (the squares of its
    // significant effects, into the term's heritability tables, which SizeHerit sizes
    // for n loci): its main effect; its environment part, the mean over the trait's
    // observed environments. NormHerit divides the term's contributions by V(P) and
    // sums them.
    void SizeHerit(int t, std::size_t n, const TermTables& tab);
    // Sizes a term's heritability tables for its n loci of trait t and returns the sum
    // of their contributions (each locus's main, then environment part).
    double GroupShares(int t, std::size_t n, const TermTables& tab);
    // The same of several terms of the same loci, locus by locus: its terms' main parts
    // in order, then their environment parts.
    double GroupShares(int t, std::size_t n, const std::vector<TermTables>& terms);
    double MainShare(int t, std::size_t j, const TermTables& tab);
    double EnvShare(int t, std::size_t j, const TermTables& tab);
    void NormHerit(int t, const TermTables& tab);

    // The report's groups of effect columns of the given terms: each term's group,
    // then, with several environments, each term's group per environment; a locus's
    // cells (row j of trait t's tables), true when its row is printed (a main P below
    // "_SL_QTL" or an environment cell printed); the heritability columns likewise.
    void OutEffectGroupsHead(std::ostream& os, const std::vector<TermTables>& terms, int cell_width) const;
    bool OutEffectGroups(std::ostream& os, int t, std::size_t j, const std::vector<TermTables>& terms, int precision,
                         int cell_width);
    void OutHeritGroupsHead(std::ostream& os, const std::vector<TermTables>& terms, int width) const;
    void OutHeritGroups(std::ostream& os, int t, std::size_t j, const std::vector<TermTables>& terms, int width);
    // The tables of the model's QTL terms, in term order.
    std::vector<TermTables> QtlTables();
    // P of scan position k of trait t: the scan's P without permutations, otherwise
    // the upper F tail of its F at the position's own degrees of freedom.
    double PosP(int t, int k) const;
    // The chromosomes of trait t's scan positions: where its peak windows and support
    // walks stop.
    scan::Blocks SnpBlocks(int t) const;
    std::vector<scan::Blocks> SnpBlocks() const;
    // Additive (A) and, when D is given, dominance coefficients of every line of trait t
    // at SNP snp, for the individuals' genotypic values (the population's SNP codings).
    virtual void LineCoeffs(int t, int snp, dvec& A, dvec* D);

public:
    // ---- scalars ----
    const data* _data = nullptr;
    // The run's settings, read once when the options were settled.
    RunSettings _settings;
    int _model = 0;
    int _ind_num = 0;
    int _trait_num = 0;
    int _rep_num = 0;
    int _env_num = 0;
    int _snp_num = 0;

    // ---- 1. trait inputs and design blocks ----
    std::vector<ivec> _left_out;
    ivec _obs_num;
    // Per trait its values, background blocks (fixed, cofactors, replication blocks,
    // environments) and lines without a value.
    std::vector<scan::TraitDesign> _design;
    // A trait's environments are those with an observation of it (_design[t].env).
    // Effect and heritability tables keep one slot per environment of the data set;
    // the slots of a trait's unobserved environments stay absent.
    std::vector<std::vector<dmat>> _X_qtl;
    std::vector<std::vector<dmat>> _X_pair, _X_triplet;
    int _PermuTimes = 0;

    // ---- 2. one-dimensional scan and critical values ----
    dmat _permu_max_1D;
    dmat _permu_max_2D, _permu_max_3D;
    ivec _snp_list;  // the SNPs the 1D scan tests: those of the chromosomes with a genotype call
    dmat _F_1D, _P_1D;
    std::vector<ivec> _pos_1D;
    dvec _df1, _df2;
    // Degrees of freedom of every scan position (a SNP whose columns add less rank
    // has fewer numerator degrees of freedom; a monomorphic SNP has none).
    dmat _df1_1D, _df2_1D;
    dvec _crit_P_1D, _crit_F_1D;

    // ---- 3. pair and triplet scans ----
    dvec _crit_F_3D;

    // ---- 4. counts ----
    ivec _qtl_num, _qtl_shown;

    // ---- 5. peaks and QTL ----
    std::vector<ivec> _all_peak_pos, _all_peak_snp, _peak_pos, _qtl_snp;
    std::vector<imat> _qtl_range;   // per trait: range starts, range ends

    // ---- 6. report texts; pair and triplet QTL ----
    std::vector<std::string> _text_1D, _text_varcomp, _all_peaks_text;
    // The pair engines' "_2D_effect" and "_2D_heritability" texts and "_all_peaks_2D".
    std::vector<std::string> _text_2D, _all_peaks_2D_text;
    // Rows printed by the effect tables; per trait, per QTL, pair or triplet, 1 when its
    // row was printed (_pair_row_shown: the pair engines' _epi_sig).
    ivec _pair_shown;
    std::vector<ivec> _row_shown, _pair_row_shown, _triplet_row_shown;
    std::vector<imat> _pair_snp, _pair_range, _triplet_snp, _triplet_range;

    // ---- 7. estimates, variance components, heritabilities ----
    dvec _mean, _var_P, _ve_ratio;
    dmat _env_eff;   // per trait, the predicted effect of each environment
    dvec _h2_pair_sum, _h2_triplet_sum, _h2_pair_env_sum;
    dvec _h2_a_sum, _h2_ae_sum, _h2_d_sum, _h2_de_sum;
    dvec _h2_a_aa_sum;  // h^2(A+AA): the QTL's additive and the pairs' aa heritabilities
    dvec _h2_ae_aae_sum;  // h^2(AE+AAE): the same by environment
    dmat _a, _a_se, _a_p, _h2_a;
    dmat _d, _d_se, _d_p, _h2_d;
    std::vector<dmat> _ae, _ae_se, _ae_p, _h2_ae;
    std::vector<dmat> _de, _de_se, _de_p, _h2_de;
    dmat _aa_se, _h2_aa;    // per pair: the aa effect's standard error and heritability
    dmat _aaa_se, _h2_aaa;  // per triplet: the aaa effect's standard error and heritability
    // Per pair and per triplet, by environment: standard errors and heritabilities.
    std::vector<dmat> _aae_se, _h2_aae, _aaae_se, _h2_aaae;
    // Per pair, the high-order terms' standard errors and heritabilities, and by
    // environment.
    dmat _ad_se, _h2_ad, _da_se, _h2_da, _dd_se, _h2_dd;
    std::vector<dmat> _ade_se, _h2_ade, _dae_se, _h2_dae, _dde_se, _h2_dde;
    dvec _h2_triplet_env_sum;
    dmat _aa, _aa_p, _ad, _ad_p, _da, _da_p, _dd, _dd_p, _aaa, _aaa_p, _ddd, _ddd_p;
    std::vector<dmat> _aae, _aae_p, _ade, _ade_p, _dae, _dae_p, _dde, _dde_p, _aaae, _aaae_p,
        _ddde, _ddde_p;

    // ---- 8. superior-genotype prediction ----
    std::vector<ivec> _sup_snp;
    std::vector<imat> _sup_pair_idx, _sup_triplet_idx;
    std::vector<ivec> _codes_QQ, _codes_qq, _codes_Qq;
    dvec _gv_QQ, _gv_qq, _gv_F1, _SL_plus, _SL_minus, _SH_plus, _SH_minus;
    std::vector<ivec> _SL_plus_code, _SL_minus_code, _SH_plus_code, _SH_minus_code;
    // per environment, per trait
    dmat _gv_QQ_env, _gv_qq_env, _gv_F1_env, _SL_plus_env, _SL_minus_env, _SH_plus_env, _SH_minus_env;
    std::vector<std::vector<ivec>> _SL_plus_code_env, _SL_minus_code_env, _SH_plus_code_env,
        _SH_minus_code_env;
    std::vector<std::string> _text_superior;

    // ---- 9. individual genotypic values and residuals ----
    std::vector<std::string> _ind_text;
    std::vector<std::string> _ind_names;
    std::vector<std::vector<std::string>> _line_names;  // per trait, the name of each line
    std::vector<imat> _ind_order;
    ivec _ind_count;
    dmat _ind_value;
    std::vector<dmat> _ind_qtl_value, _ind_pair_value, _ind_triplet_value;
    dmat _P1_value, _P2_value;
    std::vector<std::vector<imat>> _env_ind_order;  // per environment, per trait
    imat _env_ind_count, _env_line_count;           // per environment, per trait
    dmat _env_ind_value;
    std::vector<dmat> _env_ind_qtl_value, _env_ind_pair_value, _env_ind_triplet_value;
    std::vector<dmat> _env_P1_value, _env_P2_value;  // per environment, per trait
    dmat _resid_value, _resid_env_value;
    std::vector<dmat> _resid_qtl_value, _resid_pair_value, _resid_triplet_value;
    std::vector<dmat> _resid_env_qtl_value, _resid_env_pair_value, _resid_env_triplet_value;

    // Frees a scan's tables while the steps after it run (destroyed first: waits for them).
    kels::ReleaseBehind _behind;
};
