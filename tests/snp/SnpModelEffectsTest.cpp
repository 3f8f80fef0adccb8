// Effect estimation of the dominance and environment engines: planted effects are
// found at their SNP with the right sign in the right table, each read from its own
// factor of the mixed model; a QTL-by-environment effect of opposite signs in two
// environments shows in each environment's column.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "snp/MCIM_S_D.h"
#include "snp/MCIM_S_DE.h"
#include "snp/MCIM_S_E.h"
#include "snp/SnpModelTestEngine.h"
#include "support/Lcg.h"

namespace {

constexpr int kLines = 120, kSnps = 10, kQtl = 4;

// F2 lines on one chromosome of 10 linked SNPs; the first half of the lines in
// environment "E1", the second in "E2". The trait is built by effect(line, x, z) from
// the genotype at SNP 4 plus noise.
struct PlantedModel : ::testing::Test {
    const RunSettings settings{.gibbs_size = 0};
    ModelTestData d{{kSnps}, kLines, 5};
    std::vector<std::vector<double>> add, dom;
    support::Lcg g{777};
    double Next() { return g.Between(-1, 1); }
    void SetUp() override {
        add.assign(kSnps, std::vector<double>(kLines));
        dom.assign(kSnps, std::vector<double>(kLines));
        add[0] = g.Codes(kLines);
        for (int s = 1; s < kSnps; ++s)
            for (int i = 0; i < kLines; ++i) {
                const double u = Next();
                add[s][i] = u > 0.6 ? (u > 0.8 ? 1 : -1) : u < -0.6 ? 0 : add[s - 1][i];
            }
        for (int s = 0; s < kSnps; ++s)
            for (int i = 0; i < kLines; ++i) dom[s][i] = add[s][i] == 0 ? 1 : 0;
    }
    template <class F>
    void Trait(F effect, bool two_envs) {
        std::vector<double> y;
        std::vector<std::string> envs;
        for (int i = 0; i < kLines; ++i) {
            const int env = two_envs && i >= kLines / 2 ? 1 : 0;
            y.push_back(10 + effect(env, add[kQtl][i], dom[kQtl][i]) + 0.4 * Next());
            envs.push_back(env ? "E2" : "E1");
        }
        d.AddTrait("y", y);
        if (two_envs) d.SetEnvironments(envs);
    }
    template <class Engine>
    std::unique_ptr<Engine> Estimated() {
        auto e = std::make_unique<CodedModel<Engine>>(&d, add, dom, settings);
        e->InitTraits(0);
        e->Search();
        e->EstimateEffects(4);
        return e;
    }
    // The index of the planted QTL among the trait's QTL.
    static std::size_t QtlIndex(const MCIM_S& e) {
        const ivec& q = e._qtl_snp[0];
        const auto it = std::find(q.begin(), q.end(), kQtl);
        EXPECT_NE(it, q.end()) << "the planted SNP was not selected";
        return static_cast<std::size_t>(it - q.begin());
    }
};

}  // namespace

TEST_F(PlantedModel, DominanceEngineReadsAdditiveAndDominanceFromTheirFactors) {
    Trait([](int, double x, double z) { return 1.0 * x - 1.5 * z; }, false);
    const auto e = Estimated<MCIM_S_D>();
    const std::size_t j = QtlIndex(*e);
    ASSERT_EQ(e->_d.size(), 1u);
    EXPECT_GT(e->_a[0][j], 0.5);
    EXPECT_LT(e->_d[0][j], -0.75);
    EXPECT_LT(e->_a_p[0][j], 0.05);
    EXPECT_LT(e->_d_p[0][j], 0.05);
    EXPECT_GT(e->_h2_d[0][j], 0.0);
    EXPECT_NEAR(e->_h2_a_sum[0] + e->_h2_d_sum[0], 1.0 - e->_ve_ratio[0], 1e-9);
    EXPECT_NE(e->_text_1D[0].find("D           SE"), std::string::npos);
    EXPECT_TRUE(e->_ae.empty());
}

TEST_F(PlantedModel, EnvironmentEngineFindsAnInteractionOfOppositeSigns) {
    Trait([](int env, double x, double) { return env == 0 ? 1.2 * x : -1.2 * x; }, true);
    const auto e = Estimated<MCIM_S_E>();
    const std::size_t j = QtlIndex(*e);
    ASSERT_EQ(e->_ae[0][j].size(), 2u);
    EXPECT_GT(e->_ae[0][j][0], 0.5);
    EXPECT_LT(e->_ae[0][j][1], -0.5);
    EXPECT_LT(e->_ae_p[0][j][0], 0.05);
    EXPECT_LT(e->_ae_p[0][j][1], 0.05);
    EXPECT_LT(std::fabs(e->_a[0][j]), 0.3);
    EXPECT_TRUE(e->_d.empty());
    ASSERT_EQ(e->_env_eff[0].size(), 2u);
    EXPECT_GT(e->_h2_ae_sum[0], 0.0);
    EXPECT_NE(e->_text_1D[0].find("AE2"), std::string::npos);
}

