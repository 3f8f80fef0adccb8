// Critical values: the permutation quantile and the counts too small for it; the
// pairs of P and F, the permutation quantile with its P and the false-discovery-rate
// cut-off with its F, both against R's F distribution.
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "scan/Thresholds.h"
#include "support/CaseName.h"
#include "support/ErrorText.h"

namespace {

// Maxima N, N-1, ..., 1 (unsorted), so the i-th smallest (from 1) is i.
dvec Descending(int N) {
    dvec m;
    for (int i = N; i >= 1; --i) m.push_back(i);
    return m;
}

}  // namespace

struct CritCase {
    int N;
    double level;
    double F;  // mean of the k-th and (k+1)-th smallest maxima
};
class PermuCritical : public ::testing::TestWithParam<CritCase> {};
TEST_P(PermuCritical, MeanOfTheTwoMaximaAroundTheQuantile) {
    const auto& c = GetParam();
    dvec m = Descending(c.N);
    EXPECT_DOUBLE_EQ(scan::PermuCriticalF(m, c.level), c.F);
    EXPECT_TRUE(std::is_sorted(m.begin(), m.end()));
}
INSTANTIATE_TEST_SUITE_P(Scan, PermuCritical,
                         ::testing::Values(CritCase{2000, 0.05, 1900.5},  // k = 1900
                                           CritCase{10, 0.05, 9.5},       // k = 9 (9.5 truncated)
                                           CritCase{2, 0.05, 1.5},        // k = 1
                                           CritCase{100, 0.01, 99.5}),
                         support::CaseNames([](const CritCase& c) { return support::Label(c.N, "maxima_at", c.level); }));

TEST(PermuCritical, TooFewPermutationsNameTheSmallestCountThatWorks) {
    struct Case {
        int N;
        double level;
        std::string needle;
    };
    for (const Case& c : {Case{1, 0.05, "at least 2 "}, Case{0, 0.05, "at least 2 "}, Case{1, 0.5, "at least 2 "},
                          // (1 - 0.9) x 10 is just below 1 in doubles, so 10 is not enough
                          Case{3, 0.9, "at least 11 "}, Case{50, 0.0, "between 0 and 1"},
                          // the level as given, and what it needs: a count or more than can be run
                          Case{1, 1e-4, "level 0.0001: set \"_Permutation_times\" to at least 2 "},
                          Case{1000, 1e-20, "level 1e-20: it needs at least 1e+20 permutations, more than can be run"},
                          Case{1000, 1.5, "level 1.5: the level must lie between 0 and 1!"}}) {
        dvec m = Descending(c.N);
        const std::string msg = error_text([&] { scan::PermuCriticalF(m, c.level); });
        EXPECT_NE(msg.find(c.needle), std::string::npos) << "N = " << c.N << " level " << c.level << ": " << msg;
        if (c.needle.find("at least") != std::string::npos) {
            EXPECT_NE(msg.find("\"_Permutation_times\""), std::string::npos) << msg;
        }
        // The count alone, before any table of it is made, gets the same message (no
        // permutations at all pass there).
        EXPECT_EQ(error_text([&] { scan::RequirePermuCount(c.N, c.level); }), c.N > 0 ? msg : "") << c.N;
    }
    EXPECT_EQ(scan::SmallestPermuCount(0.05), 2);
    EXPECT_EQ(scan::SmallestPermuCount(1.0), 0);
    // A count at the int range is checked without a table of it (16 GB of doubles).
    EXPECT_EQ(error_text([] { scan::RequirePermuCount(2147483647, 0.05); }), "");
}

