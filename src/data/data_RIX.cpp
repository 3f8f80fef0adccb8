/*
 * Turns lines that name crosses into individuals with derived genotypes, and permutes kept lines
 * family by family. RemoveMissObs links each line to its two strain columns, derives the calls,
 * swaps the genotype store and rebuilds the per-trait lists. PermuDraws works from the kept lines
 * and fathers left by that step, so it must come after it.
 */
#include "data/data_RIX.h"

#include <algorithm>
#include <map>
#include <utility>

#include "base/Error.h"
#include "io/InputPlace.h"
#include "io/Tokens.h"
#include "numeric/StatFunc.h"

// A separator inside a strain name breaks the split: "A1xB2" gives A1 and B2, but "A-1xB2" gives
// three parts and throws.
void data_RIX::Split_strains(const std::string& name, std::string& first, std::string& second) {
    std::vector<std::string> parts;
    if (split_tokens(name, parts, "xX-") != 2)
        throw kels::Error(shown_text(name) + " is an invalid name of RIX strain!");
    first = parts[0];
    second = parts[1];
}

// Works once per loaded population: afterwards _ind_index holds cross names, so a second call
// would find no strain in it and throw.
void data_RIX::RemoveMissObs() {
    if (_mk_sym.size() < 2) throw kels::Error("Marker code \"P2\" is absent. Please check it!");
    const char P1 = _mk_sym[0], P2 = _mk_sym[1];
    // The derived calls use H, 4 and 5; parent codes among them would read as the wrong class.
    for (char reserved : {'H', '4', '5'})
        if (P1 == reserved || P2 == reserved)
            throw kels::Error(std::string("Marker code \"") + (P1 == reserved ? "P1" : "P2") +
                              "\" of RIX strains must not be H, 4 or 5. Please check it!");

    std::vector<int> first, second;
    link_rix_strains(first, second, _strain1, _strain2);
    // Checked up front because the derivation loop indexes the strain calls directly.
    for (int i = 0; i < _obs_num; ++i)
        for (int k : {first[i], second[i]})
            check_index(k, static_cast<long long>(_geno.individuals()), "Strain index", "RemoveMissObs");

    // The call of a cross from the calls of its two strains.
    auto cross = [P1, P2](char ga, char gb) {
        // Equal calls pass through unchanged, so H with H stays H.
        if (ga == gb) return ga;
        // Matches in either order, so swapping the strains gives the same call. With P1 = 2 and P2
        // = 0, 2 with 0 gives H, 2 with H gives 4, 0 with H gives 5, and other unequal pairs give
        // '.'.
        const auto is = [ga, gb](char x, char y) { return (ga == x && gb == y) || (ga == y && gb == x); };
        if (is(P1, P2)) return 'H';
        if (is(P1, 'H')) return '4';
        if (is(P2, 'H')) return '5';
        return '.';
    };
    const auto lines = static_cast<std::size_t>(_obs_num);
    kels::UnwrittenBytes derived(_geno.rows() * lines);
    for (std::size_t r = 0; r < _geno.rows(); ++r) {
        const std::span<const char> strains = std::as_const(_geno).row(r);
        for (std::size_t i = 0; i < lines; ++i) derived[r * lines + i] = cross(strains[first[i]], strains[second[i]]);
    }
    // The marker counts have to be read before _geno is moved away; they give the derived store
    // the same chromosome layout.
    std::vector<int> markers;
    for (int c = 0; c < _geno.chromosomes(); ++c) markers.push_back(_geno.markers(c));
    _mk_sym = {P1, P2, 'H', '4', '5'};
    _strain_geno = std::move(_geno);
    _geno = GenotypeStore(std::move(derived), lines, markers);
    rix_lines_as_individuals();
}

// Returns, per line, the positions of its two strains in _ind_index, which must still hold the
// strain names. An unknown strain throws.
void data::link_rix_strains(std::vector<int>& first, std::vector<int>& second, std::vector<std::string>& strain1,
                            std::vector<std::string>& strain2) const {
    auto strain_index = [this](const std::string& name) {
        // If a name occurs twice, its first position is used.
        const auto it = std::find(_ind_index.begin(), _ind_index.end(), name);
        if (it == _ind_index.end()) throw kels::Error("No pre-defined strain name " + shown_text(name) + "!");
        return static_cast<int>(it - _ind_index.begin());
    };
    first.assign(_obs_num, 0);
    second.assign(_obs_num, 0);
    strain1.clear();
    strain2.clear();
    for (int i = 0; i < _obs_num; ++i) {
        check_index(i, static_cast<long long>(_ind_of_obs.size()), "Observation line", "RemoveMissObs");
        std::string a, b;
        data_RIX::Split_strains(_ind_of_obs[i], a, b);
        first[i] = strain_index(a);
        second[i] = strain_index(b);
        strain1.push_back(a);
        strain2.push_back(b);
    }
}

