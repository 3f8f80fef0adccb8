// The whole SNP mapping run with permutations, side by side with PLINK 1.9's
// max(T) permutation test of the same statistic on the same data.
//
//   bench_snp_run DIR [lines snps permutations] [--threads 6,1] [--repeat 3] [--default]
//
// Writes inbred lines (codes A and B along a Markov chain on five chromosomes, no missing
// genotype) and one trait with four planted additive QTL as DIR/snp.gno and DIR/snp.pno for
// Kels, and the same as PLINK files (DIR/snp.bed etc., converted once by plink1.9 before
// the timed runs). Then for every thread count, repeated, one after the other:
//
//   Kels -at 1 -me 0 -st 1 -pt N -sgp 0 -gs 2000 ...  (the whole run: reading the text, scan, the rest)
//   plink1.9 --bfile snp --assoc --mperm N ...  (Wald t of the regression, max(T) permutations)
//
// PLINK's --assoc on a quantitative trait tests every SNP by the regression t (F = t^2 of
// the one-column test against an intercept), which is Kels's one-dimensional scan. The
// options keep the fixed tail after the scan small: -sgp 0 leaves out the prediction of
// superior genotypes, the one step after the scan whose time grows with the data and not
// with the permutations, and -gs 2000 draws a Gibbs sample of 2000 (default 20000) for the
// tests of the QTL effects, a Markov chain on one thread whose time grows with the sample
// and the number of QTL, not with the SNPs or the permutations; --default runs Kels with
// its default options instead. Prints each run's median wall time and peak memory, and the
// ratio.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "PlinkFiles.h"
#include "RunMeasured.h"
#include "support/Lcg.h"

