// Founder coefficients and class probabilities of the multi-way crosses.
#include <gtest/gtest.h>

#include <cmath>

#include "data/data_FwayIF2.h"
#include "data/data_FwayRI.h"
#include "data/MTData.h"
#include "support/ErrorText.h"

namespace {

void expect_near(const dvec& got, const dvec& expected, double tol = 1e-15) {
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], expected[k], tol) << k;
}

TEST(FounderPairOffsets, ShareOfEveryPair) {
    MTData<data_FwayIF2> four(6, 4, false, "ABDE", "");
    four.set({{0, 10}}, {{{"AB", "A"}, {"D", "E"}}});  // group {0, 1} at marker 0
    four.Calc_fd_offset(0, -1);
    expect_near(four._fd_offset, dvec(6, -0.125));
    four.Calc_fd_offset(0, 1);
    expect_near(four._fd_offset, dvec(6, -0.125));
    // Pairs of B with outside founders collect on A's; the pair inside the group vanishes.
    four.Calc_fd_offset(0, 0);
    expect_near(four._fd_offset, dvec{0, -0.25, -0.25, 0, 0, -0.125});
    MTData<data_FwayIF2> eight(6, 8, false, "ABCDEFGH", "");
    eight.set({{0}}, {{{"A"}}});
    eight.Calc_fd_offset(0, 0);
    expect_near(eight._fd_offset, dvec(28, -0.03125));
}

TEST(FounderCoefficients, KnownGenotypesAtMarkers) {
    MTData<data_FwayIF2> pop(6, 4, false);
    pop.set({{0, 10}}, {{{"A/A", "A"}, {"A/D", "E"}}});
    pop.Prior_cls(0, 0);
    pop.Calc_fd_offset(0, 0);
    expect_near(pop.Coeff_fa_ind(0, 0, 0), {1, 0, 0, 0});
    expect_near(pop.Coeff_fd_ind(0, 0, 0), dvec(6, -0.125));
    expect_near(pop.Coeff_fa_ind(1, 0, 0), {0.5, 0, 0.5, 0});
    expect_near(pop.Coeff_fd_ind(1, 0, 0), {-0.125, 0.875, -0.125, -0.125, -0.125, -0.125});
}

// Four-way RILs by selfing, founder 0 at the left marker and founder 1 at the right,
// both at r = 0.1: (1-r)/2 for classes 0 and 1, r/2 for 2 and 3.
TEST(FounderCoefficients, BetweenTwoHomozygousMarkers) {
    MTData<data_FwayRI> pop(1, 4, true);
    pop.set({{0, 20}}, {{{"A", "B"}}});
    dmat cols;
    pop.Coeff_fa_pos(cols, 0, 0, 0, 0.1, 0.1);
    ASSERT_EQ(cols.size(), 4u);
    const dvec expected = {0.45, 0.45, 0.05, 0.05};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(cols[k][0], expected[k], 1e-15) << k;
    dvec p;
    pop.Prior_cls(0, -1);
    pop.calcu_pk(p, 0, 0, 0, 1, 0.1, 0.1, -1);
    expect_near(p, {0.45, 0.45, 0.05, 0.05, 0, 0, 0, 0, 0, 0});
    // Inbred lines have no pair columns.
    pop.Coeff_fd_pos(cols, 0, 0, 0, 0.1, 0.1);
    EXPECT_TRUE(cols.empty());
    std::vector<dmat> per_marker;
    pop.Coeff_fd_mk(0, per_marker);
    ASSERT_EQ(per_marker.size(), 2u);
    EXPECT_TRUE(per_marker[0].empty());
    EXPECT_TRUE(per_marker[1].empty());
}