// A line is kept for a trait unless its value is "."; line numbers are the individuals.
void data::rix_lines_as_individuals() {
    // The strain names and count are saved first, because the line names overwrite them just
    // below.
    _strain_names = _ind_index;
    _strain_num = _ind_num;
    _ind_index.assign(_ind_of_obs.begin(), _ind_of_obs.begin() + _obs_num);
    _ind_num = _obs_num;
    _used_ind.assign(_trait_num, {});
    _miss.assign(_trait_num, {});
    _miss_g.assign(_trait_num, {});
    for (int t = 0; t < _trait_num; ++t) {
        check_index(t, static_cast<long long>(_pheno.size()), "Trait index", "RemoveMissObs");
        for (int i = 0; i < _obs_num; ++i) {
            check_index(i, static_cast<long long>(_pheno[t].size()), "Observation line", "RemoveMissObs");
            (_pheno[t][i] == "." ? _miss[t] : _used_ind[t]).push_back(i);
        }
        // For _pheno_g only the missing lines are recorded; the kept lines come from _pheno alone.
        if (_obs_num_g > 0) {
            check_index(t, static_cast<long long>(_pheno_g.size()), "Trait index", "RemoveMissObs");
            for (int i = 0; i < _obs_num_g; ++i) {
                check_index(i, static_cast<long long>(_pheno_g[t].size()), "Observation line", "RemoveMissObs");
                if (_pheno_g[t][i] == ".") _miss_g[t].push_back(i);
            }
        }
    }
}

void data_RIX::Family_permutations(const std::vector<std::string>& fathers, int count, imat& out) {
    // Families in byte-wise order of the fathers' names.
    std::map<std::string, ivec> by_father;
    // Fathers B, A, B, A give the families A {1, 3} and B {0, 2}; one possible result is 2, 0, 1,
    // 3.
    for (std::size_t p = 0; p < fathers.size(); ++p) by_father[fathers[p]].push_back(static_cast<int>(p));
    const int n = static_cast<int>(by_father.size());
    if (n == 0) {
        out.clear();
        throw kels::Error("The size of vector to be shuffled should not be empty! MatFunc::ShuffleVec");
    }
    imat families;
    for (auto& [father, positions] : by_father) families.push_back(std::move(positions));

    // A negative count is treated as zero and yields no permutations.
    count = std::max(count, 0);
    imat orders(count);
    // One seed runs through all the family orders and starts from the same constant on each call,
    // so results are repeatable.
    int seed = MatFunc::kShuffleSeed;
    for (auto& order : orders) {
        order.resize(n);
        for (int k = 0; k < n; ++k) order[k] = k;
        if (n > 1)
            for (int k = 0; k < n; ++k)
                std::swap(order[k], order[static_cast<int>(StatFunc::ran_uniform(seed) * n)]);
    }
    std::vector<imat> shuffled(n);
    // shuffled[f][k] is family f as ordered in permutation k.
    for (int f = 0; f < n; ++f) MatFunc::ShuffleVec(families[f], count, shuffled[f]);

    out.assign(count, {});
    for (int k = 0; k < count; ++k) {
        out[k].reserve(fathers.size());
        // Families are appended whole, which keeps each father's lines adjacent.
        for (int f : orders[k]) out[k].insert(out[k].end(), shuffled[f][k].begin(), shuffled[f][k].end());
    }
}

void data_RIX::Father_permutations(const std::vector<std::vector<int>>& used_ind, const std::vector<std::string>& strain2,
                                   int trait, imat& out, int count) {
    if (trait < 0 || static_cast<std::size_t>(trait) >= used_ind.size())
        throw kels::Error("Trait index out of range! data::GenertPermuSeq");
    std::vector<std::string> fathers;
    for (int line : used_ind[trait]) {
        if (line < 0 || static_cast<std::size_t>(line) >= strain2.size())
            throw kels::Error("Observation line out of range! data::GenertPermuSeq");
        fathers.push_back(strain2[line]);
    }
    Family_permutations(fathers, count, out);
}

// A trait with no kept lines throws, since there is no family to shuffle.
ShuffleDraws data_RIX::PermuDraws(int trait, int count) const {
    imat out;
    Father_permutations(_used_ind, _strain2, trait, out, count);
    return ShuffleDraws(std::move(out));
}
