#pragma once
// The trait-group wrapper: presents a loaded single-trait population as groups of
// traits read from the data file's "_TraitNumber" line ("3 1+2 3": three traits, the
// groups {1, 2} and {3}). Every per-trait operation answers per group, over the lines
// on which every trait of the group has a value; map and genotype questions go to the
// wrapped object, which the wrapper owns.

#include <memory>
#include <string>
#include <vector>

#include "data/data.h"

class data_MV : public virtual data {
public:
    // Takes the wrapped object from the caller once the groups are built; when a step
    // throws, the caller keeps it.
    data_MV(std::unique_ptr<data>& wrapped, const std::string& path);
    ~data_MV() override;

    double Intv_len(int c, int i) const override;
    double Mk_pos(int m) const override;
    double Mk_pos_chr(int c, int i) const override;
    double M_M_dst_chr(int c, int i, int j) const override;
    double Total_len() const override;
    double Mean_intv() const override;
    int Mk_index(int c, const std::string& name) const override;
    std::string Chr_short_name(int c) const override;
    int Chr_of_mk(int m) const override;
    int Mk_in_chr(int m) const override;
    bool Is_multi_trait() const override;
    int Founder_num() const override;
    bool Is_chr_first(int m) const override;
    bool Is_chr_last(int m) const override;
    void Intv_mk_names(int c, int i, std::string& first, std::string& second) const override;
    const std::string& Mk_name_chr(int c, int i) const override;
    const std::string& Mk_name(int m) const override;
    double Homo_freq() const override;
    int Pop_code() const override;
    int Mk_num() const override;
    int Max_mk_name_len() const override;
    int Trait_num() const override;
    const std::string& Trait_name(int g) const override;
    std::vector<std::string> Pop_labels(int g) const override;
    int Rep_num() const override;
    int Env_num() const override;
    std::vector<std::vector<int>> Gen_lists() const override;
    void Pheno_mat(int g, dmat& out) const override;
    void Pheno_mat_geno(int g, dmat& out) const override;
    bool Has_HetQTL() const override;
    void Coeff_a_mk(int g, dmat& out) const override;
    void Coeff_d_mk(int g, dmat& out) const override;
    void Coeff_a_pos(std::vector<double>& out, int g, int c, int m, double rL, double rR) const override;
    void Coeff_d_pos(std::vector<double>& out, int g, int c, int m, double rL, double rR) const override;
    bool Flag_b() const override;
    void RemoveMissObs() override;

    // The groups: members of each (trait numbers from 0) and their names.
    const std::vector<std::vector<int>>& Groups() const { return _groups; }
    // The name of trait k of group g, as the data set names it.
    const std::string& Member_name(int g, int k) const;

private:
    void read_groups(const std::string& path);
    void group_names();
    void copy_base();
    void marker_coeffs(int g, dmat& out, bool dominance) const;
    void position_coeffs(std::vector<double>& out, int g, int c, int m, double rL, double rR, bool dominance) const;

    const data& wrapped() const { return _wrapped ? *_wrapped : *_source; }

    std::unique_ptr<data> _wrapped;
    const data* _source = nullptr;  // the object being wrapped, while the wrapper is built
    std::vector<std::string> _group_names;
    std::vector<std::vector<int>> _groups;
};

// The wrapper of RIX populations: answers as data_MV.
class data_MV_RIX : public data_MV {
public:
    using data_MV::data_MV;
};
