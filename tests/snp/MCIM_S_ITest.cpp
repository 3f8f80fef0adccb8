// The epistasis engine's two-dimensional scan: candidate pair lists, every pair's F
// against R's lm/anova with and without permutations, thread-count independence,
// critical values, peaks, support ranges, selection among the 1D QTL, merging, and a
// planted additive-by-additive pair found by the whole search.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "cfg/Options.h"
#include "numeric/StatFunc.h"
#include "snp/PairTestEngine.h"
#include "support/ErrorText.h"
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
    support::KeepGlobals<bool> keep{g_2D_scan};
    PairEngine e(&d, std::vector<std::vector<double>>(7, dvec(6, 1.0)));
    e.InitTraits(0);
    e._snp_num = 7;
    e.SetQtl(1, {2}, {1}, {2});
    e._qtl_snp[0].clear();
    g_2D_scan = false;
    e.PairList(e._pair_list);
    EXPECT_TRUE(e._pair_list[0].empty());
    EXPECT_EQ(e._pair_list[1].size(), 11u);  // SNPs 1 and 2 with each other and five more
    g_2D_scan = true;
    e.PairList(e._pair_list);
    EXPECT_EQ(e._pair_list[0].size(), 21u);
    EXPECT_EQ(e.EpiPairNum(0), 0);
}

// ---- every pair's F against R ----

namespace {

struct RFixture : ::testing::Test {
    support::KeepGlobals<bool, int> keep{g_2D_scan, g_PermuTimes};
    PairFixture fx = PairFixture::Read(std::string(KELS_FIXTURES) + "/snp_epistasis/pair_F.tsv");
    std::unique_ptr<SnpTestData> d;
    void SetUp() override {
        ASSERT_EQ(fx.codes.size(), 6u);
        ASSERT_EQ(fx.pairs.size(), 15u);
        d = std::make_unique<SnpTestData>(std::vector<int>{4, 2}, static_cast<int>(fx.y.size()));
        d->AddTrait("y", fx.y);
        g_2D_scan = true;
    }
    std::unique_ptr<PairEngine> Scan(int permutations) {
        g_PermuTimes = permutations;
        auto e = std::make_unique<PairEngine>(d.get(), fx.codes);
        e->InitTraits(permutations);
        e->_snp_num = 6;
        e->SetQtl(0, {0}, {0}, {0});
        e->PairList(e->_pair_list);
        e->Scan2D();
        return e;
    }
    void ExpectR(const PairEngine& e) {
        const PairGrid& g = e._pair_list[0];
        for (const RPair& r : fx.pairs) {
            const std::int64_t k = g.Find(r.s1, r.s2);
            ASSERT_GE(k, 0);
            EXPECT_NEAR(e._F_2D[0][static_cast<std::size_t>(k)], r.F, 2e-7 * (1.0 + r.F)) << r.s1 << "," << r.s2;
            if (!e._P_2D[0].empty()) {
                EXPECT_NEAR(e._P_2D[0][static_cast<std::size_t>(k)], r.P, 1e-8 * r.P + 1e-14) << r.s1 << "," << r.s2;
            }
        }
        // the trait's degrees of freedom: a pair typed on every line
        EXPECT_EQ(e._df1_2D[0], 1.0);
        EXPECT_EQ(e._df2_2D[0], 27.0);
    }
};

}  // namespace

TEST_F(RFixture, WithoutPermutationsEveryPairGetsRsF) { ExpectR(*Scan(0)); }

TEST_F(RFixture, WithPermutationsTheObservedFIsRsF) {
    const auto e = Scan(40);
    ExpectR(*e);
    ASSERT_EQ(e->_permu_max_2D[0].size(), 40u);
    for (double m : e->_permu_max_2D[0]) EXPECT_GT(m, 0.0);
}

TEST_F(RFixture, PlantedPairIsTheOnlyPeakAboveTheFdrThreshold) {
    const auto e = Scan(0);
    e->CriticalValue2D();
    e->PeakSearch2D(e->_peak_cell_2D, e->_pair_snp, true);
    EXPECT_EQ(e->_pair_snp[0], (imat{{1}, {3}}));
    // its cell: row of SNP 1, column of SNP 3
    EXPECT_EQ(e->_peak_cell_2D[0], (imat{{1}, {2}}));
}

