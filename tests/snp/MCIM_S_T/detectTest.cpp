// From triplet F values to triplet peaks: critical values, peaks of the grid of tested
// triplets (thresholds, plateaus, boxes clipped at chromosomes), support ranges along
// the three axes, and a planted additive triplet found by the whole search (scans,
// peaks, selection and merging).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "numeric/StatFunc.h"
#include "snp/TripletTestEngine.h"

namespace {

// An engine over S SNPs (chromosomes of the given sizes) with every triplet of the
// genome as candidates and hand-made F values.
struct TripletGrid : ::testing::Test {
    std::unique_ptr<SnpTestData> d;
    std::unique_ptr<TripletEngine> e;
    void Make(const std::vector<int>& chromosomes, int permutations) {
        int S = 0;
        for (int c : chromosomes) S += c;
        d = std::make_unique<SnpTestData>(chromosomes, 4);
        d->AddTrait("y", {1, 2, 3, 4});
        d->_flags.scan_3d = true;
        e = std::make_unique<TripletEngine>(d.get(), std::vector<std::vector<double>>(S, dvec(4, 1.0)));
        e->InitTraits(permutations);
        e->_triplet_list = {TripletList::AllTriplets(S)};
        const std::size_t K = e->_triplet_list[0].size();
        e->_F_3D = {std::vector<float>(K, 0.0f)};
        e->_P_3D = {permutations > 0 ? dvec{} : dvec(K, 1.0)};
        e->_df1_3D = {1.0};
        e->_df2_3D = {100.0};
        e->_crit_3D = {0.0};
        e->_crit_F_3D = {0.0};
        if (permutations > 0) e->_permu_max_3D = {dvec(permutations, 0.0)};
    }
    void SetF(int a, int b, int c, float F) {
        const auto k = static_cast<std::size_t>(e->_triplet_list[0].Find(a, b, c));
        e->_F_3D[0][k] = F;
        if (!e->_P_3D[0].empty()) e->_P_3D[0][k] = StatFunc::fprob(1.0, 100.0, F);
    }
    imat Peaks(bool use_critical) {
        std::vector<imat> cells, snps;
        e->PeakSearch3D(cells, snps, use_critical);
        return snps[0];
    }
};

}  // namespace

TEST_F(TripletGrid, CriticalFIsTheMeanOfThe95thAnd96thOf100Maxima) {
    Make({5}, 100);
    dvec& m = e->_permu_max_3D[0];
    for (int i = 0; i < 100; ++i) m[i] = (i * 37) % 100 + 1;  // 1 .. 100 shuffled
    e->CriticalValue3D();
    EXPECT_DOUBLE_EQ(e->_crit_F_3D[0], 95.5);
    EXPECT_DOUBLE_EQ(e->_crit_3D[0], StatFunc::fprob(1.0, 100.0, 95.5));
}

TEST_F(TripletGrid, TraitWithoutCandidatesKeepsZeroCriticalValuesAndNoPeaks) {
    Make({5}, 0);
    e->_triplet_list = {TripletList()};
    e->CriticalValue3D();
    EXPECT_EQ(e->_crit_3D, dvec{0.0});
    EXPECT_EQ(e->_crit_F_3D, dvec{0.0});
    EXPECT_EQ(Peaks(false), imat(3));
}

TEST_F(TripletGrid, PeaksByPermutationThreshold) {
    Make({8, 8}, 100);
    e->_crit_F_3D[0] = 0.5;
    SetF(1, 3, 5, 9.0f);     // a lone peak
    SetF(1, 3, 6, 3.0f);     // in its box, lower
    SetF(2, 9, 12, 7.0f);    // a plateau of two equal values in one box: both peaks
    SetF(2, 10, 12, 7.0f);
    SetF(9, 11, 14, 0.9f);   // above the critical F but below 1: never a peak
    SetF(4, 7, 8, 2.0f);     // the box of (4, 7, 8) starts at chromosome 2's start on axis 3,
    SetF(4, 6, 7, 6.0f);     // so this higher triplet beside it stays outside (and is no
                             // peak itself: (1, 3, 5) lies in its box)
    EXPECT_EQ(Peaks(true), (imat{{1, 2, 2, 4}, {3, 9, 10, 7}, {5, 12, 12, 8}}));
    e->_crit_F_3D[0] = 8.0;
    EXPECT_EQ(Peaks(true), (imat{{1}, {3}, {5}}));
}

