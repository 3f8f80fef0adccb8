#include "scan/Peaks.h"
#include "scan/Thresholds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/CaseName.h"

using scan::Peaks;
using scan::PermuCriticalF;
using scan::Profile;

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
    EXPECT_DOUBLE_EQ(PermuCriticalF(m, c.level), c.F);
    EXPECT_TRUE(std::is_sorted(m.begin(), m.end()));
}
INSTANTIATE_TEST_SUITE_P(Snp, PermuCritical,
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
                          Case{3, 0.9, "at least 11 "}, Case{50, 0.0, "between 0 and 1"}}) {
        dvec m = Descending(c.N);
        try {
            PermuCriticalF(m, c.level);
            ADD_FAILURE() << "N = " << c.N << " level " << c.level << " was accepted";
        } catch (const std::string& msg) {
            EXPECT_NE(msg.find(c.needle), std::string::npos) << msg;
            if (c.needle.starts_with("at least")) {
                EXPECT_NE(msg.find("\"_Permutation_times\""), std::string::npos) << msg;
            }
        }
    }
    EXPECT_EQ(scan::SmallestPermuCount(0.05), 2);
    EXPECT_EQ(scan::SmallestPermuCount(1.0), 0);
}

struct PeakCase {
    const char* name;
    dvec F, P;
    std::vector<char> first, last;
    bool use_critical;
    double crit;
    ivec peaks;
};
class PeakSearch : public ::testing::TestWithParam<PeakCase> {};
TEST_P(PeakSearch, FindsLocalBestsWithinFivePositionsOnTheChromosome) {
    const auto& c = GetParam();
    const scan::Blocks blocks{c.first, c.last};
    EXPECT_EQ(Peaks(Profile{c.F, c.P, blocks, scan::kSnpWindow}, c.use_critical, c.crit), c.peaks) << c.name;
}
// Two chromosomes of 6 and 4 SNPs unless the case says otherwise.
const std::vector<char> kFirst6_4{1, 0, 0, 0, 0, 0, 1, 0, 0, 0};
const std::vector<char> kLast6_4{0, 0, 0, 0, 0, 1, 0, 0, 0, 1};
INSTANTIATE_TEST_SUITE_P(
    Snp, PeakSearch,
    ::testing::Values(
        // the window stops at the chromosome's end: position 5 (F 9) does not hide 6 (F 5)
        PeakCase{"chromosome ends", {1, 2, 3, 4, 5, 9, 5, 4, 3, 2}, {}, kFirst6_4, kLast6_4, false, 0, {5, 6}},
        // equal neighbours are both peaks
        PeakCase{"tie", {1, 7, 7, 1, 1, 1, 1, 1, 1, 1}, {}, kFirst6_4, kLast6_4, false, 0, {1, 2, 6, 7, 8, 9}},
        // a peak needs F >= 1 unless alone on its chromosome
        PeakCase{"F below 1", {0.5, 0.2, 0.2, 0.2, 0.2, 0.2}, {}, {1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1}, false, 0, {}},
        PeakCase{"single-SNP chromosome", {0.5, 3, 1}, {}, {1, 1, 0}, {1, 0, 1}, false, 0, {0, 1}},
        // an F equal to the critical value passes; a larger neighbour beyond six positions does not hide
        PeakCase{"critical F", {4, 1, 1, 1, 1, 1, 1, 9, 1, 1}, {}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                 {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, true, 4.0, {0, 7}},
        // without permutations the smaller P wins and ties are both peaks; P above the cut-off fails
        PeakCase{"P profile", {0, 0, 0, 0, 0, 0}, {0.5, 0.01, 0.01, 0.3, 0.2, 0.04}, {1, 0, 0, 0, 0, 0},
                 {0, 0, 0, 0, 0, 1}, true, 0.02, {1, 2}}),
    support::ByName());
