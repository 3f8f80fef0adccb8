// Times the filter program on a generated data set: reading, keep/kick lists,
// quality control and writing, with the peak memory of each run. With PLINK 1.9
// on the PATH, the same data are converted by it as a reference.
//
//   bench_filter SNPS SUBJECTS WORKDIR [--repeat N]
//
// The data set is written to WORKDIR as geno.txt (one subject per row, allele
// tokens "A G", the layout closest to PLINK's .ped) plus geno.ped and geno.map; a
// data set of the same size left there by an earlier run is used again. Every run is
// repeated N times (default 1), the runs taking turns; each line gives the fastest and
// the median wall time, the median CPU time and the largest peak memory, and the last
// line the ratio of filter's QC and write to PLINK's QC and .bed (medians).

#include <algorithm>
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

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

struct Run {
    const char* step;
    std::string command;
    std::vector<Measure> measures;

    double medianSeconds() const {
        std::vector<double> s;
        for (const auto& m : measures) s.push_back(m.seconds);
        return median(s);
    }
    void report() const {
        std::vector<double> cpu;
        double fastest = measures.front().seconds;
        long peak = 0;
        bool failed = false;
        for (const auto& m : measures) {
            cpu.push_back(m.cpuSeconds);
            fastest = std::min(fastest, m.seconds);
            peak = std::max(peak, m.peakKiB);
            failed = failed || m.status;
        }
        std::printf("%-48s %7.2f s %7.2f s (CPU %6.2f s) %8.1f MiB%s\n", step, fastest, medianSeconds(), median(cpu),
                    peak / 1024.0, failed ? "  (failed)" : "");
    }
};

} // namespace

int main(int argc, char* argv[]) {
    int repeat = 1;
    std::vector<std::string> values;
    for (int a = 1; a < argc; ++a) {
        if (std::string(argv[a]) == "--repeat" && a + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++a]));
        else
            values.push_back(argv[a]);
    }
    if (values.size() != 3) {
        std::cerr << "usage: bench_filter SNPS SUBJECTS WORKDIR [--repeat N]\n";
        return 2;
    }
    const std::size_t snps = std::stoul(values[0]);
    const std::size_t subjects = std::stoul(values[1]);
    const std::filesystem::path dir = values[2];
    std::filesystem::create_directories(dir);
    const std::string size = std::to_string(snps) + " x " + std::to_string(subjects);
    const auto start = std::chrono::steady_clock::now();
    std::string made;
    std::getline(std::ifstream(dir / "size.txt"), made);
    if (made != size) {
        generate(snps, subjects, dir);
        std::ofstream(dir / "size.txt") << size << '\n';
    }
    std::printf("data set: %zu SNPs x %zu subjects, %.0f MiB of genotype text, %s in %.1f s\n", snps, subjects,
                std::filesystem::file_size(dir / "geno.txt") / 1048576.0, made == size ? "found" : "generated",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

    const std::string cd = "cd '" + dir.string() + "' && ";
    const std::string filter = cd + "'" + FILTER_EXE + "' -g geno.txt";
    const std::string quiet = " > /dev/null";
    const std::string qc = " -c kick.txt --missing 0.1 --maf 0.05 --hwe 1e-6";
    std::vector<Run> runs = {
        {"filter: read", filter + quiet, {}},
        {"filter: read, write native", filter + " --out-geno out.txt" + quiet, {}},
        {"filter: read, kick list, QC (missing, MAF, HWE)", filter + qc + quiet, {}},
        {"filter: read, kick, QC, write native", filter + qc + " --out-geno out.txt" + quiet, {}},
    };
    const std::size_t filterQc = 3, plinkQc = 5;
    if (std::system("command -v plink1.9 > /dev/null 2>&1") == 0) {
        const std::string plink = cd + "plink1.9 --file geno --allow-no-sex --silent";
        const std::string plinkQcOptions = " --geno 0.1 --maf 0.05 --hwe 1e-6";
        runs.push_back({"plink1.9: read .ped, write .bed", plink + " --threads 1 --make-bed --out p" + quiet, {}});
        runs.push_back({"plink1.9: read .ped, QC, write .bed",
                        plink + " --threads 1" + plinkQcOptions + " --make-bed --out b" + quiet, {}});
        runs.push_back({"plink1.9: same, its default threads", plink + plinkQcOptions + " --make-bed --out t" + quiet, {}});
        runs.push_back({"plink1.9: read .ped, exclude, QC, write .ped",
                        plink + " --threads 1 --exclude kick.txt" + plinkQcOptions + " --recode --out q" + quiet, {}});
    }
    for (int r = 0; r < repeat; ++r)
        for (auto& run : runs) run.measures.push_back(runMeasured(run.command));
    std::printf("%-48s %9s %9s\n", "run", "fastest", "median");
    for (const auto& run : runs) run.report();
    if (runs.size() > plinkQc)
        std::printf("filter QC + write native / plink1.9 QC + .bed (medians): %.2f\n",
                    runs[filterQc].medianSeconds() / runs[plinkQc].medianSeconds());
    return 0;
}
