// The dominance-epistasis engines MCIM_S_DI and MCIM_S_DIE: a pair's test columns are
// the same in the scan (from the packed codes) and in the selections and estimation;
// the estimation reads every QTL and pair term back from its own factor (planted
// effects of F2 lines, with and without high-order terms and environments); the pair
// tables' columns and the variance-component lines.
#include "snp/MCIM_S_DIE.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cfg/RunSettings.h"
#include "snp/SnpModelTestEngine.h"
#include "support/Lcg.h"

namespace {

// F2 lines: additive codes -1, 0, 1 (1 : 2 : 1), dominance 1 for the heterozygote.
struct F2Lines {
    std::vector<std::vector<double>> add, dom;
    F2Lines(int snps, int n, support::Lcg& g) {
        for (int s = 0; s < snps; ++s) {
            dvec a(n), d(n);
            for (int i = 0; i < n; ++i) {
                const double u = g.Uniform();
                a[i] = u < 0.25 ? -1.0 : u < 0.75 ? 0.0 : 1.0;
                d[i] = a[i] == 0.0 ? 1.0 : 0.0;
            }
            add.push_back(a);
            dom.push_back(d);
        }
    }
};

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

// The run's settings with or without high-order epistasis, effects tested by the
// jackknife.
RunSettings Settings(bool high_order) { return RunSettings{.high_order_epistasis = high_order, .gibbs_size = 0}; }

// The line of text after the one that starts with head.
std::string LineAfter(const std::string& text, const std::string& head) {
    const auto at = text.find(head);
    if (at == std::string::npos) return {};
    const auto start = text.find('\n', at) + 1;
    return text.substr(start, text.find('\n', start) - start);
}

}  // namespace

// The scan reads the pair's columns from the codes packed once per trait; the
// selections and the estimation ask PairCoeff. Both give the same columns, as many as
// PairColumns says, in every model.
TEST(DominancePairColumns, ScanAndEstimationTestTheSameColumns) {
    support::Lcg g(7);
    const int n = 24;
    const F2Lines f2(4, n, g);
    ModelTestData d{{2, 2}, n, 5};
    std::vector<std::string> labels;
    for (int i = 0; i < n; ++i) labels.push_back("E" + std::to_string(i % 3 + 1));
    d.SetEnvironments(labels);
    d.AddTrait("y", g.Normals(n));
    for (bool high : {false, true}) {
        SCOPED_TRACE(high ? "high order" : "aa only");
        std::vector<std::unique_ptr<MCIM_S_I>> engines;
        engines.push_back(std::make_unique<CodedModel<MCIM_S_DI>>(&d, f2.add, f2.dom, Settings(high)));
        engines.push_back(std::make_unique<CodedModel<MCIM_S_DIE>>(&d, f2.add, f2.dom, Settings(high)));
        for (auto& e : engines) {
            e->InitTraits(0);
            e->_snp_num = 4;
            const scan::GenotypeCodes codes = e->PairCodes(0);
            for (const auto& [s1, s2] : {std::pair{0, 3}, std::pair{1, 2}}) {
                dmat scanned, estimated;
                e->ScanColumns(0, codes, s1, s2, scanned);
                e->PairCoeff(0, s1, s2, estimated);
                EXPECT_EQ(scanned, estimated);
                EXPECT_EQ(static_cast<int>(scanned.size()), e->PairColumns(0));
            }
        }
        // The last column of MCIM_S_DIE: dd (or aa) in the last environment.
        dmat cols;
        engines[1]->PairCoeff(0, 0, 3, cols);
        const dmat& env = engines[1]->_design[0].X_env();
        for (int i = 0; i < n; ++i) {
            const double want = high ? f2.dom[0][i] * f2.dom[3][i] * env[2][i] : f2.add[0][i] * f2.add[3][i] * env[2][i];
            EXPECT_EQ(cols.back()[i], want) << i;
        }
    }
}

