// The marker-interval engine with QTL-by-environment terms on simulated RIL in two
// environments (tests/fixtures/interval/ril_env.dat): the scan against R's anova on the
// coefficients times the environment indicators (ril_env_hk.tsv), the effects against a
// dense fit of the same mixed model in R (ril_env_jackknife.tsv, make_env_effects.R),
// the places of the environment and interaction effects, a trait measured in one
// environment only, the tables, the predictions and the individuals per environment.
#include "interval/MCIM_E.h"
#include "base/BuildFamily.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

#include "cfg/RunSettings.h"
#include "interval/CreateIntervalModel.h"
#include "interval/IntervalTestData.h"
#include "numeric/StatFunc.h"
#include "select/mk_slct_E.h"

namespace {

// Intervals of ril_env.dat on bc_hk.map: Chr1 markers 1-5, Chr2 6-9, Chr3 10-12.
constexpr int kChr1Third = 3, kChr2Third = 8, kChr3First = 10;

// F of the reference scan at (chromosome from 1, cM from its start).
std::map<std::pair<int, int>, double> ReferenceScan() {
    std::ifstream in(KELS_FIXTURES "/interval/ril_env_hk.tsv");
    std::string line;
    std::getline(in, line);  // comment
    std::getline(in, line);  // header
    std::map<std::pair<int, int>, double> rows;
    int chr = 0;
    double pos = 0, F = 0;
    while (in >> chr >> pos >> F) rows[{chr, static_cast<int>(pos)}] = F;
    return rows;
}

// (trait, term, level) -> the reference fit's effect.
std::map<std::tuple<std::string, std::string, int>, RefEffect> ReferenceFit() {
    return MixedFit(KELS_FIXTURES "/interval/ril_env_jackknife.tsv");
}

TEST(EnvironmentScan, FMatchesAnovaOfTheCoefficientByEnvironment) {
    const auto d = LoadNative(kBcMap, kRilEnvDat);
    auto engine = ScanWithoutCofactors<MCIM_E>(*d, 0);
    engine->GenomeScan1D();
    const auto ref = ReferenceScan();
    ASSERT_EQ(engine->_F_1D[0].size(), 110u);
    for (std::size_t k = 0; k < engine->_F_1D[0].size(); ++k) {
        const int iv = engine->_grid_interval_1D[0][k];
        const double at = d->Mk_pos(iv) + engine->_grid_dist_1D[0][k];
        const auto row = ref.find({d->Chr_of_mk(iv) + 1, static_cast<int>(std::lround(at))});
        ASSERT_NE(row, ref.end()) << "position " << at;
        EXPECT_NEAR(engine->_F_1D[0][k], row->second, 1e-6 * std::max(1.0, row->second)) << at;
    }
    // Two columns (the coefficient in E1 and in E2) against intercept and environments.
    EXPECT_EQ(engine->_df_1D[0][0], 2.0);
    EXPECT_EQ(engine->_df_1D[0][1], 240.0 - 4.0);
    // Trait z has values in E1 only: one column, one environment.
    EXPECT_EQ(engine->_df_1D[1][0], 1.0);
    EXPECT_EQ(engine->_df_1D[1][1], 120.0 - 2.0);
}

// The engine on ril_env.dat with the QTL where the scan puts them (y: Chr1 21 cM, Chr2
// 31 cM, given out of genome order; z: Chr3 7 cM); effects by the jackknife.
class RilEnv : public ::testing::Test {
protected:
    std::unique_ptr<data> pop = LoadNative(kBcMap, kRilEnvDat);
    std::unique_ptr<MCIM_E> engine = ScanWithoutCofactors<MCIM_E>(*pop, 0, kJackknife);

