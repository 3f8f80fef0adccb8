// The dominance-and-environment engine on a simulated F2 in two environments
// (tests/fixtures/interval/f2_env.dat): the effects against a dense fit of the same
// mixed model in R (f2_env_jackknife.tsv, make_f2_env_fixtures.R), the places of the
// general, environment and interaction effects, the heterosis per environment, the F1
// and hybrids per environment, and the factory.
#include "interval/MCIM_DE.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "cfg/RunSettings.h"
#include "interval/CreateIntervalModel.h"
#include "interval/IntervalTestData.h"
#include "select/mk_slct_DE.h"

namespace {

// Chr1 26 cM: interval 3 (from 20 cM) at 6 cM; Chr2 30 cM: interval 8 at 0 cM.
constexpr int kChr1Third = 3, kChr2Third = 8;

struct RefEffect {
    double effect, se, p;
};

// (term, level) -> the reference fit's effect.
std::map<std::pair<std::string, int>, RefEffect> ReferenceFit() {
    std::ifstream in(KELS_FIXTURES "/interval/f2_env_jackknife.tsv");
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::map<std::pair<std::string, int>, RefEffect> fit;
    std::string term;
    int level = 0;
    RefEffect e{};
    while (in >> term >> level >> e.effect >> e.se >> e.p) fit[{term, level}] = e;
    return fit;
}

class F2Env : public ::testing::Test {
protected:
    std::unique_ptr<data> pop = LoadNative(kBcMap, kF2EnvDat);
    std::unique_ptr<MCIM_DE> engine = ScanWithoutCofactors<MCIM_DE>(*pop, 0, kJackknife);

