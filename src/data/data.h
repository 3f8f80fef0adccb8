#pragma once
// One mapping population: genetic map, marker genotypes, trait observations with
// their environments, replications and cofactors, and the genotype priors of the
// population type.
//
// Life of an object:
//   1. made by the data factory with source format, population code and generation
//      codes (everything else empty);
//   2. filled once by its loading operations (the "Loading" section below: the map
//      reader, the data or genotype/phenotype readers and the steps they call);
//      they parse files with the text functions of io/ and store what they read;
//   3. from then on only read, through the const queries below. The engines see a
//      population only through them; the two-dimensional SNP scan calls them from
//      several threads, so no const operation writes to the object.
//
// Subclasses: one per two-founder population type (they supply Trans_mat, AddCoeff,
// Homo_freq), the multi-way-cross family data_MT and the trait-group wrapper data_MV
// (both inherit data virtually). Plain data, with population code 10 or 11, serves
// the SNP algorithm.
//
// Numbering: chromosomes, markers within a chromosome, traits, observation lines and
// individuals count from 0; global marker numbers count from 1 over all chromosomes
// in map order. Distances are centimorgans, whatever the map file's unit.
//
// Failures throw a kels::Error with the message. Queries given an index out of range
// throw a message that ends with the operation's name.

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "cfg/RunSettings.h"
#include "data/GenotypeStore.h"
#include "data/InputFlags.h"
#include "numeric/MatFunc.h"
#include "numeric/ShuffleDraws.h"

struct MapLayout;
struct CrossData;

class data {
public:
    data(int src_form, int pop_code, std::vector<int> gen);
    data();
    data(const data&) = delete;
    data& operator=(const data&) = delete;

