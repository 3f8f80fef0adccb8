#pragma once
// The epistasis and triplet engines with environments on a table of SNP codes
// (CodedModel), and the populations of tests/fixtures/snp_epistasis_env with R's F of
// every pair's columns by environment, so the pair scan of the environment engines can
// be tested without the file readers.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "numeric/DelElements.h"
#include "snp/PairTestEngine.h"
#include "snp/SnpModelTestEngine.h"

// Sets trait t's one-dimensional QTL as the 1D search would leave them (each its own
// range), with their columns (the engine's: by environment in the environment engines)
// and left-out observations.
template <class Engine>
void SetQtl(Engine& e, int t, const ivec& snps) {
    e._qtl_snp.resize(e._trait_num);
    e._qtl_range.resize(e._trait_num, imat(2));
    e._X_qtl.resize(e._trait_num);
    e._left_out.resize(e._trait_num);
    e._qtl_snp[t] = snps;
    e._qtl_range[t] = {snps, snps};
    e._X_qtl[t].assign(snps.size(), {});
    e._left_out[t].clear();
    for (std::size_t q = 0; q < snps.size(); ++q) e._left_out[t] = UnionDrop(e._left_out[t], e.SnpCoeff(t, snps[q], e._X_qtl[t][q]));
}

// A population of make_pair_env_F.R (environment labels per observation line).
struct EnvPairFixture : PairFixture {
    explicit EnvPairFixture(const std::string& file)
        : PairFixture(Read(std::string(KELS_FIXTURES) + "/snp_epistasis_env/" + file)) {}
    // The data set: SNPs on chromosomes of 4 and 2, the lines with their environments
    // and the trait "y".
    std::unique_ptr<SnpTestData> Data() const {
        auto d = std::make_unique<SnpTestData>(std::vector<int>{4, 2}, static_cast<int>(y.size()));
        d->AddTrait("y", y);
        d->SetEnvironments(env);
        return d;
    }
    // The codes of the lines with a value of the trait (the engine's observations).
    std::vector<std::vector<double>> KeptCodes() const {
        std::vector<std::vector<double>> out(codes.size());
        for (std::size_t s = 0; s < codes.size(); ++s)
            for (std::size_t i = 0; i < y.size(); ++i)
                if (!std::isnan(y[i])) out[s].push_back(codes[s][i]);
        return out;
    }
};
