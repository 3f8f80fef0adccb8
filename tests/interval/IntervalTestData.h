#pragma once
// The marker-interval engine tests' data sets, the settings they run with, and a
// selector that leaves every tested interval without cofactors.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

#include "cfg/RunSettings.h"
#include "data/InputFlags.h"
#include "data/data.h"
#include "data/data_creator.h"
#include "interval/MCIM.h"
#include "select/mk_slct.h"

// The settings of the marker-interval tests: the options' defaults without epistasis.
// A test that is about an option copies them and changes that field.
inline const RunSettings kIntervalSettings{.map_epistasis = false};
// kIntervalSettings with the fields change sets:
//   IntervalSettings([](RunSettings& s) { s.gibbs_size = 0; })
template <class Change>
RunSettings IntervalSettings(Change change) {
    RunSettings s = kIntervalSettings;
    change(s);
    return s;
}
// The settings of the tests that estimate effects: by the jackknife (no Gibbs
// sampling), without the configuration section.
inline const RunSettings kJackknife = IntervalSettings([](RunSettings& s) {
    s.gibbs_size = 0;
    s.out_configuration = false;
});

// A loaded data set's input flags with one change, as a file asking for it sets them.
template <class Change>
void ChangeInputFlags(data& d, Change change) {
    InputFlags flags = d.Input_flags();
    change(flags);
    d.set_input_flags(flags);
}

// A native map and data file read as the marker-interval algorithm reads them.
inline std::unique_ptr<data> LoadNative(const std::string& map, const std::string& dat) {
    return data_creator::create(kIntervalSettings, 0, map, "", dat);
}

// The simulated backcross of tests/fixtures/interval (make_fixtures.R): Chr1 markers 1-5
// at 0, 10, 20, 35, 50 cM; Chr2 markers 6-9 at 0, 15, 30, 40; Chr3 markers 10-12 at 0, 8,
// 20; trait y with QTL near Chr1 22 cM and Chr2 31 cM, trait z without.
const std::string kBcMap = KELS_FIXTURES "/interval/bc_hk.map";
const std::string kBcDat = KELS_FIXTURES "/interval/bc_hk.dat";
const std::string kDhDat = KELS_FIXTURES "/interval/dh_hk.dat";
// The simulated F2 of make_f2_fixtures.R on the same map: 150 individuals, trait y with
// a QTL at Chr1 23 cM (a and d) and one at Chr2 32 cM (d alone), trait z without.
const std::string kF2Dat = KELS_FIXTURES "/interval/f2_hk.dat";
// Simulated RIL on the same map in two environments (make_env_fixtures.R): trait y with
// a QTL near Chr1 23 cM and one near Chr2 32 cM whose effects are +1 in E1 and -1 in
// E2; trait z measured in E1 only, with a QTL near Chr3 10 cM.
const std::string kRilEnvDat = KELS_FIXTURES "/interval/ril_env.dat";
// A simulated F2 on the same map in two environments (make_f2_env_fixtures.R): trait y
// with a QTL near Chr1 23 cM (a and d) and one near Chr2 32 cM with additive effects +1
// in E1 and -1 in E2.
const std::string kF2EnvDat = KELS_FIXTURES "/interval/f2_env.dat";

// A selector that gives no tested interval any cofactor: the scan then tests every
// position against the trait's own background only.
struct NoCofactors : mk_slct {
    using mk_slct::mk_slct;
    bool get_cofactors(int, int, dmat& out) const override {
        out.clear();
        return false;
    }
};

// An engine on d whose scan walks every usable interval without cofactors; InitTraits
// has run with the given permutation count.
template <class Engine = MCIM>
std::unique_ptr<Engine> ScanWithoutCofactors(const data& d, int permutations,
                                             const RunSettings& settings = kIntervalSettings) {
    auto engine = std::make_unique<Engine>(d, settings, std::make_unique<NoCofactors>(d));
    engine->InitTraits(permutations);
    for (int m = 1; m <= d.Mk_num(); ++m)
        if (!d.Is_chr_last(m)) engine->_usable_iv.push_back(m);
    return engine;
}

// Where scan position k of trait t lies: the chromosome (from 1) and the whole cM from
// its start, as the R/qtl tables of tests/fixtures/interval list them.
inline std::pair<int, int> ScanPlace(const MCIM& engine, const data& d, int t, std::size_t k) {
    const int iv = engine._grid_interval_1D.at(t).at(k);
    const double at = d.Mk_pos(iv) + engine._grid_dist_1D.at(t).at(k);
    return {d.Chr_of_mk(iv) + 1, static_cast<int>(std::lround(at))};
}

// A reference F profile of traits y and z by (chromosome from 1, whole cM from its start).
using FProfile = std::map<std::pair<int, int>, std::array<double, 2>>;

// Two columns (y_col and z_col, counted from the first after chromosome and cM) of a
// tab-separated table of tests/fixtures/interval that starts with a comment and a header.
inline FProfile ReadFProfile(const std::string& file, std::size_t y_col, std::size_t z_col) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    FProfile rows;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        int chr = 0;
        double pos = 0.0;
        row >> chr >> pos;
        dvec values;
        for (double v = 0.0; row >> v;) values.push_back(v);
        rows[{chr, static_cast<int>(pos)}] = {values.at(y_col), values.at(z_col)};
    }
    return rows;
}

// Every scan position's F of both traits against the reference at its place.
inline void ExpectFProfile(const MCIM& engine, const data& d, const FProfile& ref) {
    for (int t = 0; t < 2; ++t)
        for (std::size_t k = 0; k < engine._F_1D.at(t).size(); ++k) {
            const auto row = ref.find(ScanPlace(engine, d, t, k));
            ASSERT_NE(row, ref.end()) << "position " << k;
            const double F = row->second[static_cast<std::size_t>(t)];
            EXPECT_NEAR(engine._F_1D[t][k], F, 1e-6 * std::max(1.0, F)) << "trait " << t << " at " << k;
        }
}

// The rows of a term table of tests/fixtures/interval (a comment, a header, then a term
// and its values per line): term -> values.
inline std::map<std::string, dvec> TermTable(const std::string& file) {
    std::ifstream in(file);
    std::map<std::string, dvec> rows;
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string key;
        row >> key;
        dvec values;
        for (double v = 0.0; row >> v;) values.push_back(v);
        rows[key] = values;
    }
    return rows;
}

// A row of a mixed-model fit of tests/fixtures/interval (make_env_effects.R,
// make_env_epi_fixtures.R): an effect with its jackknife standard error and P-value.
struct RefEffect {
    double effect, se, p;
};
// The rows of such a fit (a comment, a header, then trait, term, level, effect, se, P
// per line): (trait, term, level) -> the effect.
inline std::map<std::tuple<std::string, std::string, int>, RefEffect> MixedFit(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::map<std::tuple<std::string, std::string, int>, RefEffect> fit;
    std::string trait, term;
    int level = 0;
    RefEffect e{};
    while (in >> trait >> term >> level >> e.effect >> e.se >> e.p) fit[{trait, term, level}] = e;
    return fit;
}
