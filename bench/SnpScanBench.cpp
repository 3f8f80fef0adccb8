// The one-dimensional SNP scan with permutations on the CPU, as a run does it: every
// SNP of one trait tested against the observed and N permuted traits, the maximum F
// of each permutation kept.
//
//   bench_snp [lines snps permutations [missing]] [--plink DIR]
//
// Defaults 1000 lines x 20 000 SNPs x 1000 permutations, no missing genotype (missing:
// the share of genotypes left missing at random, each left out of its SNP's test), all OpenMP threads
// (OMP_NUM_THREADS limits them). Prints the wall-clock time of the scan, tests x trait
// rows per second and the peak resident memory of the process. With --plink the same
// genotypes and trait are written as DIR/snp.ped, DIR/snp.map and DIR/snp.pheno for
// "plink --linear --mperm", the test a user would otherwise run.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "support/Lcg.h"
#include "snp/MCIM_S.h"
#include "snp/SnpTestData.h"

namespace {

void WritePlink(const std::string& dir, const std::vector<std::vector<double>>& codes, const std::vector<double>& y) {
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

}  // namespace

int main(int argc, char** argv) {
    int lines = 1000, snps = 20000, permutations = 1000;
    double missing = 0.0;
    std::string plink;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t a = 0, k = 0; a < args.size(); ++a) {
        if (args[a] == "--plink" && a + 1 < args.size()) {
            plink = args[++a];
            continue;
        }
        const int v = std::atoi(args[a].c_str());
        if (k == 0) lines = v;
        if (k == 1) snps = v;
        if (k == 2) permutations = v;
        if (k == 3) missing = std::atof(args[a].c_str());
        ++k;
    }

    support::Lcg g(2026);
    std::vector<std::vector<double>> codes(snps, std::vector<double>(lines));
    for (int s = 0; s < snps; ++s)
        for (int i = 0; i < lines; ++i)
            codes[s][i] = s == 0 ? (g.Uniform() < 0.5 ? 1 : -1) : (g.Uniform() < 0.05 ? -codes[s - 1][i] : codes[s - 1][i]);
    std::vector<double> y(lines);
    for (int i = 0; i < lines; ++i) y[i] = g.Uniform() + 0.2 * codes[snps / 2][i];
    if (!plink.empty()) WritePlink(plink, codes, y);
    if (missing > 0.0)
        for (auto& snp : codes)
            for (double& c : snp)
                if (g.Uniform() < missing) c = std::nan("");

    SnpTestData d{{snps}, lines};
    d.AddTrait("y", y);
    TableEngine e(&d, std::move(codes));
    e.InitTraits(permutations);
    e.SnpList(e._snp_list);
    const auto start = std::chrono::steady_clock::now();
    e.Scan1D();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double rate = static_cast<double>(snps) * (permutations + 1) / seconds;
    std::printf("lines %d  SNPs %d  permutations %d  missing %.3f\n", lines, snps, permutations, missing);
    std::printf("scan %.2f s  %.2f M tests x trait rows per s  peak memory %.0f MB\n", seconds, rate / 1e6,
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    std::printf("largest observed F %.3f\n", *std::max_element(e._F_1D[0].begin(), e._F_1D[0].end()));
    return 0;
}
