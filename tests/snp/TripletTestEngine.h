#pragma once
// The triplet engine on a table of SNP codes (NaN: a missing genotype), the small
// population of tests/fixtures/snp_triplets/triplet_F.tsv with R's F of every triplet,
// and a simulated population, so the triplet scan's steps can be tested without the
// file readers.

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "numeric/DelElements.h"
#include "snp/MCIM_S_T.h"
#include "snp/PairTestEngine.h"
#include "snp/SnpTestData.h"
#include "support/Lcg.h"

struct TripletEngine : MCIM_S_T {
    TripletEngine(const data* d, std::vector<std::vector<double>> codes, const RunSettings& settings = {})
        : MCIM_S(d, settings), MCIM_S_I(d, settings), MCIM_S_T(d, settings), _codes(std::move(codes)) {
        SnpList(_snp_list);
    }
    ivec SnpMissing(int, int snp) override {
        ivec drop;
        for (int i = 0; i < static_cast<int>(_codes[snp].size()); ++i)
            if (std::isnan(_codes[snp][i])) drop.push_back(i);
        return drop;
    }
    void TermCoeff(QtlTerm, dvec& out, int, int snp) override {
        out = _codes[snp];
        for (double& v : out)
            if (std::isnan(v)) v = 0.0;
    }
    // Sets every trait's one-dimensional QTL and epistatic pairs (SNPs and support
    // ranges) as the 1D and 2D searches would leave them, with their columns and
    // left-out observations. InitTraits must have run.
    struct Loci {
        ivec qtl, qtl_start, qtl_end;
        imat pairs = imat(2), pair_ranges = imat(4);
    };
    void SetLoci(const std::vector<Loci>& loci) {
        const int T = _trait_num;
        _qtl_snp.assign(T, {});
        _qtl_range.assign(T, imat(2));
        _X_qtl.assign(T, {});
        _left_out.assign(T, {});
        _pair_snp.assign(T, imat(2));
        _pair_range.assign(T, imat(4));
        for (int t = 0; t < T && t < static_cast<int>(loci.size()); ++t) {
            const Loci& l = loci[t];
            _qtl_snp[t] = l.qtl;
            _qtl_range[t] = {l.qtl_start, l.qtl_end};
            _X_qtl[t].assign(l.qtl.size(), {});
            for (std::size_t q = 0; q < l.qtl.size(); ++q)
                _left_out[t] = UnionDrop(_left_out[t], SnpCoeff(t, l.qtl[q], _X_qtl[t][q]));
            _pair_snp[t] = l.pairs;
            _pair_range[t] = l.pair_ranges;
        }
        PairCoeffAll();
    }
    // The scan of every trait's candidates (no detection steps).
    void Scan() {
        TripletLists(_triplet_list);
        Scan3D();
    }
    std::vector<std::vector<double>> _codes;
};

// R's F test of one triplet (make_triplet_F.R).
struct TripletFixture {
    std::vector<std::vector<double>> codes;
    std::vector<double> y;
    std::vector<RTriplet> A, B;  // the two backgrounds

    static TripletFixture Read(const std::string& path) {
        TripletFixture f;
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream row(line);
            std::string key, token;
            row >> key;
            if (key == "codes" || key == "y") {
                std::vector<double> values;
                while (row >> token) values.push_back(token == "NA" ? std::nan("") : std::stod(token));
                (key == "y" ? f.y : f.codes.emplace_back()) = values;
            } else if (key == "tripletA" || key == "tripletB") {
                RTriplet r{};
                row >> r.s1 >> r.s2 >> r.s3 >> r.F >> r.df1 >> r.df2 >> r.P;
                (key == "tripletA" ? f.A : f.B).push_back(r);
            }
        }
        return f;
    }
};

// A simulated population of n lines and S SNPs on chromosomes of chr SNPs each, along
// a Markov chain of -1 and 1, with missing genotypes at the SNPs of missing_at.
inline std::vector<std::vector<double>> SimulatedCodes(int n, int S, int chr, std::uint64_t seed,
                                                       const std::vector<int>& missing_at = {}) {
    support::Lcg g(seed);
    std::vector<std::vector<double>> codes(S, dvec(n));
    for (int s = 0; s < S; ++s)
        for (int i = 0; i < n; ++i)
            codes[s][i] = (s % chr == 0 || g.Uniform() < 0.3) ? (g.Uniform() < 0.5 ? -1.0 : 1.0) : codes[s - 1][i];
    for (int s : missing_at)
        for (int i = 3; i < n; i += 17) codes[s][i] = std::nan("");
    return codes;
}
