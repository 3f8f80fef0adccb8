// The interval-pair selector on a simulated doubled-haploid population with planted
// epistatic pairs (tests/fixtures/select/dh_pairs.*): pair F values against R's lm, the
// same table on any number of threads and with permutations, permutation maxima against
// a brute force, peaks and candidates on hand-made tables, the pair selection, the
// regions around selected pairs, the cofactors of a tested pair, the plot block and the
// refusal of a pair table larger than memory.
#include "select/mk_slct_I.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "data/PopData.h"
#include "data/data_DH.h"
#include "numeric/StatFunc.h"
#include "select/PermutedMaxima.h"
#include "select/SelectTestData.h"
#include "support/AddressLimit.h"
#include "support/CaseName.h"
#include "support/ErrorText.h"
#include "support/Lcg.h"
#include "support/ThreadCount.h"

namespace {

const std::string kMap = KELS_FIXTURES "/select/dh_pairs.map";
const std::string kDat = KELS_FIXTURES "/select/dh_pairs.dat";
// Chr1: markers 1-6 at 0, 10, .., 50 cM; Chr2: 7-11 at 0, 12, .., 48; Chr3: 12-15 at 0,
// 15, 30, 45.
const ivec kUsable{1, 2, 3, 4, 5, 7, 8, 9, 10, 12, 13, 14};
// The cofactor intervals R's reference fits (dh_pairs_lm.tsv): interval 3 for y1, none
// for y2.
const std::vector<ivec> kLmCofactors{{3}, {}};

using Pair = std::pair<int, int>;
using Pairs = std::vector<Pair>;

Pairs AsPairs(const mk_slct::PairLists& lists) {
    Pairs out;
    for (std::size_t i = 0; i < lists[0].size(); ++i) out.emplace_back(lists[0][i], lists[1][i]);
    return out;
}

// A pair selector whose tables a test sets or reads directly.
struct OpenPairs : OpenSelector<mk_slct_I> {
    explicit OpenPairs(const data& d) : mk_slct(d), OpenSelector<mk_slct_I>(d) {}
    using mk_slct_I::_df1_2D;
    using mk_slct_I::_df2_2D;
    using mk_slct_I::_F_2D;
    using mk_slct_I::_F_crit_2D;
    using mk_slct_I::_slct_pair;
    using mk_slct_I::_slct_pair_X;
    using mk_slct_I::PairCount;
    using mk_slct_I::PairIndex;

    int Position(int interval) const {
        return static_cast<int>(std::find(_intv.begin(), _intv.end(), interval) - _intv.begin());
    }
    // Trait t's F table: 0 but for the cells given as (first interval, second interval, F).
    void SetTable(int t, const std::vector<std::tuple<int, int, double>>& cells) {
        _F_2D[t].assign(PairCount(), 0.0);
        for (const auto& [a, b, F] : cells) _F_2D[t][PairIndex(Position(a), Position(b))] = F;
    }
    // The cofactor intervals of trait t and their columns.
    void SetCofactors(int t, const ivec& intervals) {
        _slct_iv[t] = intervals;
        _slct_iv_X[t].assign(intervals.size(), {});
        for (std::size_t i = 0; i < intervals.size(); ++i) interval_markers(t, intervals[i], _slct_iv_X[t][i]);
    }
    // The selected pairs of trait t, each with its columns tagged by its number (from 1).
    void SetTaggedPairs(int t, const Pairs& pairs) {
        _slct_pair[t] = {};
        _slct_pair_X[t].clear();
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            _slct_pair[t][0].push_back(pairs[i].first);
            _slct_pair[t][1].push_back(pairs[i].second);
            _slct_pair_X[t].push_back(dmat{dvec{double(i + 1)}, dvec{-double(i + 1)}});
        }
    }
};

// One row of dh_pairs_lm.tsv: R's anova of lm(y ~ C) and lm(y ~ C + aLi:aLj + aRi:aRj).
struct LmRow {
    int trait, first, second;
    double F, P, df1, df2;
};