    // ---- The interface the engines read (virtual, in this order in every class) ----
    virtual ~data();
    virtual void Spare_1() const;
    virtual double Intv_len(int c, int i) const;
    virtual double Mk_pos(int m) const;
    virtual double Mk_pos_chr(int c, int i) const;
    virtual double M_M_dst_chr(int c, int i, int j) const;
    virtual double Total_len() const;
    virtual double Mean_intv() const;
    virtual int Mk_index(int c, const std::string& name) const;
    virtual int Mk_num_chr(int c) const;
    virtual int Chr_num() const;
    virtual std::string Chr_short_name(int c) const;
    virtual int Chr_of_mk(int m) const;
    virtual int Mk_in_chr(int m) const;
    virtual bool Is_multi_trait() const;
    virtual int Founder_num() const;
    virtual void Founder_grps(imat& out, int c, int m) const;
    virtual bool Is_chr_first(int m) const;
    virtual bool Is_chr_last(int m) const;
    virtual void Intv_mk_names(int c, int i, std::string& first, std::string& second) const;
    virtual const std::string& Mk_name_chr(int c, int i) const;
    virtual const std::string& Mk_name(int m) const;
    virtual double Homo_freq() const;
    virtual double Quarter_const() const;
    virtual int Pop_code() const;
    virtual int Mk_num() const;
    virtual int Max_mk_name_len() const;
    virtual double Sample_ratio(int trait, int env) const;
    virtual int Trait_num() const;
    virtual const std::string& Trait_name(int i) const;
    virtual void Cov_labels(int trait, std::vector<std::string>& out) const;
    virtual std::vector<std::string> Pop_labels(int trait) const;
    virtual std::vector<std::string> Pop_labels_geno(int trait) const;
    virtual int Rep_num() const;
    virtual int Env_num() const;
    virtual int Cof_num() const;
    virtual std::vector<std::vector<int>> Gen_lists() const;
    virtual std::vector<std::string> Rep_labels(int trait) const;
    virtual std::vector<std::string> Rep_labels_all() const;
    virtual std::vector<std::vector<double>> Cof_vals(int trait) const;
    virtual std::vector<std::vector<double>> Cof_vals_all() const;
    virtual std::vector<std::vector<std::string>> Cof_labels_geno(int trait) const;
    virtual std::vector<std::string> Rep_labels_geno(int trait) const;
    virtual std::vector<std::string> Env_names() const;
    virtual std::vector<std::string> Env_labels(int trait) const;
    virtual std::vector<std::string> Env_labels_all() const;
    virtual std::vector<std::string> Env_labels_geno(int trait) const;
    virtual std::vector<std::string> Ind_labels(int trait) const;
    virtual std::vector<std::string> Ind_labels_all() const;
    virtual std::vector<std::string> Ind_labels_geno(int trait) const;
    // count permutations of the positions 0..m-1 of the trait's m kept lines: their
    // draws (PermuDraws), or the permutations made from them (GenertPermuSeq).
    virtual ShuffleDraws PermuDraws(int trait, int count) const;
    void GenertPermuSeq(int trait, imat& out, int count) const { out = PermuDraws(trait, count).All(); }
    virtual std::vector<int> Miss_obs(int trait) const;
    virtual void Pheno_mat(int group, dmat& out) const;
    virtual void Pheno_vec(int trait, std::vector<double>& out) const;
    virtual void Pheno_mat_geno(int group, dmat& out) const;
    virtual void Pheno_vec_geno(int trait, std::vector<double>& out) const;
    virtual bool Has_HetQTL() const;
    // Replicate lines enter the analyses as a block factor instead of being averaged:
    // under the SNP algorithm, or with "_Replications yes B".
    bool Rep_blocks() const { return _rep_blocks; }
    // What the input files ask of the analysis (triplets, individual genotypes,
    // predictions, the map function).
    const InputFlags& Input_flags() const { return _flags; }
    // The population word as the input writes it (a foreign layout's cross translated)
    // and the file that names it (the data file, or the phenotype file of a pair): for
    // the messages about the analysis a run asks for.
    const std::string& Pop_name() const { return _pop_name; }
    const std::string& Pop_file() const { return _pop_file; }
    virtual bool Flag_b() const;
    virtual bool Set_RIX();
    // Genotype coefficients. Per marker: one vector (two-founder) or one list of
    // columns (multi-way, founder effects) per marker in global order, each over the
    // trait's kept lines. At a position: the left marker of the interval and the
    // recombination fractions between the position and its two flanking markers.
    virtual void Coeff_fa_mk(int trait, std::vector<dmat>& out) const;
    virtual void Coeff_a_mk(int trait, dmat& out) const;
    virtual void Coeff_fd_mk(int trait, std::vector<dmat>& out) const;
    virtual void Coeff_d_mk(int trait, dmat& out) const;
    virtual void Coeff_fa_pos(dmat& out, int trait, int c, int m, double rL, double rR) const;
    virtual void Coeff_a_pos(std::vector<double>& out, int trait, int c, int m, double rL, double rR) const;
    virtual void Coeff_fd_pos(dmat& out, int trait, int c, int m, double rL, double rR) const;
    virtual void Coeff_d_pos(std::vector<double>& out, int trait, int c, int m, double rL, double rR) const;
    virtual bool Has_cov() const;
    virtual double Gen_weight(const std::vector<int>& gen) const;
    virtual void read_data(const std::string& path);
    virtual void RemoveMissObs();
    // Genotype-class probabilities of the multi-way crosses (h: marker of the position,
    // whose priors Prior_cls(c, h) they use).
    // The two-founder probabilities are the non-virtual calcu_pk taking the symbol
    // observed at the position.
    virtual void calcu_pk(std::vector<double>& out, int ind, int c, int a, int b, double rL, double rR,
                          int h) const;
    virtual void calcu_pR(std::vector<double>& out, int ind, int c, int b, double rR, int h) const;
    virtual void calcu_pL(std::vector<double>& out, int ind, int c, int a, double rL, int h) const;
    virtual void Trans_mat_cls(dmat& out, int c, int ind, double r, int from, int to) const;
    // P(class at the marker reached | class at the near locus), restricted to the
    // classes the marker symbol sym allows.
    virtual void Trans_mat(dmat& out, double r, char sym) const;
    // The class priors at marker m of chromosome c, or at a position between markers
    // for m = -1 (multi-way crosses; empty for the others).
    virtual std::vector<double> Prior_cls(int c, int m) const;
    virtual void AddCoeff();