// ---- the same F and maxima for any thread count ----

TEST(PairScanThreads, SameGridAndMaximaForOneTwoAndSixThreads) {
    support::KeepGlobals<bool> keep{g_2D_scan};
    g_2D_scan = true;
    const int n = 70, S = 14;
    support::Lcg g(29);
    std::vector<std::vector<double>> codes(S);
    for (auto& c : codes) {
        c.resize(n);
        for (auto& v : c) v = g.Uniform() < 0.5 ? -1.0 : 1.0;
    }
    for (int i : {2, 9, 33}) codes[4][i] = std::nan("");
    codes[11][60] = std::nan("");
    dvec y(n);
    for (int i = 0; i < n; ++i) y[i] = codes[1][i] + codes[5][i] * codes[8][i] + g.Normal();
    SnpTestData d{{8, 6}, n};
    d.AddTrait("y", y);
    const int saved = omp_get_max_threads();
    for (int permutations : {0, 30}) {
        std::vector<std::vector<float>> F;
        dmat P, maxima;
        for (int threads : {1, 2, 6}) {
            omp_set_num_threads(threads);
            PairEngine e(&d, codes);
            e.InitTraits(permutations);
            e._snp_num = S;
            e.SetQtl(0, {1}, {0}, {2});
            e.PairList(e._pair_list);
            e.Scan2D();
            F.push_back(e._F_2D[0]);
            P.push_back(e._P_2D[0]);
            maxima.push_back(permutations > 0 ? e._permu_max_2D[0] : dvec{});
        }
        for (std::size_t r = 1; r < F.size(); ++r) {
            EXPECT_EQ(F[r], F[0]) << permutations << " permutations";
            EXPECT_EQ(P[r], P[0]) << permutations << " permutations";
            EXPECT_EQ(maxima[r], maxima[0]) << permutations << " permutations";
        }
    }
    omp_set_num_threads(saved);
}

TEST(PairScanThreads, AnErrorInAWorkerThreadReachesTheCaller) {
    // A SNP whose codes are shorter than the trait: the thread that codes it throws, the
    // others finish, and the message comes out of the scan on the calling thread.
    SnpTestData d{{6}, 8};
    d.AddTrait("y", {1, 2, 3, 4, 5, 6, 7, 9});
    std::vector<std::vector<double>> codes(6, dvec(8, 1.0));
    codes[4].resize(5);
    support::KeepGlobals<bool> keep{g_2D_scan};
    g_2D_scan = true;
    for (int permutations : {0, 20}) {
        PairEngine e(&d, codes);
        e.InitTraits(permutations);
        e._snp_num = 6;
        e.SetQtl(0, {}, {}, {});
        e.PairList(e._pair_list);
        EXPECT_EQ(error_text([&] { e.Scan2D(); }),
                  "The genotype codes are shorter than the trait! MCIM_S_I::PairCodes");
    }
}

// ---- critical values, peaks, ranges ----

namespace {

// An engine over S SNPs (chromosomes of the given sizes) with every pair of the
// genome as candidates and a hand-made grid.
struct GridFixture : ::testing::Test {
    support::KeepGlobals<bool, double> keep{g_2D_scan, g_SL_mk};
    std::unique_ptr<SnpTestData> d;
    std::unique_ptr<PairEngine> e;
    void Make(const std::vector<int>& chromosomes, int permutations) {
        g_2D_scan = true;
        g_SL_mk = 0.05;
        int S = 0;
        for (int c : chromosomes) S += c;
        d = std::make_unique<SnpTestData>(chromosomes, 4);
        d->AddTrait("y", {1, 2, 3, 4});
        e = std::make_unique<PairEngine>(d.get(), std::vector<std::vector<double>>(S, dvec(4, 1.0)));
        e->InitTraits(permutations);
        e->_snp_num = S;
        e->_pair_list = {PairGrid::AllPairs(S)};
        e->_F_2D = {std::vector<float>(e->_pair_list[0].size(), 0.0f)};
        e->_P_2D = {permutations > 0 ? dvec{} : dvec(e->_pair_list[0].size(), 1.0)};
        e->_df1_2D = {1.0};
        e->_df2_2D = {100.0};
        e->_crit_2D = {0.0};
        e->_crit_F_2D = {0.0};
        if (permutations > 0) e->_permu_max_2D = {dvec(permutations, 0.0)};
    }
    void SetF(int a, int b, float F) {
        const auto k = static_cast<std::size_t>(e->_pair_list[0].Find(a, b));
        e->_F_2D[0][k] = F;
        if (!e->_P_2D[0].empty()) e->_P_2D[0][k] = StatFunc::fprob(1.0, 100.0, F);
    }
    imat Peaks(bool use_critical) {
        std::vector<imat> cells, pairs;
        e->PeakSearch2D(cells, pairs, use_critical);
        return pairs[0];
    }
};

}  // namespace

