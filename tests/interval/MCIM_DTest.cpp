// The dominance engine on the simulated F2 of tests/fixtures/interval: the two-df scan
// against R/qtl's Haley-Knott scan (f2_hk_rqtl.tsv), the effects against R's lm on the
// additive and dominance coefficients at the QTL (f2_hk_lm.tsv, make_f2_effects.R), the
// heritabilities and heterosis of the estimates, the report blocks, and the hybrid
// search's tie codes.
#include "interval/MCIM_D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>

#include "interval/IntervalTestData.h"
#include "predict/GenotypeLabels.h"
#include "predict/GenotypeValue.h"
#include "predict/LineSearch.h"
#include "support/CaseName.h"

namespace {

TEST(DominanceScan, TwoDfFProfileMatchesRqtlHaleyKnottAtEveryPosition) {
    const auto d = LoadNative(kBcMap, kF2Dat);
    auto engine = ScanWithoutCofactors<MCIM_D>(*d, 0);
    engine->GenomeScan1D();
    ASSERT_EQ(engine->_F_1D[0].size(), 110u);
    // Columns: F of y, F of y's dominance alone, F of z, F of z's dominance alone.
    ExpectFProfile(*engine, *d, ReadFProfile(KELS_FIXTURES "/interval/f2_hk_rqtl.tsv", 0, 2));
    for (const auto& df : engine->_df_1D) EXPECT_EQ(df, (std::array<double, 2>{2.0, 147.0}));
}

// The engine on the F2 with trait y's QTL where the search puts them (Chr1 27 cM:
// interval 3 at 7 cM; Chr2 32 cM: interval 8 at 2 cM), given out of genome order, and
// trait z without QTL; effects by the jackknife (no Gibbs sampling).
class F2Estimate : public ::testing::Test {
protected:
    std::unique_ptr<data> pop = LoadNative(kBcMap, kF2Dat);
    std::unique_ptr<MCIM_D> engine = ScanWithoutCofactors<MCIM_D>(*pop, 0, kJackknife);
    std::map<std::string, dvec> lm = TermTable(KELS_FIXTURES "/interval/f2_hk_lm.tsv");

    void SetUp() override {
        engine->_qtl_interval = {{8, 3}, {}};
        engine->_qtl_pos = {{2.0, 7.0}, {}};
        engine->_qtl_idx = {{0, 0}, {}};
        engine->_qtl_range = {{dvec{26.0, 21.0}, dvec{36.0, 33.0}}, {dvec{}, dvec{}}};
        engine->EstimateEffects(4);
    }
};

// The fixed columns end a1 a2 d1 d2: each estimate is read from its own position.
TEST_F(F2Estimate, EffectsAreLeastSquaresOnTheAdditiveAndDominanceCoefficients) {
    EXPECT_EQ(engine->_qtl_interval[0], (ivec{3, 8}));
    EXPECT_NEAR(engine->_mu[0], lm.at("mean")[0], 1e-8);
    EXPECT_NEAR(engine->_a[0][0], lm.at("a1")[0], 1e-8);
    EXPECT_NEAR(engine->_a[0][1], lm.at("a2")[0], 1e-8);
    EXPECT_NEAR(engine->_d[0][0], lm.at("d1")[0], 1e-8);
    EXPECT_NEAR(engine->_d[0][1], lm.at("d2")[0], 1e-8);
    EXPECT_NEAR(engine->_var_P[0] * engine->_ve_share[0], lm.at("V(e)")[0], 1e-8);
    // QTL 2 is significant for d alone: its row is kept with "---" in the A cells.
    EXPECT_GT(engine->_a_p[0][1], 0.05);
    EXPECT_LT(engine->_d_p[0][1], 0.05);
    EXPECT_EQ(engine->_qtl_sig[0], (ivec{1, 1}));
    const MCIM::Lines& rows = engine->_eff_1D_rows[0];
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0],
              "QTL       interval     position    range          A           SE          P-Value     D           "
              "SE          P-Value     ");
    EXPECT_EQ(rows[1].rfind("1-3       C1M3-C1M4    27.0        21.0-33.0      -1.1944     ", 0), 0u) << rows[1];
    EXPECT_EQ(rows[2].rfind("2-3       C2M3-C2M4    32.0        26.0-36.0      ---         ---         ---         "
                            "1.3878      ",
                            0),
              0u)
        << rows[2];
    EXPECT_TRUE(engine->_d[1].empty());
    EXPECT_TRUE(engine->_eff_1D_rows[1].empty());
}

