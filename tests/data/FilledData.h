#pragma once
// A data object whose members a test fills directly: the observation lines, traits and
// per-trait lists that the readers would leave behind.

#include "data/data.h"

struct FilledData : data {
    using data::data;
    using data::_chr_num;
    using data::_dist;
    using data::_env_num;
    using data::_env_of_obs;
    using data::_env_of_obs_g;
    using data::_env_set;
    using data::_geno;
    using data::_ind_index;
    using data::_ind_num;
    using data::_ind_of_obs;
    using data::_ind_of_obs_g;
    using data::_miss;
    using data::_miss_g;
    using data::_mk_names;
    using data::_mk_num;
    using data::_mk_num_chr;
    using data::_mk_sym;
    using data::_obs_num;
    using data::_obs_num_g;
    using data::_pheno;
    using data::_pheno_g;
    using data::_pop_name;
    using data::_rep_num;
    using data::_rep_of_obs;
    using data::_sample_ratio;
    using data::_trait_names;
    using data::_trait_num;
    using data::_unit;
    using data::_used_ind;
    using data::_src_form;
    using data::_map_func_txt;
    using data::_chr_names;
    using data::_total_len;
};
