// The marker-interval engine's estimation steps on the simulated backcross of
// tests/fixtures/interval: QTL effects against R's lm on the additive coefficients at
// the QTL (bc_hk_lm.tsv, make_effects.R), heritabilities against the simulated shares,
// genotype frequencies by population, the QTL-free variance partition, superior lines,
// individual values and their ranking, and the residual section's decimals.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "interval/CreateIntervalModel.h"
#include "interval/IntervalTestData.h"
#include "support/CaseName.h"
#include "support/ErrorText.h"
#include "support/TextFile.h"
#include "support/TraitUnits.h"

namespace {

// term -> {estimate, standard error} of bc_hk_lm.tsv.
std::map<std::string, std::pair<double, double>> LmFit() {
    std::ifstream in(KELS_FIXTURES "/interval/bc_hk_lm.tsv");
    std::map<std::string, std::pair<double, double>> fit;
    std::string line;
    std::getline(in, line);  // comment
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string term;
        double est = 0.0, se = 0.0;
        row >> term >> est;
        row >> se;
        fit[term] = {est, se};
    }
    return fit;
}

// The engine on the backcross with trait y's two QTL where the scan puts them (Chr1
// 22 cM: interval 3 at 2 cM; Chr2 32 cM: interval 8 at 2 cM), given out of genome order,
// and trait z without QTL; effects by the jackknife (no Gibbs sampling).
class BcEstimate : public ::testing::Test {
protected:
    std::unique_ptr<data> pop = LoadNative(kBcMap, kBcDat);
    std::unique_ptr<MCIM> engine = ScanWithoutCofactors(*pop, 0, kJackknife);

    void SetUp() override {
        engine->_qtl_interval = {{8, 3}, {}};
        engine->_qtl_pos = {{2.0, 2.0}, {}};
        engine->_qtl_idx = {{0, 0}, {}};
        engine->_qtl_range = {{dvec{26.0, 11.0}, dvec{38.0, 31.0}}, {dvec{}, dvec{}}};
        engine->EstimateEffects(4);
    }
};

// Without random factors the mixed model's fixed effects are least squares.
TEST_F(BcEstimate, EffectsAreLeastSquaresOnTheQtlCoefficients) {
    const auto fit = LmFit();
    ASSERT_EQ(fit.size(), 7u);
    EXPECT_NEAR(engine->_mu[0], fit.at("mean").first, 1e-8);
    ASSERT_EQ(engine->_a[0].size(), 2u);
    EXPECT_EQ(engine->_qtl_interval[0], (ivec{3, 8}));  // genome order
    EXPECT_NEAR(engine->_a[0][0], fit.at("a1").first, 1e-8);
    EXPECT_NEAR(engine->_a[0][1], fit.at("a2").first, 1e-8);
    // V(e) of a model without random factors is the residual variance.
    EXPECT_NEAR(engine->_var_P[0] * engine->_ve_share[0], fit.at("V(e)").first, 1e-8);
    EXPECT_EQ(engine->_qtl_sig[0], (ivec{1, 1}));
    EXPECT_TRUE(engine->_a[1].empty());
    EXPECT_TRUE(engine->_eff_1D_rows[1].empty());
}

// Doubled haploids with the same genotypes: coefficients +1 and -1, half the effect.
TEST(IntervalEffects, DoubledHaploidsAreLeastSquaresToo) {
    std::unique_ptr<data> pop = LoadNative(kBcMap, kDhDat);
    std::unique_ptr<MCIM> engine = ScanWithoutCofactors(*pop, 0, kJackknife);
    engine->_qtl_interval = {{3, 8}, {}};
    engine->_qtl_pos = {{2.0, 2.0}, {}};
    engine->_qtl_idx = {{0, 0}, {}};
    engine->_qtl_range = {{dvec{11.0, 26.0}, dvec{31.0, 38.0}}, {dvec{}, dvec{}}};
    engine->EstimateEffects(4);
    const auto fit = LmFit();
    EXPECT_NEAR(engine->_mu[0], fit.at("dh_mean").first, 1e-8);
    EXPECT_NEAR(engine->_a[0][0], fit.at("dh_a1").first, 1e-8);
    EXPECT_NEAR(engine->_a[0][1], fit.at("dh_a2").first, 1e-8);
    // A DH's additive factor is 1: the same shares as the backcross's a^2 / 4.
    const double a1 = engine->_a[0][0];
    EXPECT_NEAR(engine->_a_h2[0][0], a1 * a1 / engine->_var_P[0], 1e-12);
}