    void SetUp() override {
        engine->_qtl_interval = {{kChr2Third, kChr1Third}, {kChr3First}};
        engine->_qtl_pos = {{1.0, 1.0}, {7.0}};
        engine->_qtl_idx = {{0, 0}, {0}};
        engine->_qtl_range = {{dvec{27.0, 18.0}, dvec{32.0, 24.0}}, {dvec{4.0}, dvec{12.0}}};
        engine->EstimateEffects(4);
    }
};

// Fixed effects in model order, the environment factor before the QTL-by-environment
// factors, one slot per environment of the data set.
TEST_F(RilEnv, EffectsMatchTheDenseMixedModelFit) {
    const auto ref = ReferenceFit();
    auto near = [](double got, const RefEffect& want, const std::string& what) {
        EXPECT_NEAR(got, want.effect, 1e-7 * std::max(1.0, std::fabs(want.effect))) << what;
    };
    EXPECT_EQ(engine->_qtl_interval[0], (ivec{kChr1Third, kChr2Third}));
    near(engine->_mu[0], ref.at({"y", "mean", 0}), "mean");
    for (int j = 0; j < 2; ++j) {
        const std::string q = std::to_string(j + 1);
        const RefEffect& a = ref.at({"y", "A" + q, 0});
        near(engine->_a[0][j], a, "a" + q);
        // The reference prints P-values with six digits; the P-value of an effect as
        // small as ae1's moves in the fifth.
        EXPECT_NEAR(engine->_a_p[0][j], a.p, 1e-4 * a.p);
        for (int k = 0; k < 2; ++k) {
            const RefEffect& ae = ref.at({"y", "AE" + q, k + 1});
            near(engine->_ae[0][j][k], ae, "ae" + q);
            EXPECT_NEAR(engine->_ae_p[0][j][k], ae.p, 1e-4 * ae.p) << "ae" << q << " E" << k + 1;
        }
    }
    for (int k = 0; k < 2; ++k) near(engine->_env_eff[0][k], ref.at({"y", "env", k + 1}), "environment");
    EXPECT_NEAR(engine->_var_P[0] * engine->_ve_share[0], ref.at({"y", "V(e)", 0}).effect, 1e-7);
    // The planted effects: a at Chr1, opposite effects by environment at Chr2.
    EXPECT_GT(engine->_a[0][0], 0.6);
    EXPECT_GT(engine->_a_p[0][1], 0.05);
    EXPECT_GT(engine->_ae[0][1][0], 0.8);
    EXPECT_LT(engine->_ae[0][1][1], -0.8);
    EXPECT_EQ(engine->_qtl_sig[0], (ivec{1, 1}));
}

// Trait z was measured in E1 only: a model with its one environment, the slot of E2
// empty (effect 0, P-value 1, share 0), and no "Invalid sample ratio!".
TEST_F(RilEnv, TraitMeasuredInOneEnvironment) {
    const auto ref = ReferenceFit();
    EXPECT_NEAR(engine->_mu[1], ref.at({"z", "mean", 0}).effect, 1e-7);
    EXPECT_NEAR(engine->_a[1][0], ref.at({"z", "A1", 0}).effect, 1e-7);
    EXPECT_NEAR(engine->_a_p[1][0], ref.at({"z", "A1", 0}).p, 1e-5 * ref.at({"z", "A1", 0}).p);
    ASSERT_EQ(engine->_ae[1][0].size(), 2u);
    EXPECT_EQ(engine->_ae[1][0][1], 0.0);
    EXPECT_EQ(engine->_ae_p[1][0][1], 1.0);
    ASSERT_EQ(engine->_ae_h2[1][0].size(), 3u);
    EXPECT_EQ(engine->_ae_h2[1][0][2], 0.0);
    ASSERT_EQ(engine->_env_eff[1].size(), 2u);
    EXPECT_EQ(engine->_env_eff[1][1], 0.0);
    EXPECT_NEAR(engine->_h2_A[1], 1.0 - engine->_ve_share[1], 1e-12);
    std::ostringstream os;
    engine->OutResult(os, 4, 15, false, false);
    EXPECT_NE(os.str().find("_trait 2 z\n\nNo observation of this trait in environment 2 (E2): no effect or "
                            "heritability there.\n\n_variance_components"),
              std::string::npos)
        << os.str();
    EXPECT_EQ(os.str().find("No observation of this trait", os.str().find("_trait 1 y")),
              os.str().find("No observation of this trait"));
}

TEST_F(RilEnv, EffectAndHeritabilityTables) {
    const auto& rows = engine->_eff_1D_rows[0];
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0],
              "QTL       interval     position    range          A           SE          P-Value     AE1         SE  "
              "        P-Value     AE2         SE          P-Value     ");
    // The second QTL's general effect is not significant, its environment effects are.
    EXPECT_EQ(rows[2].substr(0, 98),
              "2-3       C2M3-C2M4    31.0        27.0-32.0      ---         ---         ---         1.0451      ");
    const std::string& h2 = engine->_herit_1D_txt[0];
    EXPECT_EQ(h2.substr(0, h2.find('\n', h2.find('\n') + 1) + 1),
              "_1D_heritability\nQTL       h^2(a)         h^2(ae)        h^2(ae1)       h^2(ae2)       \n");
    EXPECT_NE(h2.find("\n2-3       ---            0.4443         0.2221         0.2221         \n"), std::string::npos)
        << h2;
    // The interaction shares: each environment's ae^2 times its weight, the total their sum.
    const auto& s = engine->_ae_h2[0][1];
    EXPECT_NEAR(s[0], s[1] + s[2], 1e-15);
    EXPECT_NEAR(engine->_h2_AE[0], engine->_ae_h2[0][0][0] + s[0], 1e-15);
}