TEST_F(PlantedModel, DominanceEnvironmentEngineFillsEveryTable) {
    Trait([](int env, double x, double z) { return 1.0 * x + (env == 0 ? 1.5 : -1.5) * z; }, true);
    const auto e = Estimated<MCIM_S_DE>();
    const std::size_t j = QtlIndex(*e);
    EXPECT_GT(e->_a[0][j], 0.5);
    ASSERT_EQ(e->_de[0][j].size(), 2u);
    EXPECT_GT(e->_de[0][j][0], 0.5);
    EXPECT_LT(e->_de[0][j][1], -0.5);
    EXPECT_LT(e->_de_p[0][j][0], 0.05);
    EXPECT_LT(e->_de_p[0][j][1], 0.05);
    EXPECT_EQ(e->_ae[0][j].size(), 2u);
    EXPECT_EQ(e->_env_eff[0].size(), 2u);
    EXPECT_NE(e->_text_varcomp[0].find("h^2(AE+DE)"), std::string::npos);
}

TEST_F(PlantedModel, WithoutQtlTheEnvironmentEffectsAreTheLastFactor) {
    Trait([](int env, double, double) { return env == 0 ? 0.0 : 2.0; }, true);
    auto e = std::make_unique<CodedModel<MCIM_S_E>>(&d, add, dom, settings);
    e->InitTraits(0);
    e->Search();
    e->_qtl_snp[0].clear();
    e->_qtl_range[0] = {{}, {}};
    e->_left_out[0].clear();
    e->EstimateEffects(4);
    ASSERT_EQ(e->_env_eff[0].size(), 2u);
    EXPECT_GT(e->_env_eff[0][1] - e->_env_eff[0][0], 1.0);
    EXPECT_DOUBLE_EQ(e->_ve_ratio[0], 1.0);
}

// A trait without observation in the second of three environments: its environments
// are the other two (one column each); the second's slots stay absent (effect 0,
// P 1, no heritability, the environment mean over the two), and the trait's block of
// the report says so in one line.
TEST_F(PlantedModel, AnUnobservedEnvironmentHasNoEffectAndNoHeritability) {
    std::vector<double> y;
    std::vector<std::string> envs;
    std::vector<std::vector<double>> kept_add(kSnps), kept_dom(kSnps);
    for (int i = 0; i < kLines; ++i) {
        const int env = i * 3 / kLines;
        envs.push_back("E" + std::to_string(env + 1));
        const double noise = 0.4 * Next();
        if (env == 1) {
            y.push_back(std::nan(""));
            continue;
        }
        y.push_back(10 + (env == 0 ? 1.2 : -1.2) * add[kQtl][i] + noise);
        for (int s = 0; s < kSnps; ++s) kept_add[s].push_back(add[s][i]), kept_dom[s].push_back(dom[s][i]);
    }
    d.AddTrait("y", y);
    d.SetEnvironments(envs);
    auto e = std::make_unique<CodedModel<MCIM_S_E>>(&d, kept_add, kept_dom, settings);
    e->InitTraits(0);
    e->Search();
    e->EstimateEffects(4);
    EXPECT_EQ(e->_design[0].env.observed, (ivec{0, 2}));
    EXPECT_EQ(e->_design[0].X_env().size(), 2u);
    const std::size_t j = QtlIndex(*e);
    ASSERT_EQ(e->_ae[0][j].size(), 3u);
    EXPECT_GT(e->_ae[0][j][0], 0.5);
    EXPECT_LT(e->_ae[0][j][2], -0.5);
    EXPECT_EQ(e->_ae[0][j][1], 0.0);
    EXPECT_EQ(e->_ae_se[0][j][1], 0.0);
    EXPECT_EQ(e->_ae_p[0][j][1], 1.0);
    const dvec& h = e->_h2_ae[0][j];
    ASSERT_EQ(h.size(), 4u);
    EXPECT_EQ(h[2], 0.0);
    EXPECT_GT(h[1], 0.0);
    EXPECT_NEAR(h[0], (h[1] + h[3]) / 2, 1e-12);
    ASSERT_EQ(e->_env_eff[0].size(), 3u);
    EXPECT_EQ(e->_env_eff[0][1], 0.0);
    std::ostringstream report;
    e->OutResult(report, 4, 15, false, false);
    const std::string text = report.str();
    const std::string line = "No observation of this trait in environment 2 (E2): no effect or heritability there.";
    EXPECT_EQ(text.find(line), text.find("_trait 1 y\n\n") + 12) << text;
    EXPECT_NE(text.find("AE3"), std::string::npos);
}