TEST(FounderCoefficients, NoInformationGivesThePrior) {
    MTData<data_FwayIF2> pop(6, 4, false);
    pop.set({{0, 10, 20}}, {{{".", ".", "."}}});
    dmat cols;
    pop.Coeff_fa_pos(cols, 0, 0, 0, 0.05, 0.05);
    ASSERT_EQ(cols.size(), 4u);
    for (const auto& col : cols) EXPECT_NEAR(col[0], 0.25, 1e-15);
    pop.Coeff_fd_pos(cols, 0, 0, 0, 0.05, 0.05);
    ASSERT_EQ(cols.size(), 6u);
    for (const auto& col : cols) EXPECT_NEAR(col[0], 0.0, 1e-15);  // prior 0.125 minus the share 0.125
}

// A shared allele leaves one founder column for the group, at markers and at a position
// on the left marker; a position at the right end of an interval is not on a marker.
TEST(FounderCoefficients, SharedAllelesMergeColumns) {
    MTData<data_FwayRI> pop(1, 4, true, "ABDE", "");
    pop.set({{0, 10}}, {{{"AB", "A"}, {"D", "D"}, {".", "E"}}});
    std::vector<dmat> per_marker;
    pop.Coeff_fa_mk(0, per_marker);
    ASSERT_EQ(per_marker.size(), 2u);
    ASSERT_EQ(per_marker[0].size(), 3u);  // founders 0 (with 1), 2, 3
    ASSERT_EQ(per_marker[1].size(), 4u);
    EXPECT_EQ(per_marker[0][0], (dvec{1, 0, per_marker[0][0][2]}));
    EXPECT_EQ(per_marker[0][1][1], 1.0);
    dmat cols;
    pop.Coeff_fa_pos(cols, 0, 0, 0, 0.0, 0.1);
    EXPECT_EQ(cols.size(), 3u);
    EXPECT_EQ(cols[0][0], 1.0);
    pop.Coeff_fa_pos(cols, 0, 0, 0, 0.1, 0.0);
    EXPECT_EQ(cols.size(), 4u);
}

TEST(ClassProbabilities, ArgumentsAndContradictions) {
    MTData<data_FwayRI> pop(1, 4, true);
    pop.set({{0, 10}}, {{{"A", "B"}}});
    pop.Prior_cls(0, -1);
    dvec p;
    EXPECT_NO_THROW(pop.calcu_pk(p, 0, 0, 0, 1, 0.5, 0.5, -1));
    EXPECT_NO_THROW(pop.calcu_pk(p, 0, 0, -1, 0, 0.1, 0.1, -1));  // nothing on the left
    const std::string illegal = "Illegal inputted parameters! data::calcu_pk";
    EXPECT_EQ(error_text([&] { pop.calcu_pk(p, 0, 0, 0, -1, 0.1, 0.1, -1); }), illegal);
    EXPECT_EQ(error_text([&] { pop.calcu_pk(p, 0, 0, 0, 1, 0.6, 0.1, -1); }), illegal);
    EXPECT_EQ(error_text([&] { pop.calcu_pk(p, 1, 0, 0, 1, 0.1, 0.1, -1); }), illegal);
    // Founder 0 on the marker and founder 1 at the same locus: no class is possible.
    pop.Prior_cls(0, 0);
    pop.calcu_pk(p, 0, 0, 0, 1, 0.0, 0.0, 0);
    expect_near(p, dvec(10, 0.0));
}

// A genotype that names no class is refused, never used as an index.
TEST(ClassProbabilities, UnknownClassNamesAreRefused) {
    MTData<data_FwayRI> pop(1, 4, true);
    pop.set({{0, 10, 20}}, {{{"A", ".", "B"}}});
    pop._geno_cls[0][0][1] = "AB";  // a heterozygote in inbred lines
    std::vector<dmat> per_marker;
    EXPECT_EQ(error_text([&] { pop.Coeff_fa_mk(0, per_marker); }), "processing error in void data_MT::calcu_pL !");
    dmat cols;
    EXPECT_EQ(error_text([&] { pop.Coeff_fa_pos(cols, 0, 0, 0, 0.05, 0.05); }),
              "Genotype \"AB\" of ind. I1 at marker \"m2\" names no genotype class! data_MT::Trans_mat_cls");
}

}  // namespace