TEST_F(TripletGrid, AllPeaksPassLooksOnlyAtTestedTriplets) {
    Make({4}, 100);
    // every F 0: each of the four triplets is a peak of its all-zero box
    EXPECT_EQ(Peaks(false), (imat{{0, 0, 0, 1}, {1, 1, 2, 2}, {2, 3, 3, 3}}));
    EXPECT_EQ(Peaks(true), imat(3));
}

TEST_F(TripletGrid, PeaksAndRangesWithoutPermutations) {
    Make({12}, 0);
    e->_crit_3D[0] = 1e-3;
    SetF(3, 6, 9, 30.0f);
    SetF(2, 6, 9, 25.0f);   // axis 1 back: P within ten times the peak's
    SetF(1, 6, 9, 1.0f);    // then a P far above: the walk stops there, included
    SetF(4, 6, 9, 2.0f);    // axis 1 forward: at once above the limit
    SetF(3, 7, 9, 29.0f);   // axis 2 forward to 8, whose F 0 stops the walk
    SetF(3, 6, 10, 28.0f);  // axis 3 forward to the end of the chromosome
    SetF(3, 6, 11, 28.0f);
    EXPECT_EQ(Peaks(true), (imat{{3}, {6}, {9}}));
    e->PeakSearch3D(e->_peak_cell_3D, e->_triplet_snp, true);
    e->SupportRange3D();
    // axis 2 backward: (3, 5, 9) is tested with F 0, above the limit
    EXPECT_EQ(e->_triplet_range[0], (imat{{1}, {4}, {5}, {8}, {8}, {11}}));
}

TEST_F(TripletGrid, WindowsNearTheStartOfTheAxesStartAtTheFirstPosition) {
    Make({20}, 100);
    e->_crit_F_3D[0] = 1.0;
    SetF(0, 1, 2, 5.0f);   // corner of the grid
    SetF(3, 4, 5, 6.0f);   // its box reaches back to position 0 on every axis
    EXPECT_EQ(Peaks(true), (imat{{3}, {4}, {5}}));
    SetF(0, 1, 2, 6.0f);   // equal values do not exclude each other
    EXPECT_EQ(Peaks(true), (imat{{0, 3}, {1, 4}, {2, 5}}));
}

TEST(TripletSearch, PlantedAdditiveTripletIsFoundAtItsSnps) {
    const int n = 240, S = 24;
    auto codes = SimulatedCodes(n, S, 8, 2031);
    support::Lcg g(77);
    dvec y(n);
    for (int i = 0; i < n; ++i) y[i] = 1.0 * codes[5][i] + 1.3 * codes[2][i] * codes[11][i] * codes[20][i] + g.Normal();
    SnpTestData d{{8, 8, 8}, n};
    d.AddTrait("y", y);
    d._flags.scan_3d = true;
    for (int permutations : {0, 100}) {
        TripletEngine e(&d, codes);
        e.InitTraits(permutations);
        e.Search();
        const imat& found = e._triplet_snp[0];
        // The false-discovery rule lets a few more peaks through, which the selection
        // among the trait's triplets then drops.
        ASSERT_EQ(found, (imat{{2}, {11}, {20}})) << permutations;
        EXPECT_EQ(e.TripletNum(0), 1);
        const imat& r = e._triplet_range[0];
        for (int d3 = 0; d3 < 3; ++d3) {
            EXPECT_LE(r[2 * d3][0], found[d3][0]);
            EXPECT_GE(r[2 * d3 + 1][0], found[d3][0]);
        }
    }
}
