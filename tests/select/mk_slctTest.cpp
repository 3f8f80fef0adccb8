// The cofactor selector on a simulated backcross with known QTL (tests/fixtures/select/
// bc_cofactors.*): interval F values against R's lm, permutation maxima against a brute
// force over the permuted trait, critical values, peaks, the cofactors kept for a tested
// interval and the plot block.
#include "select/mk_slct.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "data/PopData.h"
#include "data/data_BC.h"
#include "ftest/Hend3_ST.h"
#include "numeric/StatFunc.h"
#include "select/PermutedMaxima.h"
#include "select/SelectTestData.h"
#include "support/CaseName.h"
#include "support/ErrorText.h"

namespace {

const std::string kMap = KELS_FIXTURES "/select/bc_cofactors.map";
const std::string kDat = KELS_FIXTURES "/select/bc_cofactors.dat";
// Chr1: markers 1-6 at 0, 10, .., 50 cM; Chr2: 7-11 at 0, 12, .., 48; Chr3: 12-15 at 0,
// 20, 20, 40.
const ivec kUsable{1, 2, 3, 4, 5, 7, 8, 9, 10, 12, 13, 14};

// One row of bc_cofactors_lm.tsv: R's anova of lm(y ~ 1) and lm(y ~ aL + aR).
struct LmRow {
    int trait, interval;
    double F, P, df1, df2;
};

std::vector<LmRow> LmRows() {
    std::ifstream in(KELS_FIXTURES "/select/bc_cofactors_lm.tsv");
    std::string line;
    std::getline(in, line);  // comment
    std::getline(in, line);  // header
    std::vector<LmRow> rows;
    for (LmRow r{}; in >> r.trait >> r.interval >> r.F >> r.P >> r.df1 >> r.df2;) rows.push_back(r);
    return rows;
}

int Position(int interval) {
    return static_cast<int>(std::find(kUsable.begin(), kUsable.end(), interval) - kUsable.begin());
}

class BcSelector : public ::testing::Test {
protected:
    void Select(mk_slct& s, int permutations) {
        s.init(permutations, RunSettings{});
        s.scan();
        s.critical_values();
        s.find_peaks();
        s.select_cofactors();
    }