// A backcross has genotype frequencies 0.5, 0.5, 0: each QTL explains a^2 / 4 of V(P),
// and V(P) is their sum plus V(e). The simulation planted two QTL of 1.2 with residual
// variance 1: 0.36 / 1.72 = 0.209 each, 0.419 together.
TEST_F(BcEstimate, HeritabilitiesAreTheQtlSharesOfThePhenotypicVariance) {
    const double a1 = engine->_a[0][0], a2 = engine->_a[0][1];
    const double vp = engine->_var_P[0];
    EXPECT_NEAR(vp, (a1 * a1 + a2 * a2) / 4.0 + LmFit().at("V(e)").first, 1e-8);
    EXPECT_NEAR(engine->_a_h2[0][0], a1 * a1 / 4.0 / vp, 1e-12);
    EXPECT_NEAR(engine->_a_h2[0][1], a2 * a2 / 4.0 / vp, 1e-12);
    EXPECT_NEAR(engine->_h2_A[0], 1.0 - engine->_ve_share[0], 1e-12);
    EXPECT_NEAR(engine->_h2_A[0], 0.419, 0.05);
    // The trait without QTL: V(P) = V(e), no heritability text, a variance text.
    EXPECT_EQ(engine->_ve_share[1], 1.0);
    EXPECT_EQ(engine->_herit_1D_txt[1], "");
    EXPECT_EQ(engine->_var_comp_txt[1].rfind("_variance_components ( population mean: ", 0), 0u);
    EXPECT_NE(engine->_var_comp_txt[1].find("Total Heritability: 0.0000 )\n"), std::string::npos);
    std::ostringstream h2;
    h2 << std::fixed;
    h2.precision(4);
    h2 << "_1D_heritability\nQTL       h^2(a)         \n1-3       " << engine->_a_h2[0][0] << "         \n2-3       "
       << engine->_a_h2[0][1] << "         \n";
    EXPECT_EQ(engine->_herit_1D_txt[0], h2.str());
}

TEST_F(BcEstimate, EffectTableHeaderAndRows) {
    const MCIM::Lines& rows = engine->_eff_1D_rows[0];
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "QTL       interval     position    range          A           SE          P-Value     ");
    EXPECT_EQ(rows[1].rfind("1-3       C1M3-C1M4    22.0        11.0-31.0      -1.0527     ", 0), 0u) << rows[1];
    EXPECT_EQ(rows[2].rfind("2-3       C2M3-C2M4    32.0        26.0-38.0      1.2589      ", 0), 0u) << rows[2];
    EXPECT_EQ(engine->_eff_1D_blocks[0][0], rows);
}

// An effect whose P-value is not below "_SL_effect" keeps no row, and the QTL no
// heritability line.
TEST(IntervalEffects, InsignificantQtlKeepOnlyTheHeader) {
    std::unique_ptr<data> pop = LoadNative(kBcMap, kBcDat);
    std::unique_ptr<MCIM> engine = ScanWithoutCofactors(*pop, 0, IntervalSettings([](RunSettings& s) {
                                                            s.gibbs_size = 0;
                                                            s.SL_effect = 1e-300;
                                                        }));
    engine->_qtl_interval = {{3}, {}};
    engine->_qtl_pos = {{2.0}, {}};
    engine->_qtl_idx = {{0}, {}};
    engine->_qtl_range = {{dvec{11.0}, dvec{31.0}}, {dvec{}, dvec{}}};
    engine->EstimateEffects(4);
    EXPECT_EQ(engine->_eff_1D_rows[0].size(), 1u);
    EXPECT_EQ(engine->_qtl_sig[0], (ivec{0}));
    EXPECT_EQ(engine->_h2_A[0], 0.0);
    EXPECT_EQ(engine->_herit_1D_txt[0], "");
}

