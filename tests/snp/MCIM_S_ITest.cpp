// The epistasis engine's frame: candidate pair lists and a planted
// additive-by-additive pair found by the whole search, also with the selection among
// the QTL's pairs on the device.
#include "base/BuildFamily.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "cfg/Options.h"
#ifndef KELS_CPU_ONLY
#include "gpu/CudaDevices.h"
#include "gpu/EmulatedDevice.h"
#include "gpu/SelectKernels.h"
#endif
#include "snp/PairTestEngine.h"
#include "support/KeepGlobals.h"
#include "support/Lcg.h"

namespace {

using Pairs = std::vector<std::pair<int, int>>;

Pairs ListOf(const PairGrid& g) {
    Pairs out;
    for (std::size_t k = 0; k < g.size(); ++k) out.push_back(g.Pair(k));
    return out;
}

}  // namespace

// ---- pair lists ----

TEST(PairList, EveryPairOfTheGenomeOrderedByFirstThenSecondSnp) {
    const PairGrid g = PairGrid::AllPairs(6);
    ASSERT_EQ(g.size(), 15u);
    const Pairs want{{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 2}, {1, 3}, {1, 4},
                     {1, 5}, {2, 3}, {2, 4}, {2, 5}, {3, 4}, {3, 5}, {4, 5}};
    EXPECT_EQ(ListOf(g), want);
    EXPECT_EQ(g.Rows(), (ivec{0, 1, 2, 3, 4}));
    EXPECT_EQ(g.Cols(), (ivec{1, 2, 3, 4, 5}));
    // cell (row of 1, column of 3) is pair (1, 3); the lower triangle is untested
    EXPECT_EQ(g.Cell(1, 2), 6);
    EXPECT_EQ(g.Cell(3, 0), -1);
    EXPECT_EQ(g.Find(3, 3), -1);
    EXPECT_TRUE(PairGrid::AllPairs(1).empty());
}

TEST(PairList, PairNumberAndSnpPairFollowFromEachOtherAtTenThousandSnps) {
    const int S = 10000;
    const PairGrid g = PairGrid::AllPairs(S);
    ASSERT_EQ(g.size(), 49995000u);
    for (int i : {0, 1, 2, 4999, 9997, 9998})
        for (int j : {i + 1, i + 2, S - 1}) {
            if (j >= S) continue;
            const std::int64_t k = g.Find(i, j);
            ASSERT_GE(k, 0);
            EXPECT_EQ(g.Pair(static_cast<std::size_t>(k)), std::make_pair(i, j)) << i << "," << j;
        }
    EXPECT_EQ(g.Pair(g.size() - 1), std::make_pair(S - 2, S - 1));
}

TEST(PairList, RangeOfThreeToFiveOfTenSnpsGives24PairsNoneRepeated) {
    const PairGrid g = PairGrid::RangePairs(10, {3}, {5});
    const Pairs want{{3, 0}, {3, 1}, {3, 2}, {3, 4}, {3, 5}, {3, 6}, {3, 7}, {3, 8}, {3, 9},
                     {4, 0}, {4, 1}, {4, 2}, {4, 5}, {4, 6}, {4, 7}, {4, 8}, {4, 9},
                     {5, 0}, {5, 1}, {5, 2}, {5, 6}, {5, 7}, {5, 8}, {5, 9}};
    EXPECT_EQ(ListOf(g), want);
    EXPECT_EQ(g.Rows(), (ivec{3, 4, 5}));
    EXPECT_EQ(g.Cols(), (ivec{0, 1, 2, 4, 5, 6, 7, 8, 9}));
    // (3, 4) is listed with 3 first: the cell (row of 4, column of 3) does not exist
    EXPECT_EQ(g.Find(4, 3), -1);
    EXPECT_EQ(g.Find(3, 4), 3);
    for (std::size_t k = 0; k < g.size(); ++k) {
        const auto [a, b] = g.Pair(k);
        EXPECT_EQ(g.Find(a, b), static_cast<std::int64_t>(k));
    }
}

TEST(PairList, SnpInTwoRangesGivesItsPairsOnce) {
    // SNPs 4 and 5 lie in both ranges; a range ending before its start adds nothing
    const PairGrid g = PairGrid::RangePairs(10, {3, 4, 8}, {5, 6, 7});
    EXPECT_EQ(ListOf(g), ListOf(PairGrid::RangePairs(10, {3}, {6})));
    std::set<std::pair<int, int>> seen;
    for (auto [a, b] : ListOf(g)) EXPECT_TRUE(seen.insert({std::min(a, b), std::max(a, b)}).second) << a << "," << b;
}