    // ---- Non-virtual queries ----
    double M_M_dst(int m1, int m2) const;
    // Position of marker m along the whole genome: its position on its chromosome
    // plus the lengths of all chromosomes before it, so positions increase in map order.
    double Genome_pos(int m) const;
    std::vector<std::string> Obs_ind_names() const;
    // Length of chromosome c: the sum of its positive distance entries.
    double Chr_len(int c) const;
    // Whether chromosome c has a genotype call at any of its markers; a chromosome
    // without one is left out of the scans. True for every chromosome of a class that
    // keeps its genotypes outside the store (the multi-way crosses).
    bool Chr_genotyped(int c) const;

    // ---- Genotype probabilities of the two-founder populations ----
    // P(QQ), P(Qq), P(qq) of individual ind at a position between marker a (-1: none
    // on the left) and marker b (the marker count: none on the right) of chromosome c,
    // rL and rR the fractions between the position and those markers, sym the call at
    // the position ("." between markers, the marker's own call on a marker). Each side
    // walks to its nearest marker with a P1, P2 or F1 call.
    void calcu_pk(dvec& out, int ind, int c, int a, int b, double rL, double rR, char sym) const;
    // Likelihoods of the marker calls on one side given each class at the position.
    void calcu_pL_bp(dvec& out, int ind, int c, int a, double rL, char sym) const;
    void calcu_pR_bp(dvec& out, int ind, int c, int b, double rR, char sym) const;
    // Additive and dominance coefficients of individual ind at marker i of chromosome c.
    double Coeff_a(int ind, int c, int i) const;
    double Coeff_d(int ind, int c, int i) const;

    // ---- SNP codings: one code per kept line of the trait (or per line), no
    // probabilities; called from several threads at once. ----
    void SNP_a_coeff(dvec& out, int trait, int c, int i) const;
    void SNP_d_coeff(dvec& out, int trait, int c, int i) const;
    void SNP_a_coeff_obs(dvec& out, int trait, int c, int i) const;
    void SNP_d_coeff_obs(dvec& out, int trait, int c, int i) const;
    // Positions among the trait's kept lines whose individual misses a call at any of
    // the SNPs (global marker numbers counted from 0).
    void SNP_miss_ind(ivec& out, int trait, const ivec& snps) const;
    // What a scan reads in place of those columns: the store of the genotypes, the
    // individual of each kept line of the trait (each one in the store), and the code of
    // every symbol on chromosome c under the additive or the dominance coding.
    const GenotypeStore& Genotypes() const { return _geno; }
    const std::vector<int>& SNP_lines(int trait) const;
    std::array<double, 256> SNP_code_table(int c, bool additive) const;