struct FrequencyCase {
    std::string name;
    std::vector<ivec> generations;
    std::array<double, 3> freq;
    double additive, dominance;  // variance factors of the coefficients
};

class GenotypeFrequencies : public ::testing::TestWithParam<FrequencyCase> {};

TEST_P(GenotypeFrequencies, ByGenerationCodes) {
    const FrequencyCase& c = GetParam();
    const auto f = MCIM::GenotypeFrequencies(c.generations, dvec(c.generations.size(), 1.0));
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(f[k], c.freq[k]) << k;
    EXPECT_DOUBLE_EQ(1.0 - f[1] - (f[0] - f[2]) * (f[0] - f[2]), c.additive);
    EXPECT_DOUBLE_EQ((1.0 - (2.0 * f[1] - 1.0) * (2.0 * f[1] - 1.0)) / 4.0, c.dominance);
}

INSTANTIATE_TEST_SUITE_P(
    Populations, GenotypeFrequencies,
    ::testing::Values(FrequencyCase{"F1", {{}}, {0, 1, 0}, 0, 0},
                      FrequencyCase{"F2", {{0}}, {0.25, 0.5, 0.25}, 0.5, 0.25},
                      FrequencyCase{"DH", {{-1}}, {0.5, 0, 0.5}, 1, 0},
                      FrequencyCase{"BC1", {{1}}, {0.5, 0.5, 0}, 0.25, 0.25},
                      FrequencyCase{"BC2_by_code_minus4", {{-4}}, {0, 0.5, 0.5}, 0.25, 0.25},
                      FrequencyCase{"F3_by_codes_minus2_minus5", {{-2, -5}}, {0.375, 0.25, 0.375}, 0.75, 0.1875},
                      FrequencyCase{"BC1F2", {{-3, 0}}, {0.625, 0.25, 0.125}, 0.5, 0.1875}),
    support::CaseNames([](const FrequencyCase& c) { return c.name; }));

TEST(GenotypeFrequencies, RefusesAnUnknownCode) {
    EXPECT_EQ(error_text([] { MCIM::GenotypeFrequencies({{0, 7}}, {1.0}); }),
              "Invalid population type in data file! MCIM::CalcuCoeff");
}

// Without a genotype-by-environment factor V(GE) is 0, whatever the share held before.
TEST_F(BcEstimate, GenotypicVariancePartitionWithoutEnvironments) {
    engine->_vge_share.assign(2, 0.7);
    engine->CalcuGenVar(0);
    EXPECT_EQ(engine->_vge_share[0], 0.0);
    EXPECT_NEAR(engine->_vg_share[0] + engine->_ve_share[0], 1.0, 1e-12);
    EXPECT_GT(engine->_var_P[0], 0.0);
}

// P1 carries QQ at every QTL, P2 qq; the superior lines take each QTL's better
// homozygote (additive effects: each locus on its own).
TEST_F(BcEstimate, SuperiorLinesAndParents) {
    engine->PredictSuperior();
    const double a1 = engine->_a[0][0], a2 = engine->_a[0][1];  // a1 < 0 < a2
    EXPECT_DOUBLE_EQ(engine->_val_P1[0], a1 + a2);
    EXPECT_DOUBLE_EQ(engine->_val_P2[0], -a1 - a2);
    EXPECT_DOUBLE_EQ(engine->_val_SL_max[0], -a1 + a2);
    EXPECT_DOUBLE_EQ(engine->_val_SL_min[0], a1 - a2);
    EXPECT_EQ(engine->_gen_SL_max[0], (ivec{1, 0}));
    EXPECT_EQ(engine->_gen_SL_min[0], (ivec{0, 1}));
    const std::string& txt = engine->_superior_txt[0];
    EXPECT_NE(txt.find("\n_superior_genotype\nQTL       GSL(+)    GSL(-)    \n"
                       "1-3       qq        QQ        \n2-3       QQ        qq        \n"),
              std::string::npos)
        << txt;
    EXPECT_EQ(txt.rfind("_genotype_value\nEntry               G              \nP1 ", 0), 0u) << txt;
    EXPECT_EQ(engine->_superior_txt[1], "");
}

