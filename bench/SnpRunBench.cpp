// The whole SNP mapping run with permutations, side by side with PLINK 1.9's
// max(T) permutation test of the same statistic on the same data; with --epistasis the
// run of the epistasis engine, every pair scanned, beside PLINK's pair test.
//
//   bench_snp_run DIR [lines snps permutations] [--threads 6,1] [--repeat 3] [--default] [--data-file]
//                 [--change 0.01] [--epistasis]
//
// Writes inbred lines (codes A and B along a Markov chain on five chromosomes, neighbouring
// SNPs differing on the share --change of the lines, 0.5 for unlinked SNPs; no missing
// genotype) and one trait with four planted additive QTL as DIR/snp.gno and DIR/snp.pno for
// Kels, and the same as PLINK files (DIR/snp.bed etc., converted once by plink1.9 before
// the timed runs); with --data-file also as one native data file (DIR/snp.dat: the
// phenotype file's header, the genotype body and the trait body), which Kels then reads
// instead of the pair (-t snp.dat). Then in rounds (--repeat), each thread count in turn within a round:
//
//   a compute loop (this program, --spin): arithmetic only, about a fifth of a second on one
//   thread, shared by the threads in small pieces
//   Kels -at 1 -me 0 -st 1 -pt N -sgp 0 -gs 2000 ...  (the whole run: reading the text, scan, the rest)
//   plink1.9 --bfile snp --assoc --mperm N ...  (Wald t of the regression, max(T) permutations)
//
// or with --epistasis
//
//   Kels -at 1 -me 1 -st 1 -pt N -sgp 0 -gs 2000 ...  (every pair's product column tested)
//   plink1.9 --bfile snp --epistasis ...  (every pair's product term beside both main effects)
//
// Kels runs twice in a turn: the first run starts on processors that ran the other thread
// count's programs (on this virtual machine processors left idle make the first parallel
// step of a six-thread run much slower) and is reported apart; the second follows it and
// gives the figures. The programs are started straight (no shell between). The compute
// loop shows how much faster the machine itself runs on more threads at that moment: on a
// virtual machine shared with others that is well below the thread count, and it varies
// from minute to minute, so the runs take turns and the ratios are given round by round
// beside it.
//
// PLINK's --assoc on a quantitative trait tests every SNP by the regression t (F = t^2 of
// the one-column test against an intercept), which is Kels's one-dimensional scan. The
// options keep the fixed tail after the scan small: -sgp 0 leaves out the prediction of
// superior genotypes, the one step after the scan whose time grows with the data and not
// with the permutations, and -gs 2000 draws a Gibbs sample of 2000 (default 20000) for the
// tests of the QTL effects, a Markov chain on one thread whose time grows with the sample
// and the number of QTL, not with the SNPs or the permutations; --default runs Kels with
// its default options instead. Prints each run's median wall time and peak memory, the
// ratio to PLINK, and the ratio of the first thread count's wall time to the others'.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <omp.h>

#include "InbredSnps.h"
#include "PlinkFiles.h"
#include "RunMeasured.h"
#include "support/Lcg.h"