TEST(PairList, TraitWithoutQtlHasNoPairsWithoutTheGenomeWideScan) {
    SnpTestData d{{4, 3}, 6};
    d.AddTrait("y", {1, 2, 3, 4, 5, 6});
    d.AddTrait("z", {2, 1, 3, 5, 4, 6});
    PairEngine e(&d, std::vector<std::vector<double>>(7, dvec(6, 1.0)));
    e.InitTraits(0);
    e._snp_num = 7;
    e.SetQtl(1, {2}, {1}, {2});
    e._qtl_snp[0].clear();
    e._settings.scan_2d = false;
    e.PairList(e._pair_list);
    EXPECT_TRUE(e._pair_list[0].empty());
    EXPECT_EQ(e._pair_list[1].size(), 11u);  // SNPs 1 and 2 with each other and five more
    e._settings.scan_2d = true;
    e.PairList(e._pair_list);
    EXPECT_EQ(e._pair_list[0].size(), 21u);
    EXPECT_EQ(e.EpiPairNum(0), 0);
}

// ---- the whole search ----

TEST(PairSearch, PlantedAdditiveByAdditivePairIsFoundAtItsSnps) {
    const int n = 200, S = 40;
    support::Lcg g(2029);
    // two chromosomes of 20 SNPs along a Markov chain of -1 and 1
    const std::vector<std::vector<double>> codes = SimulatedCodes(g, n, S, 20, {}, 0.2);
    dvec y(n);
    for (int i = 0; i < n; ++i) y[i] = 1.0 * codes[5][i] + 1.2 * codes[10][i] * codes[31][i] + g.Normal();
    SnpTestData d{{20, 20}, n};
    d.AddTrait("y", y);
    for (int permutations : {0, 100}) {
        PairEngine e(&d, codes);
        e.InitTraits(permutations);
        e.Search();
        ASSERT_FALSE(e._pair_snp[0][0].empty()) << permutations;
        EXPECT_EQ(e._pair_snp[0], (imat{{10}, {31}})) << permutations;
        EXPECT_LE(e._pair_range[0][0][0], 10);
        EXPECT_GE(e._pair_range[0][1][0], 10);
        EXPECT_LE(e._pair_range[0][2][0], 31);
        EXPECT_GE(e._pair_range[0][3][0], 31);
        EXPECT_EQ(e._X_pair[0].size(), 1u);
        // the grid is released once the ranges are found
        EXPECT_TRUE(e._F_2D[0].empty());
    }
}

#ifndef KELS_CPU_ONLY
// Sixteen QTL make 120 candidate pairs for the selection among the QTL's pairs: in the
// full GPU build that selection runs on the (emulated) device, and the whole search
// finds the same pairs as on the host, the planted one among them.
TEST(PairSearch, SelectionAmongManyQtlPairsRunsOnTheDevice) {
    const int n = 400, chromosomes = 16, per_chr = 5, S = chromosomes * per_chr;
    support::Lcg g(1733);
    std::vector<std::vector<double>> codes(S, dvec(n));
    for (auto& c : codes) c = g.Signs(c.size());
    auto qtl = [&](int chr) { return chr * per_chr + 2; };
    dvec y(n);
    for (int i = 0; i < n; ++i) {
        y[i] = 50.0 + g.Normal() + 1.2 * codes[qtl(3)][i] * codes[qtl(9)][i];
        for (int c = 0; c < chromosomes; ++c) y[i] += (c % 2 ? 1.0 : -0.8) * codes[qtl(c)][i];
    }
    SnpTestData d{std::vector<int>(chromosomes, per_chr), n};
    d.AddTrait("y", y);
    support::KeepGlobals<int> keep{g_CudaDeviceCount};
    struct Found {
        ivec qtl;
        imat pairs;
        int device_steps;
        std::string out;
    };
    auto search = [&](int devices) {
        gpu_test::EmulatedDevice dev;
        g_CudaDeviceCount = devices;
        PairEngine e(&d, codes, RunSettings{.scan_2d = false});
        e.InitTraits(0);
        testing::internal::CaptureStdout();
        e.Search();
        const std::string out = testing::internal::GetCapturedStdout();
        return Found{e._qtl_snp[0], e._pair_snp[0],
                     static_cast<int>(std::count(dev->Launches().begin(), dev->Launches().end(), "d_MatMul_slct")), out};
    };
    const Found host = search(0), device = search(1);
    ASSERT_EQ(host.qtl.size(), 16u);
    EXPECT_EQ(host.device_steps, 0);
    if (gpu::ForwardOnDevice()) {
        EXPECT_GT(device.device_steps, 1);
        EXPECT_NE(device.out.find("Selected:0, Remained:120\n"), std::string::npos) << device.out;
        EXPECT_NE(device.out.find("Device 0 is selected."), std::string::npos) << device.out;
    } else {
        EXPECT_EQ(device.device_steps, 0);
    }
    EXPECT_EQ(device.qtl, host.qtl);
    EXPECT_EQ(device.pairs, host.pairs);
    bool planted = false;
    for (std::size_t k = 0; k < host.pairs[0].size(); ++k)
        planted = planted || (host.pairs[0][k] == qtl(3) && host.pairs[1][k] == qtl(9));
    EXPECT_TRUE(planted) << host.out;
}
#endif