// An effect dropped as insignificant makes its QTL a tie in both superior lines, valued
// with nothing.
TEST_F(BcEstimate, InsignificantEffectIsATieInTheSuperiorLines) {
    engine->_a_p[0][0] = 0.5;
    engine->PredictSuperior();
    EXPECT_EQ(engine->_a[0][0], 0.0);
    EXPECT_EQ(engine->_gen_SL_max[0], (ivec{3, 0}));
    EXPECT_EQ(engine->_gen_SL_min[0], (ivec{3, 1}));
    EXPECT_DOUBLE_EQ(engine->_val_SL_max[0], engine->_a[0][1]);
    EXPECT_NE(engine->_superior_txt[0].find("1-3       QQ/qq     QQ/qq     \n"), std::string::npos);
}

// Individual values: each QTL's additive coefficient times its effect (the least
// squares fit's values less its mean); the residual copies keep input order.
TEST_F(BcEstimate, IndividualValuesRankingAndResidualCopies) {
    engine->_settings.out_residuals = true;
    ChangeInputFlags(*pop, [](InputFlags& f) { f.est_ind_ratio = 0.29; });
    engine->EstimateIndividuals();
    dvec x1, x2;
    engine->PositionCoeff(x1, 0, 3, 2.0);
    engine->PositionCoeff(x2, 0, 8, 2.0);
    const double a1 = engine->_a[0][0], a2 = engine->_a[0][1];
    ASSERT_EQ(engine->_res_pred[0].size(), 100u);
    for (std::size_t o = 0; o < 100; ++o) {
        EXPECT_DOUBLE_EQ(engine->_res_qtl_val[0][0][o], x1[o] * a1);
        EXPECT_NEAR(engine->_res_pred[0][o], x1[o] * a1 + x2[o] * a2, 1e-12);
    }
    EXPECT_DOUBLE_EQ(engine->_ind_P1[0][0], a1 + a2);
    // 0.29 * 100 is 28.999...: the headings say 28% and each list holds 28 rows.
    const std::string& txt = engine->_ind_txt[0];
    EXPECT_EQ(txt.rfind("_individual_genotype_value\n_general           Mean: ", 0), 0u) << txt;
    const auto high = txt.find("\n_for_28%_highest_value\nEntry       G              1-3            2-3            \n");
    const auto low = txt.find("\n_for_28%_lowest_value\n");
    ASSERT_NE(high, std::string::npos) << txt;
    ASSERT_NE(low, std::string::npos) << txt;
    auto lines = [&](std::size_t from, std::size_t to) {
        return std::count(txt.begin() + static_cast<long>(from), txt.begin() + static_cast<long>(to), '\n');
    };
    EXPECT_EQ(lines(high, low), 1 + 2 + 1 + 28);  // blank, heading, header, parent, rows
    EXPECT_EQ(engine->_ind_txt[1], "");
    // The ranked lists: highest value first, lowest first.
    const ivec& asc = engine->_ind_obs[0][0];
    for (std::size_t p = 1; p < asc.size(); ++p)
        EXPECT_LE(engine->_ind_pred[0][asc[p - 1]], engine->_ind_pred[0][asc[p]]);
}

// Every individual in input order with r = 1.
TEST_F(BcEstimate, WholeListOfIndividuals) {
    ChangeInputFlags(*pop, [](InputFlags& f) { f.est_ind_ratio = 1.0; });
    engine->EstimateIndividuals();
    const std::string& txt = engine->_ind_txt[0];
    EXPECT_NE(txt.find("\nEntry      G              1-3            2-3            \nP1 "), std::string::npos) << txt;
    EXPECT_EQ(std::count(txt.begin(), txt.end(), '\n'), 1 + 1 + 1 + 2 + 100);  // general, blank, header, parents, rows
    EXPECT_EQ(engine->_ind_obs[0][0][0], 0);
    EXPECT_EQ(engine->_ind_obs[0][0][99], 99);
}