    std::unique_ptr<data> pop = LoadNative(kMap, kDat);
};

TEST_F(BcSelector, UsableIntervalsStopAtChromosomeEnds) {
    mk_slct s(*pop);
    s.init(0, RunSettings{});
    ivec out{99, 98};
    s.usable_intervals(out);
    EXPECT_EQ(out, kUsable);
}

// The readers refuse a chromosome of one marker; a population that has one gets no
// interval there.
TEST(Selector, SingleMarkerChromosomeHasNoInterval) {
    PopData<data_BC> pop(2);
    pop.set_map({{0, 10}, {5}, {0, 10, 20}});
    pop.set_calls({{"AH", "HA", "AA", "HH"}, {"A", "H", "A", "H"}, {"AAH", "HHA", "AHA", "HAH"}}, "AHBCD");
    pop._pheno = {{"1", "2.5", "3", "4.5"}};
    mk_slct s(pop);
    s.init(0, RunSettings{});
    ivec out;
    s.usable_intervals(out);
    EXPECT_EQ(out, (ivec{1, 4, 5}));
    s.scan();
    EXPECT_EQ(s.F_1D(0).size(), 3u);
}

// Without permutations and with them, the F of every interval is the F of its two
// flanking-marker columns added to the intercept, as R's lm gives it; the zero-length
// interval 13 has two equal columns and one degree of freedom.
TEST_F(BcSelector, IntervalFMatchesLinearModelOnFlankingMarkers) {
    const auto rows = LmRows();
    ASSERT_EQ(rows.size(), 2 * kUsable.size());
    for (int N : {0, 30}) {
        mk_slct s(*pop);
        s.init(N, RunSettings{});
        s.scan();
        for (const LmRow& r : rows) {
            const int k = Position(r.interval);
            EXPECT_NEAR(s.F_1D(r.trait)[k], r.F, 1e-9 * r.F) << "N " << N << " trait " << r.trait << " interval " << r.interval;
            if (N == 0) {
                EXPECT_NEAR(s.P_1D(r.trait)[k], r.P, 1e-7 * r.P) << "trait " << r.trait << " interval " << r.interval;
            }
        }
        // The trait's degrees of freedom are those of a two-column test (y2 has four
        // values missing).
        EXPECT_EQ(s.df1_1D(0), 2.0);
        EXPECT_EQ(s.df2_1D(0), 117.0);
        EXPECT_EQ(s.df1_1D(1), 2.0);
        EXPECT_EQ(s.df2_1D(1), 113.0);
        EXPECT_EQ(s.P_1D(0).empty(), N > 0);
        EXPECT_EQ(s.permu_max_1D(0).size(), static_cast<std::size_t>(N));
    }
}

TEST_F(BcSelector, PermutationMaximaAreThoseOfThePermutedTrait) {
    const int N = 25;
    mk_slct s(*pop);
    s.init(N, RunSettings{});
    s.scan();
    for (int t = 0; t < 2; ++t) ExpectPermutationMaxima(s, *pop, t, N);
}

TEST_F(BcSelector, PermutationScanIsTheSameOnAnyNumberOfThreads) {
    const int saved = omp_get_max_threads();
    std::vector<dvec> F, maxima;
    for (int threads : {1, 3, 4}) {
        omp_set_num_threads(threads);
        mk_slct s(*pop);
        s.init(40, RunSettings{});
        s.scan();
        F.push_back(s.F_1D(0));
        maxima.push_back(s.permu_max_1D(0));
    }
    omp_set_num_threads(saved);
    for (std::size_t i = 1; i < F.size(); ++i) {
        EXPECT_EQ(F[i], F[0]);
        EXPECT_EQ(maxima[i], maxima[0]);
    }
}

// y1 has QTL in interval 3 (Chr1 25 cM) and interval 9 (Chr2 30 cM), where R's F peaks;
// y2 has one at Chr3 10 cM (interval 12), and its largest F is that of the zero-length
// interval 13 beside it.
TEST_F(BcSelector, SelectsTheIntervalsOfThePlantedQtl) {
    for (int N : {0, 200}) {
        mk_slct s(*pop);
        Select(s, N);
        EXPECT_EQ(s.cofactor_intervals(0), (ivec{3, 9})) << "N " << N;
        EXPECT_EQ(s.cofactor_intervals(1), (ivec{13})) << "N " << N;
    }
}

// The engine's designs: a trait it does not map gets no test, no critical value and no
// cofactor, and the other trait is selected as with the selector's own designs.
TEST_F(BcSelector, TraitTheEngineDoesNotMapGetsNoTestAndNoCofactor) {
    std::vector<scan::TraitDesign> designs{scan::TraitDesign::Of(*pop, 0, {}), scan::TraitDesign::Of(*pop, 1, {})};
    designs[0].not_mapped = "no variation: not mapped";
    mk_slct s(*pop);
    s.init(200, RunSettings{}, designs);
    s.scan();
    s.critical_values();
    s.find_peaks();
    s.select_cofactors();
    EXPECT_EQ(s.F_1D(0), dvec(kUsable.size(), 0.0));
    EXPECT_TRUE(s.permu_max_1D(0).empty());
    EXPECT_EQ(s.F_crit_1D(0), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(s.cofactor_intervals(0).empty());
    dmat columns;
    EXPECT_FALSE(s.get_cofactors(0, 3, columns));
    EXPECT_EQ(s.cofactor_intervals(1), (ivec{13}));
}

// The false-discovery-rate threshold: the cut-off of the trait's P-values (the list
// keeps its test order) and the F whose upper tail it is at the trait's degrees of
// freedom.
TEST_F(BcSelector, CriticalValueByFalseDiscoveryRate) {
    mk_slct s(*pop);
    s.init(0, RunSettings{});
    s.scan();
    std::vector<dvec> P{s.P_1D(0), s.P_1D(1)};
    s.critical_values();
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(s.P_1D(t), P[t]);
        dvec copy = P[t], q;
        double fdr = 0.0;
        EXPECT_DOUBLE_EQ(s.P_crit_1D(t), StatFunc::fdr_cutoff(copy, q, 0.05, fdr));
        EXPECT_NEAR(StatFunc::fprob(2, t == 0 ? 117 : 113, s.F_crit_1D(t)), s.P_crit_1D(t), 1e-6 * s.P_crit_1D(t));
    }
}

// A negative count is no permutation at all: the threshold comes from the
// false-discovery-rate rule and no permutation object is prepared.
TEST_F(BcSelector, NegativePermutationCountBehavesAsZero) {
    mk_slct zero(*pop), negative(*pop);
    Select(zero, 0);
    Select(negative, -7);
    EXPECT_EQ(negative.permutations(), 0);
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(negative.F_1D(t), zero.F_1D(t));
        EXPECT_EQ(negative.P_1D(t), zero.P_1D(t));
        EXPECT_TRUE(negative.permu_max_1D(t).empty());
        EXPECT_EQ(negative.F_crit_1D(t), zero.F_crit_1D(t));
        EXPECT_EQ(negative.cofactor_intervals(t), zero.cofactor_intervals(t));
    }
}