TEST_F(GridFixture, CriticalFIsTheMeanOfThe1900thAnd1901stOf2000Maxima) {
    Make({6}, 2000);
    dvec& m = e->_permu_max_2D[0];
    for (int i = 0; i < 2000; ++i) m[i] = (i * 7919) % 2000 + 1;  // 1 .. 2000 shuffled
    e->CriticalValue2D();
    EXPECT_DOUBLE_EQ(e->_crit_F_2D[0], 1900.5);
    EXPECT_DOUBLE_EQ(e->_crit_2D[0], StatFunc::fprob(1.0, 100.0, 1900.5));
    EXPECT_TRUE(std::is_sorted(m.begin(), m.end()));
}

TEST_F(GridFixture, PeaksByPermutationThreshold) {
    Make({8, 8}, 100);
    e->_crit_F_2D[0] = 0.5;
    SetF(1, 4, 9.0f);    // a lone peak
    SetF(1, 5, 3.0f);    // in its window, lower
    SetF(2, 12, 7.0f);   // two equal values in one window: both peaks
    SetF(3, 13, 7.0f);
    SetF(9, 14, 0.9f);   // above the critical F but below 1: never a peak
    SetF(7, 8, 2.0f);    // its window (rows of SNPs 2..7, columns of SNPs 8..13) holds the 7s
    SetF(9, 10, 1.5f);   // a window clipped at the start of chromosome 2's rows and columns
    EXPECT_EQ(Peaks(true), (imat{{1, 2, 3, 9}, {4, 12, 13, 10}}));
    e->_crit_F_2D[0] = 8.0;
    EXPECT_EQ(Peaks(true), (imat{{1}, {4}}));
}

TEST_F(GridFixture, AllPeaksPassListsOnlyTestedCells) {
    Make({3}, 100);
    // every cell 0: each tested cell (upper triangle) is a peak of its all-zero window,
    // the untested cells never
    EXPECT_EQ(Peaks(false), (imat{{0, 0, 1}, {1, 2, 2}}));
    EXPECT_EQ(Peaks(true), (imat{{}, {}}));
}

TEST_F(GridFixture, PeaksAndRangesWithoutPermutations) {
    Make({10}, 0);
    e->_crit_2D[0] = 1e-3;
    SetF(3, 7, 30.0f);
    SetF(2, 7, 25.0f);   // row below: P within ten times the peak's
    SetF(1, 7, 1.0f);    // then a P far above: the walk stops there, included
    SetF(4, 7, 2.0f);    // the row above already above the limit
    SetF(3, 8, 29.0f);   // the column walk goes right while within the limit
    SetF(3, 9, 28.0f);   // to the end of the chromosome
    EXPECT_EQ(Peaks(true), (imat{{3}, {7}}));
    e->PeakSearch2D(e->_peak_cell_2D, e->_pair_snp, true);
    e->SupportRange2D();
    EXPECT_EQ(e->_pair_range[0], (imat{{1}, {4}, {6}, {9}}));
}

// ---- selection among the 1D QTL and merging ----

