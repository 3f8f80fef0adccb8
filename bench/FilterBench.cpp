// Times the filter program on a generated data set: reading, keep/kick lists,
// quality control and writing, with the peak memory of each run. With PLINK 1.9
// on the PATH, the same data are converted by it as a reference.
//
//   bench_filter SNPS SUBJECTS WORKDIR
//
// The data set is written to WORKDIR as geno.txt (one subject per row, allele
// tokens "A G", the layout closest to PLINK's .ped) plus geno.ped and geno.map.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "RunMeasured.h"

namespace {

void generate(std::size_t snps, std::size_t subjects, const std::filesystem::path& dir) {
    std::mt19937_64 rng(20261216);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const char bases[] = "ACGT";
    std::vector<char> a1(snps), a2(snps);
    std::vector<double> freq(snps), missing(snps);
    for (std::size_t i = 0; i < snps; ++i) {
        a1[i] = bases[rng() % 4];
        do a2[i] = bases[rng() % 4]; while (a2[i] == a1[i]);
        freq[i] = unit(rng) * 0.5;                  // minor-allele frequency
        missing[i] = i % 50 == 0 ? 0.2 : 0.01;      // a few SNPs with many missing genotypes
    }
    std::ofstream geno(dir / "geno.txt"), ped(dir / "geno.ped"), map(dir / "geno.map");
    geno << "#Ind-Allele";
    for (std::size_t i = 0; i < snps; ++i) {
        geno << "\trs" << i;
        map << 1 + i * 22 / snps << "\trs" << i << "\t0\t" << 1000 + i * 100 << '\n';
    }
    geno << '\n';
    std::string line, pedLine;
    for (std::size_t j = 0; j < subjects; ++j) {
        line = "s" + std::to_string(j);
        pedLine = "f" + std::to_string(j) + " s" + std::to_string(j) + " 0 0 0 -9";
        for (std::size_t i = 0; i < snps; ++i) {
            char x = '0', y = '0';
            if (unit(rng) >= missing[i]) {
                x = unit(rng) < freq[i] ? a2[i] : a1[i];
                y = unit(rng) < freq[i] ? a2[i] : a1[i];
            }
            line += '\t';
            line += x;
            line += ' ';
            line += y;
            pedLine += ' ';
            pedLine += x;
            pedLine += ' ';
            pedLine += y;
        }
        geno << line << '\n';
        ped << pedLine << '\n';
    }
    std::ofstream kick(dir / "kick.txt");
    for (std::size_t i = 0; i < snps; i += 10) kick << "rs" << i << '\n';
}

void report(const char* step, const Measure& m) {
    std::printf("%-44s %9.2f s (CPU %6.2f s) %10.1f MiB%s\n", step, m.seconds, m.cpuSeconds, m.peakKiB / 1024.0,
                m.status ? "  (failed)" : "");
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::cerr << "usage: bench_filter SNPS SUBJECTS WORKDIR\n";
        return 2;
    }
    const std::size_t snps = std::stoul(argv[1]);
    const std::size_t subjects = std::stoul(argv[2]);
    const std::filesystem::path dir = argv[3];
    std::filesystem::create_directories(dir);
    const auto start = std::chrono::steady_clock::now();
    generate(snps, subjects, dir);
    std::printf("data set: %zu SNPs x %zu subjects, %.0f MiB of genotype text, generated in %.1f s\n", snps, subjects,
                std::filesystem::file_size(dir / "geno.txt") / 1048576.0,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

    const std::string cd = "cd '" + dir.string() + "' && ";
    const std::string filter = std::string("'") + FILTER_EXE + "' -g geno.txt";
    const std::string quiet = " > /dev/null";
    report("filter: read", runMeasured(cd + filter + quiet));
    report("filter: read, write native", runMeasured(cd + filter + " --out-geno out.txt" + quiet));
    report("filter: read, kick list, QC (missing, MAF, HWE)",
           runMeasured(cd + filter + " -c kick.txt --missing 0.1 --maf 0.05 --hwe 1e-6" + quiet));
    report("filter: read, kick, QC, write native",
           runMeasured(cd + filter + " -c kick.txt --missing 0.1 --maf 0.05 --hwe 1e-6 --out-geno out.txt" + quiet));
    if (std::system("command -v plink1.9 > /dev/null 2>&1") == 0) {
        const std::string plink = "plink1.9 --file geno --allow-no-sex --silent --threads 1";
        report("plink1.9: read .ped, write .bed", runMeasured(cd + plink + " --make-bed --out p" + quiet));
        report("plink1.9: read .ped, QC, write .bed",
               runMeasured(cd + plink + " --geno 0.1 --maf 0.05 --hwe 1e-6 --make-bed --out b" + quiet));
        report("plink1.9: read .ped, exclude, QC, write .ped",
               runMeasured(cd + plink + " --exclude kick.txt --geno 0.1 --maf 0.05 --hwe 1e-6 --recode --out q" +
                           quiet));
    }
    return 0;
}