struct CountCase {
    int N;
    double level;
    std::string message;  // empty: accepted
};

class PermutationCount : public BcSelector, public ::testing::WithParamInterface<CountCase> {};

// k = trunc((1 - level) N) must lie in 1 .. N - 1; the count is refused before any test.
TEST_P(PermutationCount, TooFewAreRefusedBeforeTheScan) {
    const CountCase& c = GetParam();
    mk_slct s(*pop);
    EXPECT_EQ(error_text([&] { s.init(c.N, RunSettings{.SL_marker = c.level}); }), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, PermutationCount,
    ::testing::Values(
        CountCase{1, 0.05,
                  "1 permutations are too few for the significance level 0.05: set \"_Permutation_times\" to "
                  "at least 2 (or to 0 for the false-discovery-rate threshold)!"},
        CountCase{2, 0.05, ""},
        CountCase{3, 0.75,
                  "3 permutations are too few for the significance level 0.75: set \"_Permutation_times\" to "
                  "at least 4 (or to 0 for the false-discovery-rate threshold)!"},
        CountCase{4, 0.75, ""},
        CountCase{0, 0.75, ""},
        CountCase{100, 1.0, "100 permutations are too few for the significance level 1: the level must lie "
                            "between 0 and 1!"}),
    support::CaseNames([](const CountCase& c) { return support::Label("N", c.N, "level", c.level); }));

struct MaximaCase {
    int N;
    double level, df1, df2;
    double F, P;  // P: R's pf(F, df1, df2, lower.tail = FALSE)
};

class CriticalFromMaxima : public BcSelector, public ::testing::WithParamInterface<MaximaCase> {};

// The maxima 1 .. N in a shuffled order: the critical F is the mean of the k-th and
// (k+1)-th smallest, k = trunc((1 - level) N), and the critical P its upper tail.
TEST_P(CriticalFromMaxima, MeanOfTheTwoOrderStatistics) {
    const MaximaCase& c = GetParam();
    OpenSelector<mk_slct> s(*pop);
    s.init(c.N, RunSettings{.SL_marker = c.level});
    dvec maxima;
    for (int i = 0; i < c.N; ++i) maxima.push_back(static_cast<double>((i * 7) % c.N + 1));
    s._permu_max_1D.assign(2, maxima);
    s._df1_1D.assign(2, c.df1);
    s._df2_1D.assign(2, c.df2);
    s.critical_values();
    EXPECT_DOUBLE_EQ(s.F_crit_1D(0), c.F);
    EXPECT_NEAR(s.P_crit_1D(0), c.P, 1e-6 * c.P);
}

INSTANTIATE_TEST_SUITE_P(R, CriticalFromMaxima,
                         ::testing::Values(MaximaCase{20, 0.05, 2, 117, 19.5, 4.91002731792526e-08},
                                           MaximaCase{50, 0.1, 2, 117, 45.5, 2.41083682627723e-15},
                                           MaximaCase{10, 0.25, 4, 60, 7.5, 5.73660455593126e-05}),
                         support::CaseNames([](const MaximaCase& c) { return support::Label("N", c.N, "level", c.level); }));

struct PeakCase {
    std::string name;
    dvec F;  // one per usable interval: Chr1 1-5, Chr2 7-10, Chr3 12-14
    double crit;
    ivec peaks;
};

class Peaks : public BcSelector, public ::testing::WithParamInterface<PeakCase> {};

TEST_P(Peaks, LargestWithinTwoIntervalsOnTheChromosome) {
    const PeakCase& c = GetParam();
    OpenSelector<mk_slct> s(*pop);
    s.init(0, RunSettings{});
    s._F_1D[0] = c.F;
    s._F_crit_1D[0] = c.crit;
    s.find_peaks();
    EXPECT_EQ(s.cofactor_intervals(0), c.peaks);
    ASSERT_EQ(s._slct_iv_X[0].size(), c.peaks.size());
    for (std::size_t i = 0; i < c.peaks.size(); ++i) {
        dmat cols;
        s.interval_markers(0, c.peaks[i], cols);
        EXPECT_EQ(s._slct_iv_X[0][i], cols);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, Peaks,
    ::testing::Values(
        PeakCase{"equal_neighbours_are_both_peaks", {1, 5, 5, 1, 1, 0, 0, 0, 0, 0, 0, 0}, 3, {2, 3}},
        PeakCase{"critical_value_itself_qualifies", {1, 3, 1, 1, 1, 0, 0, 0, 0, 0, 0, 2.999}, 3, {2}},
        PeakCase{"windows_stop_at_chromosome_ends", {1, 1, 1, 1, 6, 9, 1, 1, 1, 7, 1, 1}, 3, {5, 7, 12}},
        PeakCase{"two_intervals_apart_compete", {9, 1, 8, 1, 1, 0, 0, 0, 0, 0, 0, 0}, 3, {1}},
        PeakCase{"three_intervals_apart_do_not", {9, 1, 1, 8, 1, 0, 0, 0, 0, 0, 0, 0}, 3, {1, 4}},
        PeakCase{"last_interval_of_a_chromosome", {0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 5, 6}, 3, {14}},
        PeakCase{"none_above_the_critical_value", {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}, 3, {}}),
    support::CaseNames([](const PeakCase& c) { return c.name; }));

// Intervals 2 and 3 share marker 3: once interval 3 is in, interval 2 adds marker 2 only,
// with P 0.741 (R: anova of y1 on markers 3 and 4 against markers 2, 3 and 4), far above
// the level 1 - 0.95^(1/2) = 0.0253 of two candidates.
TEST_F(BcSelector, SelectionDropsAPeakThatAddsNothing) {
    OpenSelector<mk_slct> s(*pop);
    s.init(0, RunSettings{});
    s._F_1D[0] = {0, 5, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    s._F_crit_1D[0] = 1;
    s._F_crit_1D[1] = 1;
    s.find_peaks();
    ASSERT_EQ(s.cofactor_intervals(0), (ivec{2, 3}));
    s.select_cofactors();
    EXPECT_EQ(s.cofactor_intervals(0), (ivec{3}));
    ASSERT_EQ(s._slct_iv_X[0].size(), 1u);
    dmat columns;
    s.interval_markers(0, 3, columns);
    EXPECT_EQ(s._slct_iv_X[0][0], columns);
}

TEST_F(BcSelector, SinglePeakStaysWithoutTestAndNoPeakGivesNoCofactor) {
    OpenSelector<mk_slct> s(*pop);
    s.init(0, RunSettings{});
    s._F_1D[0] = {0, 0, 0, 0, 0, 0, 0, 0.5, 0, 0, 0, 0};  // far below any test's level
    s._F_1D[1] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    s._F_crit_1D = {0.5, 1.0};
    s.find_peaks();
    s.select_cofactors();
    EXPECT_EQ(s.cofactor_intervals(0), (ivec{9}));
    EXPECT_EQ(s.cofactor_intervals(1), ivec{});

    dmat out{dvec{1.0}};
    EXPECT_FALSE(s.get_cofactors(1, 1, out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(s.get_cofactors(0, 1, out));
    EXPECT_EQ(out.size(), 2u);
}

struct CofactorCase {
    std::string name;
    double window;
    int tested;
    ivec used;  // of the cofactor intervals 1, 2, 3, 4, 7, 12, 14
};

class Cofactors : public BcSelector, public ::testing::WithParamInterface<CofactorCase> {};

// Each cofactor's columns are tagged with its interval id so the used ones can be read
// back from the list.
TEST_P(Cofactors, NearOnesAreLeftOut) {
    const CofactorCase& c = GetParam();
    OpenSelector<mk_slct> s(*pop);
    s.init(0, RunSettings{.test_window = c.window});
    s._slct_iv[0] = {1, 2, 3, 4, 7, 12, 14};
    s._slct_iv_X[0].clear();
    for (int m : s._slct_iv[0]) s._slct_iv_X[0].push_back(dmat{dvec{double(m)}, dvec{-double(m)}});
    dmat out;
    ASSERT_TRUE(s.get_cofactors(0, c.tested, out));
    ivec used;
    for (std::size_t j = 0; j < out.size(); j += 2) used.push_back(static_cast<int>(out[j][0]));
    EXPECT_EQ(used, c.used);
}

INSTANTIATE_TEST_SUITE_P(
    Window, Cofactors,
    ::testing::Values(
        // interval 1 spans 0-10 cM: 2 shares marker 2, 3 (20-30) is 10 cM away, which is not
        // below the window; 4 is 20 cM away
        CofactorCase{"same_and_adjacent_left_out_at_ten", 10.0, 1, {3, 4, 7, 12, 14}},
        CofactorCase{"window_eleven_takes_the_next_too", 11.0, 1, {4, 7, 12, 14}},
        CofactorCase{"window_zero_leaves_out_shared_markers", 0.0, 1, {3, 4, 7, 12, 14}},
        CofactorCase{"other_chromosomes_always_used", 1000.0, 7, {1, 2, 3, 4, 12, 14}},
        // interval 12 spans 0-20 cM, 14 spans 20-40 cM from another marker at 20 cM, which
        // the map reader keeps 0.0001 cM apart from the first
        CofactorCase{"markers_read_at_one_place_are_apart", 0.0, 12, {1, 2, 3, 4, 7, 14}},
        CofactorCase{"markers_read_at_one_place_are_near", 0.001, 12, {1, 2, 3, 4, 7}},
        CofactorCase{"zero_length_interval_is_near_both_neighbours", 0.0, 13, {1, 2, 3, 4, 7}}),
    support::CaseNames([](const CofactorCase& c) { return c.name; }));

TEST_F(BcSelector, PlotBlockLayout) {
    OpenSelector<mk_slct> s(*pop);
    s._design.resize(1);
    s._intv = {1, 2, 4};
    s._F_1D = {{3.1, 12.55, 0.42}};
    s._F_crit_1D = {11.87};
    std::ostringstream os;
    s.write_plot(0, os, 2);
    EXPECT_EQ(os.str(), "_plot_interval\n_critical_value 11.87\n_interval 1 2 4 ;\n3.10 12.55 0.42 ;\n\n");
    // fixed notation, the precision and left adjustment stay on the stream
    os.str("");
    os << 1.5 << '|' << std::setw(4) << 7 << '|';
    EXPECT_EQ(os.str(), "1.50|7   |");
}

TEST_F(BcSelector, PlotListsEveryUsableIntervalAndItsF) {
    mk_slct s(*pop);
    Select(s, 0);
    std::ostringstream os;
    s.write_plot(1, os, 3);
    const std::string text = os.str();
    EXPECT_NE(text.find("_interval 1 2 3 4 5 7 8 9 10 12 13 14 ;\n"), std::string::npos);
    std::ostringstream values;
    values << std::fixed << std::setprecision(3);
    for (double F : s.F_1D(1)) values << F << ' ';
    EXPECT_NE(text.find("\n" + values.str() + ";\n\n"), std::string::npos);
    EXPECT_EQ(error_text([&] { s.write_plot(2, os, 2); }), "Trait index out of range! mk_slct::write_plot");
}

}  // namespace
