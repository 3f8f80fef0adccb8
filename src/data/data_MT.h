#pragma once
// Populations descended from four or eight founder lines. With F founders a locus has
// F homozygous classes (class k: founder k) and, unless the population is inbred, one
// heterozygous class per founder pair (0,1), (0,2), ..., (F-2,F-1). Genotypes are held
// as class names; at each marker the founder groups list the founders that one allele
// of a genotype could not tell apart.
//
// The population classes (data_MT_IS and its leaves) add the two-locus class matrices
// and priors; the multi-way data-file reader fills the object. The coefficient and
// probability queries keep the priors and pair offsets of a locus in the call (or in
// the caller's Locus), never in the object, so the scan's threads can share it.

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "data/data.h"

class data_MT : public virtual data {
public:
    ~data_MT() override;

    // ---- Filling (the multi-way reader) ----
    // Rebuilds the founder-pair table from the founder number.
    void make_pair_table();
    // Founder symbols, conjunction and class names from the "_MarkerCode" tokens.
    void parse_codes(const std::vector<std::string>& tokens);
    // A token is "." or parts whose every character is a founder's symbol.
    bool valid_geno(const std::string& token) const;
    // The class name of a valid token ("." when missing); it may name no class
    // (Class_of answers -1 then).
    std::string norm_geno(const std::string& token) const;
    // The founders a part names, ascending; (-1) for "."; returns their count.
    int founders_of(const std::string& part, std::vector<int>& out) const;
    // Founder groups of every marker from the tokens as read.
    void make_founder_grps();

    // ---- Queries ----
    // Position of a class name in the class list, -1 when it names none.
    int Class_of(const std::string& name) const;
    // Classes of a locus: F + F(F-1)/2, whether or not the population is inbred.
    int Class_num() const { return _founder_num + _founder_num * (_founder_num - 1) / 2; }
    const std::vector<std::string>& Class_names() const { return _cls_names; }
    bool Inbred() const { return _inbred; }
    // The founders (k, l) of pair class q (q >= F), k < l.
    std::pair<int, int> Pair_founders(int q) const;

    // ---- Overrides of the data interface ----
    void Founder_grps(imat& out, int c, int m) const override;
    bool Is_chr_first(int m) const override;  // m counted from 0
    bool Is_chr_last(int m) const override;   // m counted from 0
    ShuffleDraws PermuDraws(int trait, int count) const override;
    void Coeff_fa_mk(int trait, std::vector<dmat>& out) const override;
    void Coeff_fd_mk(int trait, std::vector<dmat>& out) const override;
    void Coeff_fa_pos(dmat& out, int trait, int c, int m, double rL, double rR) const override;
    void Coeff_fd_pos(dmat& out, int trait, int c, int m, double rL, double rR) const override;
    void read_data(const std::string& path) override;
    void calcu_pk(std::vector<double>& out, int ind, int c, int a, int b, double rL, double rR, int h) const override;
    void calcu_pR(std::vector<double>& out, int ind, int c, int b, double rR, int h) const override;
    void calcu_pL(std::vector<double>& out, int ind, int c, int a, double rL, int h) const override;

    // What the coefficients of one locus rest on, made once for all its individuals.
    struct Locus {
        dvec prior;      // the class priors, Prior_cls
        dvec fd_offset;  // minus the pair shares, Calc_fd_offset
    };
    // The locus of marker m of chromosome c, or of a position between markers for -1.
    Locus Locus_at(int c, int m) const;
    // Minus the share of each founder pair at the locus.
    dvec Calc_fd_offset(int c, int m) const;
    // Founder-allele values (F) and founder-pair values (F(F-1)/2) of an individual at
    // marker m of chromosome c, whose Locus_at(c, m) the caller gives.
    dvec Coeff_fa_ind(int ind, int c, int m, const Locus& at) const;
    dvec Coeff_fd_ind(int ind, int c, int m, const Locus& at) const;

protected:
    data_MT() = default;

    // The multi-way data-file header and marker body.
    // The header up to "*MarkerBegin*", whose line it gives.
    std::size_t read_mt_header(std::istream& in, const std::string& path);
    void read_mt_markers(std::istream& in, const std::string& path, std::size_t first_line);

    // The class a genotype names at (c, ind, m): -1 for ".", and a refusal for a name
    // that is no class (never an index past the class list).
    int class_at(int c, int ind, int m, const char* op) const;
    // The class matrix of one step of a walk, from marker from (or a position, -1) to
    // marker to over fraction r, before an individual's class at to restricts it:
    // Trans_mat_cls without the restriction.
    virtual void Trans_mat_walk(dmat& out, int c, double r, int from, int to) const;
    // The step matrices of the walks of one locus, made once for all its individuals:
    // keyed by the step's markers and fraction. One per query (and so per thread).
    struct WalkSteps {
        std::map<std::tuple<int, int, double>, dmat> matrices;
    };
    // calcu_pk with the priors of the locus given: Prior_cls(c, h); steps (may be null)
    // keeps the walks' matrices for the locus's next individual.
    void class_probs(std::vector<double>& out, const dvec& prior, int ind, int c, int a, int b, double rL, double rR,
                     int h, WalkSteps* steps = nullptr) const;
    // calcu_pL and calcu_pR with the step matrices kept.
    void walk_left(std::vector<double>& out, int ind, int c, int a, double rL, int h, WalkSteps* steps) const;
    void walk_right(std::vector<double>& out, int ind, int c, int b, double rR, int h, WalkSteps* steps) const;
    // One side walk: markers in walk order with their fractions, as vector products from
    // the far end (the class matrices' product is never formed).
    void side_walk(std::vector<double>& out, int ind, int c, int h, const std::vector<std::pair<int, double>>& steps,
                   const char* message, WalkSteps* kept) const;
    // Founder-allele values from class probabilities: a founder's homozygote plus half
    // of each of its heterozygotes.
    void founder_alleles(const dvec& P, dvec& v) const;
    // Splits a token into parts at the conjunction ("." is one part).
    std::vector<std::string> parts_of(const std::string& token) const;

    std::vector<std::string> _cls_names;
    std::vector<char> _founder_sym;
    std::vector<std::vector<int>> _pair_table;
    std::vector<std::vector<std::vector<std::string>>> _geno_raw;  // [c][ind][marker] tokens as read
    std::vector<std::vector<std::vector<std::string>>> _geno_cls;  // [c][ind][marker] class names
    std::vector<std::vector<std::vector<std::string>>> _strain_geno_cls;
    std::vector<std::vector<imat>> _founder_grps;  // [c][marker] groups of founders
    bool _inbred = false;
    std::string _conjunction;
};
