// The two-dimensional SNP scan of the epistasis engine on the CPU, as a run does it:
// every pair of SNPs of one trait tested against the observed and N permuted traits
// (its interaction column against the trait's background), the maximum F of each
// permutation kept.
//
//   bench_pairs [lines snps permutations] [--plink DIR]
//
// Defaults 500 lines x 2000 SNPs (1 999 000 pairs) x 100 permutations, all OpenMP
// threads (OMP_NUM_THREADS limits them). Prints the scan's wall-clock time, pair x
// trait-row F values per second and the process's peak resident memory. With --plink
// the same genotypes and trait are written as DIR/snp.ped, DIR/snp.map and
// DIR/snp.pheno for "plink1.9 --epistasis", the pair test a user would otherwise run.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "cfg/Options.h"
#include "snp/PairTestEngine.h"
#include "support/Lcg.h"
#include "BenchArgs.h"
#include "PlinkFiles.h"
#include "base/BuildFamily.h"
#ifndef KELS_CPU_ONLY
#include "gpu/CudaDevices.h"
#endif

namespace {


}  // namespace

int main(int argc, char** argv) {
    const BenchArgs args = BenchArgs::Parse(argc, argv);
    const int lines = args.Int(0, 500), snps = args.Int(1, 2000), permutations = args.Int(2, 100);
    const std::string& plink = args.plink;

    support::Lcg g(2029);
    std::vector<std::vector<double>> codes(snps, std::vector<double>(lines));
    for (int s = 0; s < snps; ++s)
        for (int i = 0; i < lines; ++i)
            codes[s][i] = s == 0 ? (g.Uniform() < 0.5 ? 1 : -1) : (g.Uniform() < 0.05 ? -codes[s - 1][i] : codes[s - 1][i]);
    std::vector<double> y(lines);
    for (int i = 0; i < lines; ++i) y[i] = g.Uniform() + 0.2 * codes[snps / 4][i] * codes[3 * snps / 4][i];
    if (!plink.empty()) WritePlink(plink, codes, y);
#ifndef KELS_CPU_ONLY
    g_CudaDeviceCount = 0;
#endif

    SnpTestData d{{snps}, lines};
    d.AddTrait("y", y);
    PairEngine e(&d, codes, RunSettings{.scan_2d = true});
    e.InitTraits(permutations);
    e._snp_num = snps;
    e.SetQtl(0, {}, {}, {});
    e.PairList(e._pair_list);
    const auto start = std::chrono::steady_clock::now();
    e.Scan2D();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double pairs = static_cast<double>(e._pair_list[0].size());
    const double rate = pairs * (permutations + 1) / seconds;
    std::printf("lines %d  SNPs %d  pairs %.0f  permutations %d\n", lines, snps, pairs, permutations);
    std::printf("2D scan %.2f s  %.2f M pair x trait-row F values per s  peak memory %.0f MB\n", seconds, rate / 1e6,
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
