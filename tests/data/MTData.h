#pragma once
// A multi-way population of any leaf class whose founder symbols, map and genotype
// tokens a test sets directly, standing in for the multi-way reader.

#include <string>
#include <vector>

#include "data/data_MT.h"

template <class Leaf>
struct MTData : Leaf {
    // The leaf's own constructor is skipped for the virtual base data: give the code.
    MTData(int pop_code, int founders, bool inbred, const std::string& symbols = "ABDE", const std::string& conj = "/")
        : data(0, pop_code, {}), Leaf(0, {}) {
        this->_founder_num = founders;
        this->_inbred = inbred;
        this->make_pair_table();
        std::vector<std::string> codes;
        for (int i = 0; i < founders; ++i) codes.push_back("P" + std::to_string(i + 1) + "=" + symbols[i]);
        if (!conj.empty()) codes.push_back("Conjunction=" + conj);
        this->parse_codes(codes);
    }

    // An empty object for the reader.
    explicit MTData(int pop_code) : data(0, pop_code, {}), Leaf(0, {}) {}

    using Leaf::_chr_num;
    using Leaf::_cls_names;
    using Leaf::_conjunction;
    using Leaf::_dist;
    using Leaf::_env_num;
    using Leaf::_env_of_obs;
    using Leaf::_founder_grps;
    using Leaf::_founder_num;
    using Leaf::_founder_sym;
    using Leaf::_geno_cls;
    using Leaf::_geno_raw;
    using Leaf::_ind_index;
    using Leaf::_ind_num;
    using Leaf::_inbred;
    using Leaf::_miss;
    using Leaf::_mk_names;
    using Leaf::_mk_num;
    using Leaf::_mk_num_chr;
    using Leaf::_obs_num;
    using Leaf::_pair_table;
    using Leaf::_used_ind;
    using Leaf::_strain_geno_cls;
    using Leaf::_strain_names;
    using Leaf::_strain_num;
    using Leaf::_pheno;
    using Leaf::_has_rep;
    using Leaf::_trait_num;

    // Markers at the given positions (cM); tokens[c][i][m] of individual i; one trait
    // with every individual kept once, in order.
    void set(const std::vector<std::vector<double>>& positions,
             const std::vector<std::vector<std::vector<std::string>>>& tokens) {
        _chr_num = static_cast<int>(positions.size());
        _mk_num_chr.clear();
        _dist.clear();
        _mk_names.clear();
        _mk_num = 0;
        for (const auto& pos : positions) {
            _mk_num_chr.push_back(static_cast<int>(pos.size()));
            std::vector<double> d;
            std::vector<std::string> names;
            for (std::size_t i = 0; i < pos.size(); ++i) {
                d.push_back(i == 0 ? pos[0] : pos[i] - pos[i - 1]);
                names.push_back("m" + std::to_string(_mk_num + i + 1));
            }
            _dist.push_back(d);
            _mk_names.push_back(names);
            _mk_num += static_cast<int>(pos.size());
        }
        _geno_raw = tokens;
        _geno_cls = tokens;
        for (auto& chr : _geno_cls)
            for (auto& ind : chr)
                for (auto& t : ind) t = this->norm_geno(t);
        _ind_num = tokens.empty() ? 0 : static_cast<int>(tokens[0].size());
        _ind_index.clear();
        for (int i = 0; i < _ind_num; ++i) _ind_index.push_back("I" + std::to_string(i + 1));
        _used_ind.assign(1, {});
        for (int i = 0; i < _ind_num; ++i) _used_ind[0].push_back(i);
        this->make_founder_grps();
    }
};
