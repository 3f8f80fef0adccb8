// Peaks under both window rules: the SNP engines' five positions on the chromosome,
// the marker-interval engines' chains of interval identifiers with a window of
// trunc(filter window / walk speed) positions; support walks that stop at the first
// position past ten times the peak's P or at the end of a chain, and merging.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scan/Peaks.h"
#include "support/CaseName.h"

namespace {

// Two chromosomes: intervals 1 and 2 (markers 1-3), interval 4 (markers 4-5); three
// positions per interval.
const ivec kIntervals{1, 1, 1, 2, 2, 2, 4, 4, 4};

ivec PeaksOf(const dvec& F, int half_width, bool use_critical = false, double crit = 0.0) {
    const scan::Blocks blocks = scan::Blocks::Chains(kIntervals);
    const dvec none;
    return scan::Peaks({F, none, blocks, half_width}, use_critical, crit);
}

}  // namespace

TEST(ScanBlocks, ChainsBreakWhereIdentifiersJumpByMoreThanOne) {
    const scan::Blocks b = scan::Blocks::Chains(kIntervals);
    EXPECT_EQ(b.first, (std::vector<char>{1, 0, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(b.last, (std::vector<char>{0, 0, 0, 0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(scan::Blocks::Chains({}).size(), 0);
}

// The truncated ratio, clamped to the profile's positions before it becomes an int: a
// window as wide as a double allows, or infinite, reaches the whole chromosome instead
// of overflowing (which made every position a peak).
// A listed peak at or above the critical value cuts its run above it down to the value,
// never past a block's end; a peak below it, or a position outside the profile, changes
// nothing.
TEST(ScanFlatten, CutsTheRunAroundEachListedPeak) {
    struct Case {
        const char* name;
        dvec F;
        ivec chains, positions;
        dvec expected;
    };
    const std::vector<Case> cases{
        {"one run", {3, 12, 15, 9, 11}, {1, 2, 3, 4, 5}, {2}, {3, 10, 10, 9, 11}},
        {"equal to the critical value counts", {3, 10, 9}, {1, 2, 3}, {1}, {3, 10, 9}},
        {"stops at a chromosome's end", {3, 12, 15, 14, 11}, {1, 2, 3, 5, 6}, {2}, {3, 10, 10, 14, 11}},
        {"from the chromosome's start", {12, 15, 9}, {4, 5, 6}, {0}, {10, 10, 9}},
        {"below the critical value", {3, 12, 9, 11}, {1, 2, 3, 4}, {2}, {3, 12, 9, 11}},
        {"outside the profile", {3, 12}, {1, 2}, {-1, 2}, {3, 12}},
        {"runs found on the profile", {12, 15, 9, 11, 13}, {1, 2, 3, 4, 5}, {4, 0}, {10, 10, 9, 10, 10}},
        {"no peak listed", {3, 12}, {1, 2}, {}, {3, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scan::FlattenPeaks(c.F, 10.0, scan::Blocks::Chains(c.chains), c.positions), c.expected);
    }
}

TEST(ScanWindow, IntervalWindowIsTheTruncatedRatioClampedToTheProfile) {
    struct Case {
        double window, walk;
        int positions, expected;
    };
    for (const Case& c : {Case{10.0, 1.0, 100, 10}, Case{10.0, 3.0, 100, 3}, Case{0.5, 1.0, 100, 0},
                          Case{10.0, 1.0, 9, 9}, Case{1e308, 1.0, 9, 9}, Case{1e308, 1e-300, 9, 9},
                          Case{1e308, 1.0, std::numeric_limits<int>::max(), std::numeric_limits<int>::max()},
                          Case{10.0, 0.0, 9, 9}, Case{0.0, 0.0, 9, 0}, Case{-1.0, 1.0, 9, 0}, Case{1e308, 1.0, 0, 0}})
        EXPECT_EQ(scan::IntervalWindow(c.window, c.walk, c.positions), c.expected) << c.window << " / " << c.walk;
    // The widest window is the chain: one peak in each.
    const dvec F{2, 5, 3, 3, 4, 9, 6, 1, 7};
    EXPECT_EQ(PeaksOf(F, scan::IntervalWindow(1e308, 1.0, static_cast<int>(F.size()))), (ivec{5, 8}));
}

TEST(ScanWindow, StaysInsideTheBlockAndTheHalfWidth) {
    const scan::Blocks b = scan::Blocks::Chains(kIntervals);
    struct Case {
        int k, w, start, end;
    };
    constexpr int widest = std::numeric_limits<int>::max();
    for (const Case& c : {Case{4, 1, 3, 5}, Case{4, 10, 0, 5}, Case{5, 3, 2, 5}, Case{6, 3, 6, 8}, Case{7, 0, 7, 7},
                          Case{0, 2, 0, 2}, Case{4, widest, 0, 5}, Case{8, widest, 6, 8}, Case{4, -1, 4, 4}}) {
        const scan::Span s = scan::WindowAt(b, c.k, c.w);
        EXPECT_EQ(s.start, c.start) << c.k << " " << c.w;
        EXPECT_EQ(s.end, c.end) << c.k << " " << c.w;
    }
}

TEST(ScanPeaks, IntervalWindowsByChain) {
    //                     chain 1 (intervals 1, 2)    chain 2 (interval 4)
    const dvec F{2, 5, 3, 3, 4, 9, 6, 1, 6};
    EXPECT_EQ(PeaksOf(F, 10), (ivec{5, 6, 8}));  // 9 rules its chain; 6 and 6 tie in theirs
    EXPECT_EQ(PeaksOf(F, 1), (ivec{1, 5, 6, 8}));
    // a window of 0 positions: every position is a peak, F below 1 included
    EXPECT_EQ(PeaksOf(F, 0), (ivec{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // an F equal to the critical value passes
    EXPECT_EQ(PeaksOf(F, 10, true, 6.0), (ivec{5, 6, 8}));
    EXPECT_EQ(PeaksOf(F, 10, true, 6.5), (ivec{5}));
}

TEST(ScanPeaks, BelowOneIsNoPeakUnlessAloneInItsWindow) {
    const dvec F{0.5, 0.2, 0.1, 0.3, 0.2, 0.1, 0.8, 0.4, 0.2};
    EXPECT_EQ(PeaksOf(F, 10), ivec{});
    EXPECT_EQ(PeaksOf(F, 0).size(), 9u);
}

TEST(ScanSupport, WalksToThePastTenfoldPositionOrTheChainEnd) {
    const scan::Blocks b = scan::Blocks::Chains(kIntervals);
    //             0     1     2     3      4      5     6     7     8
    const dvec P{0.9, 0.02, 0.01, 1e-4, 2e-4, 5e-4, 1e-3, 0.5, 0.6};
    auto at = [&](int m) { return P.at(static_cast<std::size_t>(m)); };
    // from 3: left to 2 (0.01 > 1e-3, included); right through 4 and 5 to the chain end
    scan::Span s = scan::SupportRange(b, 3, at);
    EXPECT_EQ(s.start, 2);
    EXPECT_EQ(s.end, 5);
    // a peak at the chain start stays there on its left
    s = scan::SupportRange(b, 6, at);
    EXPECT_EQ(s.start, 6);
    EXPECT_EQ(s.end, 7);
    // the last position of the profile: no P passes ten times its own
    s = scan::SupportRange(b, 8, at);
    EXPECT_EQ(s.start, 6);
    EXPECT_EQ(s.end, 8);
}

TEST(ScanMerge, WeakerOfOverlappingGoesEarlierOnTies) {
    // QTL ranges (start, end), chromosome and F
    struct Qtl {
        double start, end;
        int chr;
        double F;
    };
    auto merge = [](const std::vector<Qtl>& q) {
        return scan::MergeOverlaps(
            static_cast<int>(q.size()),
            [&](int a, int b) {
                return q[a].chr == q[b].chr && scan::RangesOverlap(q[a].start, q[a].end, q[b].start, q[b].end);
            },
            [&](int a, int b) { return q[a].F > q[b].F; });
    };
    // 0 and 1 overlap (1 stronger), 1 and 2 touch at 20 (2 weaker), 3 lies on another chromosome
    EXPECT_EQ(merge({{0, 12, 1, 5}, {10, 20, 1, 7}, {20, 30, 1, 6}, {5, 15, 2, 1}}), (ivec{1, 3}));
    // equal F: the later stays
    EXPECT_EQ(merge({{0, 10, 1, 5}, {5, 15, 1, 5}}), ivec{1});
    // after l goes, the QTL that moved into its place is compared again from the start
    EXPECT_EQ(merge({{0, 10, 1, 1}, {8, 12, 1, 3}, {11, 20, 1, 2}, {19, 25, 1, 4}}), (ivec{1, 3}));
    EXPECT_EQ(merge({}), ivec{});
    // ranges that only meet on different chromosomes are kept
    EXPECT_TRUE(scan::RangesOverlap(1, 3, 3, 4));
    EXPECT_FALSE(scan::RangesOverlap(1, 3, 4, 4));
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
    EXPECT_EQ(scan::Peaks(scan::Profile{c.F, c.P, blocks, scan::kSnpWindow}, c.use_critical, c.crit), c.peaks) << c.name;
}
// Two chromosomes of 6 and 4 SNPs unless the case says otherwise.
const std::vector<char> kFirst6_4{1, 0, 0, 0, 0, 0, 1, 0, 0, 0};
const std::vector<char> kLast6_4{0, 0, 0, 0, 0, 1, 0, 0, 0, 1};
INSTANTIATE_TEST_SUITE_P(
    Scan, PeakSearch,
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
