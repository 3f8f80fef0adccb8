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
// "plink --linear --mperm", the test a user would otherwise run. With --gpu it times the
// scan on every CUDA device (the GPU builds' device path) against the CPU path, and
// compares their F values and maxima; without a device it says "no GPU" and exits 0.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "support/Lcg.h"
#include "snp/MCIM_S.h"
#include "snp/SnpTestData.h"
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
    const int lines = args.Int(0, 1000), snps = args.Int(1, 20000), permutations = args.Int(2, 1000);
    const double missing = args.Real(3, 0.0);
    const std::string& plink = args.plink;
    const bool gpu = args.gpu;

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

    int devices = 0;
#ifndef KELS_CPU_ONLY
    devices = gpu ? gpu::count_devices() : 0;
#endif
    if (gpu && devices == 0) {
        std::printf("no GPU\n");
        return 0;
    }

    SnpTestData d{{snps}, lines};
    d.AddTrait("y", y);
    // The CPU path, then with --gpu the device path on the same data.
    auto scan = [&]([[maybe_unused]] int with_devices, const char* name) {
#ifndef KELS_CPU_ONLY
        g_CudaDeviceCount = with_devices;
#endif
        auto e = std::make_unique<TableEngine>(&d, codes);
        e->InitTraits(permutations);
        e->SnpList(e->_snp_list);
        const auto start = std::chrono::steady_clock::now();
        e->Scan1D();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const double rate = static_cast<double>(snps) * (permutations + 1) / seconds;
        std::printf("%s scan %.2f s  %.2f M tests x trait rows per s  peak memory %.0f MB\n", name, seconds,
                    rate / 1e6, static_cast<double>(usage.ru_maxrss) / 1024.0);
        return e;
    };
    std::printf("lines %d  SNPs %d  permutations %d  missing %.3f\n", lines, snps, permutations, missing);
    const auto cpu = scan(0, "CPU");
    std::printf("largest observed F %.3f\n", *std::max_element(cpu->_F_1D[0].begin(), cpu->_F_1D[0].end()));
    if (devices == 0) return 0;
    const auto dev = scan(devices, "GPU");
    double worst = 0.0;
    for (std::size_t k = 0; k < cpu->_F_1D[0].size(); ++k)
        worst = std::max(worst, std::fabs(dev->_F_1D[0][k] - cpu->_F_1D[0][k]) / (1.0 + cpu->_F_1D[0][k]));
    for (std::size_t j = 0; j < cpu->_permu_max_1D[0].size(); ++j)
        worst = std::max(worst, std::fabs(dev->_permu_max_1D[0][j] - cpu->_permu_max_1D[0][j]) /
                                    (1.0 + cpu->_permu_max_1D[0][j]));
    std::printf("%d device(s); largest |dF| / (1 + F) of F values and maxima: %.3g\n", devices, worst);
    return 0;
}
