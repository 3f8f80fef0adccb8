// The founders' genotype frequencies of a breeding record and their sums over the
// serial groups of a QTL, the QTL's share of the variance, and the estimation on the
// simulated RIL: founders carry the planted signs and groups, with the Gibbs test and
// with the jackknife.
#include <gtest/gtest.h>

#include <string>

#include "interval/MCIM_MT/MultiwayTestData.h"
#include "support/CaseName.h"
#include "support/ErrorText.h"

namespace {

// By hand from the cross of the first half of the founders with the second, each of its
// (F/2)^2 combinations equally often.
struct FrequencyCase {
    std::string name;
    int founders;
    ivec record;
    double diagonal, cross, within;  // P[0][0], P[0][F-1], P[0][1]
};

class FounderFrequencies : public ::testing::TestWithParam<FrequencyCase> {};

TEST_P(FounderFrequencies, ByHand) {
    const FrequencyCase& c = GetParam();
    const dmat P = MCIM_MT::FounderFrequencies(c.founders, {c.record}, {1.0});
    ASSERT_EQ(P.size(), static_cast<std::size_t>(c.founders));
    for (int i = 0; i < c.founders; ++i)
        for (int j = 0; j < c.founders; ++j) {
            const bool same_half = (i < c.founders / 2) == (j < c.founders / 2);
            const double want = i == j ? c.diagonal : same_half ? c.within : c.cross;
            EXPECT_DOUBLE_EQ(P[i][j], want) << i << ", " << j;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Records, FounderFrequencies,
    ::testing::Values(FrequencyCase{"two_founders_no_step", 2, {}, 0.0, 1.0, 0.0},
                      // selfing: diagonal += 1/4 of the row's cross entries (0.5), which halve
                      FrequencyCase{"four_founders_selfing", 4, {0}, 0.125, 0.125, 0.0},
                      // doubled haploids: diagonal += 1/2 of them, which stay
                      FrequencyCase{"four_founders_doubled_haploids", 4, {-1}, 0.25, 0.25, 0.0},
                      FrequencyCase{"eight_founders_first_cross", 8, {}, 0.0, 1.0 / 16, 0.0}),
    support::CaseNames([](const FrequencyCase& c) { return c.name; }));

TEST(FounderFrequencies, UnknownBreedingCodeRefused) {
    EXPECT_EQ(error_text([] { MCIM_MT::FounderFrequencies(4, {{0, 3}}, {1.0}); }),
              "Invalid cross information! cross_simu_MT::CalcuCoeff");
}

// Four founders after one selfing: diagonal 1/8, 1/8 between the halves, 0 within.
const dmat kSelfed = MCIM_MT::FounderFrequencies(4, {{0}}, {1.0});

TEST(GroupCoeff, SumsOfTheSerialGroupsBlocks) {
    // every founder its own group: the diagonal, and twice each entry above it
    auto [f, fd] = MCIM_MT::GroupCoeff(kSelfed, {1, 2, 3, 4});
    EXPECT_EQ(f, (dvec{0.125, 0.125, 0.125, 0.125}));
    EXPECT_EQ(fd, (dvec{0.0, 0.25, 0.25, 0.25, 0.25, 0.0}));
    // serials 1, 1, 2, 2: each group's block sum, twice the block between them
    std::tie(f, fd) = MCIM_MT::GroupCoeff(kSelfed, {1, 1, 2, 2});
    EXPECT_EQ(f, (dvec{0.25, 0.25}));
    EXPECT_EQ(fd, (dvec{1.0}));
}

// A QTL's variance sums P[i][j] b_i b_j over founders of one serial group. Serial 1
// holds two estimation groups ({0} with 1, {1} with 2): 1/8 + 4/8 + 2 x 0 x 2 = 0.625;
// serial 2 one ({2, 3} with -1): 1/8 + 1/8 = 0.25. With one estimate per serial group
// it is the estimate squared times the group's coefficient.
TEST(QtlVariance, TwoEstimationGroupsUnderOneSerial) {
    const dvec b = MCIM_MT::FounderEffects({{0}, {1}, {2, 3}}, {1.0, 2.0, -1.0}, 4);
    EXPECT_EQ(b, (dvec{1.0, 2.0, -1.0, -1.0}));
    EXPECT_DOUBLE_EQ(MCIM_MT::QtlVariance(kSelfed, {1, 1, 2, 2}, b), 0.875);
    const auto [f, fd] = MCIM_MT::GroupCoeff(kSelfed, {1, 1, 2, 2});
    EXPECT_DOUBLE_EQ(MCIM_MT::QtlVariance(kSelfed, {1, 1, 2, 2}, {1.5, 1.5, -0.5, -0.5}),
                     1.5 * 1.5 * f[0] + 0.5 * 0.5 * f[1]);
    // a founder without a serial counts nowhere
    EXPECT_DOUBLE_EQ(MCIM_MT::QtlVariance(kSelfed, {1, 1, 2, 0}, b), 0.625 + 0.125);
}

// The planted QTL of the four-way (Chr1 30 cM: A, B +0.8; C, D -0.8) and the eight-way
// RIL (Chr1 20 cM: A-D +0.7, E-H -0.7): the support range holds it, every founder has the
// planted sign and only founders of one sign share a serial number, with the Gibbs test
// and with the jackknife, which finds the four-way RIL's two groups.
struct PlantedCase {
    std::string name;
    std::string map, dat;
    int gibbs;
    double at;  // cM on Chr1
};

class PlantedQtl : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedQtl, FoundersCarryThePlantedSigns) {
    const PlantedCase& c = GetParam();
    const auto d = LoadNative(c.map, c.dat);
    const RunSettings s = IntervalSettings([&](RunSettings& r) {
        r.gibbs_size = c.gibbs;
        r.permutations = 200;
        r.out_configuration = false;
    });
    MCIM_MT engine(*d, s, std::make_unique<mk_slct_MT>(*d));
    engine.Run();
    ASSERT_EQ(engine._qtl_num[0], 1);
    const int iv = engine._qtl_interval[0][0];
    const double start = engine._qtl_range[0][0][0], end = engine._qtl_range[0][1][0];
    EXPECT_EQ(d->Chr_of_mk(iv), 0);
    EXPECT_LE(start, c.at);
    EXPECT_GE(end, c.at);
    const int F = d->Founder_num();
    const dvec b = MCIM_MT::FounderEffects(engine._grps_f[0], engine._eff_f[0][0], F);
    for (int k = 0; k < F; ++k) EXPECT_EQ(b[k] > 0, k < F / 2) << "founder " << k + 1 << ": " << b[k];
    // founders of opposite planted signs never share a serial
    for (int k = 0; k < F; ++k)
        for (int l = k + 1; l < F; ++l)
            if (engine._grp_sn[0][k] == engine._grp_sn[0][l]) EXPECT_EQ(k < F / 2, l < F / 2) << k + 1 << ", " << l + 1;
    if (c.gibbs == 0 && F == 4) {
        // the jackknife finds the planted groups of the four-way RIL: one serial per sign
        for (int k = 0; k < F; ++k) EXPECT_EQ(engine._grp_sn[0][k], k < F / 2 ? 1 : 2) << "founder " << k + 1;
        EXPECT_EQ(engine._qtl_sig[0], ivec{1});
    }
    EXPECT_GT(engine._a_h2[0][0], 0.2);
    EXPECT_LT(engine._a_h2[0][0], 1.0);
    EXPECT_TRUE(engine._qtl_num[1] == 0 || engine._qtl_sig[1] == ivec{0});
}

INSTANTIATE_TEST_SUITE_P(
    Simulated, PlantedQtl,
    ::testing::Values(PlantedCase{"four_way_jackknife", kMt4Map, kMt4Ril, 0, 30.0},
                      PlantedCase{"four_way_gibbs", kMt4Map, kMt4Ril, 2000, 30.0},
                      PlantedCase{"eight_way_jackknife", kMt8Map, kMt8Ril, 0, 20.0}),
    support::CaseNames([](const PlantedCase& c) { return c.name; }));

}  // namespace
