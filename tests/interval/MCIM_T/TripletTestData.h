#pragma once
// The triplet engine's tests: the planted-triplet populations of make_tri_fixtures.R, a
// selector that proposes fixed candidate interval triples, and an engine on a fixture
// with it.

#include <array>
#include <map>
#include <memory>
#include <vector>

#include "interval/IntervalTestData.h"
#include "interval/MCIM_T.h"

// Doubled haploids on three chromosomes of four markers 10 cM apart (intervals 1-3 on
// Chr1, 5-7 on Chr2, 9-11 on Chr3): y = 0.6 x(Chr1 15) + 0.5 x(Chr3 15) + 0.6
// aa(Chr1 15, Chr2 15) + 0.8 aaa(Chr1 15, Chr2 15, Chr3 15) + e. dh_tri.dat has 200
// lines and a noise trait z, dh_tri_small.dat the first 60 lines and y alone.
const std::string kTriMap = KELS_FIXTURES "/interval/dh_tri.map";
const std::string kTriDat = KELS_FIXTURES "/interval/dh_tri.dat";
const std::string kTriSmallDat = KELS_FIXTURES "/interval/dh_tri_small.dat";

// The settings of the triplet tests: epistasis on (the files ask for triplets), the
// jackknife, no configuration section.
inline const RunSettings kTripletSettings = IntervalSettings([](RunSettings& s) {
    s.map_epistasis = true;
    s.gibbs_size = 0;
    s.out_configuration = false;
});

inline std::unique_ptr<data> LoadTriplets(const std::string& dat, const RunSettings& s = kTripletSettings) {
    return data_creator::create(s, 0, kTriMap, "", dat);
}

// Candidates per trait as the triplet selector would give them; the cofactors of a
// tested interval triple (trait, q, r, s) from cofactors, none where it has no entry.
struct FixedTriplets : NoCofactors {
    using NoCofactors::NoCofactors;
    std::vector<mk_slct::TripletLists> candidates;
    std::map<std::array<int, 4>, dmat> cofactors;

    void triplet_regions(std::vector<TripletLists>& out) const override { out = candidates; }
    bool triplet_cofactors(int t, int q, int r, int s, dmat& out) const override {
        const auto c = cofactors.find({t, q, r, s});
        if (c == cofactors.end()) return false;
        out = c->second;
        return true;
    }
};

// A triplet engine on d with a FixedTriplets selector; InitTraits has run with the given
// permutation count, and every trait has no QTL and no pair yet.
struct TripletEngine {
    std::unique_ptr<MCIM_T> engine;
    FixedTriplets* slct = nullptr;

    TripletEngine(const data& d, int permutations, const RunSettings& settings = kTripletSettings) {
        auto s = std::make_unique<FixedTriplets>(d);
        slct = s.get();
        engine = std::make_unique<MCIM_T>(d, settings, std::move(s));
        engine->InitTraits(permutations);
        const auto T = static_cast<std::size_t>(engine->_trait_num);
        engine->_X_qtl.assign(T, {});
        engine->_epi_X.assign(T, {});
        engine->_qtl_interval.assign(T, {});
        engine->_qtl_pos.assign(T, {});
        engine->_qtl_range.assign(T, {});
        engine->_qtl_idx.assign(T, {});
        engine->_epi_interval.assign(T, {});
        engine->_epi_pos.assign(T, {});
        engine->_epi_range.assign(T, {});
        engine->_tri_interval.assign(T, {});
        engine->_tri_pos.assign(T, {});
        engine->_tri_range.assign(T, {});
        engine->_tri_idx.assign(T, {});
    }
    MCIM_T* operator->() const { return engine.get(); }

    // The additive column of trait t at pos cM of the interval.
    dvec Column(int t, int interval, double pos) const {
        dvec a;
        engine->PositionCoeff(a, t, interval, pos);
        return a;
    }
    // Trait t's candidate triples, in this order.
    void Candidates(int t, const std::vector<std::array<int, 3>>& triples) {
        slct->candidates.resize(static_cast<std::size_t>(engine->_trait_num));
        for (const auto& c : triples)
            for (std::size_t a = 0; a < 3; ++a) slct->candidates[t][a].push_back(c[a]);
        engine->_tri_cand = slct->candidates;
    }
};
