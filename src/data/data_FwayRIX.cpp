/*
 * Turns crosses of two strains into individuals of their own. RemoveMissObs finds both strains of
 * each observation line, derives a class name per marker from their genotypes, and puts the
 * derived table in place of the strain table, which is kept in _strain_geno_cls. PermuDraws then
 * shuffles by the second strain instead of by environment.
 */
#include "data/data_FwayRIX.h"

#include <algorithm>
#include <utility>

#include "data/data_RIX.h"

void data_FwayRIX::RemoveMissObs() {
    const int F = _founder_num;
    std::vector<int> first, second;
    link_rix_strains(first, second, _strain1, _strain2);
    // Every index is checked before anything is derived, so a refusal here leaves _geno_cls
    // unchanged.
    for (int c = 0; c < _chr_num; ++c)
        for (int i = 0; i < _obs_num; ++i)
            for (int k : {first[i], second[i]})
                check_index(k, static_cast<long long>(_geno_cls[c].size()), "Strain index", "RemoveMissObs");

    // Two homozygous strains give their founder or the pair of their founders; anything
    // else (missing, heterozygous, unnamed) gives ".".
    std::vector<std::vector<std::vector<std::string>>> derived(_chr_num);
    for (int c = 0; c < _chr_num; ++c) {
        derived[c].resize(_obs_num);
        for (int i = 0; i < _obs_num; ++i) {
            const auto& ga = _geno_cls[c][first[i]];
            const auto& gb = _geno_cls[c][second[i]];
            auto& g = derived[c][i];
            g.reserve(ga.size());
            for (std::size_t k = 0; k < ga.size() && k < gb.size(); ++k) {
                // With founder symbols A to D, strains "A" and "C" are classes 0 and 2, and their
                // pair class 5 is named "AC".
                const int qa = Class_of(ga[k]), qb = Class_of(gb[k]);
                if (qa < 0 || qb < 0 || qa >= F || qb >= F)
                    g.emplace_back(".");
                else
                    g.push_back(qa == qb ? ga[k] : _cls_names[_pair_table[qa][qb]]);
            }
        }
    }
    // The strain genotypes must be copied before the move below overwrites them.
    _strain_geno_cls = _geno_cls;
    _geno_cls = std::move(derived);
    rix_lines_as_individuals();
}

ShuffleDraws data_FwayRIX::PermuDraws(int trait, int count) const {
    imat out;
    data_RIX::Father_permutations(_used_ind, _strain2, trait, out, count);
    return ShuffleDraws(std::move(out));
}
