// The multi-founder cofactor selector on the four-way RIL of tests/fixtures/multiway
// (Chr1 markers 0-5 at 0, 10, ..., 50 cM; Chr2 markers 6-10 at 0, ..., 40 cM; markers
// counted from 0): each marker's F on its founder columns (Haley-Knott F of R's lm at the
// markers), candidate windows of two markers that stop at chromosome ends, plateaus, the
// intervals the engine walks, the cofactors an interval gets, and "_plot_marker".
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "select/SelectTestData.h"
#include "select/mk_slct_MT.h"
#include "support/CaseName.h"

namespace {

const std::string kMap = KELS_FIXTURES "/multiway/mt4.map";
const std::string kDat = KELS_FIXTURES "/multiway/mt4_ril.dat";

// The selector's tables open to the tests.
struct OpenMT : mk_slct_MT {
    explicit OpenMT(const data& d) : mk_slct(d), mk_slct_MT(d) {}
    using mk_slct::_F_crit_1D;
    using mk_slct::_slct_iv;
    using mk_slct::_slct_iv_X;
    using mk_slct_MT::_F_mk;
};

class MarkerSelector : public ::testing::Test {
protected:
    void Init(double test_window = 10.0) { slct.init(0, RunSettings{.algorithm = 0, .test_window = test_window}); }
    std::unique_ptr<data> d = LoadNative(kMap, kDat);
    OpenMT slct{*d};
};

TEST_F(MarkerSelector, MarkerFIsHaleyKnottAtTheMarkers) {
    Init();
    slct.scan();
    std::ifstream in(KELS_FIXTURES "/multiway/mt4_ril_rqtl.tsv");
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    int chr = 0, marker = 0, m = 0;
    double pos = 0.0, F_y = 0.0, F_z = 0.0;
    while (in >> chr >> pos >> marker >> F_y >> F_z) {
        if (!marker) continue;
        EXPECT_NEAR(slct.F_mk(0)[m], F_y, 1e-6 * F_y) << "marker " << m;
        EXPECT_NEAR(slct.F_mk(1)[m], F_z, 1e-6 * std::max(1.0, F_z)) << "marker " << m;
        ++m;
    }
    EXPECT_EQ(m, 11);
    EXPECT_EQ(slct.df1_1D(0), 3.0);
    EXPECT_EQ(slct.df2_1D(0), 196.0);
}

TEST_F(MarkerSelector, EveryIntervalBetweenTwoMarkersOfAChromosome) {
    Init();
    ivec usable;
    slct.usable_intervals(usable);
    EXPECT_EQ(usable, (ivec{1, 2, 3, 4, 5, 7, 8, 9, 10}));
}

struct WindowCase {
    std::string name;
    dvec F;
    double crit;
    ivec candidates;
};

class MarkerWindow : public MarkerSelector, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(MarkerWindow, NoLargerFWithinTwoMarkersOnTheChromosome) {
    const WindowCase& c = GetParam();
    Init();
    slct._F_mk[0] = c.F;
    slct._F_crit_1D[0] = c.crit;
    slct._F_crit_1D[1] = INFINITY;
    slct.find_peaks();
    EXPECT_EQ(slct.cofactor_intervals(0), c.candidates);
    EXPECT_EQ(slct._slct_iv_X[0].size(), c.candidates.size());
    EXPECT_TRUE(slct.cofactor_intervals(1).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Peaks, MarkerWindow,
    ::testing::Values(
        // Chr1's last marker and Chr2's first never share a window
        WindowCase{"chromosome_ends", {1, 1, 1, 1, 1, 10, 12, 1, 1, 1, 1}, 2, {5, 6}},
        WindowCase{"plateau_gives_both", {1, 8, 8, 1, 1, 1, 1, 1, 1, 1, 1}, 2, {1, 2}},
        WindowCase{"two_markers_to_each_side", {5, 1, 6, 1, 1, 4, 1, 1, 1, 1, 1}, 2, {2, 5}},
        WindowCase{"three_markers_apart", {6, 1, 1, 7, 1, 1, 1, 1, 1, 1, 1}, 2, {0, 3}},
        WindowCase{"at_the_critical_value", {3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 3, {0}},
        WindowCase{"below_the_critical_value", {3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 3.01, {}}),
    support::CaseNames([](const WindowCase& c) { return c.name; }));

// Interval 3 lies between markers 2 and 3 (20 and 30 cM). Of the cofactor markers 0, 2,
// 4 and 7 it skips its flanking marker 2 and, with a window above 10 cM, marker 4 (10 cM
// from marker 3); markers of Chr2 always count.
TEST_F(MarkerSelector, CofactorsOfAnInterval) {
    for (auto [window, want] : {std::pair{10.0, dmat{{0.0}, {4.0}, {7.0}}}, std::pair{15.0, dmat{{0.0}, {7.0}}}}) {
        Init(window);
        dmat out{{-1.0}};
        EXPECT_FALSE(slct.get_cofactors(0, 3, out));
        EXPECT_TRUE(out.empty());
        slct._slct_iv[0] = {0, 2, 4, 7};
        slct._slct_iv_X[0] = {{{0.0}}, {{2.0}}, {{4.0}}, {{7.0}}};
        EXPECT_TRUE(slct.get_cofactors(0, 3, out));
        EXPECT_EQ(out, want) << window;
        // all skipped: true with no column
        slct._slct_iv[0] = {2};
        slct._slct_iv_X[0] = {{{2.0}}};
        EXPECT_TRUE(slct.get_cofactors(0, 3, out));
        EXPECT_TRUE(out.empty());
    }
}

TEST_F(MarkerSelector, PlotMarker) {
    Init();
    slct._F_crit_1D[0] = 9.52;
    slct._F_mk[0] = {1.2, 10.31, 4.05, 0.77, 0, 0, 0, 0, 0, 0, 2.5};
    std::ostringstream os;
    slct.write_plot(0, os, 2);
    EXPECT_EQ(os.str(),
              "_plot_marker\n_critical_value 9.52\n_marker 1 2 3 4 5 6 7 8 9 10 11 ;\n"
              "1.20 10.31 4.05 0.77 0.00 0.00 0.00 0.00 0.00 0.00 2.50 ;\n\n");
}

}  // namespace
