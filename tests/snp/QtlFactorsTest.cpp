// Where the QTL factors of each SNP model stand, counted from the end of the mixed
// model's factor list, for 0, 1 and 3 QTL: the estimation reads every effect table
// through these positions.
#include "snp/QtlFactors.h"

#include <gtest/gtest.h>

#include "support/CaseName.h"

namespace {

struct LayoutCase {
    const char* model;
    bool dominance, environment;
    int n;
    QtlFactorPositions want;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.model << " with " << c.n << " QTL"; }

}  // namespace

class FactorLayout : public ::testing::TestWithParam<LayoutCase> {};
TEST_P(FactorLayout, PositionsFromTheEnd) {
    const auto& c = GetParam();
    const QtlFactorPositions got = QtlFactorLayout({c.dominance, c.environment}, c.n);
    EXPECT_EQ(got.a, c.want.a);
    EXPECT_EQ(got.d, c.want.d);
    EXPECT_EQ(got.ae, c.want.ae);
    EXPECT_EQ(got.de, c.want.de);
    EXPECT_EQ(got.env, c.want.env);
}
// Push orders: A | A, D | AE(1..n), A | AE(1..n), A, DE(1..n), D; the background's
// environment factor stands just before the first QTL factor.
INSTANTIATE_TEST_SUITE_P(
    Snp, FactorLayout,
    ::testing::Values(LayoutCase{"A", false, false, 0, {}}, LayoutCase{"A", false, false, 1, {.a = 1}},
                      LayoutCase{"A", false, false, 3, {.a = 1}},
                      LayoutCase{"AD", true, false, 0, {}}, LayoutCase{"AD", true, false, 1, {.a = 2, .d = 1}},
                      LayoutCase{"AD", true, false, 3, {.a = 2, .d = 1}},
                      LayoutCase{"AE", false, true, 0, {.env = 1}},
                      LayoutCase{"AE", false, true, 1, {.a = 1, .ae = {2}, .env = 3}},
                      LayoutCase{"AE", false, true, 3, {.a = 1, .ae = {4, 3, 2}, .env = 5}},
                      LayoutCase{"ADE", true, true, 0, {.env = 1}},
                      LayoutCase{"ADE", true, true, 1, {.a = 3, .d = 1, .ae = {4}, .de = {2}, .env = 5}},
                      LayoutCase{"ADE", true, true, 3, {.a = 5, .d = 1, .ae = {8, 7, 6}, .de = {4, 3, 2}, .env = 9}}),
    support::CaseNames([](const LayoutCase& c) { return support::Label(c.model, c.n, "QTL"); }));

TEST(SnpModelTerms, DominanceFollowsTheAdditiveTerm) {
    EXPECT_EQ(SnpModelTerms{}.Terms(), std::vector<QtlTerm>{QtlTerm::additive});
    EXPECT_EQ((SnpModelTerms{true, true}.Terms()), (std::vector<QtlTerm>{QtlTerm::additive, QtlTerm::dominance}));
}

// ---- the epistasis engines: pairs, then triplets, after the QTL ----

namespace {

// Positions of a trait's factors with q QTL, p pairs and r triplets: the QTL's, the
// pairs' and the triplets' main factors and by-environment factors, and the
// background's environment factor.
struct EpiPositions {
    int a = 0;
    ivec ae{};
    int aa = 0;
    ivec aae{};
    int aaa = 0;
    ivec aaae{};
    int env = 0;
};

struct EpiLayoutCase {
    const char* name;
    bool environment;
    int q, p, r;
    EpiPositions want;
};

EpiPositions Layout(const EpiLayoutCase& c) {
    const ivec loci{c.p, c.r};
    const std::vector<FactorGroup> epi = FactorGroupLayout(c.environment, loci);
    const QtlFactorPositions qtl = QtlFactorLayout({.environment = c.environment}, c.q,
                                                   FactorGroupCount(c.environment, loci));
    return {qtl.a, qtl.ae, epi[0].main, epi[0].by_env, epi[1].main, epi[1].by_env, qtl.env};
}

}  // namespace