namespace {

// Kels's options besides the run's own (see the head of this file).
const char* const kTailOptions = " -sgp 0 -gs 2000";

void generate(int lines, int snps, double change, const std::filesystem::path& dir, bool data_file) {
    support::Lcg g(20261217);
    // Four planted QTL: (place, additive effect), residual SD 1.
    const InbredSnps d = DrawInbredSnps(g, lines, snps, change, 5, {{0.1, 0.5}, {0.35, -0.4}, {0.6, 0.3}, {0.85, 0.35}});
    WriteKelsFiles(dir, d);
    if (data_file) {
        // The same header, the genotype rows as the marker body (records end with ';'), and
        // the trait body.
        std::ifstream head(dir / "snp.pno"), body(dir / "snp.gno");
        std::ofstream dat(dir / "snp.dat");
        std::string line;
        while (std::getline(head, line) && line != "*TraitBegin*") dat << line << "\n";
        dat << "*MarkerBegin*\n";
        while (std::getline(body, line)) dat << line << ";\n";
        dat << "*MarkerEnd*\n*TraitBegin*\n";
        while (std::getline(head, line)) dat << line << "\n";
    }
    WritePlink(dir.string(), d.codes, d.y);
}

// The compute loop: pieces of a fixed chain of additions, taken by the threads as they come
// free. Its sum is printed so that the loop is not left out.
int spin(long pieces) {
    constexpr long kPerPiece = 1L << 20;
    double total = 0.0;
#pragma omp parallel for schedule(dynamic, 1) reduction(+ : total)
    for (long c = 0; c < pieces; ++c) {
        double s = 0.0;
        for (long i = 0; i < kPerPiece; ++i) s += static_cast<double>((c + i) % 7) * 1.0000001;
        total += s;
    }
    std::printf("%.0f\n", total);
    return 0;
}

// The compute loop's pieces: about 0.25 s on one thread of the development machine.
constexpr long kSpinPieces = 200;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--spin") return spin(std::atol(argv[2]));
    if (argc < 2) {
        std::cerr << "usage: bench_snp_run DIR [lines snps permutations] [--threads 6,1] [--repeat 3] [--default]"
                     " [--data-file] [--change 0.01] [--epistasis]\n";
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::absolute(argv[1]);
    int lines = 1000, snps = 20000, permutations = 1000, repeat = 3;
    std::vector<int> threads{6, 1};
    bool defaults = false, data_file = false, epistasis = false;
    double change = 0.01;
    for (int a = 2, k = 0; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--default") {
            defaults = true;
        } else if (arg == "--data-file") {
            data_file = true;
        } else if (arg == "--epistasis") {
            epistasis = true;
        } else if (arg == "--change" && a + 1 < argc) {
            change = std::atof(argv[++a]);
        } else if (arg == "--repeat" && a + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++a]));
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
    generate(lines, snps, change, dir, data_file);
    const bool plink = std::system("command -v plink1.9 > /dev/null 2>&1") == 0;
    if (plink && std::system(("cd '" + dir.string() +
                              "' && plink1.9 --file snp --allow-no-sex --make-bed --out snp > /dev/null 2>&1")
                                 .c_str()) != 0) {
        std::cerr << "plink1.9 could not convert the data\n";
        return 1;
    }
    std::printf("%d lines x %d SNPs x %d permutations, neighbours differ on %g of the lines, %s, Kels options: %s, "
                "input: %s\n",
                lines, snps, permutations, change, epistasis ? "pairs" : "single SNPs",
                defaults ? "defaults" : kTailOptions + 1, data_file ? "data file" : "genotype and phenotype files");
    const std::string N = std::to_string(permutations);
    // -st 0: one data file; -st 1: the genotype and phenotype files.
    std::vector<std::string> kelsArgs{KELS_EXE, "-at", "1", "-me", epistasis ? "1" : "0"};
    for (const char* a : data_file ? std::vector<const char*>{"-st", "0", "-t", "snp.dat"}
                                   : std::vector<const char*>{"-st", "1", "-g", "snp.gno", "-p", "snp.pno"})
        kelsArgs.push_back(a);
    for (const char* a : {"-o", "snp.pre", "-wf", "no", "-pt"}) kelsArgs.push_back(a);
    kelsArgs.push_back(N);
    std::istringstream tail(defaults ? "" : kTailOptions);
    for (std::string o; tail >> o;) kelsArgs.push_back(o);
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    // Per thread count: Kels, PLINK and the compute loop, one measure a round.
    struct Runs {
        std::vector<Measure> first, kels, plink, spin;
    };
    std::map<int, Runs> runs;
    for (int r = 0; r < repeat; ++r)
        for (int t : threads) {
            const std::vector<std::pair<std::string, std::string>> env{{"OMP_NUM_THREADS", std::to_string(t)}};
            Runs& at = runs[t];
            // The compute loop first: the programs after it start on processors that have
            // just been busy, as runs one after the other do (on this virtual machine a
            // six-thread run after a second of idle processors took ~15-20 ms more).
            at.spin.push_back(runMeasured(Program{{self, "--spin", std::to_string(kSpinPieces)}, dir.string(), env}));
            // Kels twice: the first run of a turn starts on processors that ran the other
            // thread count's runs (kept apart: "first run"), the second right after it.
            for (std::vector<Measure>* into : {&at.first, &at.kels}) {
                into->push_back(runMeasured(Program{kelsArgs, dir.string(), env, (dir / "kels.log").string()}));
                if (into->back().status != 0) {
                    std::cerr << "Kels failed (see " << (dir / "kels.log").string() << ")\n";
                    return 1;
                }
            }
            if (plink) {
                std::vector<std::string> plinkArgs{"plink1.9", "--bfile", "snp", "--pheno", "snp.pheno",
                                                   "--allow-no-sex"};
                const std::vector<std::string> test =
                    epistasis ? std::vector<std::string>{"--epistasis", "--out", "epi"}
                              : std::vector<std::string>{"--assoc", "--mperm", N, "--out", "assoc"};
                plinkArgs.insert(plinkArgs.end(), test.begin(), test.end());
                plinkArgs.push_back("--threads");
                plinkArgs.push_back(std::to_string(t));
                at.plink.push_back(runMeasured(Program{plinkArgs, dir.string(), {}, "/dev/null"}));
            }
        }
    const auto wall = [](const std::vector<Measure>& m) {
        std::vector<double> v;
        for (const Measure& x : m) v.push_back(x.seconds);
        return v;
    };
    const auto cpu = [](const std::vector<Measure>& m) {
        std::vector<double> v;
        for (const Measure& x : m) v.push_back(x.cpuSeconds);
        return v;
    };
    const auto peak = [](const std::vector<Measure>& m) {
        long most = 0;
        for (const Measure& x : m) most = std::max(most, x.peakKiB);
        return most / 1024.0;
    };
    for (int t : threads) {
        const Runs& at = runs[t];
        const double k = median(wall(at.kels));
        std::printf("threads %d: Kels %.3f s (CPU %.2f s, %.0f MiB)", t, k, median(cpu(at.kels)), peak(at.kels));
        if (plink) {
            const double p = median(wall(at.plink));
            std::printf("  plink1.9 %s %.3f s (CPU %.2f s, %.0f MiB)  Kels / PLINK %.2f",
                        epistasis ? "--epistasis" : "--assoc --mperm", p,
                        median(cpu(at.plink)), peak(at.plink), k / p);
        }
        std::printf("   [runs:");
        for (double s : wall(at.kels)) std::printf(" %.3f", s);
        if (plink) {
            std::printf(" |");
            for (double s : wall(at.plink)) std::printf(" %.3f", s);
        }
        std::printf("]\n");
    }
    // How much faster each thread count runs than the first, round by round: Kels and the
    // compute loop of the same round.
    const Runs& base = runs[threads.front()];
    for (std::size_t i = 1; i < threads.size(); ++i) {
        const Runs& at = runs[threads[i]];
        std::vector<double> kr, sr;
        for (int r = 0; r < repeat; ++r) {
            kr.push_back(at.kels[r].seconds / base.kels[r].seconds);
            sr.push_back(at.spin[r].seconds / base.spin[r].seconds);
        }
        std::printf("threads %d against %d: Kels %.2f times as fast (medians), compute loop %.2f (%.3f s against %.3f s)"
                    "   [rounds, Kels/loop:",
                    threads.front(), threads[i], median(wall(at.kels)) / median(wall(base.kels)),
                    median(wall(at.spin)) / median(wall(base.spin)), median(wall(base.spin)), median(wall(at.spin)));
        for (int r = 0; r < repeat; ++r) std::printf(" %.2f/%.2f", kr[r], sr[r]);
        std::printf("]\n");
        std::printf("  first runs of the turns: Kels %.3f s against %.3f s, %.2f times as fast\n",
                    median(wall(base.first)), median(wall(at.first)),
                    median(wall(at.first)) / median(wall(base.first)));
    }
    return 0;
}