    // ---- Loading (called by the loader and the readers; never after loading) ----
    // The run's options the readers follow (the algorithm, epistasis, the 2D scan); the
    // options' defaults until set.
    void set_run_settings(const RunSettings& settings) { _run = settings; }
    // The readers set the input flags; so may a test.
    void set_input_flags(const InputFlags& flags) { _flags = flags; }
    // Fills the object from its input files by source format: the map file (when a
    // path is given), then the data file or, with a genotype-file path, the phenotype
    // file at the data path and the genotype file; then the sample ratios. A phenotype
    // file already read is given as a stream over its text (read from its start).
    void load(const std::string& map_path, const std::string& gno_path, const std::string& data_path,
              std::istream* phenotype = nullptr);
    // Per trait (per kept-line list) and environment: the share of the trait's kept
    // lines observed in that environment. Empty with fewer than two environments.
    void calc_sample_ratio();
    // QTL Cartographer map and cross files; MapMaker/QTL map and raw data files. The map
    // is read first: the data readers test their marker counts and names against it.
    void read_map_qtlcart(const std::string& path);
    void read_data_qtlcart(const std::string& path);
    void read_map_mapmaker(const std::string& path);
    void read_data_mapmaker(const std::string& path);
    // Takes the map a foreign map reader made; the map as the foreign data readers need it;
    // takes the individuals a foreign data reader read.
    void take_map(MapLayout&& map);
    MapLayout map_layout() const;
    void take_cross(CrossData&& cross);
    void Sum_len();
    // Native map file: map members, the map function and the short chromosome names.
    void read_map(const std::string& path);
    void short_chr_names();
    // Symbol table _mk_sym from the "_MarkerCode" entries KEY=SYMBOL.
    void set_marker_codes(const std::vector<std::string>& codes);
    // The genotype/phenotype pair: the phenotype file first (header, chromosome layout,
    // trait body), then the genotype file, which ends the load of the pair.
    void read_phenotype_file(const std::string& path);
    void read_phenotype_file(std::istream& in, const std::string& path);
    void read_genotype_file(const std::string& path);
    // Steps the native readers call:
    // one chromosome of _mk_num markers 10 cM apart (the map of the SNP algorithm for a
    // data set read without a map file);
    void default_map();
    // whether a map file has been read into the object.
    bool has_map() const { return _chr_num > 0 && !_mk_num_chr.empty(); }
    // checks every symbol of the store and draws each missing genotype from its
    // marker's observed genotype frequencies;
    void impute_genotypes(GenotypeStore& store) const;
    // replaces replicate lines by their mean per individual and environment;
    void average_reps();
    // sets trait values more than 4 standard deviations from the trait mean missing.
    void filter_outliers();
    // After the genotypes are read (from the file at path, of the kind "data file" or
    // "genotype file"): refuses a data set without a single genotype call, and names on
    // the console each chromosome without one, which the scans leave out.
    void check_genotype_calls(const std::string& path, const std::string& kind);

protected:
    enum class InputFile { data_file, phenotype_file };
    // Reads the header up to its end keyword and gives the line of that keyword.
    std::size_t read_header(std::istream& in, InputFile file, const std::string& path);
    // Where a data file's marker body lay: from its first character to the begin of its
    // "*MarkerEnd*" record (offsets in the file), the line there; passable when no word of
    // the body can be the trait body's keyword.
    struct MarkerBodyPlace {
        std::uint64_t begin = 0, end = 0;
        std::size_t end_line = 0;
        bool passable = false;
    };
    // The marker body from the stream's position, which is on first_line of the file.
    MarkerBodyPlace read_marker_genotypes(std::istream& in, bool genotype_file, const std::string& path,
                                          std::size_t first_line);
    void read_trait_lines(std::istream& in, InputFile file, const std::string& path, std::size_t first_line);
    // The trait body of a data file, found from the file's start (the marker body passed
    // over when it is passable), kept as read too.
    void read_data_file_traits(std::istream& in, const std::string& path, const MarkerBodyPlace& body);
    void read_data_file_traits(std::istream& in, const std::string& path) { read_data_file_traits(in, path, {}); }
    void take_as_read_copy();
    void lay_default_distances();
    void count_labels();
    bool averages_replicates() const;
    // Cofactor columns cannot be averaged with replicate lines: throws then.
    void refuse_averaged_cofactors(const std::string& kind, const std::string& path) const;
    // Throws "No predefined ind. ..." for an observation line whose individual has no
    // genotypes, with the place of the line in its file while the lines are those read.
    [[noreturn]] void no_individual(int line) const;

    // RIX populations of two or four founders: the strains of every observation line
    // (positions in _ind_index and names); then, once the lines' genotypes are derived,
    // every line becomes an individual of its own (the strains' names and count are
    // kept) and the per-trait lists are built.
    void link_rix_strains(std::vector<int>& first, std::vector<int>& second, std::vector<std::string>& strain1,
                          std::vector<std::string>& strain2) const;
    void rix_lines_as_individuals();

    // Throws "<what> out of range! data::<op>" unless 0 <= i < n.
    static void check_index(long long i, long long n, const char* what, const char* op);
    void check_chr(int c, const char* op) const;
    void check_mk(int c, int i, const char* op) const;
    // Whether chromosome c of the map and of the store and individual ind exist.
    bool has_calls(int c, int ind) const {
        return c >= 0 && c < _chr_num && c < _geno.chromosomes() && ind >= 0 &&
               static_cast<std::size_t>(ind) < _geno.individuals();
    }
    // The trait's list of lines not kept (of the as-read copy), checking the trait index.
    const std::vector<int>& miss_of(int trait, const char* op) const;
    const std::vector<int>& miss_g_of(int trait, const char* op) const;

