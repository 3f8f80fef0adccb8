// The three-dimensional SNP scan of the triplet engine, as a run with "T 3D" does it:
// every triplet of SNPs of one trait tested against the observed and N permuted traits
// (its product column against the trait's background), the maximum F of each
// permutation kept.
//
//   bench_triplets [lines snps permutations]
//
// Defaults 300 lines x 200 SNPs (1 313 400 triplets) x 100 permutations, all OpenMP
// threads (OMP_NUM_THREADS limits them). Prints the scan's wall-clock time, triplet x
// trait-row F values per second and the process's peak resident memory. The other
// case of the README: 300 lines x 1000 SNPs without permutations.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cfg/Options.h"
#include "snp/TripletTestEngine.h"
#include "support/Lcg.h"
#include "base/BuildFamily.h"
#ifndef KELS_CPU_ONLY
#include "gpu/CudaDevices.h"
#endif

int main(int argc, char** argv) {
    int lines = 300, snps = 200, permutations = 100;
    if (argc > 1) lines = std::atoi(argv[1]);
    if (argc > 2) snps = std::atoi(argv[2]);
    if (argc > 3) permutations = std::atoi(argv[3]);

    support::Lcg g(2031);
    std::vector<std::vector<double>> codes(snps, std::vector<double>(lines));
    for (int s = 0; s < snps; ++s)
        for (int i = 0; i < lines; ++i)
            codes[s][i] = s == 0 ? (g.Uniform() < 0.5 ? 1 : -1) : (g.Uniform() < 0.05 ? -codes[s - 1][i] : codes[s - 1][i]);
    std::vector<double> y(lines);
    for (int i = 0; i < lines; ++i)
        y[i] = g.Uniform() + 0.2 * codes[snps / 4][i] * codes[snps / 2][i] * codes[3 * snps / 4][i];
#ifndef KELS_CPU_ONLY
    g_CudaDeviceCount = 0;
#endif
    SnpTestData d{{snps}, lines};
    d.AddTrait("y", y);
    d._flags.scan_3d = true;
    TripletEngine e(&d, codes);
    e.InitTraits(permutations);
    e.SetLoci({{}});
    e.TripletLists(e._triplet_list);
    const auto start = std::chrono::steady_clock::now();
    e.Scan3D();
    e.CriticalValue3D();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double triplets = static_cast<double>(e._triplet_list[0].size());
    const double rate = triplets * (permutations + 1) / seconds;
    std::printf("lines %d  SNPs %d  triplets %.0f  permutations %d\n", lines, snps, triplets, permutations);
    std::printf("3D scan and critical value %.2f s  %.2f M triplet x trait-row F values per s  peak memory %.0f MB\n",
                seconds, rate / 1e6, static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
