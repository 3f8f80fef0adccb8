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

}  // namespace

#define KEPT_LINES(op, trait) \
    (check_index(trait, static_cast<long long>(_miss.size()), "Trait index", op), _miss[trait])
#define KEPT_COPY_LINES(op, trait) \
    (check_index(trait, static_cast<long long>(_miss_g.size()), "Trait index", op), _miss_g[trait])

void data::Pheno_vec(int trait, std::vector<double>& out) const {
    const auto& miss = KEPT_LINES("Pheno_vec", trait);
    out.clear();
    for_kept(_obs_num, miss, [&](int j) { out.push_back(leading_double(_pheno[trait][j])); });
}

void data::Pheno_vec_geno(int trait, std::vector<double>& out) const {
    const auto& miss = KEPT_COPY_LINES("Pheno_vec_geno", trait);
    out.clear();
    for_kept(_obs_num_g, miss, [&](int j) { out.push_back(leading_double(_pheno_g[trait][j])); });
}

std::vector<std::string> data::Pop_labels(int trait) const {
    const auto& miss = KEPT_LINES("Pop_labels", trait);
    return std::vector<std::string>(_pheno[trait].size() - miss.size(), _pop_name);
}

std::vector<std::string> data::Pop_labels_geno(int trait) const {
    const auto& miss = KEPT_COPY_LINES("Pop_labels_geno", trait);
    return std::vector<std::string>(_obs_num_g - miss.size(), _pop_name);
}

// A label list at the kept lines (or kept copy lines) of a trait.
#define LABEL_VIEW(name, guard, count, labels)                                   \
    std::vector<std::string> data::name(int trait) const {                       \
        const auto& miss = guard(#name, trait);                                  \
        std::vector<std::string> out;                                            \
        for_kept(count, miss, [&](int j) { out.push_back(label_at(labels, j)); }); \
        return out;                                                              \
    }

LABEL_VIEW(Env_labels, KEPT_LINES, _obs_num, _env_of_obs)
LABEL_VIEW(Rep_labels, KEPT_LINES, _obs_num, _rep_of_obs)
LABEL_VIEW(Ind_labels, KEPT_LINES, _obs_num, _ind_of_obs)
LABEL_VIEW(Env_labels_geno, KEPT_COPY_LINES, _obs_num_g, _env_of_obs_g)
LABEL_VIEW(Ind_labels_geno, KEPT_COPY_LINES, _obs_num_g, _ind_of_obs_g)
// Replication labels are never averaged, so a copy line's label is the line's own.
LABEL_VIEW(Rep_labels_geno, KEPT_COPY_LINES, _obs_num_g, _rep_of_obs)

#undef LABEL_VIEW

#ifndef KELS_CPU_ONLY
std::vector<std::vector<double>> data::Cof_vals(int trait) const {
    const auto& miss = KEPT_LINES("Cof_vals", trait);
    std::vector<std::vector<double>> out(_cof_num);
    for (int k = 0; k < _cof_num; ++k)
        for_kept(_obs_num, miss, [&](int j) { out[k].push_back(_cof_vals[k][j]); });
    return out;
}

std::vector<std::vector<double>> data::Cof_vals_all() const { return _cof_vals; }

std::vector<std::vector<std::string>> data::Cof_labels_geno(int trait) const {
    const auto& miss = KEPT_COPY_LINES("Cof_labels_geno", trait);
    std::vector<std::vector<std::string>> out(_cof_num);
    for (int k = 0; k < _cof_num; ++k)
        for_kept(_obs_num_g, miss, [&](int j) { out[k].push_back(label_at(_cof_txt[k], j)); });
    return out;
}

std::vector<std::string> data::Obs_ind_names() const {
    return std::vector<std::string>(_ind_of_obs.begin(), _ind_of_obs.begin() + _obs_num);
}
#endif

std::vector<std::string> data::Rep_labels_all() const { return _rep_of_obs; }
std::vector<std::string> data::Env_names() const { return _env_set; }
std::vector<std::string> data::Env_labels_all() const { return _env_of_obs; }
std::vector<std::string> data::Ind_labels_all() const { return _ind_of_obs; }

std::vector<int> data::Miss_obs(int trait) const { return KEPT_LINES("Miss_obs", trait); }

void data::GenertPermuSeq(int trait, imat& out, int count) const {
    const auto& miss = KEPT_LINES("GenertPermuSeq", trait);
    const int m = _obs_num - static_cast<int>(miss.size());
    if (_env_num < 2) {
        ivec index(m);
        for (int q = 0; q < m; ++q) index[q] = q;
        MatFunc::ShuffleVec(index, count, out);
        return;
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
    MatFunc::ShuffleVec(blocks, count, out);
}