namespace {

// A trait of F2 lines with a QTL at SNP 0 (a 1.0, d 0.8) and a pair of SNPs 2 and 4:
// dd 1.2 in one environment; in two, +1.2 in E1 and -1.2 in E2 (so the pair's
// dominance-by-dominance effect lies in its environment factors).
struct PlantedPair : ::testing::Test {
    support::Lcg g{41};
    static constexpr int n = 480;
    F2Lines f2{6, n, g};
    // The data set; envs 1 or 2 (lines alternate between E1 and E2).
    std::unique_ptr<ModelTestData> Data(int envs) {
        auto d = std::make_unique<ModelTestData>(std::vector<int>{3, 3}, n, 5);
        std::vector<std::string> labels;
        dvec y(n);
        for (int i = 0; i < n; ++i) {
            const int e = envs > 1 ? i % 2 : 0;
            labels.push_back(e == 0 ? "E1" : "E2");
            const double dd = (e == 0 ? 1.2 : -1.2) * f2.dom[2][i] * f2.dom[4][i];
            y[i] = 10.0 + f2.add[0][i] + 0.8 * f2.dom[0][i] + dd + 0.4 * g.Normal();
        }
        if (envs > 1) d->SetEnvironments(labels);
        d->AddTrait("y", y);
        return d;
    }
    // Estimates the model with the QTL at SNP 0 and the pair (2, 4).
    template <class Engine>
    std::unique_ptr<Engine> Estimated(const data* d, bool high) {
        auto e = std::make_unique<CodedModel<Engine>>(d, f2.add, f2.dom, Settings(high));
        e->InitTraits(0);
        e->_snp_num = 6;
        e->_qtl_snp = {{0}};
        e->_qtl_range = {imat{{0}, {0}}};
        e->_left_out = {{}};
        e->_pair_snp = {imat{{2}, {4}}};
        e->_pair_range = {imat{{2}, {2}, {4}, {4}}};
        e->EstimateEffects(4);
        return e;
    }
};

}  // namespace

TEST_F(PlantedPair, HighOrderTermsComeFromTheirOwnFactors) {
    const auto d = Data(1);
    const auto e = Estimated<MCIM_S_DI>(d.get(), true);
    EXPECT_NEAR(e->_a[0][0], 1.0, 0.1);
    EXPECT_NEAR(e->_d[0][0], 0.8, 0.15);
    EXPECT_NEAR(e->_dd[0][0], 1.2, 0.15);
    EXPECT_LT(e->_dd_p[0][0], 1e-6);
    for (const dmat* other : {&e->_aa, &e->_ad, &e->_da}) EXPECT_NEAR((*other)[0][0], 0.0, 0.15);
    EXPECT_EQ(e->EpiPairNum(0), 1);
    // The report's pair columns: four term groups, and one heritability per term.
    const std::string& text = e->_text_2D[0];
    EXPECT_EQ(Words(LineAfter(text, "_2D_effect")),
              (std::vector<std::string>{"QTL_i", "SNPID_i", "QTL_j", "SNPID_j", "AA", "SE", "P-Value", "AD", "SE",
                                        "P-Value", "DA", "SE", "P-Value", "DD", "SE", "P-Value"}));
    EXPECT_EQ(Words(LineAfter(text, "_2D_heritability")),
              (std::vector<std::string>{"QTL_i", "QTL_j", "h^2(aa)", "h^2(ad)", "h^2(da)", "h^2(dd)"}));
    // h^2(A+D) holds both QTL terms; h^2(I) every pair term; h^2(A+AA) the additive
    // share and the aa shares only.
    const std::string& vc = e->_text_varcomp[0];
    EXPECT_EQ(Words(LineAfter(vc, "_variance_components")),
              (std::vector<std::string>{"h^2(A+D)", "h^2(I)", "V(e)/V(P)"}));
    const double h2_dd = e->_h2_dd[0][0];
    EXPECT_GT(h2_dd, 0.1);
    EXPECT_DOUBLE_EQ(e->_h2_pair_sum[0], e->_h2_aa[0][0] + e->_h2_ad[0][0] + e->_h2_da[0][0] + h2_dd);
    EXPECT_DOUBLE_EQ(e->_h2_a_aa_sum[0], e->_h2_a_sum[0] + e->_h2_aa[0][0]);
    EXPECT_NEAR(e->_var_P[0] * (1.0 - e->_ve_ratio[0]),
                e->_var_P[0] * (e->_h2_a_sum[0] + e->_h2_d_sum[0] + e->_h2_pair_sum[0]), 1e-9);
}

