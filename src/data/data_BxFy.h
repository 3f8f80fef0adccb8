#pragma once
// Populations described by a generation string (population code 4): starting from
// the F1, the generation codes of _gen in order (0 one generation of selfing,
// 1 backcross to P1, 2 backcross to P2, -1 doubled haploids). The two-locus matrix
// follows the ten two-locus genotypes through those generations.

#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "data/TwoLocus.h"
#include "data/data.h"

class data_BxFy : public data {
public:
    using data::data;
    double Homo_freq() const override;
    void Trans_mat(dmat& out, double r, char sym) const override;
    void AddCoeff() override;

    // The generation codes of a population word read from left to right: "B1" or "B2"
    // a backcross (1, 2), "F" selfing (0), "D" doubled haploids (-1); B1FF gives
    // 1, 0, 0. Anything else, backcrosses to a third parent included, throws
    // "Invalid population type in data file!".
    static std::vector<int> parse_generations(const std::string& word);

    // The unrestricted matrix for the fraction r (rows and columns QQ, Qq, qq).
    TwoLocus::Mat3 Full_mat(double r) const;

private:
    static TwoLocus::Mat3 chain(const std::vector<int>& gen, double r);

    // The chain is the same for every call with the same fraction, and a scan asks for
    // the same few fractions once per individual: keep each one computed. Queries run
    // on several threads, hence the lock.
    mutable std::shared_mutex _cache_lock;
    mutable std::unordered_map<double, TwoLocus::Mat3> _cache;
};