// Each environment's lines from the general effects plus that environment's, with the
// effects whose P-value is above "_SL_effect" counted as 0.
TEST_F(RilEnv, SuperiorLinesPerEnvironment) {
    engine->PredictSuperior();
    const double a1 = engine->_a[0][0];
    const double ae1 = engine->_ae[0][1][0], ae2 = engine->_ae[0][1][1];
    ASSERT_EQ(engine->_val_P1_env.size(), 2u);
    EXPECT_NEAR(engine->_val_P1_env[0][0], a1 + engine->_ae[0][0][0] + ae1, 1e-12);
    EXPECT_NEAR(engine->_val_P2_env[1][0], -(a1 + engine->_ae[0][0][1] + ae2), 1e-12);
    // The second QTL: QQ is the better line in E1, qq in E2; no general effect, a tie.
    EXPECT_EQ(engine->_gen_SL_max_env[0][0], (ivec{0, 0}));
    EXPECT_EQ(engine->_gen_SL_max_env[1][0], (ivec{0, 1}));
    EXPECT_EQ(engine->_gen_SL_min_env[1][0], (ivec{1, 0}));
    EXPECT_EQ(engine->_gen_SL_max[0], (ivec{0, 3}));
    // Trait z predicts with its general effects in E2.
    EXPECT_EQ(engine->_val_P1_env[1][1], engine->_val_P1[1]);
    EXPECT_NE(engine->_superior_txt[0].find("SuperiorLine(+)     "), std::string::npos);
    EXPECT_NE(engine->_superior_txt[0].find("QTL       GSL(+)    GSL(-)    SL(+)1    SL(+)2    SL(-)1    SL(-)2    \n"
                                            "1-3       QQ        qq        QQ        QQ        qq        qq        \n"
                                            "2-3       QQ/qq     QQ/qq     QQ        qq        qq        QQ        \n"),
              std::string::npos)
        << engine->_superior_txt[0];
}

