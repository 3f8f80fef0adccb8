// The triplet selector on the planted-triplet doubled haploids of
// tests/fixtures/interval/dh_tri.* (usable intervals 1-3, 5-7, 9-11): the triplets it
// tests and leaves out, the boxes of interval triples around selected triplets, and the
// cofactors of a tested triple.
#include "select/mk_slct_T.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "select/SelectTestData.h"

namespace {

const std::string kMap = KELS_FIXTURES "/interval/dh_tri.map";
const std::string kDat = KELS_FIXTURES "/interval/dh_tri.dat";
const RunSettings kSettings{.algorithm = 0, .map_epistasis = true};

struct OpenTriplets : OpenSelector<mk_slct_T> {
    explicit OpenTriplets(const data& d) : mk_slct(d), OpenSelector<mk_slct_T>(d) {}
    using mk_slct_I::_slct_pair_X;
    using mk_slct_T::_df1_3D;
    using mk_slct_T::_df2_3D;
    using mk_slct_T::_F_3D;
    using mk_slct_T::_pair_regions;
    using mk_slct_T::_region_axes;
    using mk_slct_T::_slct_tri;
    using mk_slct_T::_slct_tri_X;
};

struct Selector {
    std::unique_ptr<data> d = data_creator::create(kSettings, 0, kMap, "", kDat);
    OpenTriplets s{*d};
    Selector() { s.init(0, kSettings); }
};

using Triples = std::vector<std::array<int, 3>>;

Triples AsTriples(const mk_slct::TripletLists& l) {
    Triples out;
    for (std::size_t k = 0; k < l[0].size(); ++k) out.push_back({l[0][k], l[1][k], l[2][k]});
    return out;
}

// The rows and columns of a block of touching first intervals are crossed when two or
// more apart; a third interval equal or adjacent to either is left out. The pair (9, 10)
// of adjacent intervals tests nothing.
TEST(TripletSelector, TestsSeparateTriplesOfThePairRegions) {
    Selector x;
    x.s._pair_regions[0] = {ivec{1, 2, 9}, ivec{5, 6, 10}};
    x.s.scan_triplets();
    EXPECT_EQ(x.s.region_axes(0)[0], (ivec{1, 2, 9}));
    EXPECT_EQ(x.s.region_axes(0)[1], (ivec{5, 6, 10}));
    // Thirds of (1, 5): 3, 7, 9, 10, 11; of (1, 6): 3, 9, 10, 11; of (2, 5): 7, 9, 10,
    // 11; of (2, 6): 9, 10, 11.
    Triples tested;
    const ivec U{1, 2, 3, 5, 6, 7, 9, 10, 11};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 9; ++k)
                if (x.s.F_3D(0, i, j, k) != 0.0)
                    tested.push_back({x.s.region_axes(0)[0][i], x.s.region_axes(0)[1][j], U[k]});
    EXPECT_EQ(tested, (Triples{{1, 5, 3},
                               {1, 5, 7},
                               {1, 5, 9},
                               {1, 5, 10},
                               {1, 5, 11},
                               {1, 6, 3},
                               {1, 6, 9},
                               {1, 6, 10},
                               {1, 6, 11},
                               {2, 5, 7},
                               {2, 5, 9},
                               {2, 5, 10},
                               {2, 5, 11},
                               {2, 6, 9},
                               {2, 6, 10},
                               {2, 6, 11}}));
    EXPECT_EQ(x.s.P_3D(0).size(), 16u);
    // Intercept, the flanking products of the triple: two columns.
    EXPECT_EQ(x.s.df1_3D(0), 2.0);
    // A trait without pair regions tests nothing.
    EXPECT_TRUE(x.s.region_axes(1)[0].empty());
}

// The box of a selected triplet grows a layer at a time while the layer lies within 10
// cM of the triplet's interval on that axis or holds a cell whose P is below ten times
// the triplet's; it reaches one layer past the last such, and stops at a chromosome's
// end. A trait without pair regions gets empty lists, and the traits after it theirs.
TEST(TripletSelector, RegionBoxesAroundSelectedTriplets) {
    Selector x;
    auto& s = x.s;
    s._region_axes[1] = {ivec{1, 2, 3}, ivec{5, 6, 7}};
    s._F_3D[1].assign(3 * 3 * 9, 0.0);
    auto cell = [&](int i, int j, int k) -> double& { return s._F_3D[1][(i * 3 + j) * 9 + k]; };
    s._df1_3D[1] = 2.0;
    s._df2_3D[1] = 190.0;
    // The triplet (1, 5, 9) at F 20; the layer of interval 2 holds a cell of F 30.
    cell(0, 0, 6) = 20.0;
    cell(1, 0, 6) = 30.0;
    s._slct_tri[1] = {ivec{1}, ivec{5}, ivec{9}};
    std::vector<mk_slct::TripletLists> out;
    s.triplet_regions(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0][0].empty());
    // Axis 0: intervals 1, 2 (qualifies) and 3 (does not, and ends the chromosome);
    // axis 1: 5 and 6; third axis: 9 and 10.
    EXPECT_EQ(AsTriples(out[1]), (Triples{{1, 5, 9},
                                          {1, 5, 10},
                                          {1, 6, 9},
                                          {1, 6, 10},
                                          {2, 5, 9},
                                          {2, 5, 10},
                                          {2, 6, 9},
                                          {2, 6, 10},
                                          {3, 5, 9},
                                          {3, 5, 10},
                                          {3, 6, 9},
                                          {3, 6, 10}}));
}

struct CofactorCase {
    const char* name;
    int trait;
    std::array<int, 3> tested;
    bool answered;
    dmat columns;
};

class TripletCofactors : public ::testing::TestWithParam<CofactorCase> {};

// A selected triplet is left out of a tested triple's background only when each of its
// intervals is near its counterpart (same chromosome, flanking markers less than
// "_test_window" apart).
TEST_P(TripletCofactors, SelectedTripletsNotCloseOnAllThreeAxes) {
    const CofactorCase& c = GetParam();
    Selector x;
    x.s._slct_tri[0] = {ivec{1, 3}, ivec{5, 7}, ivec{9, 11}};
    x.s._slct_tri_X[0] = {{{1.0}}, {{3.0}}};
    dmat out{{7.0}};
    EXPECT_EQ(x.s.triplet_cofactors(c.trait, c.tested[0], c.tested[1], c.tested[2], out), c.answered);
    EXPECT_EQ(out, c.columns);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TripletCofactors,
    ::testing::Values(CofactorCase{"itself", 0, {1, 5, 9}, true, {{3.0}}},
                      // (2, 6, 10) shares a flanking marker with both on every axis
                      CofactorCase{"near_both", 0, {2, 6, 10}, true, {}},
                      // interval 11 lies 10 cM from 9: not near (1, 5, 9)
                      CofactorCase{"near_two_axes", 0, {1, 5, 11}, true, {{1.0}, {3.0}}},
                      CofactorCase{"no_selected_triplet", 1, {1, 5, 9}, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
