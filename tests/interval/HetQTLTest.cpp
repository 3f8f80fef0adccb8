// The heterosis-QTL engine and its selector on the simulated F2 of tests/fixtures/interval:
// the dominance-alone scan against R's lm F test of the Haley-Knott dominance coefficient
// (f2_hk_rqtl.tsv), the selector's dominance columns, the effects against lm on the
// dominance coefficients at the QTL (f2_hk_lm.tsv), the dominance shares, the heterosis
// and the report blocks of this model.
#include "interval/HetQTL.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>

#include "interval/IntervalTestData.h"
#include "select/HetMkSlct.h"

namespace {

// Effects by the jackknife.
const RunSettings kNoGibbs = IntervalSettings([](RunSettings& s) { s.gibbs_size = 0; });

TEST(HeterosisScan, DominanceColumnAloneMatchesLmAtEveryPosition) {
    const auto d = LoadNative(kBcMap, kF2Dat);
    auto engine = ScanWithoutCofactors<HetQTL>(*d, 0);
    engine->GenomeScan1D();
    ASSERT_EQ(engine->_F_1D[0].size(), 110u);
    ExpectFProfile(*engine, *d, ReadFProfile(KELS_FIXTURES "/interval/f2_hk_rqtl.tsv", 1, 3));
    for (const auto& df : engine->_df_1D) EXPECT_EQ(df, (std::array<double, 2>{1.0, 148.0}));
}

// The selector tests an interval on its flanking markers' dominance columns alone.
TEST(HeterosisSelector, FlankingDominanceColumns) {
    const auto d = LoadNative(kBcMap, kF2Dat);
    HetMkSlct slct(*d);
    slct.init(0, RunSettings{});
    dmat markers;
    d->Coeff_d_mk(0, markers);
    for (int interval : {1, 3, 8}) {
        dmat cols;
        slct.interval_markers(0, interval, cols);
        ASSERT_EQ(cols.size(), 2u);
        EXPECT_EQ(cols[0], markers[interval - 1]);
        EXPECT_EQ(cols[1], markers[interval]);
    }
}

// The engine with trait y's QTL where the search puts them (Chr2 32 cM, then Chr1 27 cM:
// the selection's order, which estimation keeps) and trait z without; the jackknife.
class HetEstimate : public ::testing::Test {
protected:
    std::unique_ptr<data> pop = LoadNative(kBcMap, kF2Dat);
    std::unique_ptr<HetQTL> engine = ScanWithoutCofactors<HetQTL>(*pop, 0, kNoGibbs);

    void SetUp() override {
        engine->_qtl_interval = {{8, 3}, {}};
        engine->_qtl_pos = {{2.0, 7.0}, {}};
        engine->_qtl_idx = {{0, 0}, {}};
        engine->_qtl_range = {{dvec{26.0, 21.0}, dvec{36.0, 33.0}}, {dvec{}, dvec{}}};
        engine->EstimateEffects(2);
    }
    std::map<std::string, dvec> lm = TermTable(KELS_FIXTURES "/interval/f2_hk_lm.tsv");
    double Lm(const std::string& term) const { return lm.at(term).at(0); }
};

TEST_F(HetEstimate, DominanceEffectsAreLeastSquaresInSelectionOrder) {
    EXPECT_EQ(engine->_qtl_interval[0], (ivec{8, 3}));
    EXPECT_NEAR(engine->_mu[0], Lm("dom_mean"), 1e-8);
    EXPECT_NEAR(engine->_d[0][0], Lm("dom_d2"), 1e-8);
    EXPECT_NEAR(engine->_d[0][1], Lm("dom_d1"), 1e-8);
    // No additive effect: 0 with P-value 1 for the prediction; the flags follow d.
    EXPECT_EQ(engine->_a[0], (dvec{0.0, 0.0}));
    EXPECT_EQ(engine->_a_p[0], (dvec{1.0, 1.0}));
    EXPECT_LT(engine->_d_p[0][0], 0.05);
    EXPECT_LT(engine->_d_p[0][1], 0.05);
    EXPECT_EQ(engine->_qtl_sig[0], (ivec{1, 1}));
    EXPECT_TRUE(engine->_qtl_sig[1].empty());
    // "D" keeps a cell of 12 while the values take precision + 8 = 10.
    const MCIM::Lines& rows = engine->_eff_1D_rows[0];
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "QTL       interval     position    range          D           SE          P-Value     ");
    EXPECT_EQ(rows[1].rfind("2-3       C2M3-C2M4    32.0        26.0-36.0      1.27      ", 0), 0u) << rows[1];
}

// Each significant d explains d^2 / 4 of V(P) in an F2; no additive share. Without
// replications V(P) is the QTL model's: the QTL's shares plus V(e), lm's residual
// variance of y on the two dominance coefficients (f2_hk_lm.tsv), so the block adds up
// (the QTL-free model's genotype-versus-residual split would be one half whatever the
// data).
TEST_F(HetEstimate, DominanceSharesOfTheQtlModelsVariance) {
    const double vp = engine->_var_P[0];
    const dvec& d = engine->_d[0];
    EXPECT_NEAR(vp, d[0] * d[0] / 4 + d[1] * d[1] / 4 + Lm("dom_V(e)"), 1e-7);
    EXPECT_NEAR(engine->_h2_D[0] + engine->_ve_share[0], 1.0, 1e-12);
    EXPECT_NEAR(engine->_d_h2[0][0], d[0] * d[0] / 4 / vp, 1e-12);
    EXPECT_NEAR(engine->_d_h2[0][1], d[1] * d[1] / 4 / vp, 1e-12);
    EXPECT_NEAR(engine->_h2_D[0], engine->_d_h2[0][0] + engine->_d_h2[0][1], 1e-12);
    EXPECT_EQ(engine->_h2_A[0], 0.0);
    std::ostringstream h2;
    h2 << std::fixed << std::left << std::setprecision(4);
    h2 << "_QTL_heritability\nQTL       h^2(d)         \n2-3       " << std::setw(15) << engine->_d_h2[0][0]
       << "\n1-3       " << std::setw(15) << engine->_d_h2[0][1] << "\n";
    EXPECT_EQ(engine->_herit_1D_txt[0], h2.str());
    EXPECT_EQ(engine->_herit_1D_txt[1], "");
}

