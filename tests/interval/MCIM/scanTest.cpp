// The one-dimensional interval scan and its critical values: the F profile against
// R/qtl's Haley-Knott scan (tests/fixtures/interval/bc_hk_rqtl.tsv), the permutation
// path against the plain one, thread counts, the walk's positions, the degrees of
// freedom a critical value is taken at, and the permutation count the level needs.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <utility>

#include "data/PopData.h"
#include "data/data_BC.h"
#include "interval/IntervalTestData.h"
#include "numeric/StatFunc.h"
#include "support/CaseName.h"
#include "support/ErrorText.h"
#include "support/Lcg.h"
#include "support/TextFile.h"

namespace {

// R/qtl's F of both traits at (chromosome from 1, cM from its start).
std::map<std::pair<int, int>, std::pair<double, double>> RqtlProfile() {
    std::ifstream in(KELS_FIXTURES "/interval/bc_hk_rqtl.tsv");
    std::string line;
    std::getline(in, line);  // comment
    std::getline(in, line);  // header
    std::map<std::pair<int, int>, std::pair<double, double>> rows;
    int chr = 0;
    double pos = 0, lod_y = 0, F_y = 0, lod_z = 0, F_z = 0;
    while (in >> chr >> pos >> lod_y >> F_y >> lod_z >> F_z) rows[{chr, static_cast<int>(pos)}] = {F_y, F_z};
    return rows;
}

TEST(IntervalScan, FProfileMatchesRqtlHaleyKnottAtEveryPosition) {
    const auto d = LoadNative(kBcMap, kBcDat);
    auto engine = ScanWithoutCofactors(*d, 0);
    engine->GenomeScan1D();
    const auto rqtl = RqtlProfile();
    // Chr1 50 cM, Chr2 40 cM and Chr3 20 cM, one position per cM; the last marker of a
    // chromosome is no test position.
    ASSERT_EQ(engine->_F_1D[0].size(), 110u);
    for (int t = 0; t < 2; ++t)
        for (std::size_t k = 0; k < engine->_F_1D[t].size(); ++k) {
            const auto place = ScanPlace(*engine, *d, t, k);
            const auto row = rqtl.find(place);
            ASSERT_NE(row, rqtl.end()) << "position " << place.second;
            const double F = t == 0 ? row->second.first : row->second.second;
            EXPECT_NEAR(engine->_F_1D[t][k], F, 1e-6 * std::max(1.0, F)) << "trait " << t << " at " << place.second;
            EXPECT_NEAR(engine->_P_1D[t][k], StatFunc::fprob(1, 98, F), 1e-7);
        }
    for (const auto& df : engine->_df_1D) {
        EXPECT_EQ(df[0], 1.0);
        EXPECT_EQ(df[1], 98.0);
    }
}

TEST(IntervalScan, DoubledHaploidsGiveTheBackcrossProfile) {
    const auto bc = LoadNative(kBcMap, kBcDat);
    const auto dh = LoadNative(kBcMap, kDhDat);
    auto a = ScanWithoutCofactors(*bc, 0);
    auto b = ScanWithoutCofactors(*dh, 0);
    a->GenomeScan1D();
    b->GenomeScan1D();
    ASSERT_EQ(a->_F_1D[0].size(), b->_F_1D[0].size());
    for (std::size_t k = 0; k < a->_F_1D[0].size(); ++k) EXPECT_NEAR(a->_F_1D[0][k], b->_F_1D[0][k], 1e-9);
}

// With permutations the observed F is the F without them, the trait keeps no P-values
// and every permutation's largest F is at least its value at any one position.
TEST(IntervalScan, PermutationPathObservesThePlainF) {
    const auto d = LoadNative(kBcMap, kBcDat);
    auto plain = ScanWithoutCofactors(*d, 0);
    auto permu = ScanWithoutCofactors(*d, 40);
    plain->GenomeScan1D();
    permu->GenomeScan1D();
    for (int t = 0; t < 2; ++t) {
        ASSERT_EQ(permu->_F_1D[t].size(), plain->_F_1D[t].size());
        for (std::size_t k = 0; k < plain->_F_1D[t].size(); ++k)
            EXPECT_NEAR(permu->_F_1D[t][k], plain->_F_1D[t][k], 1e-9 * std::max(1.0, plain->_F_1D[t][k]));
        EXPECT_TRUE(permu->_P_1D.empty());
        ASSERT_EQ(permu->_permu_max_1D[t].size(), 40u);
        EXPECT_GT(*std::min_element(permu->_permu_max_1D[t].begin(), permu->_permu_max_1D[t].end()), 0.0);
        EXPECT_EQ(permu->_df_1D[t][0], 1.0);
        EXPECT_EQ(permu->_df_1D[t][1], 98.0);
    }
}

// The whole search with the selector's cofactors, so the backgrounds differ by interval.
TEST(IntervalScan, ResultsDoNotDependOnTheThreadCount) {
    const auto d = LoadNative(kBcMap, kBcDat);
    const int threads = omp_get_max_threads();
    auto run = [&](int n) {
        omp_set_num_threads(n);
        auto engine = std::make_unique<MCIM>(*d, kIntervalSettings, std::make_unique<mk_slct>(*d));
        engine->InitTraits(60);
        engine->Search1D();
        return engine;
    };
    const auto one = run(1);
    const auto many = run(std::max(3, threads));
    omp_set_num_threads(threads);
    EXPECT_EQ(one->_F_1D, many->_F_1D);
    EXPECT_EQ(one->_permu_max_1D, many->_permu_max_1D);
    EXPECT_EQ(one->_df_1D, many->_df_1D);
    EXPECT_EQ(one->_qtl_interval, many->_qtl_interval);
    EXPECT_EQ(one->_qtl_pos, many->_qtl_pos);
}

// ---- the walk ----

struct WalkCase {
    std::string name;
    double length, step;
    dvec positions;
};

class IntervalWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(IntervalWalk, TestsMultiplesOfTheStepBelowTheRightMarker) {
    const WalkCase& c = GetParam();
    PopData<data_BC> d(2);
    d.set_map({{0.0, c.length}});
    MCIM engine(d, IntervalSettings([&](RunSettings& s) { s.walk_speed = c.step; }), nullptr);
    EXPECT_EQ(engine.ScanPositions(1), c.positions);
}

INSTANTIATE_TEST_SUITE_P(
    Walk, IntervalWalk,
    ::testing::Values(WalkCase{"ten_cM_step_1", 10, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
                      WalkCase{"shorter_than_the_step", 0.5, 1, {0}},
                      WalkCase{"zero_length", 0, 1, {}},
                      // ten steps of 0.1 add up to 0.9999999999999999: the right marker is not tested again
                      WalkCase{"one_cM_step_0_1", 1, 0.1, {0, 0.1, 0.2, 0.30000000000000004, 0.4, 0.5,
                                                           0.6000000000000001, 0.7000000000000001, 0.8, 0.9}},
                      WalkCase{"ten_cM_step_3", 10, 3, {0, 3, 6, 9}},
                      WalkCase{"nine_cM_step_3", 9, 3, {0, 3, 6}}),
    support::CaseNames([](const WalkCase& c) { return c.name; }));

// ---- degrees of freedom and critical values ----

// The last interval has length 0: no test runs on it, and the trait's degrees of
// freedom still come from a test that ran. (The readers lay two markers at one place
// 0.0001 cM apart; a population object can hold them at one place.)
TEST(IntervalCritical, ZeroLengthLastIntervalLeavesTheDegreesOfFreedom) {
    PopData<data_BC> pop(2);
    pop.set_map({{0, 10, 20, 20}});
    support::Lcg lcg(22);
    std::vector<std::string> calls;
    for (int k = 0; k < 12; ++k) {
        std::string c;
        for (int m = 0; m < 4; ++m) c += lcg.Uniform() < 0.5 ? 'A' : 'H';
        calls.push_back(c);
    }
    pop.set_calls({calls}, "AHBCD");
    pop.AddCoeff();
    pop._pheno = {{"1", "2.5", "3", "4.5", "0.5", "2", "3.5", "1", "4", "2.2", "3.3", "0.1"}};
    std::unique_ptr<MCIM> engine;
    ASSERT_EQ(error_text([&] { engine = ScanWithoutCofactors(pop, 0); }), "");
    ASSERT_EQ(engine->_usable_iv, (ivec{1, 2, 3}));
    ASSERT_EQ(error_text([&] { engine->GenomeScan1D(); }), "");
    engine->CriticalValue();
    EXPECT_EQ(engine->_F_1D[0].size(), 20u);
    EXPECT_EQ(engine->_grid_interval_1D[0].back(), 2);
    EXPECT_EQ(engine->_df_1D[0][0], 1.0);
    EXPECT_EQ(engine->_df_1D[0][1], 10.0);
    // The critical value is taken at those degrees of freedom: the F of the cut-off,
    // or, where no q-value passes (so in these 12 lines), none at all.
    dvec sorted = engine->_P_1D[0], q;
    double fdr = 0.0;
    StatFunc::fdr_cutoff(sorted, q, 0.05, fdr);
    if (q.front() >= 0.05) {
        EXPECT_EQ(engine->_P_crit[0], 0.0);
        EXPECT_TRUE(std::isinf(engine->_F_crit[0]));
    } else {
        EXPECT_NEAR(StatFunc::fprob(1, 10, engine->_F_crit[0]), engine->_P_crit[0], 1e-6 * engine->_P_crit[0]);
    }
}

// The critical F from a fixed list of maxima: k = trunc((1 - level) N), the mean of the
// k-th and (k+1)-th smallest; its P at the trait's degrees of freedom.
struct MaximaCase {
    std::string name;
    int N;
    double level, F;
};

class PermutationCritical : public ::testing::TestWithParam<MaximaCase> {};

TEST_P(PermutationCritical, MeanOfTheTwoOrderStatistics) {
    const MaximaCase& c = GetParam();
    PopData<data_BC> d(2);
    d.set_map({{0.0, 10.0}});
    MCIM engine(d, IntervalSettings([&](RunSettings& s) { s.SL_QTL = c.level; }), nullptr);
    engine._trait_num = 1;
    engine._design.resize(1);  // a trait that is mapped
    engine._PermuTimes = c.N;
    // The maxima 1 .. N, out of order.
    dvec maxima(static_cast<std::size_t>(c.N));
    for (int i = 0; i < c.N; ++i) maxima[static_cast<std::size_t>(i)] = (i * 7 % c.N) + 1.0;
    engine._permu_max_1D = {maxima};
    engine._df_1D = {{1.0, 98.0}};
    engine.CriticalValue();
    EXPECT_EQ(engine._F_crit[0], c.F);
    EXPECT_NEAR(engine._P_crit[0], StatFunc::fprob(1, 98, c.F), 1e-12);
    EXPECT_TRUE(std::is_sorted(engine._permu_max_1D[0].begin(), engine._permu_max_1D[0].end()));
}

INSTANTIATE_TEST_SUITE_P(Maxima, PermutationCritical,
                         ::testing::Values(MaximaCase{"N20_level_5pc", 20, 0.05, 19.5},  // k = 19
                                           MaximaCase{"N20_level_10pc", 20, 0.10, 18.5},  // k = 18
                                           MaximaCase{"N50_level_5pc", 50, 0.05, 47.5},  // k = 47
                                           MaximaCase{"N2_level_5pc", 2, 0.05, 1.5}),    // k = 1
                         support::CaseNames([](const MaximaCase& c) { return c.name; }));

// Without permutations: the false-discovery-rate cut-off of the trait's P-values (which
// keep their scan order) and the F whose upper tail it is.
TEST(IntervalCritical, FalseDiscoveryRateRuleWithoutPermutations) {
    const auto d = LoadNative(kBcMap, kBcDat);
    auto engine = ScanWithoutCofactors(*d, 0);
    engine->GenomeScan1D();
    const dmat P = engine->_P_1D;
    engine->CriticalValue();
    EXPECT_EQ(engine->_P_1D, P);
    for (int t = 0; t < 2; ++t) {
        dvec sorted = P[t], q;
        double fdr = 0;
        const double cut = StatFunc::fdr_cutoff(sorted, q, 0.05, fdr);
        if (q.front() >= 0.05) {  // no q-value passes: nothing to declare
            EXPECT_EQ(engine->_P_crit[t], 0.0) << t;
            EXPECT_TRUE(std::isinf(engine->_F_crit[t])) << t;
            continue;
        }
        EXPECT_EQ(engine->_P_crit[t], cut);
        EXPECT_NEAR(StatFunc::fprob(1, 98, engine->_F_crit[t]), engine->_P_crit[t], 1e-6 * engine->_P_crit[t]);
    }
    // Trait y's QTL pass the cut-off, trait z's largest F does not.
    EXPECT_GT(*std::max_element(engine->_F_1D[0].begin(), engine->_F_1D[0].end()), engine->_F_crit[0]);
    EXPECT_LT(*std::max_element(engine->_F_1D[1].begin(), engine->_F_1D[1].end()), engine->_F_crit[1]);
}

// A permutation count the level cannot use is refused before any work, naming the
// smallest count that works; a negative count is no count.
struct CountCase {
    std::string name;
    int N;
    double level;
    std::string message;  // "" when the count is taken
    int taken;
};

class PermutationCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(PermutationCount, RefusedWithTheSmallestWorkingCount) {
    const CountCase& c = GetParam();
    const auto d = LoadNative(kBcMap, kBcDat);
    MCIM engine(*d, IntervalSettings([&](RunSettings& s) { s.SL_QTL = c.level; }), std::make_unique<mk_slct>(*d));
    const std::string text = error_text([&] { engine.InitTraits(c.N); });
    if (c.message.empty()) {
        EXPECT_EQ(text, "");
        EXPECT_EQ(engine._PermuTimes, c.taken);
    } else {
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Counts, PermutationCount,
    ::testing::Values(CountCase{"one_at_5pc", 1, 0.05, "set \"_Permutation_times\" to at least 2", 0},
                      CountCase{"two_at_60pc", 2, 0.6, "set \"_Permutation_times\" to at least 3", 0},
                      CountCase{"level_zero", 100, 0.0, "the level must lie between 0 and 1!", 0},
                      CountCase{"two_at_5pc", 2, 0.05, "", 2},
                      CountCase{"negative_is_none", -7, 0.05, "", 0},
                      CountCase{"zero_is_none", 0, 0.0, "", 0}),
    support::CaseNames([](const CountCase& c) { return c.name; }));

// A negative count runs the whole search without permutations: P-values per position,
// no maxima, critical values by the false-discovery-rate rule.
TEST(IntervalCritical, NegativeCountSearchesWithoutPermutations) {
    const auto d = LoadNative(kBcMap, kBcDat);
    MCIM engine(*d, kIntervalSettings, std::make_unique<mk_slct>(*d));
    engine.InitTraits(-3);
    engine.Search1D();
    EXPECT_TRUE(engine._permu_max_1D.empty());
    ASSERT_EQ(engine._P_1D.size(), 2u);
    EXPECT_EQ(engine._P_1D[0].size(), engine._F_1D[0].size());
    EXPECT_TRUE(std::isfinite(engine._F_crit[0]));
}

}  // namespace
