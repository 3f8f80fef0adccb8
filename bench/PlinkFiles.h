#pragma once
// Writes a benchmark's biallelic SNP codes and trait as PLINK text files
// (snp.map, snp.ped, snp.pheno in dir), so PLINK can run the same data side by side.

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

inline void WritePlink(const std::string& dir, const std::vector<std::vector<double>>& codes,
                       const std::vector<double>& y) {
    const std::size_t S = codes.size(), n = y.size();
    std::ofstream map(dir + "/snp.map"), ped(dir + "/snp.ped"), pheno(dir + "/snp.pheno");
    for (std::size_t s = 0; s < S; ++s) map << "1 s" << s + 1 << " 0 " << (s + 1) * 1000 << "\n";
    for (std::size_t i = 0; i < n; ++i) {
        ped << "F" << i + 1 << " I" << i + 1 << " 0 0 0 -9";
        for (std::size_t s = 0; s < S; ++s) ped << (codes[s][i] > 0 ? " A A" : " C C");
        ped << "\n";
        pheno << "F" << i + 1 << " I" << i + 1 << " " << y[i] << "\n";
    }
}
