// Effect estimation and report of the triplet engine: the QTL, pair and triplet
// factors of one mixed model read back at their own positions, their variance shares,
// each kind's rows and totals in the report, and a trait whose only printed rows are
// triplets keeping its variance components.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "snp/TripletTestEngine.h"

namespace {

// 300 lines, one chromosome of 12 SNPs; y = 10 + 1.0 a1 - 0.8 a4 a8 + 1.5 a2 a6 a10 + e
// (sd 0.3); two traits: "y" with the QTL, the pair and the triplet as its loci, "z" (the
// same values) with the triplet alone.
struct TripletEffects : ::testing::Test {
    std::vector<std::vector<double>> codes = SimulatedCodes(300, 12, 12, 99);
    std::unique_ptr<SnpTestData> d;
    std::unique_ptr<TripletEngine> e;
    void SetUp() override {
        support::Lcg g(3);
        dvec y(300);
        for (int i = 0; i < 300; ++i)
            y[i] = 10 + codes[1][i] - 0.8 * codes[4][i] * codes[8][i] +
                   1.5 * codes[2][i] * codes[6][i] * codes[10][i] + 0.3 * g.Normal();
        d = std::make_unique<SnpTestData>(std::vector<int>{12}, 300);
        d->AddTrait("y", y);
        d->AddTrait("z", y);
        e = std::make_unique<TripletEngine>(d.get(), codes, RunSettings{.gibbs_size = 0, .superior_prediction = false});
        e->InitTraits(0);
        e->SetLoci({{{1}, {0}, {2}, {{4}, {8}}, {{4}, {4}, {8}, {8}}}, {}});
        e->_triplet_snp = {imat{{2}, {6}, {10}}, imat{{2}, {6}, {10}}};
        e->_triplet_range = {imat{{2}, {2}, {6}, {6}, {10}, {10}}, imat{{2}, {2}, {6}, {6}, {10}, {10}}};
        e->TripletColumns();
        e->EstimateEffects(4);
    }
};

}  // namespace

TEST_F(TripletEffects, EachFactorIsReadAtItsOwnPosition) {
    ASSERT_EQ(e->_a[0].size(), 1u);
    ASSERT_EQ(e->_aa[0].size(), 1u);
    ASSERT_EQ(e->_aaa[0].size(), 1u);
    EXPECT_NEAR(e->_a[0][0], 1.0, 0.06);
    EXPECT_NEAR(e->_aa[0][0], -0.8, 0.06);
    EXPECT_NEAR(e->_aaa[0][0], 1.5, 0.06);
    EXPECT_NEAR(e->_mean[0], 10.0, 0.06);
    for (double p : {e->_a_p[0][0], e->_aa_p[0][0], e->_aaa_p[0][0]}) EXPECT_LT(p, 1e-10);
    // the shares of V(P): each squared effect over the same V(P), V(e) the rest
    const double vp = e->_var_P[0];
    EXPECT_NEAR(e->_h2_aaa[0][0], e->_aaa[0][0] * e->_aaa[0][0] / vp, 1e-12);
    EXPECT_NEAR(e->_h2_a_sum[0] + e->_h2_pair_sum[0] + e->_h2_triplet_sum[0] + e->_ve_ratio[0], 1.0, 1e-12);
    // "z": the triplet alone, the only factor
    ASSERT_EQ(e->_aaa[1].size(), 1u);
    EXPECT_TRUE(e->_a[1].empty());
    EXPECT_TRUE(e->_aa[1].empty());
    EXPECT_GT(e->_aaa[1][0], 1.0);
}

TEST_F(TripletEffects, TraitWithOnlyTripletRowsKeepsItsVarianceComponents) {
    std::ostringstream os;
    e->OutResult(os, 4, 15, false, false);
    const std::string report = os.str();
    const std::string z = report.substr(report.find("_trait 2 z"));
    EXPECT_NE(z.find("_variance_components"), std::string::npos) << z;
    EXPECT_NE(z.find("h^2(T)         h^2(A+AA+AAA)"), std::string::npos) << z;
    EXPECT_EQ(z.find("_1D_effect"), std::string::npos) << z;
    EXPECT_NE(z.find("_3D_effects"), std::string::npos) << z;
    EXPECT_NE(z.find("_3D_heritability\nSNP_i"), std::string::npos) << z;
    // "y": its QTL, pair and triplet rows, each kind with its total
    const std::string y = report.substr(0, report.find("_trait 2 z"));
    EXPECT_NE(y.find("h^2(A)         h^2(I)         h^2(A+AA)      h^2(T)         h^2(A+AA+AAA)"),
              std::string::npos)
        << y;
    for (const char* block : {"_1D_effect", "_2D_effect", "_3D_effects"})
        EXPECT_NE(y.find(block), std::string::npos) << block << "\n" << y;
}
