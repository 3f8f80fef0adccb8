#pragma once
// A small SNP population that tests set up directly (chromosomes, SNP names, traits)
// and an engine that takes its SNP columns from a table of codes, so the engine's
// steps can be tested without the file readers.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/data.h"
#include "snp/MCIM_S.h"
#include "support/Lcg.h"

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
    using data::_pop_file;
    using data::_pop_name;
    bool multi_trait = false;
};

// A row of a code table (one code per kept line; NaN codes a missing genotype): the
// lines whose code is missing, ascending, and the column with those codes given as 0.
inline ivec MissingCodes(const std::vector<double>& row) {
    ivec drop;
    for (int i = 0; i < static_cast<int>(row.size()); ++i)
        if (std::isnan(row[static_cast<std::size_t>(i)])) drop.push_back(i);
    return drop;
}
inline dvec TypedCodes(const std::vector<double>& row) {
    dvec out = row;
    for (double& v : out)
        if (std::isnan(v)) v = 0.0;
    return out;
}

// An engine whose SNP columns are rows of a code table (one code per kept line of
// every trait; NaN codes a missing genotype, given to the tests as 0).
struct TableEngine : MCIM_S {
    TableEngine(const data* d, std::vector<std::vector<double>> codes, const RunSettings& settings = {})
        : MCIM_S(d, settings), _codes(std::move(codes)) {}
    ivec SnpMissing(int, int snp) override { return MissingCodes(_codes[snp]); }
    // The additive column of the scan and the estimation.
    void TermCoeff(QtlTerm, dvec& out, int, int snp) override { out = TypedCodes(_codes[snp]); }
    // The scan packs the table's columns.
    scan::GenotypeCodes CodesOf(int t, const ivec& snps) override { return ColumnCodes(t, snps); }
    using MCIM_S::SnpBlocks;  // the chromosome blocks the support ranges take
    std::vector<std::vector<double>> _codes;
};

// A population written by the R scripts of tests/fixtures (make_pair_F.R,
// make_triplet_F.R): "codes" rows (one per SNP, "NA" for a missing genotype), the "y"
// row, and rows of other keys, each handed to other(key, rest of the row).
template <class Other>
void ReadCodeFixture(const std::string& path, std::vector<std::vector<double>>& codes, std::vector<double>& y,
                     Other other) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string key, token;
        row >> key;
        if (key == "codes" || key == "y") {
            std::vector<double> values;
            while (row >> token) values.push_back(token == "NA" ? std::nan("") : std::stod(token));
            (key == "y" ? y : codes.emplace_back()) = values;
        } else {
            other(key, row);
        }
    }
}

// R's F test of one triplet (make_triplet_F.R and the environment scripts): a row's
// SNPs, F, degrees of freedom and P.
struct RTriplet {
    int s1, s2, s3;
    double F, df1, df2, P;
    static RTriplet Read(std::istream& row) {
        RTriplet r{};
        row >> r.s1 >> r.s2 >> r.s3 >> r.F >> r.df1 >> r.df2 >> r.P;
        return r;
    }
};

// A simulated population of n lines and S SNPs on chromosomes of chr SNPs each, along
// a Markov chain of -1 and 1 (a new code with probability change), with missing
// genotypes at the SNPs of missing_at; drawn from g, or from a generator of the seed.
inline std::vector<std::vector<double>> SimulatedCodes(support::Lcg& g, int n, int S, int chr,
                                                       const std::vector<int>& missing_at = {}, double change = 0.3) {
    std::vector<std::vector<double>> codes(S, dvec(n));
    for (int s = 0; s < S; ++s)
        for (int i = 0; i < n; ++i)
            codes[s][i] =
                (s % chr == 0 || g.Uniform() < change) ? (g.Uniform() < 0.5 ? -1.0 : 1.0) : codes[s - 1][i];
    for (int s : missing_at)
        for (int i = 3; i < n; i += 17) codes[s][i] = std::nan("");
    return codes;
}
inline std::vector<std::vector<double>> SimulatedCodes(int n, int S, int chr, std::uint64_t seed,
                                                       const std::vector<int>& missing_at = {}) {
    support::Lcg g(seed);
    return SimulatedCodes(g, n, S, chr, missing_at);
}
