#pragma once
// The epistasis engine on a table of SNP codes (NaN: a missing genotype), and the small
// population of tests/fixtures/snp_epistasis/pair_F.tsv with R's F of every pair, so
// the pair scan's steps can be tested without the file readers.

#include <sstream>
#include <string>
#include <vector>

#include "numeric/DelElements.h"
#include "snp/MCIM_S_I.h"
#include "snp/SnpTestData.h"

struct PairEngine : MCIM_S_I {
    PairEngine(const data* d, std::vector<std::vector<double>> codes, const RunSettings& settings = {})
        : MCIM_S(d, settings), MCIM_S_I(d, settings), _codes(std::move(codes)) {}
    ivec SnpMissing(int, int snp) override { return MissingCodes(_codes[snp]); }
    ivec SnpCoeff(int, int snp, dmat& out) override {
        out = {TypedCodes(_codes[snp])};
        return MissingCodes(_codes[snp]);
    }
    void TermCoeff(QtlTerm, dvec& out, int, int snp) override { out = TypedCodes(_codes[snp]); }
    scan::GenotypeCodes CodesOf(int t, const ivec& snps) override { return ColumnCodes(t, snps); }
    // Sets the trait's one-dimensional QTL (SNPs and support ranges) as the 1D search
    // would leave them, with their columns and left-out observations.
    void SetQtl(int t, const ivec& snps, const ivec& starts, const ivec& ends) {
        _qtl_snp.resize(_trait_num);
        _qtl_range.resize(_trait_num, imat(2));
        _X_qtl.resize(_trait_num);
        _left_out.resize(_trait_num);
        _qtl_snp[t] = snps;
        _qtl_range[t] = {starts, ends};
        _X_qtl[t].assign(snps.size(), {});
        _left_out[t].clear();
        for (std::size_t q = 0; q < snps.size(); ++q)
            _left_out[t] = UnionDrop(_left_out[t], SnpCoeff(t, snps[q], _X_qtl[t][q]));
    }
    std::vector<std::vector<double>> _codes;
};

// R's F test of one pair (make_pair_F.R).
struct RPair {
    int s1, s2;
    double F, df1, df2, P;
};

struct PairFixture {
    std::vector<std::string> env;  // per observation line its environment (when the file has them)
    std::vector<std::vector<double>> codes;
    std::vector<double> y;
    std::vector<RPair> pairs;
    std::vector<RPair> pairs_qtl2;   // with the QTL at SNP 2 instead, when the file has them
    std::vector<RTriplet> triplets;  // when the file has them

    static PairFixture Read(const std::string& path) {
        PairFixture f;
        ReadCodeFixture(path, f.codes, f.y, [&](const std::string& key, std::istringstream& row) {
            std::string token;
            if (key == "env") {
                while (row >> token) f.env.push_back(token);
            } else if (key == "pair" || key == "pair_qtl2") {
                RPair p{};
                row >> p.s1 >> p.s2 >> p.F >> p.df1 >> p.df2 >> p.P;
                (key == "pair" ? f.pairs : f.pairs_qtl2).push_back(p);
            } else if (key == "triplet") {
                f.triplets.push_back(RTriplet::Read(row));
            }
        });
        return f;
    }
};