// Every observation valued with its own environment's effects; the residual section
// takes each observation against that value.
TEST_F(RilEnv, IndividualsAndResidualsPerEnvironment) {
    engine->_settings.out_residuals = true;
    ChangeInputFlags(*pop, [](InputFlags& f) { f.est_ind_ratio = 0.1; });
    engine->EstimateIndividuals();
    dvec x1, x2;
    engine->PositionCoeff(x1, 0, kChr1Third, 1.0);
    engine->PositionCoeff(x2, 0, kChr2Third, 1.0);
    const dvec& a = engine->_a[0];
    const auto& ae = engine->_ae[0];
    ASSERT_EQ(engine->_res_pred_env[0].size(), 240u);
    for (std::size_t o = 0; o < 240; ++o) {
        const std::size_t k = o < 120 ? 0 : 1;  // E1 rows first in the file
        EXPECT_NEAR(engine->_res_pred_env[0][o], x1[o] * (a[0] + ae[0][k]) + x2[o] * (a[1] + ae[1][k]), 1e-12);
        EXPECT_NEAR(engine->_res_qtl_val_env[0][1][o], x2[o] * (a[1] + ae[1][k]), 1e-12);
    }
    for (int o : engine->_ind_obs_env[1][0][0]) EXPECT_GE(o, 120);
    EXPECT_EQ(engine->_ind_count_env[1][1], 0);  // z has no observation in E2
    EXPECT_TRUE(engine->_ind_obs_env[1][1][0].empty());
    EXPECT_NEAR(engine->_ind_P1_env[1][0][2], a[1] + ae[1][1], 1e-12);
    const std::string& txt = engine->_ind_txt[0];
    const auto e2 = txt.find("\n\n_environment_2      Mean: ");
    ASSERT_NE(e2, std::string::npos) << txt;
    EXPECT_NE(txt.find("\n_for_10%_highest_value\nEntry       G+GE2          1-3            2-3            \n", e2),
              std::string::npos)
        << txt.substr(e2);
    // The highest values of E2 in descending order.
    const ivec& asc = engine->_ind_obs_env[1][0][0];
    for (std::size_t p = 1; p < asc.size(); ++p)
        EXPECT_LE(engine->_res_pred_env[0][asc[p - 1]], engine->_res_pred_env[0][asc[p]]);
    std::ostringstream os;
    engine->OutResiduals(os, 4);
    std::ostringstream want;
    want << std::fixed;
    want.precision(4);
    want << engine->_design[0].Y[120] - engine->_res_pred_env[0][120];
    EXPECT_NE(os.str().find("E2      r001" + std::string(10 - want.str().size(), ' ') + want.str() + ";"),
              std::string::npos)
        << want.str() << "\n" << os.str().substr(0, 400);
}

// Interaction effects are zeroed above "_SL_effect", kept at it; an environment's
// effects add to the general ones; a trait without interaction effects keeps them.
TEST(EnvironmentEffects, DropSumAndRearrange) {
    const auto d = LoadNative(kBcMap, kRilEnvDat);
    MCIM_E engine(*d, kIntervalSettings, std::make_unique<mk_slct_E>(*d));
    engine._trait_num = 2;
    engine._env_num = 2;
    engine._ae = {{{0.5, -0.7}, {0.2, 0.3}}, {}};
    engine._ae_p = {{{0.05, 0.0500001}, {0.01, 0.2}}, {}};
    engine.ArrangeGE();
    EXPECT_EQ(engine._de.size(), 2u);
    EXPECT_EQ(engine._dde.size(), 2u);
    engine.DropInsignificantGE();
    EXPECT_EQ(engine._ae[0], (dmat{{0.5, 0.0}, {0.2, 0.0}}));
    dmat out;
    engine.SumEnvEffects(0, {{1.0, 2.0}, {3.0}}, engine._ae, out);
    EXPECT_EQ(out, (dmat{{1.5, 2.2}, {3.0}}));
    engine.SumEnvEffects(1, {{1.0, 2.0}, {3.0}}, engine._ae, out);
    EXPECT_EQ(out, (dmat{{1.0, 2.0}, {3.0}}));
    engine.RearrangeEnv({{10, 11, 12, 13}, {20, 21}}, {{3, 1}, {0}}, out);
    EXPECT_EQ(out, (dmat{{13, 11}, {20}}));
    // The interaction cells: one triple per environment, "---" where not significant.
    std::ostringstream os;
    os << std::left;
    EXPECT_TRUE(engine.OutEffectCellsGE({0.5, -0.7}, {0.1, 0.2}, {0.0, 0.05}, os, 4, 12));
    EXPECT_EQ(os.str(),
#ifdef KELS_CPU_ONLY
              "0.5000      0.1000      0.000e+000  ---         ---         ---         "
#else
              "0.5000      0.1000      1.000e-300  ---         ---         ---         "
#endif
    );
    std::ostringstream none;
    EXPECT_FALSE(engine.OutEffectCellsGE({0.5}, {0.1}, {0.2}, none, 4, 12));
}

TEST(EnvironmentFactory, BuildsTheEnvironmentEngineWithItsSelector) {
    const auto d = LoadNative(kBcMap, kRilEnvDat);
    const auto engine = CreateIntervalModel(*d, kIntervalSettings);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(typeid(*engine), typeid(MCIM_E));
    EXPECT_EQ(typeid(*engine->_slct), typeid(mk_slct_E));
}

}  // namespace
