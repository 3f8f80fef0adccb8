// Effect estimation and heritability: a planted QTL is found with its sign and a
// significant P-value; a trait without QTL has V(P) = V(e); heritability bookkeeping.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "snp/MCIM_S.h"
#include "snp/SnpTestData.h"
#include "support/Lcg.h"

namespace {

// 40 lines, one chromosome of 12 SNPs. Trait "qtl" = 10 + 1.5 x SNP 6 + a fixed
// noise pattern; trait "none" is the noise alone.
struct Planted : ::testing::Test {
    SnpTestData d{{12}, 40};
    std::vector<std::vector<double>> codes, traits;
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
        traits = {qtl, none};
    }
};

}  // namespace

TEST_F(Planted, ThePlantedQtlIsEstimatedWithItsSignAndHeritability) {
    for (int gibbs : {0, 2000}) {
        TableEngine e(&d, codes, RunSettings{.gibbs_size = gibbs});
        e.InitTraits(0);
        e.Search();
        ASSERT_EQ(e._qtl_snp[0], ivec{6}) << gibbs;
        // No q-value of the noise trait passes the false-discovery-rate level: it gets no
        // QTL (its smallest P-value, where the cut-off falls back to, declares nothing).
        EXPECT_TRUE(e._qtl_snp[1].empty()) << gibbs;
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

// The traits in other units or far from zero: the same QTL, P-values and
// heritabilities; effects, standard errors and V(P) follow the units and the mean the
// offset.
TEST_F(Planted, ResultsFollowTheTraitsUnitsAndIgnoreItsOffset) {
    struct Run {
        std::unique_ptr<SnpTestData> d;  // outlives the engine, which reads it
        std::unique_ptr<TableEngine> e;
    };
    const auto run = [&](double factor, double offset) {
        Run r{std::make_unique<SnpTestData>(std::vector<int>{12}, 40), nullptr};
        for (int t = 0; t < 2; ++t) {
            std::vector<double> y;
            for (double v : traits[t]) y.push_back(v * factor + offset);
            r.d->AddTrait(t == 0 ? "qtl" : "none", y);
        }
        r.e = std::make_unique<TableEngine>(r.d.get(), codes, RunSettings{.gibbs_size = 2000});
        r.e->InitTraits(0);
        r.e->Search();
        r.e->EstimateEffects(4);
        return r;
    };
    const Run ref = run(1.0, 0.0);
    for (const auto& [f, offset] : {std::pair{1e-6, 0.0}, std::pair{1e3, 0.0}, std::pair{1e6, 0.0},
                                    std::pair{1.0, 1e6}, std::pair{1.0, 1e8}, std::pair{1e3, 1e6}}) {
        SCOPED_TRACE(std::to_string(f) + " " + std::to_string(offset));
        const Run moved = run(f, offset);
        const TableEngine& a = *ref.e;
        const TableEngine& b = *moved.e;
        EXPECT_EQ(b._qtl_snp, a._qtl_snp);
        EXPECT_NEAR(b._mean[0], f * a._mean[0] + offset, 1e-9 * (f + std::fabs(offset)));
        EXPECT_NEAR(b._var_P[0], f * f * a._var_P[0], 1e-6 * f * f * a._var_P[0]);
        ASSERT_EQ(b._a[0].size(), a._a[0].size());
        for (std::size_t k = 0; k < a._a[0].size(); ++k) {
            EXPECT_NEAR(b._a[0][k], f * a._a[0][k], 1e-6 * f * std::fabs(a._a[0][k]));
            EXPECT_NEAR(b._a_se[0][k], f * a._a_se[0][k], 1e-6 * f * a._a_se[0][k]);
            EXPECT_NEAR(b._a_p[0][k], a._a_p[0][k], 1e-6 * a._a_p[0][k]);
            EXPECT_NEAR(b._h2_a[0][k], a._h2_a[0][k], 1e-6);
        }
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
