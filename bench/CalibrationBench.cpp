// How often the pair and triplet scans name a pair or triplet on data with none: null
// data sets drawn with fixed seeds (inbred lines, four additive QTL, no epistasis), the
// whole program run on each, and the data sets counted where the console names one.
//
//   bench_calibration DIR [sets lines snps permutations] [--triplets] [--threads 2] [--change 0.05]
//                     [--qtl 4] [--among-qtl]
//
// Defaults: 100 data sets of 200 lines x 200 SNPs on four chromosomes (neighbouring SNPs
// differing on 5 % of the lines), 100 permutations, the pair scan of every pair:
//
//   Kels -at 1 -me 1 -2d yes -pt N -sgp 0 -gs 2000 -st 1 -g snp.gno -p snp.pno ...
//
// With --triplets the population line asks for the triplet scan of every triplet too
// ("HOM T 3D"), and both the pairs and the triplets named are counted. --qtl plants the
// first of the four QTL only (0: none, so that no pair comes from the selection among
// the QTL); --among-qtl runs "-2d no", where pairs are sought among the QTL alone. Data set k is
// drawn from the seed 1000 + k, so a count can be run again set by set. At the 5 % level
// a scan should name a false pair or triplet on about 5 % of the sets (at most 10 of 100
// with 99 % probability).
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "InbredSnps.h"
#include "RunMeasured.h"
#include "support/Lcg.h"

namespace {

// The loci a console line "<head> ...: none" or "<head> ...: a x b, c x d" names.
int Named(const std::string& log, const std::string& head) {
    const std::size_t at = log.find(head);
    if (at == std::string::npos) return -1;
    const std::string line = log.substr(at, log.find('\n', at) - at);
    if (line.find(": none") != std::string::npos) return 0;
    int count = 1;
    for (std::size_t p = line.find(", "); p != std::string::npos; p = line.find(", ", p + 1)) ++count;
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: bench_calibration DIR [sets lines snps permutations] [--triplets] [--threads 2]"
                     " [--change 0.05] [--qtl 4] [--among-qtl]\n";
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::absolute(argv[1]);
    int sets = 100, lines = 200, snps = 200, permutations = 100, threads = 2;
    double change = 0.05;
    bool triplets = false, among_qtl = false;
    int qtl_count = 4;
    for (int a = 2, k = 0; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--triplets") {
            triplets = true;
        } else if (arg == "--threads" && a + 1 < argc) {
            threads = std::atoi(argv[++a]);
        } else if (arg == "--change" && a + 1 < argc) {
            change = std::atof(argv[++a]);
        } else if (arg == "--qtl" && a + 1 < argc) {
            qtl_count = std::clamp(std::atoi(argv[++a]), 0, 4);
        } else if (arg == "--among-qtl") {
            among_qtl = true;
        } else {
            const int v = std::atoi(arg.c_str());
            if (k == 0) sets = v;
            if (k == 1) lines = v;
            if (k == 2) snps = v;
            if (k == 3) permutations = v;
            ++k;
        }
    }
    std::filesystem::create_directories(dir);
    std::printf("%d null data sets of %d lines x %d SNPs, %d QTL, %d permutations, %s%s\n", sets, lines, snps,
                qtl_count, permutations, triplets ? "pairs and triplets" : "pairs",
                among_qtl ? " among the QTL alone" : "");
    const std::vector<std::array<double, 2>> all_qtl{{0.1, 0.5}, {0.35, -0.4}, {0.6, 0.3}, {0.85, 0.35}};
    const std::vector<std::array<double, 2>> qtl(all_qtl.begin(), all_qtl.begin() + qtl_count);
    int with_pair = 0, with_triplet = 0;
    for (int k = 0; k < sets; ++k) {
        support::Lcg g(1000 + static_cast<std::uint64_t>(k));
        const InbredSnps d = DrawInbredSnps(g, lines, snps, change, 4, qtl);
        WriteKelsFiles(dir, d, triplets ? "HOM T 3D" : "HOM");
        const std::string log = (dir / "kels.log").string();
        const Measure m = runMeasured(Program{{KELS_EXE, "-at", "1", "-me", "1", "-2d", among_qtl ? "no" : "yes", "-pt",
                                               std::to_string(permutations), "-sgp", "0", "-gs", "2000", "-st", "1",
                                               "-g", "snp.gno", "-p", "snp.pno", "-o", "snp.pre", "-wf", "no"},
                                              dir.string(),
                                              {{"OMP_NUM_THREADS", std::to_string(threads)}},
                                              log});
        std::ifstream in(log);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const int pairs = Named(text, "Epistatic pairs of trait"), trips = triplets ? Named(text, "Triplets of trait") : 0;
        if (m.status != 0 || pairs < 0 || trips < 0) {
            std::cerr << "set " << k << ": Kels failed or named nothing (see " << log << ")\n";
            return 1;
        }
        with_pair += pairs > 0;
        with_triplet += trips > 0;
        std::printf("set %3d: %d pair(s)%s  %.1f s\n", k, pairs,
                    triplets ? (", " + std::to_string(trips) + " triplet(s)").c_str() : "", m.seconds);
        std::fflush(stdout);
    }
    std::printf("data sets with a pair named: %d of %d (%.1f %%)\n", with_pair, sets, 100.0 * with_pair / sets);
    if (triplets)
        std::printf("data sets with a triplet named: %d of %d (%.1f %%)\n", with_triplet, sets,
                    100.0 * with_triplet / sets);
    return 0;
}
