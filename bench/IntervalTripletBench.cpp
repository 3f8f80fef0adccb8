// The partial three-dimensional interval scan of the triplet engine, as a run with
// "T 3D" does it: a simulated DH of three chromosomes of 11 markers 10 cM apart, the
// candidates every interval triple with one interval per chromosome (10^3 triples of
// 10 x 10 x 10 cells at 1 cM steps: 10^6 cells), each cell's aaa column tested against
// the observed and N permuted traits; then the peaks without the threshold (the
// all-peaks search).
//
//   bench_interval_triplets [lines permutations intervals_per_chromosome]
//
// Defaults 200 lines, 1000 permutations, 10 intervals per chromosome; all OpenMP
// threads (OMP_NUM_THREADS limits them). Prints the scan's and the peak search's
// wall-clock time, cell x trait-row F values per second and the process's peak
// resident memory.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/data.h"
#include "data/data_creator.h"
#include "interval/MCIM_T.h"
#include "select/mk_slct.h"
#include "support/Lcg.h"

namespace {

// Candidates given, no cofactors.
struct GivenTriples : mk_slct {
    using mk_slct::mk_slct;
    std::vector<TripletLists> candidates;
    void triplet_regions(std::vector<TripletLists>& out) const override { out = candidates; }
    bool get_cofactors(int, int, dmat& out) const override {
        out.clear();
        return false;
    }
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    int lines = 200, permutations = 1000, per_chr = 10;
    if (argc > 1) lines = std::atoi(argv[1]);
    if (argc > 2) permutations = std::atoi(argv[2]);
    if (argc > 3) per_chr = std::atoi(argv[3]);
    const int markers = per_chr + 1;

    // The files: markers 10 cM apart, genotypes by Haldane's recombination, y noise.
    const auto dir = std::filesystem::temp_directory_path() / ("kels-tri-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream map(dir / "b.map");
        map << "_Chromosomes 3\n_MarkerNumbers " << markers << " " << markers << " " << markers
            << "\n_DistanceUnit cM\n_MapFunction H\n*MapBegin*\n#Marker Chr1 Chr2 Chr3\n";
        for (int m = 0; m < markers; ++m) map << m + 1 << (m ? " 10 10 10\n" : " 0 0 0\n");
        map << "*MapEnd*\n";
        support::Lcg g(104);
        const double r = 0.5 * (1 - std::exp(-0.2));
        std::ofstream dat(dir / "b.dat");
        dat << "_Population DH T 3D\n_Genotypes " << lines << "\n_Observations " << lines << "\n_TotalMarker "
            << 3 * markers << "\n_TraitNumber 1\n_MarkerCode P1=A P2=B F1=H\n_Environments no\n_Replications no\n"
            << "*MarkerBegin*\n#MK";
        for (int i = 0; i < lines; ++i) dat << " i" << i;
        dat << ";\n";
        std::vector<char> now(static_cast<std::size_t>(lines));
        for (int c = 0; c < 3; ++c)
            for (int m = 0; m < markers; ++m) {
                dat << "c" << c + 1 << "m" << m + 1;
                for (int i = 0; i < lines; ++i) {
                    char& x = now[static_cast<std::size_t>(i)];
                    if (m == 0) x = g.Uniform() < 0.5 ? 'A' : 'B';
                    else if (g.Uniform() < r) x = x == 'A' ? 'B' : 'A';
                    dat << " " << x;
                }
                dat << ";\n";
            }
        dat << "*MarkerEnd*\n*TraitBegin*\nInd y;\n";
        for (int i = 0; i < lines; ++i) dat << "i" << i << " " << g.Uniform() << ";\n";
        dat << "*TraitEnd*\n";
    }
    RunSettings s;
    s.algorithm = 0;
    s.map_epistasis = true;
    const auto d = data_creator::create(s, 0, (dir / "b.map").string(), "", (dir / "b.dat").string());
    auto slct = std::make_unique<GivenTriples>(*d);
    GivenTriples* given = slct.get();
    MCIM_T e(*d, s, std::move(slct));
    e.InitTraits(permutations);
    e._X_qtl.assign(1, {});
    e._epi_X.assign(1, {});
    given->candidates.assign(1, {});
    for (int q = 1; q <= per_chr; ++q)
        for (int r = markers + 1; r <= markers + per_chr; ++r)
            for (int t = 2 * markers + 1; t <= 2 * markers + per_chr; ++t) {
                given->candidates[0][0].push_back(q);
                given->candidates[0][1].push_back(r);
                given->candidates[0][2].push_back(t);
            }
    e._tri_cand = given->candidates;

    auto start = std::chrono::steady_clock::now();
    e.SizeScan3D();
    e.RequireScan3D();
    e.Scan3D(0);
    e.CriticalValue3D(0);
    const double scan = Seconds(start);
    start = std::chrono::steady_clock::now();
    std::array<ivec, 3> idx, iv;
    std::array<dvec, 3> pos;
    e.PeakSearch3D(0, idx, iv, pos, false);
    const double peaks = Seconds(start);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    double cells = 0;
    for (const auto& b : e._F_3D[0]) cells += static_cast<double>(b.size());
    std::printf("lines %d  permutations %d  tested cells %.0f\n", lines, permutations, cells);
    std::printf("3D scan and critical value %.2f s  %.2f M cell x trait-row F values per s\n", scan,
                cells * (permutations + 1) * 1e-6 / scan);
    std::printf("all-peaks search %.2f s (%zu peaks)  peak memory %.0f MB\n", peaks, idx[0].size(),
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    std::filesystem::remove_all(dir);
    return 0;
}
