// Effect estimation and heritability: a planted QTL is found with its sign and a
// significant P-value; a trait without QTL has V(P) = V(e); heritability bookkeeping.
#include <gtest/gtest.h>

#include <cmath>

#include "snp/MCIM_S.h"
#include "snp/SnpTestData.h"
#include "support/Lcg.h"

namespace {

// 40 lines, one chromosome of 12 SNPs. Trait "qtl" = 10 + 1.5 x SNP 6 + a fixed
// noise pattern; trait "none" is the noise alone.
struct Planted : ::testing::Test {
    SnpTestData d{{12}, 40};
    std::vector<std::vector<double>> codes;
    void SetUp() override {
        std::vector<double> qtl, none;
        support::Lcg g(12345);
        auto next = [&g] { return g.Between(-1, 1); };
        codes.assign(12, std::vector<double>(40));
        for (int i = 0; i < 40; ++i) codes[0][i] = next() > 0 ? 1 : -1;
        for (int s = 1; s < 12; ++s)
            for (int i = 0; i < 40; ++i) codes[s][i] = next() > 0.6 ? -codes[s - 1][i] : codes[s - 1][i];
        for (int i = 0; i < 40; ++i) {
            const double e = next();
            qtl.push_back(10 + 1.5 * codes[6][i] + e);
            none.push_back(10 + e);
        }
        d.AddTrait("qtl", qtl);
        d.AddTrait("none", none);
    }
};

}  // namespace

TEST_F(Planted, ThePlantedQtlIsEstimatedWithItsSignAndHeritability) {
    for (int gibbs : {0, 2000}) {
        TableEngine e(&d, codes, RunSettings{.gibbs_size = gibbs});
        e.InitTraits(0);
        e.Search();
        ASSERT_EQ(e._qtl_snp[0], ivec{6}) << gibbs;
        // The false-discovery-rate cut-off never falls below the smallest P, so the
        // noise trait may keep its best SNP; take it away to have a trait without QTL.
        e._qtl_snp[1].clear();
        e._peak_pos[1].clear();
        e._qtl_range[1] = imat(2);
        e._left_out[1].clear();
        e.EstimateEffects(4);
        EXPECT_GT(e._a[0][0], 1.0) << gibbs;
        EXPECT_LT(e._a[0][0], 2.0) << gibbs;
        EXPECT_LT(e._a_p[0][0], 1e-4) << gibbs;
        EXPECT_NEAR(e._mean[0], 10.0, 0.5) << gibbs;
        EXPECT_NEAR(e._h2_a[0][0], e._a[0][0] * e._a[0][0] / e._var_P[0], 1e-12);
        EXPECT_NEAR(e._h2_a_sum[0], 1.0 - e._ve_ratio[0], 1e-12);
        // a trait without QTL: V(P) = V(e), no heritability
        EXPECT_EQ(e._qtl_num[1], 0);
        EXPECT_DOUBLE_EQ(e._ve_ratio[1], 1.0);
        EXPECT_EQ(e._h2_a_sum[1], 0.0);
        EXPECT_TRUE(e._text_1D[1].empty());
        EXPECT_EQ(e._qtl_shown[0], 1);
    }
}

TEST_F(Planted, AnEffectAtTheLevelIsNotSignificant) {
    TableEngine e(&d, codes);
    e.InitTraits(0);
    e._trait_num = 1;
    e._qtl_snp = {{6}};
    e._a = {{1.5}};
    e._a_p = {{0.05}};
    e._var_P = {0.0};
    e._ve_ratio = {0.0};
    e._h2_a = {{}};
    e._h2_a_sum = {0.0};
    e._h2_ae_sum = {0.0};
    e.CalcuHeritability(0, {0.7});
    EXPECT_EQ(e._h2_a[0][0], 0.0);
    EXPECT_DOUBLE_EQ(e._var_P[0], 0.7);
    EXPECT_DOUBLE_EQ(e._ve_ratio[0], 1.0);
}