// An F2 has genotype frequencies 1/4, 1/2, 1/4: a QTL explains a^2 / 2 and d^2 / 4 of
// V(P), and V(P) is their sum plus V(e).
TEST_F(F2Estimate, HeritabilitiesAreTheShares) {
    const double vp = engine->_var_P[0];
    const dvec& a = engine->_a[0];
    const dvec& d = engine->_d[0];
    // a2 and, by the jackknife, d1 are not significant and count for nothing.
    ASSERT_GT(engine->_d_p[0][0], 0.05);
    EXPECT_NEAR(vp, a[0] * a[0] / 2 + d[1] * d[1] / 4 + lm.at("V(e)")[0], 1e-8);
    EXPECT_NEAR(engine->_h2_A[0], a[0] * a[0] / 2 / vp, 1e-12);
    EXPECT_NEAR(engine->_h2_D[0], d[1] * d[1] / 4 / vp, 1e-12);
    EXPECT_NEAR(engine->_h2_A[0] + engine->_h2_D[0], 1.0 - engine->_ve_share[0], 1e-12);
    std::ostringstream h2;
    h2 << std::fixed;
    h2.precision(4);
    h2 << "_1D_heritability\nQTL       h^2(a)         h^2(d)         \n1-3       " << engine->_a_h2[0][0]
       << "         ---            \n2-3       ---            " << engine->_d_h2[0][1] << "         \n";
    EXPECT_EQ(engine->_herit_1D_txt[0], h2.str());
    std::ostringstream vc;
    vc << std::fixed << std::left;
    vc.precision(4);
    vc << "h^2(A+D)       V(e)/V(P)      \n" << std::setw(15) << engine->_h2_A[0] + engine->_h2_D[0] << std::setw(15)
       << engine->_ve_share[0] << "\nh^2(A)         h^2(D)         \n"
       << std::setw(15) << engine->_h2_A[0] << std::setw(15) << engine->_h2_D[0] << "\n";
    const std::string& txt = engine->_var_comp_txt[0];
    EXPECT_EQ(txt.substr(txt.find('\n') + 1), vc.str());
    // Trait z has no written rows: the first three lines only.
    EXPECT_EQ(std::count(engine->_var_comp_txt[1].begin(), engine->_var_comp_txt[1].end(), '\n'), 3);
}

// Heterosis of the estimates as estimated: HMP = d / 2, HBP = d / 2 - a per QTL, summed.
TEST_F(F2Estimate, HeterosisOfTheEstimates) {
    const dvec& a = engine->_a[0];
    const dvec& d = engine->_d[0];
    ASSERT_EQ(engine->_HMP_qtl[0].size(), 2u);
    for (std::size_t j = 0; j < 2; ++j) {
        EXPECT_DOUBLE_EQ(engine->_HMP_qtl[0][j], d[j] / 2);
        EXPECT_DOUBLE_EQ(engine->_HBP_qtl[0][j], d[j] / 2 - a[j]);
    }
    EXPECT_DOUBLE_EQ(engine->_HMP_total[0], (d[0] + d[1]) / 2);
    EXPECT_DOUBLE_EQ(engine->_HBP_total[0], (d[0] + d[1]) / 2 - a[0] - a[1]);
    EXPECT_EQ(engine->_HMP_total[1], 0.0);
    EXPECT_EQ(engine->_qtl_het_txt[1], "");
}

// The trait block: variance components, "_heterosis", the effects, heritabilities,
// "_QTL_heterosis" and the predictions; F1 and hybrids in the prediction.
TEST_F(F2Estimate, ReportBlockOrderAndHybridRows) {
    engine->PredictSuperior();
    const dvec& d = engine->_d[0];
    // a2 is dropped as insignificant: P1 = a1 - d1/2 - d2/2, F1 = (d1 + d2) / 2.
    EXPECT_DOUBLE_EQ(engine->_val_F1[0], (d[0] + d[1]) / 2);
    EXPECT_DOUBLE_EQ(engine->_val_P1[0], engine->_a[0][0] - (d[0] + d[1]) / 2);
    // d1 < |a1| keeps QTL 1's better homozygote, d2 > 0 = |a2| makes QTL 2 Qq.
    EXPECT_EQ(engine->_gen_SH_max[0], (ivec{kqq, kQq}));
    EXPECT_DOUBLE_EQ(engine->_val_SH_max[0], -engine->_a[0][0] - d[0] / 2 + d[1] / 2);
    std::ostringstream os;
    engine->OutResult(os, 4, 15, false, false);
    const std::string out = os.str();
    std::size_t at = 0;
    for (const char* head : {"_trait 1 y\n\n", "_variance_components", "\n\n_heterosis\nHr             general        \n",
                             "\n\n_1D_effect\n", "\n\n_1D_heritability\n", "\n\n_QTL_heterosis\n",
                             "\n\n_genotype_value\n", "\nF1                  ", "\nSuperiorHybrid(+)   ",
                             "GSH(+)    GSH(-)", "_trait 2 z\n\n"}) {
        const std::size_t next = out.find(head, at);
        ASSERT_NE(next, std::string::npos) << head << "\n" << out;
        at = next;
    }
}