// The residual section prints four decimals whatever came before it.
TEST_F(BcEstimate, ResidualsHaveFourDecimals) {
    engine->_settings.out_residuals = true;
    engine->EstimateIndividuals();
    for (bool left : {false, true}) {
        std::ostringstream os;
        if (left) os << std::left;
        engine->OutResiduals(os, 4);
        const std::string out = os.str();
        std::smatch m;
        ASSERT_TRUE(std::regex_search(out, m, std::regex("\n *I001 +(-?[0-9.]+) *;"))) << out.substr(0, 300);
        EXPECT_EQ(m[1].str().size() - m[1].str().find('.'), 5u) << m[0];
        std::ostringstream want;
        want << std::fixed;
        want.precision(4);
        want << engine->_design[0].Y[0] - engine->_res_pred[0][0];
        EXPECT_EQ(m[1].str(), want.str());
    }
}

}  // namespace

// The trait in other units or far from zero (the backcross's values times a factor plus
// an offset): the same QTL at the same places, the same P-values and heritabilities;
// effects and V(P) follow the units (standard errors too, their t values being the same)
// and the mean the offset. Estimates on raw values would meet tolerances and floors at
// the trait's own scale (effects lost from about x300, a V(P) of 295 for 1.6 at 1e8).
struct UnitsCase {
    const char* name;
    double factor, offset;
};

class IntervalTraitUnits : public ::testing::TestWithParam<UnitsCase> {};

TEST_P(IntervalTraitUnits, ResultsFollowTheUnitsAndIgnoreTheOffset) {
    const UnitsCase& c = GetParam();
    const RunSettings settings = IntervalSettings([](RunSettings& s) { s.permutations = 0; });
    const auto run = [&](double factor, double offset) {
        const TextFile dat("units_" + std::string(c.name) + ".dat",
                           support::TraitValuesIn(file_text(kBcDat), factor, offset));
        auto d = data_creator::create(settings, 0, kBcMap, "", dat.path());
        auto engine = CreateIntervalModel(*d, settings);
        engine->Run();
        return std::make_pair(std::move(d), std::move(engine));
    };
    const auto [d0, ref] = run(1.0, 0.0);
    const auto [d, moved] = run(c.factor, c.offset);
    const double f = c.factor;
    ASSERT_FALSE(ref->_qtl_interval[0].empty());
    for (int t = 0; t < 2; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(moved->_qtl_interval[t], ref->_qtl_interval[t]);
        EXPECT_EQ(moved->_qtl_pos[t], ref->_qtl_pos[t]);
        EXPECT_NEAR(moved->_mu[t], f * ref->_mu[t] + c.offset, 1e-9 * (f + std::fabs(c.offset)));
        EXPECT_NEAR(moved->_var_P[t], f * f * ref->_var_P[t], 1e-6 * f * f * ref->_var_P[t]);
        EXPECT_NEAR(moved->_h2_A[t], ref->_h2_A[t], 1e-6);
        for (std::size_t k = 0; k < ref->_a[t].size(); ++k) {
            EXPECT_NEAR(moved->_a[t][k], f * ref->_a[t][k], 1e-6 * f * std::fabs(ref->_a[t][k]));
            EXPECT_NEAR(moved->_a_p[t][k], ref->_a_p[t][k], 1e-6 * ref->_a_p[t][k]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Units, IntervalTraitUnits,
                         ::testing::Values(UnitsCase{"micro", 1e-6, 0.0}, UnitsCase{"kilo", 1e3, 0.0},
                                           UnitsCase{"mega", 1e6, 0.0}, UnitsCase{"offset_1e6", 1.0, 1e6},
                                           UnitsCase{"offset_1e8", 1.0, 1e8}, UnitsCase{"kilo_offset", 1e3, 1e6}),
                         [](const auto& info) { return std::string(info.param.name); });