TEST_F(PlantedPair, WithoutHighOrderTermsThePairHasItsAaColumnAlone) {
    const auto d = Data(1);
    const auto e = Estimated<MCIM_S_DI>(d.get(), false);
    EXPECT_EQ(e->PairColumns(0), 1);
    EXPECT_NEAR(e->_a[0][0], 1.0, 0.1);
    EXPECT_NEAR(e->_d[0][0], 0.8, 0.2);
    EXPECT_EQ(e->_dd.size(), 0u);
    EXPECT_EQ(Words(LineAfter(e->_text_2D[0], "_2D_effect")).size(), 7u);
}

TEST_F(PlantedPair, EnvironmentFactorsOfEveryTerm) {
    const auto d = Data(2);
    const auto e = Estimated<MCIM_S_DIE>(d.get(), true);
    EXPECT_NEAR(e->_dd[0][0], 0.0, 0.15);
    ASSERT_EQ(e->_dde[0][0].size(), 2u);
    EXPECT_NEAR(e->_dde[0][0][0], 1.2, 0.2);
    EXPECT_NEAR(e->_dde[0][0][1], -1.2, 0.2);
    EXPECT_LT(e->_dde_p[0][0][0], 1e-6);
    EXPECT_NEAR(e->_a[0][0], 1.0, 0.15);
    for (const auto* other : {&e->_aae, &e->_ade, &e->_dae, &e->_ae})
        for (double v : (*other)[0][0]) EXPECT_NEAR(v, 0.0, 0.15);
    ASSERT_EQ(e->_env_eff[0].size(), 2u);
    // Four term groups, then per term its two environment groups: 12 + 24 cells after
    // the SNP cells.
    const std::string& text = e->_text_2D[0];
    const auto head = Words(LineAfter(text, "_2D_effect"));
    ASSERT_EQ(head.size(), 4u + 36u);
    EXPECT_EQ(head[16], "AAE1");
    EXPECT_EQ(head[19], "AAE2");
    EXPECT_EQ(head[22], "ADE1");
    EXPECT_EQ(head[37], "DDE2");
    EXPECT_EQ(Words(LineAfter(text, "P-Value")).size(), 4u + 36u);
    const auto herit = Words(LineAfter(text, "_2D_heritability"));
    EXPECT_EQ(herit, (std::vector<std::string>{"QTL_i", "QTL_j", "h^2(aa)", "h^2(ad)", "h^2(da)", "h^2(dd)",
                                               "h^2(aae)", "h^2(aae1)", "h^2(aae2)", "h^2(ade)", "h^2(ade1)",
                                               "h^2(ade2)", "h^2(dae)", "h^2(dae1)", "h^2(dae2)", "h^2(dde)",
                                               "h^2(dde1)", "h^2(dde2)"}));
    EXPECT_EQ(Words(LineAfter(e->_text_varcomp[0], "_variance_components")),
              (std::vector<std::string>{"h^2(A+D)", "h^2(AE+DE)", "h^2(I)", "h^2(IE)", "V(e)/V(P)"}));
    // The dde environment share: the mean of the two squared effects over V(P).
    const dvec& h = e->_h2_dde[0][0];
    ASSERT_EQ(h.size(), 3u);
    EXPECT_DOUBLE_EQ(h[0], (h[1] + h[2]) / 2.0);
    EXPECT_NEAR(h[1] * e->_var_P[0], e->_dde[0][0][0] * e->_dde[0][0][0], 1e-9);
    EXPECT_GT(e->_h2_pair_env_sum[0], 0.1);
    EXPECT_DOUBLE_EQ(e->_h2_ae_aae_sum[0], e->_h2_ae_sum[0] + e->_h2_aae[0][0][0]);
}