TEST(ScanCritical, PermutationQuantileWithItsUpperTail) {
    // 20 maxima 2.05, 2.10, ..., 3.00 (unsorted): k = 19, F = (2.95 + 3.00) / 2
    dvec maxima;
    for (int i = 20; i >= 1; --i) maxima.push_back(2.0 + 0.05 * i);
    const scan::Critical c = scan::PermutationCritical(maxima, 0.05, 2, 17);
    EXPECT_NEAR(c.F, 2.975, 1e-12);
    EXPECT_NEAR(c.P, 0.0780122794507128, 1e-12);  // R: pf(2.975, 2, 17, lower.tail = FALSE)
    EXPECT_TRUE(std::is_sorted(maxima.begin(), maxima.end()));
}

TEST(ScanCritical, FalseDiscoveryRateWithoutPValuesIsTheLevelAndItsQuantile) {
    const dvec P;
    const scan::Critical c = scan::FdrCritical(P, 0.01, 1, 30);
    EXPECT_EQ(c.P, 0.01);
    EXPECT_NEAR(c.F, 7.56247609463863, 1e-6);  // R: qf(0.01, 1, 30, lower.tail = FALSE)
}

TEST(ScanCritical, FalseDiscoveryRateLeavesTheScanOrder) {
    const dvec P{0.5, 1e-6, 0.2, 1e-5, 0.9, 0.04};
    const scan::Critical c = scan::FdrCritical(P, 0.05, 1, 10);
    EXPECT_EQ(P, (dvec{0.5, 1e-6, 0.2, 1e-5, 0.9, 0.04}));
    EXPECT_GE(c.P, 1e-5);
    EXPECT_LT(c.P, 0.2);
    EXPECT_GT(c.F, 0.0);
}

// Without permutations a QTL is declared only where a q-value passes the level. A scan
// of 300 positions whose smallest P-value is 0.0065 (LOD about 1.6 in a backcross) has no
// q-value below 0.05: the selectors' cut-off falls back to that P-value, the declaration
// of QTL takes none of them.
TEST(ScanCritical, NothingPassingTheFalseDiscoveryRateDeclaresNoQtl) {
    dmat P(1);
    P[0].push_back(0.0065);
    for (int i = 1; i < 300; ++i) P[0].push_back(0.01 + 0.99 * i / 299.0);
    const scan::Critical fallback = scan::FdrCritical(P[0], 0.05, 1, 100);
    EXPECT_FALSE(fallback.passes);
    EXPECT_EQ(fallback.P, 0.0065);
    dmat no_maxima;
    const scan::Critical declared = scan::TraitCritical(0, no_maxima, P, 0, 0.05, 1, 100);
    EXPECT_FALSE(declared.passes);
    EXPECT_EQ(declared.P, 0.0);
    EXPECT_TRUE(std::isinf(declared.F));
    // One strong position among them passes and is declared as before.
    P[0][0] = 1e-8;
    const scan::Critical strong = scan::TraitCritical(0, no_maxima, P, 0, 0.05, 1, 100);
    EXPECT_TRUE(strong.passes);
    EXPECT_GE(strong.P, 1e-8);
    EXPECT_LT(strong.P, 0.01);
}

// A trait's critical value reads only the table of its kind of scan: the maxima with
// permutations (the P table may have no entry), the P-values without (nor the maxima).
TEST(ScanCritical, TraitReadsTheTableOfItsScanOnly) {
    dmat maxima{{}, {3.0, 1.0, 2.0, 5.0, 4.0}};
    const dmat none;
    const scan::Critical permuted = scan::TraitCritical(5, maxima, none, 1, 0.2, 1, 10);
    EXPECT_EQ(permuted.F, 4.5);  // k = 4: the mean of the 4th and 5th smallest
    EXPECT_EQ(maxima[1], (dvec{1.0, 2.0, 3.0, 4.0, 5.0}));
    dmat no_maxima;
    const scan::Critical fdr = scan::TraitCritical(0, no_maxima, dmat{{}, {}}, 1, 0.01, 1, 30);
    EXPECT_EQ(fdr.P, 0.01);
    EXPECT_THROW(scan::TraitCritical(5, no_maxima, none, 0, 0.2, 1, 10), std::out_of_range);
}