std::vector<LmRow> LmRows() {
    std::ifstream in(KELS_FIXTURES "/select/dh_pairs_lm.tsv");
    std::string line;
    std::getline(in, line);  // comment
    std::getline(in, line);  // header
    std::vector<LmRow> rows;
    for (LmRow r{}; in >> r.trait >> r.first >> r.second >> r.F >> r.P >> r.df1 >> r.df2;) rows.push_back(r);
    return rows;
}

class DhPairs : public ::testing::Test {
protected:
    // The interval selection, then the pair analysis.
    void Select(mk_slct_I& s, int permutations) {
        s.init(permutations, RunSettings{});
        s.scan();
        s.critical_values();
        s.find_peaks();
        s.select_cofactors();
        s.interaction_analysis();
    }
    // The pair tests on R's cofactors.
    void ScanOnLmCofactors(OpenPairs& s, int permutations) {
        s.init(permutations, RunSettings{});
        for (int t = 0; t < 2; ++t) s.SetCofactors(t, kLmCofactors[t]);
        s.scan_pairs();
    }
    dvec Table(const mk_slct_I& s, int t) {
        dvec F;
        for (int j = 0; j < 12; ++j)
            for (int k = j + 1; k < 12; ++k) F.push_back(s.F_2D(t, j, k));
        return F;
    }

    std::unique_ptr<data> pop = LoadNative(kMap, kDat);
};

// Without permutations and with them, the F of every pair is that of the two products of
// its intervals' flanking-marker columns (left with left, right with right) added to the
// cofactors, as R's lm gives it; pairs of one chromosome and adjacent ones are tested too.
TEST_F(DhPairs, PairFMatchesLinearModelOnMarkerProducts) {
    const auto rows = LmRows();
    ASSERT_EQ(rows.size(), 2u * 66u);
    for (int N : {0, 30}) {
        OpenPairs s(*pop);
        ScanOnLmCofactors(s, N);
        for (const LmRow& r : rows) {
            const int j = s.Position(r.first), k = s.Position(r.second);
            EXPECT_NEAR(s.F_2D(r.trait, j, k), r.F, 1e-9 * r.F) << "N " << N << " pair " << r.first << "," << r.second;
            if (N == 0) {
                EXPECT_NEAR(s.P_2D(r.trait)[s.PairIndex(j, k)], r.P, 1e-7 * r.P) << "pair " << r.first << "," << r.second;
            }
            // Only the tested triangle holds values.
            EXPECT_EQ(s.F_2D(r.trait, k, j), 0.0);
        }
        // y2 has three values missing.
        EXPECT_EQ(s.df1_2D(0), 2.0);
        EXPECT_EQ(s.df2_2D(0), 145.0);
        EXPECT_EQ(s.df1_2D(1), 2.0);
        EXPECT_EQ(s.df2_2D(1), 144.0);
        EXPECT_EQ(s.P_2D(0).empty(), N > 0);
        EXPECT_EQ(s.permu_max_2D(0).size(), static_cast<std::size_t>(N));
    }
}

// The table, the P-values and the permutation maxima do not depend on the thread count;
// with permutations the observed F is the plain F test's.
TEST_F(DhPairs, PairTableIsTheSameOnAnyNumberOfThreads) {
    std::vector<dvec> plain;
    for (int N : {0, 40}) {
        std::vector<dvec> F, P, maxima;
        for (int threads : {1, 2, 6}) {
            support::ThreadCount count(threads);
            OpenPairs s(*pop);
            ScanOnLmCofactors(s, N);
            F.push_back(Table(s, 0));
            P.push_back(s.P_2D(0));
            maxima.push_back(s.permu_max_2D(0));
        }
        for (std::size_t i = 1; i < F.size(); ++i) {
            EXPECT_EQ(F[i], F[0]) << "N " << N;
            EXPECT_EQ(P[i], P[0]) << "N " << N;
            EXPECT_EQ(maxima[i], maxima[0]) << "N " << N;
        }
        plain.push_back(F[0]);
    }
    for (std::size_t i = 0; i < plain[0].size(); ++i) EXPECT_NEAR(plain[1][i], plain[0][i], 1e-9 * plain[0][i]);
}

