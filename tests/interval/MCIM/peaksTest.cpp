// From a scan profile to QTL: peaks in the filter window (window edges, ties,
// chromosome ends, a lone position), support ranges, merging, genome order of the QTL
// and their parallel lists, the stepwise selection, and the whole search on the
// simulated backcross against R/qtl's composite interval mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>

#include "data/PopData.h"
#include "data/data_BC.h"
#include "interval/IntervalTestData.h"
#include "support/CaseName.h"

namespace {

// Chr1 markers 1-3 at 0, 5, 10 cM; Chr2 a single marker (4); Chr3 markers 5-6 at 0, 4.
// With a 1-cM walk the scan positions are interval 1 at 0..4 (scan indices 0-4),
// interval 2 at 0..4 (5-9) and interval 5 at 0..3 (10-13).
class SmallMap : public ::testing::Test {
protected:
    SmallMap() {
        pop.set_map({{0, 5, 10}, {7}, {0, 4}});
        engine._trait_num = 1;
        engine._usable_iv = {1, 2, 5};
        engine._grid_interval_1D = {{1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 5, 5, 5, 5}};
        engine._grid_dist_1D = {{0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3}};
        engine._F_1D = {dvec(14, 0.5)};
        engine._F_crit = {0.0};
        engine._df_1D = {{1.0, 98.0}};
    }
    void SetF(const std::map<int, double>& F) {
        for (const auto& [k, v] : F) engine._F_1D[0][static_cast<std::size_t>(k)] = v;
    }