    void SetUp() override {
        engine->_qtl_interval = {{kChr2Third, kChr1Third}};
        engine->_qtl_pos = {{0.0, 6.0}};
        engine->_qtl_idx = {{0, 0}};
        engine->_qtl_range = {{dvec{26.0, 23.0}, dvec{33.0, 29.0}}};
        engine->EstimateEffects(4);
    }
};

// Fixed effects a_1, a_2, d_1, d_2; random factors environment, ae_1, ae_2, de_1, de_2.
TEST_F(F2Env, EffectsMatchTheDenseMixedModelFit) {
    const auto ref = ReferenceFit();
    auto near = [](double got, const RefEffect& want, const std::string& what) {
        EXPECT_NEAR(got, want.effect, 1e-7 * std::max(1.0, std::fabs(want.effect))) << what;
    };
    EXPECT_EQ(engine->_qtl_interval[0], (ivec{kChr1Third, kChr2Third}));
    near(engine->_mu[0], ref.at({"mean", 0}), "mean");
    for (int j = 0; j < 2; ++j) {
        const std::string q = std::to_string(j + 1);
        near(engine->_a[0][j], ref.at({"A" + q, 0}), "a" + q);
        near(engine->_d[0][j], ref.at({"D" + q, 0}), "d" + q);
        EXPECT_NEAR(engine->_a_p[0][j], ref.at({"A" + q, 0}).p, 1e-4 * ref.at({"A" + q, 0}).p);
        EXPECT_NEAR(engine->_d_p[0][j], ref.at({"D" + q, 0}).p, 1e-4 * ref.at({"D" + q, 0}).p);
        for (int k = 0; k < 2; ++k) {
            near(engine->_ae[0][j][k], ref.at({"AE" + q, k + 1}), "ae" + q);
            near(engine->_de[0][j][k], ref.at({"DE" + q, k + 1}), "de" + q);
            EXPECT_NEAR(engine->_ae_p[0][j][k], ref.at({"AE" + q, k + 1}).p, 1e-4 * ref.at({"AE" + q, k + 1}).p);
        }
    }
    for (int k = 0; k < 2; ++k) near(engine->_env_eff[0][k], ref.at({"env", k + 1}), "environment");
    EXPECT_NEAR(engine->_var_P[0] * engine->_ve_share[0], ref.at({"V(e)", 0}).effect, 1e-7);
    // The planted opposite additive effects by environment at Chr2.
    EXPECT_GT(engine->_ae[0][1][0], 0.8);
    EXPECT_LT(engine->_ae[0][1][1], -0.8);
    EXPECT_EQ(engine->_eff_1D_rows[0][0].substr(0, 10), "QTL       ");
    EXPECT_NE(engine->_eff_1D_rows[0][0].find("A           SE          P-Value     D           SE          P-Value     "
                                              "AE1         SE          P-Value     AE2         SE          P-Value     "
                                              "DE1         SE          P-Value     DE2 "),
              std::string::npos)
        << engine->_eff_1D_rows[0][0];
    EXPECT_NE(engine->_herit_1D_txt[0].find("QTL       h^2(a)         h^2(d)         h^2(ae)        h^2(ae1)       "
                                            "h^2(ae2)       h^2(de)        h^2(de1)       h^2(de2)       \n"),
              std::string::npos);
}

// Per QTL and environment HMP(qe) = de / 2 and HBP(qe) = de / 2 - ae; the totals of an
// environment add the trait's general sums.
TEST_F(F2Env, HeterosisPerEnvironment) {
    const auto& de = engine->_de[0];
    const auto& ae = engine->_ae[0];
    double mp = 0.0, bp = 0.0;
    for (int j = 0; j < 2; ++j) {
        mp += engine->_d[0][j] / 2;
        bp += engine->_d[0][j] / 2 - engine->_a[0][j];
    }
    for (int k = 0; k < 2; ++k) {
        double mp_k = 0.0, bp_k = 0.0;
        for (int j = 0; j < 2; ++j) {
            EXPECT_DOUBLE_EQ(engine->_HMP_qtl_env[0][j][k], de[j][k] / 2);
            EXPECT_DOUBLE_EQ(engine->_HBP_qtl_env[0][j][k], de[j][k] / 2 - ae[j][k]);
            mp_k += de[j][k] / 2;
            bp_k += de[j][k] / 2 - ae[j][k];
        }
        EXPECT_NEAR(engine->_HMP_env_total[0][k], mp + mp_k, 1e-12);
        EXPECT_NEAR(engine->_HBP_env_total[0][k], bp + bp_k, 1e-12);
    }
    EXPECT_NE(engine->_het_txt[0].find("_heterosis\nHr             e1             e2             \nmid-parent     "),
              std::string::npos)
        << engine->_het_txt[0];
    EXPECT_NE(engine->_qtl_het_txt[0].find("HMP(q)         HMP(qe1)       HMP(qe2)       HBP(q)         HBP(qe1)"),
              std::string::npos);
}

// The F1 of an environment: every QTL Qq with the general plus that environment's
// significant effects; its superior hybrid is no lower than its superior line.
TEST_F(F2Env, F1AndHybridsPerEnvironment) {
    engine->PredictSuperior();
    ASSERT_EQ(engine->_val_F1_env.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        double f1 = 0.0;
        for (int j = 0; j < 2; ++j) f1 += 0.5 * (engine->_d[0][j] + engine->_de[0][j][k]);
        EXPECT_NEAR(engine->_val_F1_env[k][0], f1, 1e-12) << k;
        EXPECT_GE(engine->_val_SH_max_env[k][0], engine->_val_SL_max_env[k][0] - 1e-12);
        EXPECT_LE(engine->_val_SH_min_env[k][0], engine->_val_SL_min_env[k][0] + 1e-12);
    }
    // The Chr2 QTL: QQ is the better line in E1, qq in E2.
    EXPECT_EQ(engine->_gen_SL_max_env[0][0][1], 0);
    EXPECT_EQ(engine->_gen_SL_max_env[1][0][1], 1);
    EXPECT_NE(engine->_superior_txt[0].find("SH(+)1    SH(+)2    SH(-)1    SH(-)2"), std::string::npos);
}

TEST(DominanceEnvironmentFactory, BuildsTheEngineWithItsSelector) {
    const auto d = LoadNative(kBcMap, kF2EnvDat);
    const auto engine = CreateIntervalModel(*d, kIntervalSettings);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(typeid(*engine), typeid(MCIM_DE));
    EXPECT_EQ(typeid(*engine->_slct), typeid(mk_slct_DE));
}

}  // namespace
