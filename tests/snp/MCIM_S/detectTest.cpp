// Support ranges and the merging of overlapping QTL on a fixed scan profile.
#include <gtest/gtest.h>

#include "snp/MCIM_S.h"
#include "snp/SnpTestData.h"
#include "support/CaseName.h"

namespace {

// Two chromosomes of 6 and 4 SNPs, one trait, a profile without permutations.
struct Profile : ::testing::Test {
    SnpTestData d{{6, 4}, 4};
    TableEngine e{&d, {}};
    void SetUp() override {
        e._trait_num = 1;
        e._snp_num = 10;
        e._pos_1D = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}};
    }
    // QTL at the given positions with the given F values and ranges.
    void Qtl(const ivec& pos, const dvec& F, const ivec& start, const ivec& end) {
        e._F_1D = {dvec(10, 0.0)};
        for (std::size_t q = 0; q < pos.size(); ++q) e._F_1D[0][pos[q]] = F[q];
        e._peak_pos = {pos};
        e._qtl_snp = {pos};
        e._qtl_range = {{start, end}};
    }
};

}  // namespace

TEST_F(Profile, SupportRangeTakesTheFirstSnpBeyondTenTimesThePeakP) {
    e._PermuTimes = 0;
    e._P_1D = {{0.5, 0.04, 0.001, 0.005, 0.02, 0.03, 0.9, 0.001, 0.002, 0.003}};
    e._F_1D = {dvec(10, 1.0)};
    e._peak_pos = {{2, 7}};
    e._qtl_snp = {{2, 7}};
    e.SupportRange(e.SnpBlocks());
    // [1, 4] inside chromosome 1; on chromosome 2 the range stops at its first SNP
    // (beyond the threshold) and at its last SNP although P stays below it there
    EXPECT_EQ(e._qtl_range[0][0], (ivec{1, 6}));
    EXPECT_EQ(e._qtl_range[0][1], (ivec{4, 9}));
}

TEST_F(Profile, SupportRangeWithPermutationsUsesTheFTail) {
    e._PermuTimes = 10;
    e._F_1D = {{0, 3, 40, 30, 3, 0, 0, 0, 0, 0}};
    e._df1_1D = {dvec(10, 1.0)};
    e._df2_1D = {dvec(10, 20.0)};
    e._peak_pos = {{2}};
    e._qtl_snp = {{2}};
    e.SupportRange(e.SnpBlocks());
    // P(40) ~ 3.5e-6, P(30) ~ 2.3e-5 is within ten times it, P(3) ~ 0.1 is not
    EXPECT_EQ(e._qtl_range[0][0], ivec{1});
    EXPECT_EQ(e._qtl_range[0][1], ivec{4});
}

struct MergeCase {
    const char* name;
    ivec pos;
    dvec F;
    ivec start, end;
    ivec kept;  // QTL SNPs left
};
class Merge : public Profile, public ::testing::WithParamInterface<MergeCase> {};
TEST_P(Merge, TheWeakerOfTwoOverlappingQtlGoes) {
    const auto& c = GetParam();
    Qtl(c.pos, c.F, c.start, c.end);
    e.MergeQtl();
    EXPECT_EQ(e._qtl_snp[0], c.kept) << c.name;
    EXPECT_EQ(e._peak_pos[0], c.kept) << c.name;
    EXPECT_EQ(e._qtl_range[0][0].size(), c.kept.size()) << c.name;
}
INSTANTIATE_TEST_SUITE_P(
    Snp, Merge,
    ::testing::Values(MergeCase{"touching at one SNP", {1, 3}, {5, 7}, {0, 2}, {2, 4}, {3}},
                      MergeCase{"equal F: the first goes", {1, 3}, {6, 6}, {0, 2}, {2, 4}, {3}},
                      MergeCase{"stronger first", {0, 2}, {9, 4}, {0, 1}, {1, 3}, {0}},
                      MergeCase{"apart", {1, 4}, {5, 7}, {0, 3}, {2, 5}, {1, 4}},
                      MergeCase{"different chromosomes", {5, 6}, {5, 7}, {4, 6}, {5, 7}, {5, 6}},
                      MergeCase{"chain", {1, 2, 4}, {5, 3, 4}, {0, 2, 3}, {2, 3, 5}, {1, 4}}),
    support::ByName());