    PopData<data_BC> pop{2};
    MCIM engine{pop, kIntervalSettings, nullptr};
};

struct PeakCase {
    std::string name;
    double window;  // "_filter_window" with a walk of 1 cM: positions to each side
    double crit;
    bool threshold;
    std::map<int, double> F;  // scan index -> F; the rest 0.5
    ivec peaks;
};

class PeakWindow : public SmallMap, public ::testing::WithParamInterface<PeakCase> {};

TEST_P(PeakWindow, LargestFInItsWindowAndChain) {
    const PeakCase& c = GetParam();
    engine._settings.filter_window = c.window;
    engine._F_crit = {c.crit};
    SetF(c.F);
    imat idx, iv;
    dmat pos;
    engine.PeakSearch(idx, iv, pos, c.threshold);
    EXPECT_EQ(idx[0], c.peaks);
    ASSERT_EQ(iv[0].size(), c.peaks.size());
    for (std::size_t k = 0; k < c.peaks.size(); ++k) {
        EXPECT_EQ(iv[0][k], engine._grid_interval_1D[0][static_cast<std::size_t>(c.peaks[k])]);
        EXPECT_EQ(pos[0][k], engine._grid_dist_1D[0][static_cast<std::size_t>(c.peaks[k])]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Peaks, PeakWindow,
    ::testing::Values(
        PeakCase{"larger_F_beyond_the_window", 3, 0, true, {{2, 5}, {6, 6}}, {2, 6}},
        PeakCase{"larger_F_at_the_window_edge", 4, 0, true, {{2, 5}, {6, 6}}, {6}},
        PeakCase{"equal_largest_F_both_peaks", 10, 0, true, {{3, 5}, {4, 5}}, {3, 4}},
        // the last position of Chr1's chain and the first of Chr3's: no window crosses the
        // single-marker chromosome between them
        PeakCase{"chromosome_end_bounds_the_window", 10, 0, true, {{9, 5}, {10, 9}}, {9, 10}},
        // alone in its window a position still needs F >= 1
        PeakCase{"alone_in_its_window", 0, 0, true, {{1, 0.8}, {7, 1.0}, {12, 3}}, {7, 12}},
        PeakCase{"F_equal_to_the_critical_value_passes", 3, 5, true, {{2, 5}, {6, 4.9}}, {2}},
        PeakCase{"all_peaks_without_the_threshold", 3, 5, false, {{2, 5}, {6, 4.9}}, {2, 6}},
        PeakCase{"below_one_never_a_peak", 10, 0, false, {}, {}}),
    support::CaseNames([](const PeakCase& c) { return c.name; }));

// The window is trunc("_filter_window" / "_walk_speed") positions to each side.
TEST_F(SmallMap, WindowInPositions) {
    for (auto [window, walk, positions] : {std::tuple{10.0, 1.0, 10}, std::tuple{10.0, 3.0, 3},
                                           std::tuple{2.0, 0.5, 4}, std::tuple{0.5, 1.0, 0}}) {
        engine._settings.filter_window = window;
        engine._settings.walk_speed = walk;
        EXPECT_EQ(engine.PeakWindow(100), positions) << window << " / " << walk;
    }
}

// ---- support ranges: on each side to the first position whose P exceeds ten times the
// peak's (included), or to the end of the peak's chain; in cM on the chromosome ----

struct RangeCase {
    std::string name;
    std::map<int, double> F;
    int peak;
    double start, end;
};

class SupportRange : public SmallMap, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(SupportRange, WalksToTenTimesThePeaksP) {
    const RangeCase& c = GetParam();
    SetF(c.F);
    engine._qtl_idx = {{c.peak}};
    engine._qtl_interval = {{engine._grid_interval_1D[0][static_cast<std::size_t>(c.peak)]}};
    engine._qtl_pos = {{engine._grid_dist_1D[0][static_cast<std::size_t>(c.peak)]}};
    engine.SupportInterval();
    ASSERT_EQ(engine._qtl_range[0][0].size(), 1u);
    EXPECT_EQ(engine._qtl_range[0][0][0], c.start);
    EXPECT_EQ(engine._qtl_range[0][1][0], c.end);
}

// F 30 has P 3e-7 at (1, 98) df; F 29 and 29.5 stay within ten times that, F 10 (P 0.002)
// does not.
INSTANTIATE_TEST_SUITE_P(
    Ranges, SupportRange,
    ::testing::Values(
        RangeCase{"stops_at_the_first_weaker_position", {{4, 10}, {5, 29}, {6, 30}, {7, 29}, {8, 10}}, 6, 4, 8},
        // Chr1's chain ends at its last scan position, 9 cM; the marker at 10 cM is no position
        RangeCase{"reaches_the_end_of_the_chain",
                  {{3, 10}, {4, 29}, {5, 29.5}, {6, 30}, {7, 29}, {8, 29.5}, {9, 29}},
                  6, 3, 9},
        RangeCase{"first_position_of_a_chain", {{10, 30}, {11, 29}, {12, 10}}, 10, 0, 2},
        RangeCase{"lone_peak_of_the_chain", {{10, 30}, {11, 10}, {12, 10}, {13, 10}}, 10, 0, 1}),
    support::CaseNames([](const RangeCase& c) { return c.name; }));

// ---- merging: of two QTL of one chromosome whose ranges share a point the weaker goes,
// on equal F the earlier ----

struct MergeQtl {
    int interval;
    double pos, start, end, F;
};

struct MergeCase {
    std::string name;
    std::vector<MergeQtl> qtl;
    ivec kept;  // the QTL that stay, by their place in the list given
};

class Merge : public SmallMap, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(Merge, KeepsTheStrongerOfOverlappingRanges) {
    const MergeCase& c = GetParam();
    // Each QTL's peak is a scan index of its own carrying its F.
    engine._qtl_idx = engine._qtl_interval = {{}};
    engine._qtl_pos = {{}};
    engine._qtl_range = {{}};
    engine._X_qtl = {{}};
    for (std::size_t q = 0; q < c.qtl.size(); ++q) {
        const MergeQtl& m = c.qtl[q];
        engine._F_1D[0][q] = m.F;
        engine._qtl_idx[0].push_back(static_cast<int>(q));
        engine._qtl_interval[0].push_back(m.interval);
        engine._qtl_pos[0].push_back(m.pos);
        engine._qtl_range[0][0].push_back(m.start);
        engine._qtl_range[0][1].push_back(m.end);
        engine._X_qtl[0].push_back({dvec{static_cast<double>(q)}});
    }
    engine.MergeQTL();
    ASSERT_EQ(engine._qtl_idx[0], c.kept);
    for (std::size_t k = 0; k < c.kept.size(); ++k) {
        const MergeQtl& m = c.qtl[static_cast<std::size_t>(c.kept[k])];
        EXPECT_EQ(engine._qtl_interval[0][k], m.interval);
        EXPECT_EQ(engine._qtl_pos[0][k], m.pos);
        EXPECT_EQ(engine._qtl_range[0][0][k], m.start);
        EXPECT_EQ(engine._qtl_range[0][1][k], m.end);
        EXPECT_EQ(engine._X_qtl[0][k][0][0], c.kept[k]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Merging, Merge,
    ::testing::Values(
        MergeCase{"weaker_later_QTL_goes", {{1, 1, 0, 5, 20}, {2, 1, 4, 9, 10}}, {0}},
        MergeCase{"weaker_earlier_QTL_goes", {{1, 1, 0, 5, 10}, {2, 1, 4, 9, 20}}, {1}},
        MergeCase{"equal_F_the_earlier_goes", {{1, 1, 0, 5, 10}, {2, 1, 4, 9, 10}}, {1}},
        MergeCase{"ranges_touching_at_one_point", {{1, 1, 0, 5, 20}, {2, 0, 5, 9, 10}}, {0}},
        MergeCase{"apart_on_one_chromosome", {{1, 1, 0, 4, 20}, {2, 1, 5, 9, 10}}, {0, 1}},
        // the same range numbers on Chr1 and Chr3 are different places
        MergeCase{"other_chromosome_never_merged", {{1, 1, 0, 4, 20}, {5, 1, 0, 4, 10}}, {0, 1}},
        // the first goes to the second, which then takes the third
        MergeCase{"comparison_starts_again_for_the_moved_QTL",
                  {{1, 0, 0, 5, 10}, {1, 4, 4, 8, 20}, {2, 3, 7, 9, 15}},
                  {1}}),
    support::CaseNames([](const MergeCase& c) { return c.name; }));

// ---- genome order ----

// An engine with pairs: the pair count is its own.
struct PairEngine : MCIM {
    using MCIM::MCIM;
    int EpiPairNum(int t) const override { return _epi_num[static_cast<std::size_t>(t)]; }
};

TEST_F(SmallMap, SortPutsQtlAndTheirParallelListsInGenomeOrder) {
    engine._qtl_interval = {{5, 2, 1, 2}};
    engine._qtl_pos = {{1, 3, 4, 0}};
    engine._qtl_idx = {{11, 8, 4, 5}};
    engine._qtl_range = {{dvec{0, 6, 2, 5}, dvec{3, 9, 4, 7}}};
    engine._X_qtl = {{{{50}}, {{23}}, {{14}}, {{20}}}};
    engine.SortQTL(0);
    EXPECT_EQ(engine._qtl_interval[0], (ivec{1, 2, 2, 5}));
    EXPECT_EQ(engine._qtl_pos[0], (dvec{4, 0, 3, 1}));
    EXPECT_EQ(engine._qtl_idx[0], (ivec{4, 5, 8, 11}));
    EXPECT_EQ(engine._qtl_range[0][0], (dvec{2, 5, 6, 0}));
    EXPECT_EQ(engine._qtl_range[0][1], (dvec{4, 7, 9, 3}));
    EXPECT_EQ(engine._X_qtl[0], (std::vector<dmat>{{{14}}, {{20}}, {{23}}, {{50}}}));
}

// A map shorter than 1 cM orders its QTL like any other, pairs by their first locus.
TEST(IntervalSort, MapShorterThanOneCentimorgan) {
    PopData<data_BC> pop(2);
    pop.set_map({{0, 0.3}, {0, 0.4}});
    PairEngine engine(pop, kIntervalSettings, nullptr);
    engine._trait_num = 1;
    engine._qtl_interval = {{3, 1, 1}};
    engine._qtl_pos = {{0.1, 0.2, 0.1}};
    engine._qtl_idx = {{0, 1, 2}};
    engine._qtl_range = {{dvec{0, 0.1, 0}, dvec{0.3, 0.3, 0.2}}};
    engine._epi_num = {2};
    engine._epi_interval = {{ivec{3, 1}, ivec{1, 3}}};
    engine._epi_pos = {{dvec{0.2, 0.1}, dvec{0.0, 0.3}}};
    engine._epi_range = {{dvec{1, 2}, dvec{3, 4}, dvec{5, 6}, dvec{7, 8}}};
    engine._epi_idx = {{ivec{30, 10}, ivec{11, 31}}};
    engine._epi_X = {{{{3}}, {{1}}}};
    engine.SortQTL(0);
    EXPECT_EQ(engine._qtl_interval[0], (ivec{1, 1, 3}));
    EXPECT_EQ(engine._qtl_pos[0], (dvec{0.1, 0.2, 0.1}));
    EXPECT_EQ(engine._qtl_idx[0], (ivec{2, 1, 0}));
    EXPECT_EQ(engine._epi_interval[0][0], (ivec{1, 3}));
    EXPECT_EQ(engine._epi_interval[0][1], (ivec{3, 1}));
    EXPECT_EQ(engine._epi_pos[0][1], (dvec{0.3, 0.0}));
    EXPECT_EQ(engine._epi_range[0][3], (dvec{8, 7}));
    EXPECT_EQ(engine._epi_idx[0][0], (ivec{10, 30}));
    EXPECT_EQ(engine._epi_idx[0][1], (ivec{31, 11}));
    EXPECT_EQ(engine._epi_X[0], (std::vector<dmat>{{{1}}, {{3}}}));
}

// ---- on the simulated backcross ----

class BcSearch : public ::testing::Test {
protected:
    std::unique_ptr<data> pop = LoadNative(kBcMap, kBcDat);
};

// The stepwise selection keeps the two QTL of trait y and drops a third candidate on
// Chr3; trait z's single peak stays without a test.
TEST_F(BcSearch, StepwiseSelectionAmongPeaks) {
    MCIM engine(*pop, kIntervalSettings, nullptr);
    engine.InitTraits(0);
    engine._qtl_interval = {{3, 8, 11}, {11}};
    engine._qtl_pos = {{2, 2, 5}, {5}};
    engine._qtl_idx = {{22, 72, 105}, {105}};
    engine.SelectQTL(true);
    EXPECT_EQ(engine._qtl_interval, (imat{{3, 8}, {11}}));
    EXPECT_EQ(engine._qtl_pos, (dmat{{2, 2}, {5}}));
    EXPECT_EQ(engine._qtl_idx, (imat{{22, 72}, {105}}));
    ASSERT_EQ(engine._X_qtl[0].size(), 2u);
    ASSERT_EQ(engine._X_qtl[1].size(), 1u);
    EXPECT_EQ(engine._X_qtl[0][0].size(), 1u);
    EXPECT_EQ(engine._X_qtl[0][0][0].size(), 100u);
}

// R/qtl's cim (method "hk", three marker cofactors, window 10 cM) peaks at Chr1 22 cM and
// Chr2 31 cM (tests/fixtures/interval/bc_hk_cim.tsv); the search finds the QTL within a cM
// of them, each inside its support range, and none for trait z.
TEST_F(BcSearch, FindsTheQtlRqtlCompositeIntervalMappingFinds) {
    std::ifstream in(KELS_FIXTURES "/interval/bc_hk_cim.tsv");
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::map<int, double> cim;
    for (int chr = 0; in >> chr;) {
        double pos = 0, lod = 0;
        in >> pos >> lod;
        if (lod > 3) cim[chr] = pos;
    }
    ASSERT_EQ(cim.size(), 2u);

    MCIM engine(*pop, kIntervalSettings, std::make_unique<mk_slct>(*pop));
    engine.InitTraits(200);
    engine.Search1D();
    ASSERT_EQ(engine._qtl_interval[0].size(), 2u);
    EXPECT_EQ(engine._qtl_interval[0], (ivec{3, 8}));
    EXPECT_EQ(engine._qtl_pos[0], (dvec{2, 2}));
    for (std::size_t q = 0; q < 2; ++q) {
        const int iv = engine._qtl_interval[0][q];
        const double at = pop->Mk_pos(iv) + engine._qtl_pos[0][q];
        EXPECT_NEAR(at, cim.at(pop->Chr_of_mk(iv) + 1), 1.0);
        EXPECT_LE(engine._qtl_range[0][0][q], at);
        EXPECT_GE(engine._qtl_range[0][1][q], at);
    }
    EXPECT_TRUE(engine._qtl_interval[1].empty());
    EXPECT_TRUE(engine._qtl_range[1][0].empty());
}

}  // namespace
