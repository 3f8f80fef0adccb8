#pragma once
// The pair engine's tests: the planted-pair populations of make_epi_fixtures.R, their
// least-squares fits, and QTL and pairs set by hand where the search leaves them.

#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "interval/IntervalTestData.h"
#include "interval/MCIM_I.h"

// 150 simulated doubled haploids on the map of kBcMap, and the same genotypes and traits
// as a backcross: y = -0.6 x(Chr1 23) + 0.7 x(Chr2 32) + 0.8 x(Chr2 32) x(Chr3 10) + e
// (x = +1 and -1 for the homozygotes), z without loci.
const std::string kDhEpiDat = KELS_FIXTURES "/interval/dh_epi.dat";
const std::string kBcEpiDat = KELS_FIXTURES "/interval/bc_epi.dat";

// A locus: interval, cM from its left marker, and its support range (cM from the
// chromosome's start).
struct Locus {
    int interval;
    double pos, start, end;
};
// The loci of the planted model: Chr1 23 cM, Chr2 32 cM, Chr3 10 cM.
inline const Locus kChr1At23{3, 3.0, 18.0, 28.0};
inline const Locus kChr2At32{8, 2.0, 28.0, 36.0};
inline const Locus kChr3At10{11, 2.0, 6.0, 14.0};
using Pair = std::array<Locus, 2>;

// Trait t's QTL and pairs as the search leaves them, in the given order; the lists of
// every trait are sized, the other traits keep theirs (none when they had none).
inline void SetLoci(MCIM& engine, int t, const std::vector<Locus>& qtl, const std::vector<Pair>& pairs) {
    const auto T = static_cast<std::size_t>(engine._trait_num);
    engine._qtl_interval.resize(T);
    engine._qtl_pos.resize(T);
    engine._qtl_idx.resize(T);
    engine._qtl_range.resize(T);
    engine._epi_interval.resize(T);
    engine._epi_pos.resize(T);
    engine._epi_range.resize(T);
    const auto i = static_cast<std::size_t>(t);
    engine._qtl_interval[i].clear();
    engine._qtl_pos[i].clear();
    engine._qtl_idx[i].assign(qtl.size(), 0);
    engine._qtl_range[i] = {};
    for (const Locus& q : qtl) {
        engine._qtl_interval[i].push_back(q.interval);
        engine._qtl_pos[i].push_back(q.pos);
        engine._qtl_range[i][0].push_back(q.start);
        engine._qtl_range[i][1].push_back(q.end);
    }
    engine._epi_interval[i] = {};
    engine._epi_pos[i] = {};
    engine._epi_range[i] = {};
    for (const Pair& p : pairs)
        for (std::size_t l = 0; l < 2; ++l) {
            engine._epi_interval[i][l].push_back(p[l].interval);
            engine._epi_pos[i][l].push_back(p[l].pos);
            engine._epi_range[i][2 * l].push_back(p[l].start);
            engine._epi_range[i][2 * l + 1].push_back(p[l].end);
        }
}

// A row of epi_lm.tsv: the lm estimate and standard error of a term, and the
// delete-one jackknife's standard error and P-value of the same fit.
struct LmTerm {
    double estimate, se, jackknife_se, jackknife_p;
};
// Keyed "population trait fit term", e.g. "DH y two aa23".
inline std::map<std::string, LmTerm> EpiLmFits() {
    std::ifstream in(KELS_FIXTURES "/interval/epi_lm.tsv");
    std::map<std::string, LmTerm> fits;
    std::string line;
    std::getline(in, line);  // comment
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string pop, trait, fit, term;
        LmTerm v{};
        row >> pop >> trait >> fit >> term >> v.estimate >> v.se >> v.jackknife_se >> v.jackknife_p;
        fits[pop + " " + trait + " " + fit + " " + term] = v;
    }
    return fits;
}
