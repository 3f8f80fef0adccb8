// Founder columns and their merging: perfectly correlated founders (two, three) summed
// into the lowest, constant columns never merged; at a marker (x below the machine
// epsilon) the columns stay and the groups are the marker's.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "interval/MCIM_MT/MultiwayTestData.h"
#include "support/CaseName.h"

namespace {

const dvec kA{1.0, 0.0, 0.5, 0.25, 0.0, 1.0};
const dvec kB{0.0, 1.0, 0.25, 0.5, 0.0, 0.0};
const dvec kC{0.0, 0.0, 0.25, 0.0, 1.0, 0.0};
const dvec kD{0.0, 0.0, 0.0, 0.25, 0.0, 0.5};
const dvec kConst(6, 0.25);

dvec Sum(std::initializer_list<dvec> cols) {
    dvec s(6, 0.0);
    for (const dvec& c : cols)
        for (std::size_t i = 0; i < s.size(); ++i) s[i] += c[i];
    return s;
}

struct MergeCase {
    std::string name;
    dmat columns;
    dmat merged;
    imat groups;
};

class MergeFounders : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeFounders, SumsPerfectlyCorrelatedColumnsIntoTheLowest) {
    const MergeCase& c = GetParam();
    dmat cols = c.columns;
    EXPECT_EQ(MCIM_MT::MergeFounders(cols, 4), c.groups);
    ASSERT_EQ(cols.size(), c.merged.size());
    for (std::size_t j = 0; j < cols.size(); ++j)
        for (std::size_t i = 0; i < cols[j].size(); ++i) EXPECT_DOUBLE_EQ(cols[j][i], c.merged[j][i]) << j;
}

INSTANTIATE_TEST_SUITE_P(
    Columns, MergeFounders,
    ::testing::Values(
        MergeCase{"none_alike", {kA, kB, kC, kD}, {kA, kB, kC, kD}, {{0}, {1}, {2}, {3}}},
        MergeCase{"founders_1_and_3", {kA, kB, kC, kB}, {kA, Sum({kB, kB}), kC}, {{0}, {1, 3}, {2}}},
        MergeCase{"founders_0_2_3", {kA, kB, kA, kA}, {Sum({kA, kA, kA}), kB}, {{0, 2, 3}, {1}}},
        // a constant column has no correlation, not even with an equal one
        MergeCase{"constant_columns_stay", {kA, kConst, kC, kConst}, {kA, kConst, kC, kConst}, {{0}, {1}, {2}, {3}}}),
    support::CaseNames([](const MergeCase& c) { return c.name; }));

TEST(MergeFounders, CorrelationOfEveryTwoColumns) {
    const dmat R = MCIM_MT::CalcuCorr({kA, kB, Sum({kA, kA}), kConst});
    EXPECT_DOUBLE_EQ(R[0][0], 1.0);
    EXPECT_DOUBLE_EQ(R[0][2], 1.0);
    EXPECT_NEAR(R[0][1], -0.60099356251407654, 1e-12);  // R: cor(a, b)
    EXPECT_TRUE(std::isnan(R[0][3]));
}

// Founders B and D alike on Chr2 of mt4_shared.dat: at a marker, and 1e-17 cM from it,
// the marker's three columns stay and the groups are its own; between the markers the
// four columns merge into the same groups.
TEST(FounderGroups, MarkerGroupsAtTheMarkerMergedColumnsBetween) {
    const auto d = LoadNative(kMt4Map, kMt4Shared);
    MCIM_MT engine(*d, kIntervalSettings, nullptr);
    const int interval = 8;  // Chr2 10-20 cM
    const imat alike{{0}, {1, 3}, {2}};
    for (double x : {0.0, 1e-17}) {
        dmat cols;
        engine.FounderCoeff(cols, 0, interval, x);
        const dmat marker = cols;
        EXPECT_EQ(engine.FounderGroups(cols, interval, x), alike) << x;
        EXPECT_EQ(cols, marker) << x;
        dmat W;
        engine.QtlCoeff(0, interval, x, W);
        EXPECT_EQ(W, marker) << x;
    }
    dmat cols;
    engine.FounderCoeff(cols, 0, interval, 5.0);
    ASSERT_EQ(cols.size(), 4u);
    EXPECT_EQ(engine.FounderGroups(cols, interval, 5.0), alike);
    EXPECT_EQ(cols.size(), 3u);
}

}  // namespace
