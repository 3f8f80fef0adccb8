#pragma once
// A small SNP population that tests set up directly (chromosomes, SNP names, traits)
// and an engine that takes its SNP columns from a table of codes, so the engine's
// steps can be tested without the file readers.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "data/data.h"
#include "snp/MCIM_S.h"

struct SnpTestData : data {
    using data::_flags;
    // snps_per_chr: SNP counts of the chromosomes "1", "2", ...; SNP names s1, s2, ...
    // in map order; lines: the observation lines (individuals i1, i2, ...).
    SnpTestData(const std::vector<int>& snps_per_chr, int lines, int pop_code = 10) {
        _pop_code = pop_code;
        _pop_name = "POP";
        _chr_num = static_cast<int>(snps_per_chr.size());
        int s = 0;
        for (int c = 0; c < _chr_num; ++c) {
            _chr_names.push_back("chr" + std::to_string(c + 1));
            _chr_snames.push_back(std::to_string(c + 1));
            _mk_num_chr.push_back(snps_per_chr[c]);
            _mk_names.emplace_back();
            for (int i = 0; i < snps_per_chr[c]; ++i) _mk_names[c].push_back("s" + std::to_string(++s));
        }
        _mk_num = s;
        _obs_num = lines;
        for (int i = 0; i < lines; ++i) _ind_of_obs.push_back("i" + std::to_string(i + 1));
        _env_num = 1;
        _rep_num = 1;
    }
    // A trait; NaN marks a line without a value.
    void AddTrait(const std::string& name, const std::vector<double>& values) {
        _trait_names.push_back(name);
        _pheno.emplace_back();
        _miss.emplace_back();
        for (int j = 0; j < static_cast<int>(values.size()); ++j) {
            if (std::isnan(values[j])) {
                _pheno.back().push_back(".");
                _miss.back().push_back(j);
            } else {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.17g", values[j]);
                _pheno.back().push_back(buf);
            }
        }
        _trait_num = static_cast<int>(_trait_names.size());
    }
    bool Is_multi_trait() const override { return multi_trait; }
    // One environment label per observation line; the distinct labels become the
    // environments in order of first appearance.
    void SetEnvironments(const std::vector<std::string>& labels) {
        _env_of_obs = labels;
        _env_set.clear();
        for (const auto& l : labels)
            if (std::find(_env_set.begin(), _env_set.end(), l) == _env_set.end()) _env_set.push_back(l);
        _env_num = static_cast<int>(_env_set.size());
        _has_env = _env_num > 1;
    }

    using data::_env_num;
    using data::_founder_num;
    using data::_mk_names;
    using data::_pop_code;
    bool multi_trait = false;
};

// An engine whose SNP columns are rows of a code table (one code per kept line of
// every trait; NaN codes a missing genotype, given to the tests as 0).
struct TableEngine : MCIM_S {
    TableEngine(const data* d, std::vector<std::vector<double>> codes, const RunSettings& settings = {})
        : MCIM_S(d, settings), _codes(std::move(codes)) {}
    ivec SnpMissing(int, int snp) override {
        ivec drop;
        for (int i = 0; i < static_cast<int>(_codes[snp].size()); ++i)
            if (std::isnan(_codes[snp][i])) drop.push_back(i);
        return drop;
    }
    // The additive column of the scan and the estimation.
    void TermCoeff(QtlTerm, dvec& out, int, int snp) override {
        out = _codes[snp];
        for (double& v : out)
            if (std::isnan(v)) v = 0.0;
    }
    std::vector<std::vector<double>> _codes;
};