// ---- heterosis on hand-computed cases ----

// A dominance engine whose QTL-by-environment heterosis is given, as the engines with
// environment terms compute it.
struct GivenHetQE : MCIM_D {
    explicit GivenHetQE(const data& d) : MCIM(d, kIntervalSettings, nullptr), MCIM_D(d, kIntervalSettings, nullptr) {}
    std::vector<dmat> mp_env, bp_env;  // per trait, per QTL, per environment
    void CalcuHetQE(int t) override {
        _HMP_qtl_env.at(t) = mp_env.at(t);
        _HBP_qtl_env.at(t) = bp_env.at(t);
    }
};

struct HetCase {
    std::string name;
    int env;
    dvec a, d;
    ivec sig;
    dmat mp_env, bp_env;  // per QTL, per environment
    double HMP, HBP;      // totals
    dvec HMP_env, HBP_env;
    std::string qtl_txt, total_txt;
};

class Heterosis : public ::testing::TestWithParam<HetCase> {};

TEST_P(Heterosis, SumsByQtlAndInTotal) {
    const HetCase& c = GetParam();
    const auto pop = LoadNative(kBcMap, kF2Dat);
    GivenHetQE engine(*pop);
    const int Q = static_cast<int>(c.a.size());
    engine._trait_num = 1;
    engine._env_num = c.env;
    engine._qtl_num = {Q};
    engine._qtl_interval = {ivec(c.a.size(), 3)};
    engine._a = {c.a};
    engine._d = {c.d};
    engine._qtl_sig = {c.sig};
    engine._eff_1D_rows = {MCIM::Lines(1 + std::count(c.sig.begin(), c.sig.end(), 1), "row")};
    if (Q == 0) engine._eff_1D_rows[0].clear();
    engine.mp_env = {c.mp_env};
    engine.bp_env = {c.bp_env};
    const auto E = static_cast<std::size_t>(c.env > 1 ? c.env : 0);
    engine._HMP_qtl = engine._HBP_qtl = {{}};
    engine._HMP_qtl_env = engine._HBP_qtl_env = {{}};
    engine._HMP_sum = engine._HBP_sum = engine._HMP_total = engine._HBP_total = {0.0};
    engine._HMP_env_sum = engine._HBP_env_sum = engine._HMP_env_total = engine._HBP_env_total = {dvec(E, 0.0)};
    engine.CalcuHetSum(0);
    EXPECT_NEAR(engine._HMP_total[0], c.HMP, 1e-12);
    EXPECT_NEAR(engine._HBP_total[0], c.HBP, 1e-12);
    EXPECT_EQ(engine._HMP_sum[0], engine._HMP_total[0]);
    for (std::size_t k = 0; k < E; ++k) {
        EXPECT_NEAR(engine._HMP_env_total[0][k], c.HMP_env[k], 1e-12) << k;
        EXPECT_NEAR(engine._HBP_env_total[0][k], c.HBP_env[k], 1e-12) << k;
    }
    engine.OutHeterosis(2, 9);
    engine.OutHeterosisTotal();
    EXPECT_EQ(engine._qtl_het_txt[0], c.qtl_txt);
    EXPECT_EQ(engine._het_txt[0], c.total_txt);
}

INSTANTIATE_TEST_SUITE_P(
    Hand, Heterosis,
    ::testing::Values(
        // HMP 0.5, 0.2, -0.3; HBP 0.0, 0.4, -0.3: the third QTL counts in the totals only.
        HetCase{"one_environment", 1, {0.5, -0.2, 0.0}, {1.0, 0.4, -0.6}, {1, 1, 0}, {}, {}, 0.4, 0.1, {}, {},
                "_QTL_heterosis\nQTL       HMP(q)   HBP(q)   \n1-3       0.50     0.00     \n1-3       0.20     0.40     \n",
                "_heterosis\nHr             general        \nmid-parent     0.4000         \n"
                "better parent  0.1000         \n"},
        // No QTL significant: totals over all, no "_QTL_heterosis" text.
        HetCase{"none_significant", 1, {1.0}, {1.0}, {0}, {}, {}, 0.5, -0.5, {}, {}, "",
                "_heterosis\nHr             general        \nmid-parent     0.5000         \n"
                "better parent  -0.5000        \n"},
        HetCase{"no_qtl", 1, {}, {}, {}, {}, {}, 0.0, 0.0, {}, {}, "",
                "_heterosis\nHr             general        \nmid-parent     0.0000         \n"
                "better parent  0.0000         \n"},
        // Environment k's total: the general sum plus the QTL sum of k. General HMP 0.5 + 0.25,
        // HBP 0.5 - 1 + 0.25 + 0.5; e1 HMP 0.1 + 0.3, e2 -0.1 + 0.0.
        HetCase{"two_environments", 2, {1.0, -0.5}, {1.0, 0.5}, {1, 1}, {{0.1, -0.1}, {0.3, 0.0}},
                {{0.2, 0.0}, {-0.4, 0.1}}, 0.75, 0.25, {1.15, 0.65}, {0.05, 0.35},
                "_QTL_heterosis\nQTL       HMP(q)   HMP(qe1) HMP(qe2) HBP(q)   HBP(qe1) HBP(qe2) \n"
                "1-3       0.50     0.10     -0.10    -0.50    0.20     0.00     \n"
                "1-3       0.25     0.30     0.00     0.75     -0.40    0.10     \n",
                "_heterosis\nHr             e1             e2             \nmid-parent     1.1500         0.6500         \n"
                "better parent  0.0500         0.3500         \n"}),
    support::CaseNames([](const HetCase& c) { return c.name; }));

