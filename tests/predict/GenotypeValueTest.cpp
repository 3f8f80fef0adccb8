#include "predict/GenotypeValue.h"

#include "support/ErrorText.h"
#include "predict/GenotypeLabels.h"
#include "base/BuildFamily.h"

#include <gtest/gtest.h>

// Two QTL (loci 0, 1), one pair over loci 1 and 2, one triplet over loci 0, 1, 2.
static TraitEffects Model() {
    TraitEffects e;
    e.a = {1.5, -0.5};
    e.d = {0.25, 2.0};
    e.aa = {0.75};
    e.ad = {0.1};
    e.da = {-0.2};
    e.dd = {0.4};
    e.pair_idx = {{1}, {2}};
    e.aaa = {-1.0};
    e.triplet_idx = {{0}, {1}, {2}};
    return e;
}

TEST(SnpGenotypeValue, SumsEveryTermWithThePredictionCoefficients) {
    const TraitEffects e = Model();
    // codes QQ, Qq, qq: x = 1, 0, -1; z = -0.5, 0.5, -0.5
    const double expect = 1.5 * 1 + -0.5 * 0            // a
                          + 0.25 * -0.5 + 2.0 * 0.5     // d
                          + 0.75 * 0 * -1               // aa (loci 1, 2)
                          + 0.1 * 0 * -0.5              // ad
                          + -0.2 * 0.5 * -1             // da
                          + 0.4 * 0.5 * -0.5            // dd
                          + -1.0 * 1 * 0 * -1;          // aaa
    EXPECT_DOUBLE_EQ(SnpGenotypeValue({kQQ, kQq, kqq}, e), expect);
    EXPECT_DOUBLE_EQ(SnpGenotypeValue({}, TraitEffects{}), 0.0);
}

TEST(SnpGenotypeValue, TieCodesCountAsTheirFirstAlternative) {
    const TraitEffects e = Model();
    EXPECT_DOUBLE_EQ(SnpGenotypeValue({kTieQQqq, kTieQqqq, kTieAll}, e),
                     SnpGenotypeValue({kQQ, kQq, kQQ}, e));
    EXPECT_DOUBLE_EQ(SnpGenotypeValue({kTieQQQq, kqq, kqq}, e), SnpGenotypeValue({kQQ, kqq, kqq}, e));
}

TEST(SnpGenotypeValue, IndexListsThatMissTheLociAreRefused) {
    TraitEffects e = Model();
    e.pair_idx = {{1}, {3}};  // no fourth locus
    EXPECT_EQ(error_text([&] { CheckEffects({0, 0, 0}, e); }), "The effects do not match the prediction loci! CheckEffects");
    e = Model();
    e.pair_idx = {{1}};
    EXPECT_EQ(error_text([&] { CheckEffects({0, 0, 0}, e); }), "The effects do not match the prediction loci! CheckEffects");
}

TEST(FixedGenotypeRow, TermsLandAtTheirColumnsAndSumToTheValue) {
    const TraitEffects e = Model();
    dvec row;
    FixedGenotypeRow({kqq, kqq, kqq}, e, 2, 1, 1, kPredictionCoding, row);
    ASSERT_EQ(row.size(), 5u);
    EXPECT_DOUBLE_EQ(row[1], -1.5 + 0.25 * -0.5);
    EXPECT_DOUBLE_EQ(row[2], 0.5 + 2.0 * -0.5);
    EXPECT_DOUBLE_EQ(row[3], 0.75 + 0.1 * -1 * -0.5 + -0.2 * -0.5 * -1 + 0.4 * 0.25);
    EXPECT_DOUBLE_EQ(row[4], -1.0 * -1);
    EXPECT_DOUBLE_EQ(row[0], row[1] + row[2] + row[3] + row[4]);
    EXPECT_DOUBLE_EQ(row[0], SnpGenotypeValue({kqq, kqq, kqq}, e));
    EXPECT_EQ(error_text([&] { FixedGenotypeRow({0, 0, 0}, e, 1, 1, 1, kPredictionCoding, row); }), "The effects do not match the prediction loci! CheckEffects");
}

// A parental row and an individual with that parent's genotype at every locus get the
// same value: the rows use the individuals' dominance coding.
TEST(FixedGenotypeRow, ParentRowsUseTheIndividualsDominanceCoding) {
    TraitEffects e;
    e.a = {1.0};
    e.d = {3.0};
    dvec p1, f1;
    FixedGenotypeRow({kQQ}, e, 1, 0, 0, IndividualCoding(), p1);
    FixedGenotypeRow({kQq}, e, 1, 0, 0, IndividualCoding(), f1);
#ifdef KELS_CPU_ONLY
    EXPECT_DOUBLE_EQ(p1[0], 1.0 - 1.5);  // that build codes homozygotes -0.5
    EXPECT_DOUBLE_EQ(f1[0], 1.5);
#else
    EXPECT_DOUBLE_EQ(p1[0], 1.0);  // an individual's dominance coefficient is 0 at QQ
    EXPECT_DOUBLE_EQ(f1[0], 3.0);
#endif
    EXPECT_DOUBLE_EQ(f1[0] - p1[0], 3.0 - 1.0);  // Qq differs from QQ by d - a in every coding
}

// Each locus in its own coding: on a hemizygous chromosome the GPU builds' individuals
// carry one allele dose and no dominance, the CPU-only build codes it like the others.
TEST(FixedGenotypeRow, EachLocusTakesItsOwnCoding) {
    TraitEffects e;
    e.a = {1.0, 2.0};
    e.d = {3.0, 4.0};
    e.aa = {0.5};
    e.pair_idx = {{0}, {1}};
    dvec row;
    FixedGenotypeRow({kQQ, kQQ}, e, 2, 1, 0, {IndividualCoding(), IndividualCoding(true)}, row);
#ifdef KELS_CPU_ONLY
    EXPECT_EQ(row, (dvec{1.0 - 1.5 + 2.0 - 2.0 + 0.5, 1.0 - 1.5, 2.0 - 2.0, 0.5}));
#else
    EXPECT_EQ(row, (dvec{1.0 + 1.0 + 0.25, 1.0, 1.0, 0.25}));
#endif
    EXPECT_EQ(error_text([&] { FixedGenotypeRow({kQQ, kQQ}, e, 2, 1, 0, std::vector<GenotypeCoding>{IndividualCoding()}, row); }),
              "The effects do not match the prediction loci! CheckEffects");
}

TEST(EnvEffect, AddsTheEnvironmentsInteractionToEachEffect) {
    EXPECT_EQ(EnvEffect(1, {1.0, 2.0}, {{0.5, -0.5}, {0.25, 0.75}}), (dvec{0.5, 2.75}));
    EXPECT_EQ(EnvEffect(0, {1.0, 2.0}, {}), (dvec{1.0, 2.0}));
    // A general effect the model does not fit counts 0.
    EXPECT_EQ(EnvEffect(0, {}, {{0.5, 1}, {2, 3}}), (dvec{0.5, 2}));
}
