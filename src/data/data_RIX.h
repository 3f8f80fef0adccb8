#pragma once
// RIX populations (population code 9): F1 crosses of pairs of recombinant inbred
// strains. The data file genotypes the strains and names a cross "A1xB2" (or A1XB2,
// A1-B2) on every observation line; when the per-trait lists are built each line
// becomes an individual with the genotype derived from its two strains. Permutations
// keep the lines of one father strain (the second strain) together.

#include <string>
#include <vector>

#include "data/data_IF2.h"

class data_RIX : public data_IF2 {
public:
    using data_IF2::data_IF2;
    ShuffleDraws PermuDraws(int trait, int count) const override;
    void RemoveMissObs() override;

    // The two strains of a line name split at x, X and -; anything but two parts
    // throws "<name> is an invalid name of RIX strain!".
    static void Split_strains(const std::string& name, std::string& first, std::string& second);
    // count permutations of the positions 0..n-1 whose fathers are given: the
    // families (one per father, in sorted order of the fathers' names) are put in a
    // random order and each is shuffled within itself.
    static void Family_permutations(const std::vector<std::string>& fathers, int count, imat& out);
    // The family permutations of a trait's kept lines (used_ind: per trait, the kept
    // lines; strain2: the father of every line).
    static void Father_permutations(const std::vector<std::vector<int>>& used_ind,
                                    const std::vector<std::string>& strain2, int trait, imat& out, int count);

    const std::vector<std::string>& Strain1() const { return _strain1; }
    const std::vector<std::string>& Strain2() const { return _strain2; }

private:
    std::vector<std::string> _strain1;  // first strain of each observation line
    std::vector<std::string> _strain2;  // second strain (the father) of each line
};
