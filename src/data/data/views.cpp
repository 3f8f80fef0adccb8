// Views of the observation lines for the engines: per trait over its kept lines
// (value present, and every cofactor present in cofactor mode), over the kept lines
// of the as-read copy, and over all lines; and permutation sequences of kept lines.
#include <algorithm>
#include <cstddef>

#include "data/data.h"
#include "io/Tokens.h"
#include "numeric/MatFunc.h"

namespace {

// Calls f(line) for the lines 0..count-1 not in the ascending list miss.
template <class F>
void for_kept(int count, const std::vector<int>& miss, F f) {
    std::size_t next = 0;
    for (int line = 0; line < count; ++line) {
        if (next < miss.size() && miss[next] == line) {
            ++next;
            continue;
        }
        f(line);
    }
}

// Label of a line, or the empty text when the data set has no such column.
const std::string& label_at(const std::vector<std::string>& labels, int line) {
    static const std::string none;
    return static_cast<std::size_t>(line) < labels.size() ? labels[line] : none;
}

// The labels of the lines kept by for_kept.
std::vector<std::string> labels_at_kept(int count, const std::vector<int>& miss, const std::vector<std::string>& labels) {
    std::vector<std::string> out;
    for_kept(count, miss, [&](int j) { out.push_back(label_at(labels, j)); });
    return out;
}

}  // namespace

const std::vector<int>& data::miss_of(int trait, const char* op) const {
    check_index(trait, static_cast<long long>(_miss.size()), "Trait index", op);
    return _miss[trait];
}

const std::vector<int>& data::miss_g_of(int trait, const char* op) const {
    check_index(trait, static_cast<long long>(_miss_g.size()), "Trait index", op);
    return _miss_g[trait];
}

void data::Pheno_vec(int trait, std::vector<double>& out) const {
    const auto& miss = miss_of(trait, "Pheno_vec");
    out.clear();
    for_kept(_obs_num, miss, [&](int j) { out.push_back(leading_double(_pheno[trait][j])); });
}

void data::Pheno_vec_geno(int trait, std::vector<double>& out) const {
    const auto& miss = miss_g_of(trait, "Pheno_vec_geno");
    out.clear();
    for_kept(_obs_num_g, miss, [&](int j) { out.push_back(leading_double(_pheno_g[trait][j])); });
}

std::vector<std::string> data::Pop_labels(int trait) const {
    const auto& miss = miss_of(trait, "Pop_labels");
    return std::vector<std::string>(_pheno[trait].size() - miss.size(), _pop_name);
}

std::vector<std::string> data::Pop_labels_geno(int trait) const {
    const auto& miss = miss_g_of(trait, "Pop_labels_geno");
    return std::vector<std::string>(_obs_num_g - miss.size(), _pop_name);
}

std::vector<std::string> data::Env_labels(int trait) const {
    return labels_at_kept(_obs_num, miss_of(trait, "Env_labels"), _env_of_obs);
}
std::vector<std::string> data::Rep_labels(int trait) const {
    return labels_at_kept(_obs_num, miss_of(trait, "Rep_labels"), _rep_of_obs);
}
std::vector<std::string> data::Ind_labels(int trait) const {
    return labels_at_kept(_obs_num, miss_of(trait, "Ind_labels"), _ind_of_obs);
}
std::vector<std::string> data::Env_labels_geno(int trait) const {
    return labels_at_kept(_obs_num_g, miss_g_of(trait, "Env_labels_geno"), _env_of_obs_g);
}
std::vector<std::string> data::Ind_labels_geno(int trait) const {
    return labels_at_kept(_obs_num_g, miss_g_of(trait, "Ind_labels_geno"), _ind_of_obs_g);
}
// Replication labels are never averaged, so a copy line's label is the line's own.
std::vector<std::string> data::Rep_labels_geno(int trait) const {
    return labels_at_kept(_obs_num_g, miss_g_of(trait, "Rep_labels_geno"), _rep_of_obs);
}

std::vector<std::vector<double>> data::Cof_vals(int trait) const {
    const auto& miss = miss_of(trait, "Cof_vals");
    std::vector<std::vector<double>> out(_cof_num);
    for (int k = 0; k < _cof_num; ++k)
        for_kept(_obs_num, miss, [&](int j) { out[k].push_back(_cof_vals[k][j]); });
    return out;
}

std::vector<std::vector<double>> data::Cof_vals_all() const { return _cof_vals; }

std::vector<std::vector<std::string>> data::Cof_labels_geno(int trait) const {
    const auto& miss = miss_g_of(trait, "Cof_labels_geno");
    std::vector<std::vector<std::string>> out(_cof_num);
    for (int k = 0; k < _cof_num; ++k)
        for_kept(_obs_num_g, miss, [&](int j) { out[k].push_back(label_at(_cof_txt[k], j)); });
    return out;
}

std::vector<std::string> data::Obs_ind_names() const {
    return std::vector<std::string>(_ind_of_obs.begin(), _ind_of_obs.begin() + _obs_num);
}

std::vector<std::string> data::Rep_labels_all() const { return _rep_of_obs; }
std::vector<std::string> data::Env_names() const { return _env_set; }
std::vector<std::string> data::Env_labels_all() const { return _env_of_obs; }
std::vector<std::string> data::Ind_labels_all() const { return _ind_of_obs; }

std::vector<int> data::Miss_obs(int trait) const { return miss_of(trait, "Miss_obs"); }

ShuffleDraws data::PermuDraws(int trait, int count) const {
    const auto& miss = miss_of(trait, "GenertPermuSeq");
    const int m = _obs_num - static_cast<int>(miss.size());
    if (_env_num < 2) {
        ivec index(m);
        for (int q = 0; q < m; ++q) index[q] = q;
        return ShuffleDraws(index, count);
    }
    // Values move only within their environment. Blocks follow the order of the
    // environments and are made only for those the trait was observed in, so a trait
    // missing in one environment is still permuted.
    imat by_env(_env_set.size());
    imat blocks(1);
    int q = 0;
    for_kept(_obs_num, miss, [&](int j) {
        blocks[0].push_back(q);
        const auto e = std::find(_env_set.begin(), _env_set.end(), label_at(_env_of_obs, j));
        if (e != _env_set.end()) by_env[e - _env_set.begin()].push_back(q);
        ++q;
    });
    for (auto& block : by_env)
        if (!block.empty()) blocks.push_back(std::move(block));
    return ShuffleDraws(blocks, count);
}