// Over the mid-parent d / 2; over the better parent "---".
TEST_F(HetEstimate, MidParentHeterosisOnly) {
    const dvec& d = engine->_d[0];
    EXPECT_DOUBLE_EQ(engine->_HMP_qtl[0][0], d[0] / 2);
    EXPECT_DOUBLE_EQ(engine->_HMP_total[0], (d[0] + d[1]) / 2);
    std::ostringstream total;
    total << std::fixed << std::left << std::setprecision(4);
    total << "_heterosis\nHr             general        \nmid-parent     " << std::setw(15) << (d[0] + d[1]) / 2
          << "\nbetter parent  ---            \n";
    EXPECT_EQ(engine->_het_txt[0], total.str());
    const std::string& qtl = engine->_qtl_het_txt[0];
    EXPECT_EQ(qtl.rfind("_QTL_heterosis\nQTL       HMP(q)         HBP(q)         \n2-3       ", 0), 0u) << qtl;
    EXPECT_NE(qtl.find("---            \n1-3       "), std::string::npos) << qtl;
}

// The prediction counts no additive effect: P1 = P2, the F1 the sum of d / 2, and each
// QTL with d > 0 heterozygous in the best hybrid.
TEST_F(HetEstimate, PredictionWithoutAdditiveEffects) {
    engine->PredictSuperior();
    const dvec& d = engine->_d[0];
    EXPECT_DOUBLE_EQ(engine->_val_P1[0], engine->_val_P2[0]);
    EXPECT_DOUBLE_EQ(engine->_val_F1[0], (d[0] + d[1]) / 2);
    EXPECT_EQ(engine->_gen_SH_max[0], (ivec{2, 2}));
    EXPECT_EQ(engine->_gen_SL_max[0], (ivec{3, 3}));
}

// A QTL whose d is not significant keeps no effect row but a heritability row (its
// share 0), and the trait's "_heterosis" block counts it.
TEST(HetEstimateEdge, InsignificantDominanceKeepsAHeritabilityRow) {
    const auto pop = LoadNative(kBcMap, kF2Dat);
    auto engine = ScanWithoutCofactors<HetQTL>(*pop, 0, kNoGibbs);
    engine->_qtl_interval = {{}, {10}};  // z has nothing on Chr3
    engine->_qtl_pos = {{}, {4.0}};
    engine->_qtl_idx = {{}, {0}};
    engine->_qtl_range = {{dvec{}, dvec{}}, {dvec{96.0}, dvec{104.0}}};
    engine->EstimateEffects(4);
    ASSERT_GT(engine->_d_p[1][0], 0.05);
    EXPECT_EQ(engine->_eff_1D_rows[1].size(), 1u);
    EXPECT_EQ(engine->_qtl_sig[1], (ivec{0}));
    EXPECT_EQ(engine->_herit_1D_txt[1], "_QTL_heritability\nQTL       h^2(d)         \n3-1       0.0000         \n");
    EXPECT_EQ(engine->_qtl_het_txt[1], "");
    EXPECT_DOUBLE_EQ(engine->_HMP_total[1], engine->_d[1][0] / 2);
    // Trait y without QTL still has its variance partition.
    EXPECT_GT(engine->_var_P[0], 0.0);
    EXPECT_EQ(engine->_herit_1D_txt[0], "");
}

// Several environments: the same model (no environment terms), the heterosis by
// environment equal to the general one, the variance block with its environment columns.
TEST(HetEstimateEdge, SeveralEnvironments) {
    const auto pop = LoadNative(KELS_FIXTURES "/select/f2_two_env.map", KELS_FIXTURES "/select/f2_two_env.dat");
    ASSERT_EQ(pop->Env_num(), 2);
    auto engine = ScanWithoutCofactors<HetQTL>(*pop, 0, IntervalSettings([](RunSettings& s) {
                                                   s.gibbs_size = 0;
                                                   s.SL_effect = 1.0;  // every effect shown
                                               }));
    engine->_qtl_interval = {{1}};
    engine->_qtl_pos = {{5.0}};
    engine->_qtl_idx = {{0}};
    engine->_qtl_range = {{dvec{0.0}, dvec{10.0}}};
    engine->EstimateEffects(4);
    const double hmp = engine->_d[0][0] / 2;
    EXPECT_DOUBLE_EQ(engine->_HMP_total[0], hmp);
    EXPECT_EQ(engine->_HMP_env_total[0], (dvec{hmp, hmp}));
    EXPECT_EQ(engine->_h2_AE[0], 0.0);
    EXPECT_NE(engine->_var_comp_txt[0].find("h^2(A+D)       h^2(AE+DE)     V(e)/V(P)      \n"), std::string::npos);
    EXPECT_EQ(engine->_het_txt[0].rfind("_heterosis\nHr             e1             e2             \nmid-parent     ", 0),
              0u);
    EXPECT_NE(engine->_het_txt[0].find("\nbetter parent  ---            ---            \n"), std::string::npos);
    EXPECT_NE(engine->_qtl_het_txt[0].find("HBP(qe2)       \n1-1       "), std::string::npos) << engine->_qtl_het_txt[0];
}

}  // namespace
