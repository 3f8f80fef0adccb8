// From the pair grid to epistatic pairs: critical values, peaks, support ranges,
// selection among the 1D QTL and merging.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "numeric/StatFunc.h"
#include "snp/PairTestEngine.h"
#include "support/CaseName.h"
#include "support/Lcg.h"
#include "base/BuildFamily.h"

// ---- critical values, peaks, ranges ----

namespace {

// An engine over S SNPs (chromosomes of the given sizes) with every pair of the
// genome as candidates and a hand-made grid.
struct GridFixture : ::testing::Test {
    std::unique_ptr<SnpTestData> d;
    std::unique_ptr<PairEngine> e;
    void Make(const std::vector<int>& chromosomes, int permutations) {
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

// ---- the scan's threshold on data without a pair ----

// Data sets without any pair effect (codes along a chain on two chromosomes, a trait of
// noise alone, fixed seeds): the 5 % critical value, from permutations or from the
// false-discovery-rate cut-off, names a pair on about one set in twenty. At most 10 of
// 100 holds with 99 % probability at that rate, and fails for most draws at three times it.
TEST(PairCalibration, NullDataNameAPairOnAboutOneSetInTwenty) {
    const int n = 60, S = 24, sets = 100;
    for (int permutations : {0, 50}) {
        int named = 0;
        for (int k = 0; k < sets; ++k) {
            support::Lcg g(500 + static_cast<std::uint64_t>(k));
            std::vector<std::vector<double>> codes(S);
            for (int s = 0; s < S; ++s) {
                codes[s] = g.Signs(n);
                if (s % 12 == 0) continue;
                for (int i = 0; i < n; ++i)
                    if (g.Uniform() >= 0.1) codes[s][i] = codes[s - 1][i];
            }
            SnpTestData d{{12, 12}, n};
            d.AddTrait("y", g.Normals(n));
            PairEngine e(&d, codes, RunSettings{.permutations = permutations});
            e.InitTraits(permutations);
            e._snp_num = S;
            e.SetQtl(0, {}, {}, {});
            e.PairList(e._pair_list);
            e.Scan2D();
            e.CriticalValue2D();
            std::vector<imat> cells, pairs;
            e.PeakSearch2D(cells, pairs, true);
            named += !pairs[0][0].empty();
        }
        EXPECT_LE(named, 10) << permutations << " permutations";
    }
}

// ---- selection among the 1D QTL and merging ----

TEST(PairSelection, ForwardSelectionFindsTheInteractingQtlPair) {
    const int n = 120;
    support::Lcg g(7);
    std::vector<std::vector<double>> codes(9, dvec(n));
    for (auto& c : codes) c = g.Signs(c.size());
    dvec y(n);
    for (int i = 0; i < n; ++i)
        y[i] = codes[1][i] + codes[4][i] + codes[7][i] + 1.5 * codes[4][i] * codes[7][i] + g.Normal();
    SnpTestData d{{3, 3, 3}, n};
    d.AddTrait("y", y);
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
    SnpTestData d{{10, 10}, 4};
    d.AddTrait("y", {1, 2, 3, 4});
    PairEngine e(&d, std::vector<std::vector<double>>(20, dvec(4, 1.0)));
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

// ---- joint selection of QTL and pairs ----

namespace {

struct JointCase {
    const char* name;
    ivec qtl, qtl_start, qtl_end;
    imat pairs, ranges;                 // one pair: no selection runs
    ivec want_qtl, want_start, want_end;
};

void PrintTo(const JointCase& c, std::ostream* os) { *os << c.name; }

class JointQtl : public ::testing::TestWithParam<JointCase> {};

}  // namespace

TEST_P(JointQtl, PairSnpsJoinTheQtlOncePerSnp) {
    const JointCase& c = GetParam();
    SnpTestData d{{10, 10}, 6};
    d.AddTrait("y", {1, 3, 2, 5, 4, 6});
    support::Lcg g(3);
    std::vector<std::vector<double>> codes(20, dvec(6));
    for (auto& col : codes) col = g.Signs(col.size());
    PairEngine e(&d, codes);
    e.InitTraits(0);
    e._snp_num = 20;
    e.SetQtl(0, c.qtl, c.qtl_start, c.qtl_end);
    e._pair_snp = {c.pairs};
    e._pair_range = {c.ranges};
    e.EpiModelSlct();
    EXPECT_EQ(e._qtl_snp[0], c.want_qtl);
    EXPECT_EQ(e._qtl_range[0], (imat{c.want_start, c.want_end}));
    EXPECT_EQ(e._X_qtl[0].size(), c.want_qtl.size());
    EXPECT_EQ(e._pair_snp[0], c.pairs);
}

INSTANTIATE_TEST_SUITE_P(
    Loci, JointQtl,
    ::testing::Values(
        // keys "10+8+12" and "9+7+11": text order puts SNP 10 first
        JointCase{"KeysSortAsText", {9, 10}, {7, 8}, {11, 12}, {{}, {}}, {{}, {}, {}, {}}, {10, 9}, {8, 7}, {12, 11}},
        JointCase{"PairAddsBothSnps", {3}, {2}, {4}, {{5}, {15}}, {{5}, {6}, {14}, {16}}, {15, 3, 5},
                  {14, 2, 5}, {16, 4, 6}},
        // one SNP, two ranges: one QTL with the one-dimensional QTL's own range
        JointCase{"QtlSnpKeepsItsOwnRange", {3}, {2}, {4}, {{3}, {15}}, {{1}, {5}, {14}, {16}}, {15, 3},
                  {14, 2}, {16, 4}},
        JointCase{"QtlRangeWinsOverANarrowerPairRange", {3}, {1}, {6}, {{3}, {15}}, {{3}, {3}, {14}, {16}},
                  {15, 3}, {14, 1}, {16, 6}}),
    support::ByName());

TEST(JointQtl, SnpOfTwoPairsWithTwoRangesKeepsTheNarrower) {
    SnpTestData d{{10, 10}, 40};
    support::Lcg g(5);
    std::vector<std::vector<double>> codes(20, dvec(40));
    for (auto& col : codes) col = g.Signs(col.size());
    dvec y(40);
    for (int i = 0; i < 40; ++i) y[i] = g.Normal();
    d.AddTrait("y", y);
    PairEngine e(&d, codes);
    e.InitTraits(0);
    e._snp_num = 20;
    e.SetQtl(0, {}, {}, {});
    e._pair_snp = {{{4, 4}, {12, 17}}};
    e._pair_range = {{{2, 3}, {6, 5}, {12, 17}, {12, 17}}};
    e.EpiModelSlct();
    EXPECT_EQ(e._qtl_snp[0], (ivec{12, 17, 4}));
    EXPECT_EQ(e._qtl_range[0], (imat{{12, 17, 3}, {12, 17, 5}}));
}

// Two pairs whose columns nearly agree and whose difference alone moves the trait:
// neither enters a forward or stepwise selection on its own, while backward
// elimination from both keeps both. The phenotype file's "S" (stepwise) and "B"
// (backward) and any other word (forward) reach the joint selection; the CPU-only
// build selects stepwise whatever the file says.
TEST(EpiModelSlct, SelectionMethodOfThePhenotypeFile) {
    const int n = 200;
    support::Lcg g(11);
    std::vector<std::vector<double>> codes(8, dvec(n));
    for (auto& col : codes) col = g.Signs(col.size());
    // SNPs 5 and 6 copy 0 and 1 but for two lines each (one of either allele at the
    // other SNP of the pair), so x5 x6 follows x0 x1 closely and their difference is no
    // combination of the four SNPs' own columns
    codes[5] = codes[0];
    codes[6] = codes[1];
    for (const auto& [flip, other] : {std::pair{5, 1}, std::pair{6, 0}})
        for (double allele : {1.0, -1.0}) {
            int i = flip == 5 ? 0 : n / 2;
            while (codes[other][i] != allele) ++i;
            codes[flip][i] = -codes[flip][i];
        }
    dvec y(n);
    for (int i = 0; i < n; ++i)
        y[i] = 10.0 + 3.0 * (codes[0][i] * codes[1][i] - codes[5][i] * codes[6][i]) + 0.3 * g.Normal();
    SnpTestData d{{4, 4}, n};
    d.AddTrait("y", y);
    const struct {
        int method;  // as the reader sets it: "S" 2, "B" 1, another word 0
        imat pairs;
    } cases[] = {{0, {{}, {}}}, {1, {{0, 5}, {1, 6}}}, {2, {{}, {}}}};
    for (const auto& c : cases) {
        d._flags.slct_method = c.method;
        PairEngine e(&d, codes);
        e.InitTraits(0);
        e._snp_num = 8;
        e.SetQtl(0, {}, {}, {});
        e._pair_snp = {imat{{0, 5}, {1, 6}}};
        e._pair_range = {imat{{0, 5}, {0, 5}, {1, 6}, {1, 6}}};
        e.EpiModelSlct();
#ifdef KELS_CPU_ONLY
        EXPECT_EQ(e._pair_snp[0], (imat{{}, {}})) << "method " << c.method;
#else
        EXPECT_EQ(e._pair_snp[0], c.pairs) << "method " << c.method;
#endif
        // the QTL list gains the four SNPs whatever the selection keeps
        EXPECT_EQ(e._qtl_snp[0], (ivec{0, 1, 5, 6}));
    }
}