class EpiFactorLayout : public ::testing::TestWithParam<EpiLayoutCase> {};
TEST_P(EpiFactorLayout, PositionsFromTheEnd) {
    const auto& c = GetParam();
    const EpiPositions got = Layout(c);
    EXPECT_EQ(got.a, c.want.a);
    EXPECT_EQ(got.ae, c.want.ae);
    EXPECT_EQ(got.aa, c.want.aa);
    EXPECT_EQ(got.aae, c.want.aae);
    EXPECT_EQ(got.aaa, c.want.aaa);
    EXPECT_EQ(got.aaae, c.want.aaae);
    EXPECT_EQ(got.env, c.want.env);
}

// The pair engine with environments pushes ae(1..q), A, aae(1..p), AA: the
// environment factor at [p>0] + p + [q>0] + q + 1, A at [p>0] + p + 1, ae_i (i from 0)
// at p + q + [p>0] + 1 - i, AA at 1, aae_i at p + 1 - i.
INSTANTIATE_TEST_SUITE_P(
    IE, EpiFactorLayout,
    ::testing::Values(EpiLayoutCase{"NoQtlNoPairs", true, 0, 0, 0, {.env = 1}},
                      EpiLayoutCase{"TwoQtlNoPairs", true, 2, 0, 0, {.a = 1, .ae = {3, 2}, .env = 4}},
                      EpiLayoutCase{"NoQtlTwoPairs", true, 0, 2, 0, {.aa = 1, .aae = {3, 2}, .env = 4}},
                      EpiLayoutCase{"TwoQtlThreePairs", true, 2, 3, 0,
                                    {.a = 5, .ae = {7, 6}, .aa = 1, .aae = {4, 3, 2}, .env = 8}}),
    support::ByName());

// The triplet engine with environments adds aaae(1..r), AAA after the pairs: AAA at 1,
// aaae_j at r + 1 - j, AA at r + [r>0] + 1, aae_j at r + [r>0] + p + 1 - j, A at
// r + [r>0] + p + [p>0] + 1, ae_j at r + [r>0] + p + [p>0] + q + 1 - j, the
// environment factor at [q>0] + [p>0] + [r>0] + q + p + r + 1 (three QTL, two pairs and
// one triplet: 1; 2; 3; 5, 4; 6; 9, 8, 7; 10).
INSTANTIATE_TEST_SUITE_P(
    TE, EpiFactorLayout,
    ::testing::Values(
        EpiLayoutCase{"Nothing", true, 0, 0, 0, {.env = 1}},
        EpiLayoutCase{"QtlOnly", true, 2, 0, 0, {.a = 1, .ae = {3, 2}, .env = 4}},
        EpiLayoutCase{"PairsOnly", true, 0, 2, 0, {.aa = 1, .aae = {3, 2}, .env = 4}},
        EpiLayoutCase{"TripletsOnly", true, 0, 0, 2, {.aaa = 1, .aaae = {3, 2}, .env = 4}},
        EpiLayoutCase{"QtlAndTripletNoPairs", true, 1, 0, 1, {.a = 3, .ae = {4}, .aaa = 1, .aaae = {2}, .env = 5}},
        EpiLayoutCase{"QtlAndPairsNoTriplets", true, 2, 2, 0, {.a = 4, .ae = {6, 5}, .aa = 1, .aae = {3, 2}, .env = 7}},
        EpiLayoutCase{"ThreeQtlTwoPairsOneTriplet", true, 3, 2, 1,
                      {.a = 6, .ae = {9, 8, 7}, .aa = 3, .aae = {5, 4}, .aaa = 1, .aaae = {2}, .env = 10}}),
    support::ByName());

// Without environments one factor per kind present: A, AA, AAA from the end.
INSTANTIATE_TEST_SUITE_P(
    T, EpiFactorLayout,
    ::testing::Values(EpiLayoutCase{"Nothing", false, 0, 0, 0, {}},
                      EpiLayoutCase{"PairsOnly", false, 0, 2, 0, {.aa = 1}},
                      EpiLayoutCase{"QtlAndTriplets", false, 2, 0, 1, {.a = 2, .aaa = 1}},
                      EpiLayoutCase{"AllThree", false, 2, 1, 1, {.a = 3, .aa = 2, .aaa = 1}}),
    support::ByName());