// The permuted trait is the residual on the background and the cofactors, reordered.
TEST_F(DhPairs, PermutationMaximaAreThoseOfThePermutedTrait) {
    const int N = 25;
    OpenPairs s(*pop);
    ScanOnLmCofactors(s, N);
    for (int t = 0; t < 2; ++t) {
        std::vector<const dmat*> cofactors;
        for (const dmat& X : s._slct_iv_X[t]) cofactors.push_back(&X);
        std::vector<dmat> tests;
        for (std::size_t j = 0; j < kUsable.size(); ++j)
            for (std::size_t k = j + 1; k < kUsable.size(); ++k) {
                tests.emplace_back();
                s.pair_columns(t, kUsable[j], kUsable[k], tests.back());
            }
        ExpectPermutedMaxima(s.permu_max_2D(t), *pop, t, N, cofactors, tests);
    }
}

// y1's pair of Chr2 30 cM and Chr3 22 cM lies in intervals 9 and 13, y2's of Chr1 5 and
// 45 cM in intervals 1 and 5; the candidates' intervals join the cofactors. The
// false-discovery-rate threshold (no permutations) also lets y1's (3, 13) through, whose
// columns add to the cofactors 3, 9, 13 and the pair (9, 13) with P 0.019 (R: anova of
// the two lm fits), below the level 1 - 0.95^(1/2) = 0.0253 of two candidates.
TEST_F(DhPairs, SelectsThePlantedPairs) {
    struct Case {
        int N;
        Pairs y1, y2;
    };
    for (const Case& c : {Case{0, {{3, 13}, {9, 13}}, {{1, 5}}}, Case{200, {{9, 13}}, {{1, 5}}}}) {
        mk_slct_I s(*pop);
        Select(s, c.N);
        EXPECT_EQ(AsPairs(s.selected_pairs(0)), c.y1) << "N " << c.N;
        EXPECT_EQ(AsPairs(s.selected_pairs(1)), c.y2) << "N " << c.N;
        for (int t = 0; t < 2; ++t) {
            const ivec& cofactors = s.cofactor_intervals(t);
            for (const ivec& side : s.selected_pairs(t))
                for (int m : side) EXPECT_TRUE(std::binary_search(cofactors.begin(), cofactors.end(), m)) << m;
        }
    }
}

// Once the engine holds its regions, the pair tables are freed: the pair cofactors of
// the scan stay what they were (they read the selected pairs' columns alone).
TEST_F(DhPairs, ReleasedTablesKeepThePairCofactors) {
    mk_slct_I s(*pop);
    Select(s, 0);
    std::vector<mk_slct::PairLists> regions;
    s.pair_regions(regions);
    dmat before, after;
    ASSERT_TRUE(s.pair_cofactors(0, 1, 9, before));
    ASSERT_GT(s.P_2D(0).size(), 0u);
    s.release_pair_tables();
    EXPECT_EQ(s.P_2D(0).size(), 0u);
    EXPECT_EQ(Table(s, 0), dvec(66, 0.0));
    ASSERT_TRUE(s.pair_cofactors(0, 1, 9, after));
    EXPECT_EQ(after, before);
}

