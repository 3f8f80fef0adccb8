#pragma once
// An engine whose effect tables the tests fill directly and whose individuals' SNP
// codings come from a table (one additive and one dominance code per observation line
// and SNP), for the prediction and individual-value steps without a scan or a model.

#include <string>
#include <vector>

#include "snp/MCIM_S.h"
#include "snp/SnpTestData.h"
#include "base/BuildFamily.h"

struct PredictData : SnpTestData {
    using SnpTestData::SnpTestData;
    using data::_chr_snames;
    using data::_env_of_obs;
    using data::_env_set;
    using data::_ind_of_obs;
    using data::_rep_num;
    using data::_rep_of_obs;
};

struct PredictEngine : MCIM_S {
    // a_codes[snp][line], d_codes[snp][line] over every observation line.
    PredictEngine(const PredictData* d, dmat a_codes, dmat d_codes = {}, const RunSettings& settings = {})
        : MCIM_S(d, settings), _a_codes(std::move(a_codes)), _d_codes(std::move(d_codes)) {}

    // One trait's QTL with additive effects and P-values; the tables of the report steps
    // that the individual values read are filled as if every row were printed. The trait
    // counts as mapped however few its lines: its effects come from the test.
    void SetUp(const ivec& qtl, const dvec& a, const dvec& a_p, double var_P = 1.0) {
        InitTraits(0);
        for (scan::TraitDesign& design : _design) design.not_mapped.clear();
        _qtl_num = {static_cast<int>(qtl.size())};
        _qtl_snp = {qtl};
        _a = {a};
        _a_p = {a_p};
        _var_P = {var_P};
        _mean = {10.0};
        _row_shown = {ivec(qtl.size(), 1)};
    }
    void SetPairs(const ivec& first, const ivec& second, const dvec& aa, const dvec& aa_p) {
        _pair_snp = {{first, second}};
        _aa = {aa};
        _aa_p = {aa_p};
        _pair_row_shown = {ivec(first.size(), 1)};
    }
    int EpiPairNum(int t) override {
        return t < static_cast<int>(_pair_snp.size()) && !_pair_snp[t].empty()
                   ? static_cast<int>(_pair_snp[t][0].size())
                   : 0;
    }

protected:
    void LineCoeffs(int t, int snp, dvec& A, dvec* D) override {
        A = _a_codes.at(snp);
        if (D) *D = _d_codes.at(snp);
#ifdef KELS_CPU_ONLY
        // that build's lines of a trait are its kept lines
        const ivec& miss = _design.at(t).missing;
        for (auto it = miss.rbegin(); it != miss.rend(); ++it) {
            A.erase(A.begin() + *it);
            if (D) D->erase(D->begin() + *it);
        }
#else
        (void)t;
#endif
    }

public:
    dmat _a_codes, _d_codes;
};