// With environments the variance block adds the QTL-by-environment columns.
TEST(DominanceVarComp, EnvironmentColumns) {
    const auto pop = LoadNative(kBcMap, kF2Dat);
    MCIM_D engine(*pop, kIntervalSettings, nullptr);
    engine._trait_num = 1;
    engine._env_num = 2;
    engine._mu = {1.0};
    engine._var_P = {2.0};
    engine._ve_share = {0.25};
    engine._h2_A = {0.25};
    engine._h2_D = {0.125};
    engine._h2_AE = {0.25};
    engine._h2_DE = {0.125};
    engine._eff_1D_rows = {{"head", "row"}};
    engine.OutVarComp(3, 12);
    EXPECT_EQ(engine._var_comp_txt[0],
              "_variance_components ( population mean: 1.000\tphenotypic variance: 2.000\tTotal Heritability: 0.750 )\n"
              "h^2(A+D)    h^2(AE+DE)  V(e)/V(P)   \n0.375       0.375       0.250       \n"
              "h^2(A)      h^2(D)      h^2(AE)     h^2(DE)     \n0.250       0.125       0.250       0.125       \n");
}

// ---- the hybrid search ----

struct HybridCase {
    std::string name;
    dvec a, d;
    ivec start;
    int direction;
    ivec codes;
    double value;
};

class HybridSearch : public ::testing::TestWithParam<HybridCase> {};

// A tie with the heterozygote is marked in every build; a tie code is valued as the
// first genotype its label names, so the value is the same with either genotype.
TEST_P(HybridSearch, CodesAndValue) {
    const HybridCase& c = GetParam();
    const auto pop = LoadNative(kBcMap, kF2Dat);
    MCIM_D engine(*pop, kIntervalSettings, nullptr);
    engine._trait_num = 1;
    engine._a = {c.a};
    engine._d = {c.d};
    dvec values;
    imat codes;
    engine.SearchHybrids({c.start}, values, codes, c.direction);
    EXPECT_EQ(codes[0], c.codes);
    EXPECT_DOUBLE_EQ(values[0], c.value);
    TraitEffects e;
    e.a = c.a;
    e.d = c.d;
    EXPECT_DOUBLE_EQ(SnpGenotypeValue(codes[0], e), c.value);
    for (std::size_t j = 0; j < codes[0].size(); ++j)
        if (codes[0][j] >= kTieQqqq) {
            ivec het = codes[0];
            het[j] = kQq;
            EXPECT_DOUBLE_EQ(SnpGenotypeValue(het, e), c.value) << j;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Ties, HybridSearch,
    ::testing::Values(HybridCase{"Qq_above_QQ", {1.0}, {3.0}, {kQQ}, kHighest, {kQq}, 1.5},
                      HybridCase{"Qq_ties_QQ", {1.0}, {1.0}, {kQQ}, kHighest, {kTieQQQq}, 0.5},
                      HybridCase{"Qq_ties_qq", {-1.0}, {1.0}, {kqq}, kHighest, {kTieQqqq}, 0.5},
                      HybridCase{"Qq_ties_a_QQ_qq_tie", {0.0}, {0.0}, {kTieQQqq}, kHighest, {kTieAll}, 0.0},
                      HybridCase{"lowest_keeps_QQ", {-1.0}, {1.0}, {kQQ}, kLowest, {kQQ}, -1.5},
                      HybridCase{"lowest_Qq", {0.5}, {-2.0}, {kqq}, kLowest, {kQq}, -1.0},
                      // A tie code stays through the later passes while the other locus turns Qq.
                      HybridCase{"tie_beside_a_heterozygote", {1.0, 0.5}, {1.0, 3.0}, {kQQ, kQQ}, kHighest,
                                 {kTieQQQq, kQq}, 2.0}),
    support::CaseNames([](const HybridCase& c) { return c.name; }));

}  // namespace
