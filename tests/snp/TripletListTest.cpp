// Candidate triplet lists: the exhaustive list numbered by formula, the list grown
// from the pairs' ranges, runs, axes and cells.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "snp/TripletList.h"

namespace {

using Triplets = std::vector<std::array<int, 3>>;

Triplets ListOf(const TripletList& l) {
    Triplets out;
    for (std::size_t k = 0; k < l.size(); ++k) out.push_back(l.Triplet(k));
    return out;
}

// Every triplet of the runs, in run order, and each run's triplets sharing a and b.
Triplets ByRuns(const TripletList& l) {
    Triplets out;
    for (std::size_t r = 0; r < l.RunCount(); ++r) {
        const TripletList::Run run = l.RunAt(r);
        for (std::size_t k = run.begin; k < run.end; ++k) {
            EXPECT_EQ(l.Triplet(k)[0], run.a);
            EXPECT_EQ(l.Triplet(k)[1], run.b);
            out.push_back({run.a, run.b, l.ThirdOf(run, k)});
        }
    }
    return out;
}

}  // namespace

TEST(TripletList, FourSnpsGiveFourTripletsInLexicographicOrder) {
    const TripletList l = TripletList::AllTriplets(4);
    const Triplets want{{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    EXPECT_EQ(ListOf(l), want);
    EXPECT_EQ(ByRuns(l), want);
    EXPECT_EQ(l.RunCount(), 3u);
    EXPECT_EQ(l.Axis(0), (ivec{0, 1}));
    EXPECT_EQ(l.Axis(1), (ivec{1, 2}));
    EXPECT_EQ(l.Axis(2), (ivec{2, 3}));
    EXPECT_EQ(l.Cell(0, 1, 1), 2);   // (0, 2, 3)
    EXPECT_EQ(l.Cell(1, 0, 0), -1);  // (1, 1, 2): not a triplet
    EXPECT_EQ(l.Find(2, 1, 3), -1);
    for (int S : {0, 1, 2}) EXPECT_TRUE(TripletList::AllTriplets(S).empty()) << S;
}

TEST(TripletList, NumberAndSnpsFollowFromEachOtherAtAThousandSnps) {
    const int S = 1000;
    const TripletList l = TripletList::AllTriplets(S);
    ASSERT_EQ(l.size(), 166167000u);
    std::size_t checked = 0;
    for (int a : {0, 1, 499, 996, 997})
        for (int b : {a + 1, a + 2, 998})
            for (int c : {b + 1, b + 7, 999}) {
                if (!(a < b && b < c && c < S)) continue;
                const std::int64_t k = l.Find(a, b, c);
                ASSERT_GE(k, 0);
                EXPECT_EQ(l.Triplet(static_cast<std::size_t>(k)), (std::array<int, 3>{a, b, c}));
                ++checked;
            }
    EXPECT_GT(checked, 20u);
    EXPECT_EQ(l.Triplet(0), (std::array<int, 3>{0, 1, 2}));
    EXPECT_EQ(l.Triplet(l.size() - 1), (std::array<int, 3>{997, 998, 999}));
    const TripletList::Run last = l.RunAt(l.RunCount() - 1);
    EXPECT_EQ(last.end, l.size());
    // consecutive numbers across a run's end
    const TripletList::Run r = l.RunAt(7);
    EXPECT_EQ(l.Triplet(r.end), (std::array<int, 3>{0, 9, 10}));
}

TEST(TripletList, RunsOfTheExhaustiveListCoverItInOrder) {
    const TripletList l = TripletList::AllTriplets(9);
    EXPECT_EQ(ByRuns(l), ListOf(l));
    Triplets brute;
    for (int i = 0; i < 9; ++i)
        for (int j = i + 1; j < 9; ++j)
            for (int k = j + 1; k < 9; ++k) brute.push_back({i, j, k});
    EXPECT_EQ(ListOf(l), brute);
}

TEST(TripletList, PairOfSingleSnpsFiveAndEightOfTenGetsEveryOtherThirdSnp) {
    const TripletList l = TripletList::AroundPairs(10, {{5}, {5}, {8}, {8}});
    const Triplets want{{5, 8, 0}, {5, 8, 1}, {5, 8, 2}, {5, 8, 3}, {5, 8, 4},
                        {5, 8, 6}, {5, 8, 7}, {5, 8, 9}};
    EXPECT_EQ(ListOf(l), want);
    EXPECT_EQ(ByRuns(l), want);
    EXPECT_EQ(l.Axis(0), (ivec{5}));
    EXPECT_EQ(l.Axis(1), (ivec{8}));
    EXPECT_EQ(l.Axis(2), (ivec{0, 1, 2, 3, 4, 6, 7, 9}));
    EXPECT_EQ(l.Find(5, 8, 6), 5);
    EXPECT_EQ(l.Cell(0, 0, 5), 5);
    EXPECT_EQ(l.Find(8, 5, 6), -1);
}

TEST(TripletList, RangeCellsSkipThirdSnpsAlreadyCoveredAndRepeatedOrSelfCells) {
    // pair ranges 2..3 by 6..6 and, overlapping, 3..3 by 6..7 and 4..4 by 4..4 (a
    // cell of one SNP): cells (2,6), (3,6), (3,7) once each
    const TripletList l = TripletList::AroundPairs(9, {{2, 3, 4}, {3, 3, 4}, {6, 6, 4}, {6, 7, 4}});
    std::set<std::array<int, 3>> seen;
    for (const auto& t : ListOf(l)) {
        EXPECT_TRUE(seen.insert(t).second) << t[0] << t[1] << t[2];
        EXPECT_NE(t[2], t[0]);
        EXPECT_NE(t[2], t[1]);
        EXPECT_NE(t[0], t[1]);
    }
    // 2 is a first SNP: no third SNP 2 after a first SNP 3
    EXPECT_EQ(l.Find(3, 6, 2), -1);
    EXPECT_GE(l.Find(2, 6, 3), 0);   // 3 is a first SNP but x = 2 < 3
    EXPECT_EQ(l.Find(3, 7, 6), -1);  // 6 is a second SNP and y = 7 > 6
    EXPECT_GE(l.Find(3, 6, 7), 0);   // 7 is a second SNP and y = 6 < 7
    // 3 cells, each with the 9 SNPs less its own two, less the skipped ones
    EXPECT_EQ(l.RunCount(), 3u);
    EXPECT_EQ(l.size(), 7u + 6u + 5u);
    EXPECT_TRUE(TripletList::AroundPairs(9, imat(4)).empty());
}
