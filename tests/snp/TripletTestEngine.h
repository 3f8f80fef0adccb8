#pragma once
// The triplet engine on a table of SNP codes (NaN: a missing genotype) and the small
// population of tests/fixtures/snp_triplets/triplet_F.tsv with R's F of every triplet,
// so the triplet scan's steps can be tested without the file readers.

#include <sstream>
#include <string>
#include <vector>

#include "numeric/DelElements.h"
#include "snp/MCIM_S_T.h"
#include "snp/PairTestEngine.h"
#include "snp/SnpTestData.h"

struct TripletEngine : MCIM_S_T {
    TripletEngine(const data* d, std::vector<std::vector<double>> codes, const RunSettings& settings = {})
        : MCIM_S(d, settings), MCIM_S_I(d, settings), MCIM_S_T(d, settings), _codes(std::move(codes)) {
        SnpList(_snp_list);
    }
    ivec SnpMissing(int, int snp) override { return MissingCodes(_codes[snp]); }
    void TermCoeff(QtlTerm, dvec& out, int, int snp) override { out = TypedCodes(_codes[snp]); }
    scan::GenotypeCodes CodesOf(int t, const ivec& snps) override { return ColumnCodes(t, snps); }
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

// The population of make_triplet_F.R with R's F of every triplet on two backgrounds.
struct TripletFixture {
    std::vector<std::vector<double>> codes;
    std::vector<double> y;
    std::vector<RTriplet> A, B;  // the two backgrounds

    static TripletFixture Read(const std::string& path) {
        TripletFixture f;
        ReadCodeFixture(path, f.codes, f.y, [&](const std::string& key, std::istringstream& row) {
            if (key != "tripletA" && key != "tripletB") return;
            (key == "tripletA" ? f.A : f.B).push_back(RTriplet::Read(row));
        });
        return f;
    }
};
