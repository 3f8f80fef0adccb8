#pragma once
// A data object whose stored members a test may set directly, standing in for the
// readers that fill them in the program.

#include <string>
#include <vector>

#include "data/data.h"

// A store of one row per marker (each as long as the first), on chromosomes of the
// given marker counts (one chromosome of every row unless given).
inline GenotypeStore ByMarker(const std::vector<std::string>& rows, std::vector<int> markers = {}) {
    kels::UnwrittenBytes symbols;
    for (const std::string& r : rows) symbols.insert(symbols.end(), r.begin(), r.end());
    if (markers.empty()) markers.push_back(static_cast<int>(rows.size()));
    return GenotypeStore(std::move(symbols), rows.empty() ? 0 : rows[0].size(), markers);
}

struct TestData : data {
    using data::data;
    using data::_chr_num;
    using data::_dist;
    using data::_env_of_obs;
    using data::_env_set;
    using data::_env_num;
    using data::_ind_of_obs;
    using data::_flags;
    using data::_miss;
    using data::_miss_g;
    using data::_mk_names;
    using data::_mk_num;
    using data::_mk_num_chr;
    using data::_mk_sym;
    using data::_obs_num;
    using data::_pheno;
    using data::_pop_name;
    using data::_rep_of_obs;
    using data::_sample_ratio;
    using data::_trait_num;
    using data::_chr_snames;
    using data::_chr_names;
    using data::_unit;
    using data::_map_func_txt;
    using data::_geno;
    using data::_ind_index;
    using data::_pheno_g;
    using data::_obs_num_g;
    using data::_founder_num;
    using data::_hetQTL;
    using data::_paternal;
    using data::_maternal;
    using data::_has_env;
    using data::_has_rep;
    using data::_cof_txt;
    using data::_trait_names;
    using data::_used_ind;
    using data::_obs_ind;
    using data::_ind_of_obs_g;
    using data::_env_of_obs_g;
    using data::_rep_set;
    using data::_ind_num;
    using data::_rep_num;
    using data::_src_form;
    using data::_total_len;
};