namespace {

// Kels's options besides the run's own (see the head of this file).
const char* const kTailOptions = " -sgp 0 -gs 2000";

void generate(int lines, int snps, const std::filesystem::path& dir) {
    constexpr int kChromosomes = 5;
    support::Lcg g(20261217);
    std::vector<std::vector<double>> codes(snps, std::vector<double>(lines));
    const int per_chr = (snps + kChromosomes - 1) / kChromosomes;
    std::vector<int> sizes;
    for (int s = 0; s < snps; ++s) {
        const bool first = s % per_chr == 0;
        if (first) sizes.push_back(0);
        ++sizes.back();
        for (int i = 0; i < lines; ++i)
            codes[s][i] = first ? (g.Uniform() < 0.5 ? 1 : -1) : (g.Uniform() < 0.01 ? -codes[s - 1][i] : codes[s - 1][i]);
    }
    // Four planted QTL: (SNP, additive effect), residual SD 1.
    const double effects[][2] = {{0.1, 0.5}, {0.35, -0.4}, {0.6, 0.3}, {0.85, 0.35}};
    std::vector<double> y(lines);
    for (int i = 0; i < lines; ++i) {
        double v = 10.0 + g.Normal();
        for (const auto& e : effects) v += e[1] * codes[static_cast<int>(e[0] * snps)][i];
        y[i] = std::round(v * 1000.0) / 1000.0;
    }

    std::ofstream gno(dir / "snp.gno"), pno(dir / "snp.pno");
    gno << "#MK";
    for (int i = 0; i < lines; ++i) gno << " L" << i + 1;
    gno << "\n";
    std::string row;
    for (int s = 0; s < snps; ++s) {
        row = "m" + std::to_string(s + 1);
        for (int i = 0; i < lines; ++i) row += codes[s][i] > 0 ? " A" : " B";
        gno << row << "\n";
    }
    pno << "_Population HOM\n_Genotypes " << lines << "\n_Observations " << lines << "\n_Chromosomes "
        << sizes.size();
    for (std::size_t c = 0; c < sizes.size(); ++c) pno << " Chr" << c + 1;
    pno << "\n_TotalMarker " << snps;
    for (int n : sizes) pno << " " << n;
    pno << "\n_TraitNumber 1\n_MarkerCode P1=A P2=B\n_Environments no\n_Replications no\n*TraitBegin*\nline y;\n";
    for (int i = 0; i < lines; ++i) pno << "L" << i + 1 << " " << y[i] << ";\n";
    pno << "*TraitEnd*\n";
    WritePlink(dir.string(), codes, y);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: bench_snp_run DIR [lines snps permutations] [--threads 6,1] [--repeat 3] [--default]\n";
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::absolute(argv[1]);
    int lines = 1000, snps = 20000, permutations = 1000, repeat = 3;
    std::vector<int> threads{6, 1};
    bool defaults = false;
    for (int a = 2, k = 0; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--default") {
            defaults = true;
        } else if (arg == "--repeat" && a + 1 < argc) {
            repeat = std::atoi(argv[++a]);
        } else if (arg == "--threads" && a + 1 < argc) {
            threads.clear();
            std::stringstream list(argv[++a]);
            for (std::string t; std::getline(list, t, ',');) threads.push_back(std::atoi(t.c_str()));
        } else {
            const int v = std::atoi(arg.c_str());
            if (k == 0) lines = v;
            if (k == 1) snps = v;
            if (k == 2) permutations = v;
            ++k;
        }
    }
    std::filesystem::create_directories(dir);
    generate(lines, snps, dir);
    const std::string cd = "cd '" + dir.string() + "' && ";
    const bool plink = std::system("command -v plink1.9 > /dev/null 2>&1") == 0;
    if (plink &&
        std::system((cd + "plink1.9 --file snp --allow-no-sex --make-bed --out snp > /dev/null 2>&1").c_str()) != 0) {
        std::cerr << "plink1.9 could not convert the data\n";
        return 1;
    }
    std::printf("%d lines x %d SNPs x %d permutations, Kels options: %s\n", lines, snps, permutations,
                defaults ? "defaults" : kTailOptions + 1);
    const std::string N = std::to_string(permutations);
    for (int t : threads) {
        const std::string T = std::to_string(t);
        const std::string kels = cd + "OMP_NUM_THREADS=" + T + " '" + KELS_EXE +
                                 "' -at 1 -me 0 -st 1 -g snp.gno -p snp.pno -o snp.pre -wf no -pt " + N +
                                 (defaults ? "" : kTailOptions) + " > kels.log 2>&1";
        const std::string plinkRun = cd + "plink1.9 --bfile snp --pheno snp.pheno --allow-no-sex --assoc --mperm " +
                                     N + " --threads " + T + " --out assoc > /dev/null 2>&1";
        std::vector<double> k, p, kcpu, pcpu;
        double kmem = 0.0, pmem = 0.0;
        for (int r = 0; r < repeat; ++r) {
            const Measure a = runMeasured(kels);
            if (a.status != 0) {
                std::cerr << "Kels failed (see " << (dir / "kels.log").string() << ")\n";
                return 1;
            }
            k.push_back(a.seconds);
            kcpu.push_back(a.cpuSeconds);
            kmem = std::max(kmem, a.peakKiB / 1024.0);
            if (!plink) continue;
            const Measure b = runMeasured(plinkRun);
            p.push_back(b.seconds);
            pcpu.push_back(b.cpuSeconds);
            pmem = std::max(pmem, b.peakKiB / 1024.0);
        }
        std::printf("threads %d: Kels %.3f s (CPU %.2f s, %.0f MiB)", t, median(k), median(kcpu), kmem);
        if (plink)
            std::printf("  plink1.9 --assoc --mperm %.3f s (CPU %.2f s, %.0f MiB)  Kels / PLINK %.2f", median(p),
                        median(pcpu), pmem, median(k) / median(p));
        std::printf("   [runs:");
        for (double s : k) std::printf(" %.3f", s);
        if (plink) {
            std::printf(" |");
            for (double s : p) std::printf(" %.3f", s);
        }
        std::printf("]\n");
    }
    return 0;
}