TEST(PairSelection, ForwardSelectionFindsTheInteractingQtlPair) {
    const int n = 120;
    support::Lcg g(7);
    std::vector<std::vector<double>> codes(9, dvec(n));
    for (auto& c : codes)
        for (auto& v : c) v = g.Uniform() < 0.5 ? -1.0 : 1.0;
    dvec y(n);
    for (int i = 0; i < n; ++i)
        y[i] = codes[1][i] + codes[4][i] + codes[7][i] + 1.5 * codes[4][i] * codes[7][i] + g.Normal();
    SnpTestData d{{3, 3, 3}, n};
    d.AddTrait("y", y);
    support::KeepGlobals<double> keep{g_SL_mk};
    g_SL_mk = 0.05;
    PairEngine e(&d, codes);
    e.InitTraits(0);
    e._snp_num = 9;
    e.SetQtl(0, {1, 4, 7}, {0, 3, 6}, {2, 5, 8});
    e._pair_snp = {imat(2)};
    e._pair_range = {imat(4)};
    e.PairModelSlct();
    EXPECT_EQ(e._pair_snp[0], (imat{{4}, {7}}));
    EXPECT_EQ(e._pair_range[0], (imat{{3}, {5}, {6}, {8}}));
}

namespace {

struct MergeCase {
    const char* name;
    ivec qtl, qtl_start, qtl_end;
    imat pairs, ranges;            // before
    imat want_pairs, want_ranges;  // after
};

class PairMerging : public ::testing::TestWithParam<MergeCase> {};

}  // namespace

TEST_P(PairMerging, Table) {
    const MergeCase& c = GetParam();
    SnpTestData d{{10, 10}, 3};
    d.AddTrait("y", {1, 2, 3});
    PairEngine e(&d, std::vector<std::vector<double>>(20, dvec(3, 1.0)));
    e.InitTraits(0);
    e._snp_num = 20;
    e._qtl_snp = {c.qtl};
    e._qtl_range = {imat{c.qtl_start, c.qtl_end}};
    e._pair_snp = {c.pairs};
    e._pair_range = {c.ranges};
    e.MergePairs();
    EXPECT_EQ(e._pair_snp[0], c.want_pairs);
    EXPECT_EQ(e._pair_range[0], c.want_ranges);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, PairMerging,
    ::testing::Values(
        MergeCase{"SnpTakesTheQtlWhoseRangeMeetsIt", {3}, {2}, {4}, {{4}, {15}}, {{4}, {6}, {14}, {16}},
                  {{3}, {15}}, {{2}, {4}, {14}, {16}}},
        MergeCase{"QtlOnAnotherChromosomeIsNotTaken", {12}, {9}, {12}, {{8}, {15}}, {{7}, {9}, {14}, {16}},
                  {{8}, {15}}, {{7}, {9}, {14}, {16}}},
        MergeCase{"NarrowerRangeWinsAndTheLaterCopyStays", {}, {}, {}, {{2, 3}, {12, 13}},
                  {{0, 2}, {4, 4}, {11, 12}, {14, 13}}, {{3}, {13}}, {{2}, {4}, {12}, {13}}},
        MergeCase{"PairMergingIntoOneQtlIsRemoved", {5}, {3}, {7}, {{4, 1}, {6, 18}}, {{4, 1}, {4, 1}, {6, 17}, {6, 19}},
                  {{1}, {18}}, {{1}, {1}, {17}, {19}}},
        MergeCase{"SamePairInEitherOrderKeepsTheLast", {}, {}, {}, {{2, 15}, {15, 2}}, {{2, 15}, {2, 15}, {15, 2}, {15, 2}},
                  {{15}, {2}}, {{15}, {15}, {2}, {2}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the whole search ----

TEST(PairSearch, PlantedAdditiveByAdditivePairIsFoundAtItsSnps) {
    const int n = 200, S = 40;
    support::Lcg g(2029);
    std::vector<std::vector<double>> codes(S, dvec(n));
    // two chromosomes of 20 SNPs along a Markov chain of -1 and 1
    for (int s = 0; s < S; ++s)
        for (int i = 0; i < n; ++i)
            codes[s][i] = (s % 20 == 0 || g.Uniform() < 0.2) ? (g.Uniform() < 0.5 ? -1.0 : 1.0) : codes[s - 1][i];
    dvec y(n);
    for (int i = 0; i < n; ++i) y[i] = 1.0 * codes[5][i] + 1.2 * codes[10][i] * codes[31][i] + g.Normal();
    SnpTestData d{{20, 20}, n};
    d.AddTrait("y", y);
    support::KeepGlobals<bool, bool, double, bool> keep{g_2D_scan, g_ShowAllPeaks, g_SL_mk, g_ShowF_val};
    g_2D_scan = true;
    g_ShowAllPeaks = false;
    g_ShowF_val = false;
    g_SL_mk = 0.05;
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