// The F-test critical value: the false-discovery-rate cut-off of the pairs' P-values
// (the list keeps its order) at the pairs' degrees of freedom; with permutations the
// mean of two order statistics of the maxima.
TEST_F(DhPairs, CriticalValueOfThePairTests) {
    OpenPairs fdr(*pop);
    ScanOnLmCofactors(fdr, 0);
    const dvec P = fdr.P_2D(1);
    fdr.pair_critical_values();
    EXPECT_EQ(fdr.P_2D(1), P);
    dvec copy = P, q;
    double rate = 0.0;
    EXPECT_DOUBLE_EQ(fdr.P_crit_2D(1), StatFunc::fdr_cutoff(copy, q, 0.05, rate));
    EXPECT_NEAR(StatFunc::fprob(2, 144, fdr.F_crit_2D(1)), fdr.P_crit_2D(1), 1e-6 * fdr.P_crit_2D(1));

    OpenPairs permuted(*pop);
    ScanOnLmCofactors(permuted, 40);
    dvec maxima = permuted.permu_max_2D(1);
    std::sort(maxima.begin(), maxima.end());
    permuted.pair_critical_values();
    EXPECT_DOUBLE_EQ(permuted.F_crit_2D(1), (maxima[37] + maxima[38]) / 2);  // k = trunc(0.95 x 40) = 38
    EXPECT_NEAR(permuted.P_crit_2D(1), StatFunc::fprob(2, 144, permuted.F_crit_2D(1)), 1e-12);
}

// A candidate that adds nothing to the others is dropped by the selection, but its
// intervals stay cofactors; a single candidate is kept without a test.
TEST_F(DhPairs, SelectionAmongCandidates) {
    OpenPairs s(*pop);
    s.init(0, RunSettings{});
    s.SetCofactors(0, {3});
    s.SetCofactors(1, {});
    // y1: the planted pair and (1, 5), of F 0.59 on interval 3 (dh_pairs_lm.tsv).
    s._slct_pair[0] = {ivec{1, 9}, ivec{5, 13}};
    // y2: (1, 8), of F 0.04 on the intercept.
    s._slct_pair[1] = {ivec{1}, ivec{8}};
    for (int t = 0; t < 2; ++t) {
        s._slct_pair_X[t].resize(s._slct_pair[t][0].size());
        for (std::size_t i = 0; i < s._slct_pair[t][0].size(); ++i)
            s.pair_columns(t, s._slct_pair[t][0][i], s._slct_pair[t][1][i], s._slct_pair_X[t][i]);
    }
    s.select_pairs();
    EXPECT_EQ(AsPairs(s.selected_pairs(0)), (Pairs{{9, 13}}));
    EXPECT_EQ(s.cofactor_intervals(0), (ivec{1, 3, 5, 9, 13}));
    EXPECT_EQ(AsPairs(s.selected_pairs(1)), (Pairs{{1, 8}}));
    EXPECT_EQ(s.cofactor_intervals(1), (ivec{1, 8}));
    for (int t = 0; t < 2; ++t) {
        ASSERT_EQ(s._slct_iv_X[t].size(), s.cofactor_intervals(t).size());
        for (std::size_t i = 0; i < s._slct_iv_X[t].size(); ++i) {
            dmat columns;
            s.interval_markers(t, s.cofactor_intervals(t)[i], columns);
            EXPECT_EQ(s._slct_iv_X[t][i], columns);
        }
    }
    dmat columns;
    s.pair_columns(0, 9, 13, columns);
    ASSERT_EQ(s._slct_pair_X[0].size(), 1u);
    EXPECT_EQ(s._slct_pair_X[0][0], columns);
}

struct PeakCase {
    std::string name;
    std::vector<std::tuple<int, int, double>> cells;  // the rest 0
    double crit;
    Pairs candidates;
};

class PairPeaks : public DhPairs, public ::testing::WithParamInterface<PeakCase> {};

