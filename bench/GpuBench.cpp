// Packing of design codes and the GPU F-test pipeline on the emulated device.
//
//   bench_gpu [lines snps permutations windows]
//
// Defaults 1000 lines x 20 000 SNPs for the packing and 500 lines x 4000 SNPs x 200
// permutations in 5 windows for the pipeline. Packing is timed (all OpenMP threads,
// one SNP a loop step, as the scan packs). The pipeline runs on the emulated device
// with just enough memory for the given number of windows and is compared with the CPU
// batch path (Hend3_Permu::FValBatch) on the same tests: this checks the pipeline at a
// realistic size; its time says nothing about a real device. Exits 1 when any F differs
// by more than 1e-5 (1 + F).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ftest/FtestData.h"
#include "ftest/Hend3_Permu.h"
#include "gpu/EmulatedBackend.h"
#include "gpu/PackedCodes.h"
#include "gpu/g_F_test.h"
#include "support/Lcg.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// SNP codes +-1 along a Markov chain, as bench_snp draws them.
std::vector<dvec> Codes(support::Lcg& g, int lines, int snps) {
    std::vector<dvec> codes(static_cast<std::size_t>(snps), dvec(static_cast<std::size_t>(lines)));
    for (std::size_t s = 0; s < codes.size(); ++s)
        for (std::size_t i = 0; i < codes[s].size(); ++i)
            codes[s][i] = s == 0 ? (g.Uniform() < 0.5 ? 1 : -1) : (g.Uniform() < 0.05 ? -codes[s - 1][i] : codes[s - 1][i]);
    return codes;
}

void BenchPacking(int lines, int snps) {
    support::Lcg g(7);
    const std::vector<dvec> codes = Codes(g, lines, snps);
    const std::size_t bytes = gpu::PackedBytes(static_cast<std::size_t>(lines));
    std::vector<unsigned char> packed(bytes * codes.size());
    const auto start = std::chrono::steady_clock::now();
#pragma omp parallel for schedule(static)
    for (int s = 0; s < snps; ++s)
        gpu::PackColumn(codes[static_cast<std::size_t>(s)].data(), static_cast<std::size_t>(lines),
                        packed.data() + static_cast<std::size_t>(s) * bytes);
    const double t = Seconds(start);
    std::printf("packing %d x %d codes: %.3f s, %.0f M codes per s\n", snps, lines, t,
                static_cast<double>(snps) * lines / t / 1e6);
}

int BenchPipeline(int lines, int snps, int permutations, int windows) {
    support::Lcg g(11);
    std::vector<dvec> codes = Codes(g, lines, snps);
    const std::size_t n = static_cast<std::size_t>(lines);
    dvec y(n);
    for (std::size_t i = 0; i < n; ++i) y[i] = g.Uniform() + 0.2 * codes[codes.size() / 2][i];
    auto f = ftest_test::Make<Hend3_Permu>(y, {{ftest_test::Ones(n)}}, permutations);
    f->InitPermu(ftest_test::Sequences(n, permutations, 12));

    std::vector<dmat> tests(codes.size());
    for (std::size_t s = 0; s < codes.size(); ++s) tests[s] = {codes[s]};
    dmat cpu;
    auto start = std::chrono::steady_clock::now();
    f->FValBatch(snps, tests, cpu);
    const double cpu_time = Seconds(start);

    // Memory for the trait rows and one window of snps / windows tests.
    const std::size_t per_window = (static_cast<std::size_t>(snps) + static_cast<std::size_t>(windows) - 1) /
                                   static_cast<std::size_t>(windows);
    const std::vector<float> rows = gpu::PermutedRows(f->Y().data(), f->PermuIdx(), n, permutations);
    const std::size_t memory = rows.size() * sizeof(float) + gpu::BitBatchBytes(per_window, 1, lines, permutations, 0);
    auto dev = std::make_shared<gpu::EmulatedBackend>(1, memory);
    gpu::ScopedBackend scope(dev);

    start = std::chrono::steady_clock::now();
    const gpu::TraitRows trait(rows, nullptr, {"bench", 1, "cudaMalloc(d_Y)"}, {"bench", 2, "cudaMemcpy(d_Y)"},
                               {"bench", 3, "cudaFree(d_Y)"});
    std::size_t free_bytes = 0, total = 0;
    dev->MemGetInfo(&free_bytes, &total);
    // The bench gives the device exactly one window's memory; the scan keeps a tenth free.
    const std::size_t T = std::min(per_window, gpu::BitWindowTests(free_bytes * 10 / 9 + 10, 1, lines, permutations, 0));
    const std::size_t bytes = gpu::PackedBytes(n), R = static_cast<std::size_t>(permutations) + 1;
    std::vector<unsigned char> packed(T * bytes);
    std::vector<float> F(T * R), df1(T), df2(T);
    double worst = 0.0;
    int calls = 0;
    for (std::size_t a = 0; a < codes.size(); a += T, ++calls) {
        const std::size_t b = std::min(codes.size(), a + T);
#pragma omp parallel for schedule(static)
        for (std::size_t s = a; s < b; ++s) gpu::PackColumn(codes[s].data(), n, packed.data() + (s - a) * bytes);
        gpu::BitBatch batch;
        batch.d_Y = trait.d_Y();
        batch.N = permutations;
        batch.a = a;
        batch.b = b;
        batch.U_epi_bit = packed.data();
        batch.Rsize = 1;
        batch.CSize = lines;
        batch.YtY = static_cast<float>(f->YtY());
        gpu::F_test_gpu_bit_all(batch, F.data(), df1.data(), df2.data());
        for (std::size_t s = a; s < b; ++s)
            for (std::size_t r = 0; r < R; ++r) {
                const double want = cpu[s][r];
                worst = std::max(worst, std::fabs(F[(s - a) * R + r] - want) / (1.0 + want));
            }
    }
    const double dev_time = Seconds(start);
    std::printf("pipeline %d lines x %d SNPs x %d permutations: CPU batch %.2f s, emulated device %.2f s in %d "
                "windows of %zu (peak device memory %.1f MB)\n",
                lines, snps, permutations, cpu_time, dev_time, calls, T,
                static_cast<double>(dev->PeakBytes(0)) / 1048576.0);
    std::printf("largest |dF| / (1 + F) against the CPU batch path: %.3g (%s)\n", worst,
                worst <= 1e-5 ? "agree" : "DIFFER");
    return worst <= 1e-5 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::atoi(argv[1]) : 0;
    const int snps = argc > 2 ? std::atoi(argv[2]) : 0;
    const int permutations = argc > 3 ? std::atoi(argv[3]) : 200;
    const int windows = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
    BenchPacking(lines > 0 ? lines : 1000, snps > 0 ? snps : 20000);
    return BenchPipeline(lines > 0 ? lines : 500, snps > 0 ? snps : 4000, permutations, windows);
}
