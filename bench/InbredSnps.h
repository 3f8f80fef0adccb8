#pragma once
// Inbred SNP lines for the benchmarks that run the whole program: codes A and B (+1 and -1)
// along a Markov chain on each chromosome, neighbouring SNPs differing on a share of the
// lines, no missing genotype, and one trait with additive QTL; written as the genotype and
// phenotype files of Kels.

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/Lcg.h"

struct InbredSnps {
    std::vector<std::vector<double>> codes;  // per SNP its code on every line
    std::vector<double> y;                   // the trait, rounded to three decimals
    std::vector<int> sizes;                  // SNPs per chromosome
};

// lines x snps codes on chromosomes of equal size (the last one shorter), the first SNP
// of a chromosome drawn afresh and each next one differing from it on the share change
// of the lines; y = 10 + the effect of each QTL times its SNP's code + a deviate of SD 1.
// A QTL is (its place as a share of the SNPs, its effect).
inline InbredSnps DrawInbredSnps(support::Lcg& g, int lines, int snps, double change, int chromosomes,
                                 const std::vector<std::array<double, 2>>& qtl) {
    InbredSnps d;
    d.codes.assign(snps, std::vector<double>(lines));
    const int per_chr = (snps + chromosomes - 1) / chromosomes;
    for (int s = 0; s < snps; ++s) {
        const bool first = s % per_chr == 0;
        if (first) d.sizes.push_back(0);
        ++d.sizes.back();
        for (int i = 0; i < lines; ++i)
            d.codes[s][i] = first ? (g.Uniform() < 0.5 ? 1 : -1)
                                  : (g.Uniform() < change ? -d.codes[s - 1][i] : d.codes[s - 1][i]);
    }
    d.y.resize(lines);
    for (int i = 0; i < lines; ++i) {
        double v = 10.0 + g.Normal();
        for (const auto& e : qtl) v += e[1] * d.codes[static_cast<int>(e[0] * snps)][i];
        d.y[i] = std::round(v * 1000.0) / 1000.0;
    }
    return d;
}

// dir/snp.gno and dir/snp.pno; population: the "_Population" line's words ("HOM", or
// "HOM T 3D" for the triplet scan).
inline void WriteKelsFiles(const std::filesystem::path& dir, const InbredSnps& d,
                           const std::string& population = "HOM") {
    const std::size_t lines = d.y.size();
    std::ofstream gno(dir / "snp.gno"), pno(dir / "snp.pno");
    gno << "#MK";
    for (std::size_t i = 0; i < lines; ++i) gno << " L" << i + 1;
    gno << "\n";
    std::string row;
    for (std::size_t s = 0; s < d.codes.size(); ++s) {
        row = "m" + std::to_string(s + 1);
        for (std::size_t i = 0; i < lines; ++i) row += d.codes[s][i] > 0 ? " A" : " B";
        gno << row << "\n";
    }
    pno << "_Population " << population << "\n_Genotypes " << lines << "\n_Observations " << lines
        << "\n_Chromosomes " << d.sizes.size();
    for (std::size_t c = 0; c < d.sizes.size(); ++c) pno << " Chr" << c + 1;
    pno << "\n_TotalMarker " << d.codes.size();
    for (int n : d.sizes) pno << " " << n;
    pno << "\n_TraitNumber 1\n_MarkerCode P1=A P2=B\n_Environments no\n_Replications no\n*TraitBegin*\nline y;\n";
    for (std::size_t i = 0; i < lines; ++i) pno << "L" << i + 1 << " " << d.y[i] << ";\n";
    pno << "*TraitEnd*\n";
}