TEST_P(PairPeaks, LargestWithinTwoIntervalsOnEachAxis) {
    const PeakCase& c = GetParam();
    OpenPairs s(*pop);
    s.init(0, RunSettings{});
    s.SetTable(0, c.cells);
    s._F_crit_2D[0] = c.crit;
    s.find_pair_peaks();
    EXPECT_EQ(AsPairs(s.selected_pairs(0)), c.candidates);
    ASSERT_EQ(s._slct_pair_X[0].size(), c.candidates.size());
    for (std::size_t i = 0; i < c.candidates.size(); ++i) {
        dmat columns;
        s.pair_columns(0, c.candidates[i].first, c.candidates[i].second, columns);
        EXPECT_EQ(s._slct_pair_X[0][i], columns);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, PairPeaks,
    ::testing::Values(
        // (2, 3) share marker 3: never a candidate, yet it shades (1, 3) beside it
        PeakCase{"adjacent_peak_shades_but_is_no_candidate", {{2, 3, 30}, {1, 3, 20}, {1, 12, 8}}, 5, {{1, 12}}},
        PeakCase{"equal_neighbours_are_both_peaks", {{1, 8, 10}, {2, 8, 10}}, 5, {{1, 8}, {2, 8}}},
        PeakCase{"critical_value_itself_qualifies", {{4, 9, 5}, {4, 13, 4.999}}, 5, {{4, 9}}},
        // interval 5 ends Chr1, 7 starts Chr2: their rows do not see each other
        PeakCase{"windows_stop_at_chromosome_ends", {{5, 9, 10}, {7, 9, 12}}, 5, {{5, 9}, {7, 9}}},
        PeakCase{"two_intervals_apart_compete", {{1, 12, 9}, {3, 12, 8}}, 5, {{1, 12}}},
        PeakCase{"three_intervals_apart_do_not", {{1, 12, 9}, {4, 12, 8}}, 5, {{1, 12}, {4, 12}}},
        PeakCase{"on_one_chromosome", {{1, 4, 9}, {2, 5, 8}}, 5, {{1, 4}}},
        PeakCase{"none_above_the_critical_value", {{1, 12, 4}, {9, 13, 4.5}}, 5, {}}),
    support::CaseNames([](const PeakCase& c) { return c.name; }));

// A population of ten lines whose map a test chooses; the calls and the trait are
// arbitrary but fixed.
std::unique_ptr<PopData<data_DH>> SmallDH(const std::vector<std::vector<double>>& map,
                                          const std::vector<std::string>& rows = {}) {
    auto pop = std::make_unique<PopData<data_DH>>(0, std::vector<int>{-1});
    pop->set_map(map);
    const int n = 10;
    std::vector<std::vector<std::string>> calls(map.size(), std::vector<std::string>(n));
    support::Lcg random(7);
    for (std::size_t c = 0; c < map.size(); ++c)
        for (int k = 0; k < n; ++k)
            for (std::size_t m = 0; m < map[c].size(); ++m) calls[c][k] += random.Uniform() < 0.5 ? 'A' : 'B';
    // rows: a chromosome's calls marker by marker, a string of n calls each
    for (std::size_t m = 0; m < rows.size(); ++m)
        for (int k = 0; k < n; ++k) calls[0][k][m] = rows[m][k];
    pop->set_calls(calls);
    pop->_pheno = {{"1.2", "3.4", "2.2", "5.1", "0.7", "4.4", "2.9", "3.3", "1.8", "6.0"}};
    return pop;
}

struct RegionCase {
    std::string name;
    Pairs selected;
    std::vector<std::tuple<int, int, double>> cells;  // the selected pairs' F among them
    Pairs region;
};

class PairRegions : public ::testing::TestWithParam<RegionCase> {};

// Chr1: intervals 1-6 at 0, 4, 8, 12, 30, 40 cM; Chr2: intervals 8-11 at 0, 20, 25, 40 cM.
// F 20 at (2, 100) degrees of freedom has P 4.9e-8, F 19.5 a P 1.4 times that.
TEST_P(PairRegions, GrowFromThePairAndStopOnePast) {
    const RegionCase& c = GetParam();
    auto pop = SmallDH({{0, 4, 8, 12, 30, 40, 50}, {0, 20, 25, 40, 60}});
    OpenPairs s(*pop);
    s.init(0, RunSettings{});
    s.SetTable(0, c.cells);
    s._df1_2D[0] = 2;
    s._df2_2D[0] = 100;
    s.SetTaggedPairs(0, c.selected);
    std::vector<mk_slct::PairLists> out(3);
    s.pair_regions(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(AsPairs(out[0]), c.region);
    // Regions do not change when asked again.
    std::vector<mk_slct::PairLists> again;
    s.pair_regions(again);
    EXPECT_EQ(again, out);
}

Pairs Rectangle(const ivec& rows, const ivec& cols) {
    Pairs out;
    for (int r : rows)
        for (int c : cols)
            if (r < c) out.emplace_back(r, c);
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Growth, PairRegions,
    ::testing::Values(
        // rows 2, 1 and 4 lie within 10 cM of interval 3, row 5 (22 cM away) is the one
        // past; column 9 is 5 cM from 10, column 8 (25 cM) and 11 (15 cM) the ones past
        RegionCase{"ten_cM_rule_and_one_past", {{3, 10}}, {{3, 10, 20}}, Rectangle({1, 2, 3, 4, 5}, {8, 9, 10, 11})},
        // interval 1 starts Chr1 and 11 ends Chr2; row 4 (12 cM) is the one past
        RegionCase{"chromosome_ends_stop_growth", {{1, 11}}, {{1, 11, 20}}, Rectangle({1, 2, 3, 4}, {10, 11})},
        // row 4 has a cell below 10 x P0, so row 5 is the one past; column 10 has one in
        // the rows of the rectangle when it is reached (rows 1-2)
        RegionCase{"ten_times_P0_carries_growth",
                   {{1, 11}},
                   {{1, 11, 20}, {4, 11, 19.5}, {2, 10, 19.5}, {5, 9, 10}},
                   Rectangle({1, 2, 3, 4, 5}, {9, 10, 11})},
        // column 10's cell lies in row 3, which the rectangle reaches only after it
        RegionCase{"cells_as_the_rectangle_stands",
                   {{1, 11}},
                   {{1, 11, 20}, {4, 11, 19.5}, {3, 10, 19.5}},
                   Rectangle({1, 2, 3, 4, 5}, {10, 11})},
        // one chromosome: cells whose row is not below their column are not listed
        RegionCase{"row_below_column_only", {{1, 4}}, {{1, 4, 20}}, Rectangle({1, 2, 3, 4}, {1, 2, 3, 4, 5})},
        RegionCase{"pairs_of_two_regions_listed_once",
                   {{1, 11}, {3, 10}},
                   {{1, 11, 20}, {3, 10, 20}},
                   Rectangle({1, 2, 3, 4, 5}, {8, 9, 10, 11})},
        RegionCase{"no_selected_pair", {}, {{1, 11, 20}}, {}}),
    support::CaseNames([](const RegionCase& c) { return c.name; }));

struct CofactorCase {
    std::string name;
    double window;
    int a, b;   // the tested pair
    ivec used;  // of the selected pairs 1 (1, 4), 2 (2, 9), 3 (7, 13), 4 (3, 12)
};

class PairCofactors : public DhPairs, public ::testing::WithParamInterface<CofactorCase> {};

TEST_P(PairCofactors, LeftOutWhenBothIntervalsAreNear) {
    const CofactorCase& c = GetParam();
    OpenPairs s(*pop);
    s.init(0, RunSettings{.test_window = c.window});
    s.SetTaggedPairs(0, {{1, 4}, {2, 9}, {7, 13}, {3, 12}});
    dmat out{dvec{99.0}};
    ASSERT_TRUE(s.pair_cofactors(0, c.a, c.b, out));
    ivec used;
    for (std::size_t j = 0; j < out.size(); j += 2) used.push_back(static_cast<int>(out[j][0]));
    EXPECT_EQ(used, c.used);
}

// Intervals of Chr1 span 10 cM each (interval i from 10(i - 1) cM), of Chr2 12 cM from
// marker 7, of Chr3 15 cM from marker 12.
INSTANTIATE_TEST_SUITE_P(
    Window, PairCofactors,
    ::testing::Values(
        // 2 shares a marker with 1, 9 is the tested 9; (3, 12): 3 lies 10 cM from 1
        CofactorCase{"both_near_left_out", 10.0, 1, 9, {1, 3, 4}},
        // (2, 9): 9 lies 12 cM from 7; (1, 4) and (3, 12): second interval elsewhere
        CofactorCase{"one_near_is_not_enough", 10.0, 2, 7, {1, 2, 3, 4}},
        CofactorCase{"same_chromosome_pair", 10.0, 1, 5, {2, 3, 4}},
        CofactorCase{"wide_window", 1000.0, 2, 9, {1, 3, 4}},
        // the tested pair's first interval on Chr2, its second on Chr1: (2, 9) crossed
        CofactorCase{"crossed_chromosomes_always_used", 1000.0, 9, 2, {1, 2, 3, 4}},
        // 2 and 3 share marker 3, 9 and 10 marker 10
        CofactorCase{"window_zero_shared_markers", 0.0, 3, 10, {1, 3, 4}},
        CofactorCase{"window_zero_no_shared_marker", 0.0, 4, 10, {1, 2, 3, 4}},
        CofactorCase{"window_past_the_distance", 11.0, 4, 10, {1, 3, 4}}),
    support::CaseNames([](const CofactorCase& c) { return c.name; }));

TEST_F(DhPairs, NoSelectedPairNoCofactors) {
    OpenPairs s(*pop);
    s.init(0, RunSettings{});
    dmat out{dvec{1.0}};
    EXPECT_FALSE(s.pair_cofactors(1, 1, 9, out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(error_text([&] { s.pair_cofactors(2, 1, 9, out); }), "Trait index out of range! mk_slct_I::pair_cofactors");
}

// A trait the engine does not map and a map of one usable interval test no pair: no
// critical value, no candidate, no pair, empty regions, a plot of zeros.
TEST(PairSelector, NothingToTestGivesNoPair) {
    auto one_interval = SmallDH({{0, 10}});
    auto dh = LoadNative(kMap, kDat);
    std::vector<scan::TraitDesign> designs{scan::TraitDesign::Of(*dh, 0, {}), scan::TraitDesign::Of(*dh, 1, {})};
    designs[0].not_mapped = "no variation: not mapped";
    struct Case {
        const data* pop;
        std::vector<scan::TraitDesign> designs;
        int trait;
    };
    for (int N : {0, 20})
        for (const Case& c : {Case{one_interval.get(), {}, 0}, Case{dh.get(), designs, 0}}) {
            mk_slct_I s(*c.pop);
            s.init(N, RunSettings{}, c.designs);
            s.interaction_analysis();
            EXPECT_EQ(s.F_crit_2D(c.trait), std::numeric_limits<double>::infinity());
            EXPECT_EQ(s.P_crit_2D(c.trait), 0.0);
            EXPECT_TRUE(s.P_2D(c.trait).empty());
            EXPECT_TRUE(s.permu_max_2D(c.trait).empty());
            EXPECT_EQ(s.df1_2D(c.trait), 0.0);
            EXPECT_TRUE(s.selected_pairs(c.trait)[0].empty());
            std::vector<mk_slct::PairLists> regions;
            s.pair_regions(regions);
            EXPECT_EQ(regions.size(), static_cast<std::size_t>(s.trait_num()));
            EXPECT_TRUE(regions[c.trait][0].empty());
            dmat out;
            EXPECT_FALSE(s.pair_cofactors(c.trait, 1, 1, out));
        }
    // The mapped trait beside the unmapped one is tested.
    mk_slct_I s(*dh);
    s.init(0, RunSettings{}, designs);
    s.interaction_analysis();
    EXPECT_GT(s.F_2D(1, 0, 11), 0.0);
    EXPECT_EQ(s.df2_2D(1), 144.0);

    mk_slct_I one(*one_interval);
    one.init(0, RunSettings{});
    one.interaction_analysis();
    std::ostringstream os;
    one.write_plot(0, os, 2);
    EXPECT_NE(os.str().find("_plot_interval_interaction\n_critical_value inf\n0.00 ;\n\n"), std::string::npos);
}

// Markers 3 and 4 have the same calls: the right markers of (2, 3), the last pair
// tested, give a product of 1, the intercept again, so one column enters. The trait's
// degrees of freedom are those of a two-column test all the same.
TEST(PairSelector, DegreesOfFreedomOfTheWidestTest) {
    auto pop = SmallDH({{0, 10, 20, 30}}, {"ABABBAABBA", "AABBABABAB", "ABBBAABAAB", "ABBBAABAAB"});
    for (int N : {0, 20}) {
        OpenPairs s(*pop);
        s.init(N, RunSettings{});
        s.scan_pairs();
        EXPECT_EQ(s.df1_2D(0), 2.0) << "N " << N;
        EXPECT_EQ(s.df2_2D(0), 7.0) << "N " << N;
        s.pair_critical_values();
        EXPECT_NEAR(StatFunc::fprob(2, 7, s.F_crit_2D(0)), s.P_crit_2D(0), 1e-6 * s.P_crit_2D(0)) << "N " << N;
    }
}

TEST(PairSelector, PlotBlockLayout) {
    auto pop = SmallDH({{0, 10, 20}, {0, 10}});
    OpenPairs s(*pop);
    s.init(0, RunSettings{});
    ASSERT_EQ(s._intv, (ivec{1, 2, 4}));
    s._F_1D[0] = {3.1, 12.55, 0.42};
    s._F_crit_1D[0] = 11.87;
    s.SetTable(0, {{1, 2, 2.31}, {1, 4, 17.8}, {2, 4, 4.02}});
    s._F_crit_2D[0] = 15.2;
    std::ostringstream os;
    s.write_plot(0, os, 2);
    EXPECT_EQ(os.str(),
              "_plot_interval\n_critical_value 11.87\n_interval 1 2 4 ;\n3.10 12.55 0.42 ;\n\n"
              "_plot_interval_interaction\n_critical_value 15.20\n"
              "0.00 2.31 17.80 ;\n0.00 0.00 4.02 ;\n0.00 0.00 0.00 ;\n\n");
}

// The pair table of 2000 usable intervals (1999000 pairs: F and P of each, 30.5 MB) in
// a process limited to 16 MB more than it holds is refused before anything is made;
// one of 20 intervals fits. In a child process, so the limit stays there.
TEST(PairSelector, PairTableLargerThanMemoryIsRefused) {
    std::vector<double> large(2001), small(21);
    for (std::size_t m = 0; m < large.size(); ++m) large[m] = 0.01 * static_cast<double>(m);
    for (std::size_t m = 0; m < small.size(); ++m) small[m] = static_cast<double>(m);
    auto big = SmallDH({large});
    auto fits = SmallDH({small});
    EXPECT_EXIT(
        {
            if (!support::LimitAddressSpace(16.0 * (1 << 20))) std::exit(2);
            const std::string refused = error_text([&] { mk_slct_I(*big).require(0, {10}); });
            const std::string passed = error_text([&] { mk_slct_I(*fits).require(0, {10}); });
            std::cerr << refused << " <end>" << passed;
            std::exit(passed.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        R"(The interval pair selection of 1999000 pairs of marker intervals for 1 trait needs 30\.[0-9] MB of )"
        R"(memory, more than this machine has available \([0-9.]+ [kM]B\); seek the pairs among the QTL )"
        R"(instead \("_2D_scan" no, "-2d 0"\)\. <end>)");
}

}  // namespace