    // Codes and flags
    int _src_form = 0;           // 0 own format, 1 QTL Cartographer, 2 MapMaker/QTL
    std::string _pop_name;       // word after "_Population"; label of the intercept
    std::string _pop_file;       // the file that names the population
    int _pop_code = 0;
    std::vector<int> _gen;       // generation codes
    int _founder_num = 2;
    bool _paternal = false, _maternal = false, _hetQTL = false;
    bool _flag_b = false;
    bool _has_rep = false, _has_env = false, _has_cof = false;
    bool _rep_blocks = false;
    RunSettings _run;
    InputFlags _flags;

    // Map
    std::string _unit, _map_func_txt;
    double _unit_factor = 1.0;
    int _chr_num = 0;
    std::vector<std::string> _chr_names, _chr_snames;
    std::vector<int> _mk_num_chr;
    std::vector<std::vector<std::string>> _mk_names;
    // Row per chromosome; entry i: distance of marker i from marker i-1 (entry 0 from
    // the chromosome start). Rows are as long as the largest chromosome; entries past
    // a chromosome's own markers hold -10.
    std::vector<std::vector<double>> _dist;
    int _mk_num = 0;
    double _total_len = 0.0;

    // Genotypes
    std::vector<char> _mk_sym;               // P1, P2, F1, F1P1, F1P2
    int _ind_num = 0;
    std::vector<std::string> _ind_index;     // genotyped individuals
    GenotypeStore _geno;                     // one symbol per individual and marker
    std::vector<char> _chr_genotyped;        // per chromosome: a call at any marker
    // RIX populations: the genotyped strains as read
    std::vector<std::string> _strain_names;
    GenotypeStore _strain_geno;
    int _strain_num = 0;

    // Traits and observation lines
    int _trait_num = 0;
    std::vector<std::string> _trait_names;
    int _obs_num = 0;
    std::vector<std::string> _ind_of_obs, _env_of_obs, _rep_of_obs;
    std::vector<std::vector<std::string>> _pheno;   // [trait][line] value text, "." missing
    std::vector<std::string> _env_set, _rep_set;
    int _env_num = 0, _rep_num = 0;
    int _cof_num = 0;
    std::vector<std::vector<double>> _cof_vals;     // [cofactor][line]
    std::vector<std::vector<std::string>> _cof_txt; // [cofactor][line], "." missing
    // As-read copy of the lines, before replicate averaging and outlier removal
    int _obs_num_g = 0;
    std::vector<std::string> _ind_of_obs_g, _env_of_obs_g;
    std::vector<std::vector<std::string>> _pheno_g;
    std::vector<std::vector<int>> _miss_g;
    // Where the observation lines were read, for the messages about them: the file, its
    // kind ("data file", "phenotype file"), the file line of each line as read and its
    // individual as written.
    struct TraitSource {
        std::string path, kind;
        std::vector<std::size_t> lines;
        std::vector<std::string> individuals;
    } _trait_source;

    // Per trait
    std::vector<std::vector<int>> _used_ind;  // individual of each kept line
    std::vector<std::vector<int>> _obs_ind;   // individual of every line
    std::vector<std::vector<int>> _miss;      // lines not kept, ascending

    // Model
    std::vector<double> _prior;                      // QQ, Qq, qq
    std::vector<std::vector<double>> _sample_ratio;  // [trait][environment]
    int _group_num = 0;                              // trait groups (data_MV)

    friend class data_MV;
};

// Bi-parental marker-code keys: a key's position is its symbol's position in _mk_sym.
extern const std::vector<std::string> g_MkCodeKeys;
// Multi-founder marker-code keys: founders P1 to P8 and the allele separator.
extern const std::vector<std::string> g_MTCodeKeys;
