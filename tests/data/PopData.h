#pragma once
// A population object of any class whose map, marker calls and kept lines a test
// sets directly, standing in for the readers.

#include <string>
#include <utility>
#include <vector>

#include "data/data.h"

template <class Pop>
struct PopData : Pop {
    using Pop::Pop;
    explicit PopData(int pop_code, std::vector<int> gen = {}) : Pop(0, pop_code, std::move(gen)) {}

    using Pop::_chr_num;
    using Pop::_chr_snames;
    using Pop::_dist;
    using Pop::_geno;
    using Pop::_ind_index;
    using Pop::_ind_num;
    using Pop::_ind_of_obs;
    using Pop::_miss;
    using Pop::_miss_g;
    using Pop::_mk_num;
    using Pop::_mk_num_chr;
    using Pop::_mk_sym;
    using Pop::_obs_ind;
    using Pop::_obs_num;
    using Pop::_obs_num_g;
    using Pop::_pheno;
    using Pop::_pheno_g;
    using Pop::_prior;
    using Pop::_strain_geno;
    using Pop::_strain_names;
    using Pop::_strain_num;
    using Pop::_trait_num;
    using Pop::_used_ind;

    // Chromosomes with markers at the given positions (cM from the chromosome start);
    // short names "1", "2", ... unless given.
    void set_map(const std::vector<std::vector<double>>& positions, std::vector<std::string> snames = {}) {
        _chr_num = static_cast<int>(positions.size());
        _mk_num_chr.clear();
        _dist.clear();
        _mk_num = 0;
        for (const auto& pos : positions) {
            _mk_num_chr.push_back(static_cast<int>(pos.size()));
            std::vector<double> d;
            for (std::size_t i = 0; i < pos.size(); ++i) d.push_back(i == 0 ? pos[0] : pos[i] - pos[i - 1]);
            _dist.push_back(d);
            _mk_num += static_cast<int>(pos.size());
        }
        if (snames.empty())
            for (int c = 0; c < _chr_num; ++c) snames.push_back(std::to_string(c + 1));
        _chr_snames = snames;
    }
    // calls[c][k]: the calls of individual k on chromosome c. One trait, every
    // individual kept once, in order.
    void set_calls(const std::vector<std::vector<std::string>>& calls, std::string symbols = "ABHCD") {
        _geno = GenotypeStore::ByIndividual(calls);
        _ind_num = calls.empty() ? 0 : static_cast<int>(calls[0].size());
        _mk_sym.assign(symbols.begin(), symbols.end());
        _trait_num = 1;
        _used_ind.assign(1, {});
        _obs_ind.assign(1, {});
        for (int k = 0; k < _ind_num; ++k) {
            _used_ind[0].push_back(k);
            _obs_ind[0].push_back(k);
        }
        _obs_num = _ind_num;
        _miss.assign(1, {});
    }
};
