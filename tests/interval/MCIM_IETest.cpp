// The additive pair engine with environments on a simulated DH in two environments
// (tests/fixtures/interval/dh_env_epi.dat, make_env_epi_fixtures.R): trait y with a QTL
// at Chr1 23 cM and a pair Chr2 32 x Chr3 10 cM whose aa is +0.9 in E1 and -0.9 in E2,
// trait z measured in E1 only. The pair columns by environment, the pair scan's F against
// R's anova and the cell R/qtl's scantwo places the pair at (dh_env_pair_scan.tsv), the
// effects against a dense fit of the same mixed model in R (dh_env_epi_fit.tsv) and, for
// every count of QTL and pairs up to two, the place each effect is read from
// (dh_env_epi_places.tsv), the tables, the trait without E2, and the superior lines,
// individuals and residuals per environment against brute force.
#include "interval/MCIM_IE.h"
#include "base/BuildFamily.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "interval/MCIM_I/PairTestData.h"
#include "interval/PairTestData.h"
#include "support/CaseName.h"
#include "support/ErrorText.h"

namespace {

const std::string kDhEnvEpiDat = KELS_FIXTURES "/interval/dh_env_epi.dat";
const std::vector<Pair> kEnvPair{{kChr2At32, kChr3At10}};

std::string Fixed4(double v) {
    std::ostringstream os;
    os << std::fixed << std::setprecision(4) << v;
    return os.str();
}

// ---------------------------------------------------------------- columns

// A pair's columns are its aa product times each environment column of the trait: two
// for y, one for z, which has no observation in E2; together they are the product.
TEST(EnvironmentPairColumns, ProductTimesEachObservedEnvironment) {
    const auto d = LoadNative(kBcMap, kDhEnvEpiDat);
    auto engine = ScanWithoutCofactors<MCIM_IE>(*d, 0);
    for (const auto& [t, E] : {std::pair{0, 2u}, std::pair{1, 1u}}) {
        SCOPED_TRACE(t);
        dvec a1, d1, a2, d2;
        engine->LocusColumns(t, kChr2At32.interval, kChr2At32.pos, a1, d1);
        engine->LocusColumns(t, kChr3At10.interval, kChr3At10.pos, a2, d2);
        dmat out{dvec{7.0}};
        engine->PairCoeff(t, a1, d1, a2, d2, out);
        ASSERT_EQ(out.size(), E);
        const dmat& env = engine->_design[static_cast<std::size_t>(t)].X_env();
        for (std::size_t o = 0; o < a1.size(); ++o) {
            const double plain = a1[o] * a2[o];
            double sum = 0.0;
            for (std::size_t k = 0; k < E; ++k) {
                EXPECT_EQ(out[k][o], plain * env[k][o]);
                sum += out[k][o];
            }
            EXPECT_EQ(sum, plain);
        }
    }
}

// ---------------------------------------------------------------- scan

struct ScanRow {
    std::string kind;
    int x2 = 0, x3 = 0;
    double F = 0.0;
};

std::vector<ScanRow> ReadScan() {
    std::ifstream in(KELS_FIXTURES "/interval/dh_env_pair_scan.tsv");
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::vector<ScanRow> rows;
    for (ScanRow r; in >> r.kind >> r.x2 >> r.x3 >> r.F;) rows.push_back(r);
    return rows;
}

// Chr2 15-30 and 30-40 cM are intervals 7 and 8, Chr3 0-8 and 8-20 cM 10 and 11.
const std::vector<std::array<int, 2>> kCandidates{{7, 10}, {7, 11}, {8, 10}, {8, 11}};

class EnvironmentPairScan : public ::testing::TestWithParam<int> {};

// Every cell of the candidates against anova(lm(y ~ B), lm(y ~ B + aa:E)), B the
// environments and the QTL Chr1 23 cM times each: two columns per cell.
TEST_P(EnvironmentPairScan, GridCellsMatchLmAnova) {
    const auto d = LoadNative(kBcMap, kDhEnvEpiDat);
    PairEngineOf<MCIM_IE> p(*d, GetParam());
    p->QtlCoeff(0, kChr1At23.interval, kChr1At23.pos, p->_X_qtl[0].emplace_back());
    ASSERT_EQ(p->_X_qtl[0][0].size(), 2u);
    p.Candidates(0, kCandidates);
    p->Scan2D();
    const MCIM_I::GridIndex g(p->_grid_interval_2D[0]);
    int checked = 0;
    for (const ScanRow& ref : ReadScan()) {
        if (ref.kind != "lm") continue;
        const int r = GridAt(*p.engine, *d, 0, 1, ref.x2), c = GridAt(*p.engine, *d, 1, 2, ref.x3);
        const double* F = p->CellF(0, g, r, c);
        ASSERT_NE(F, nullptr) << ref.x2 << " x " << ref.x3;
        EXPECT_NEAR(*F, ref.F, 1e-6 * std::max(1.0, ref.F)) << ref.x2 << " x " << ref.x3;
        ++checked;
    }
    EXPECT_EQ(checked, 500);
    EXPECT_EQ(p->_df_2D[0][0], 2.0);
    EXPECT_EQ(p->_df_2D[0][1], 300.0 - 4.0 - 2.0);
}

INSTANTIATE_TEST_SUITE_P(Permutations, EnvironmentPairScan, ::testing::Values(0, 30));

// Against the environments alone the scan's largest F lies where scantwo (hk, E as
// additive and interactive covariate) has its largest full LOD.
TEST(EnvironmentPairScanPeak, AtScantwosCell) {
    const auto d = LoadNative(kBcMap, kDhEnvEpiDat);
    PairEngineOf<MCIM_IE> p(*d, 0);
    p.Candidates(0, kCandidates);
    p->Scan2D();
    const MCIM_I::GridIndex g(p->_grid_interval_2D[0]);
    double best = -1.0;
    int at[2] = {-1, -1};
    for (int r = 0; r < static_cast<int>(g.place[0].size()); ++r)
        for (int c = 0; c < static_cast<int>(g.place[1].size()); ++c)
            if (const double* F = p->CellF(0, g, r, c); F && *F > best) best = *F, at[0] = r, at[1] = c;
    for (const ScanRow& ref : ReadScan())
        if (ref.kind == "scantwo") {
            EXPECT_EQ(at[0], GridAt(*p.engine, *d, 0, 1, ref.x2));
            EXPECT_EQ(at[1], GridAt(*p.engine, *d, 1, 2, ref.x3));
        }
}

// ---------------------------------------------------------------- effects

// y at its QTL and pair; z at the QTL Chr1 23 cM and the pair Chr1 23 x Chr2 32 cM.
class DhEnvPair : public ::testing::Test {
protected:
    std::unique_ptr<data> pop = LoadNative(kBcMap, kDhEnvEpiDat);
    std::unique_ptr<MCIM_IE> engine = ScanWithoutCofactors<MCIM_IE>(*pop, 0, kJackknife);
    std::map<std::tuple<std::string, std::string, int>, RefEffect> ref =
        MixedFit(KELS_FIXTURES "/interval/dh_env_epi_fit.tsv");

    void SetUp() override {
        SetLoci(*engine, 0, {kChr1At23}, kEnvPair);
        SetLoci(*engine, 1, {kChr1At23}, {{kChr1At23, kChr2At32}});
        engine->EstimateEffects(4);
    }
    const RefEffect& Ref(const std::string& trait, const std::string& term, int level = 0) const {
        return ref.at({trait, term, level});
    }
};

void ExpectEffect(double got, double p, const RefEffect& want, const std::string& what) {
    EXPECT_NEAR(got, want.effect, 1e-7 * std::max(1.0, std::fabs(want.effect))) << what;
    // The reference prints P-values with six digits.
    EXPECT_NEAR(p, want.p, 1e-4 * want.p) << what;
}

TEST_F(DhEnvPair, EffectsMatchTheDenseMixedModelFit) {
    EXPECT_NEAR(engine->_mu[0], Ref("y", "mean").effect, 1e-7);
    ExpectEffect(engine->_a[0][0], engine->_a_p[0][0], Ref("y", "A"), "a");
    ExpectEffect(engine->_aa[0][0], engine->_aa_p[0][0], Ref("y", "AA"), "aa");
    for (int k = 0; k < 2; ++k) {
        const auto e = static_cast<std::size_t>(k);
        ExpectEffect(engine->_aae[0][0][e], engine->_aae_p[0][0][e], Ref("y", "AAE", k + 1), "aae");
        EXPECT_NEAR(engine->_env_eff[0][e], Ref("y", "env", k + 1).effect, 1e-7);
        EXPECT_NEAR(engine->_ae[0][0][e], Ref("y", "AE", k + 1).effect, 1e-7);
    }
    EXPECT_NEAR(engine->_var_P[0] * engine->_ve_share[0], Ref("y", "V(e)").effect, 1e-7);
    // The planted pair: no general aa, opposite aae.
    EXPECT_GT(engine->_aa_p[0][0], 0.05);
    EXPECT_GT(engine->_aae[0][0][0], 0.6);
    EXPECT_LT(engine->_aae[0][0][1], -0.6);
    EXPECT_EQ(engine->_epi_sig[0], (ivec{1}));
}

// z was measured in E1 only: a model with its one environment, the slots of E2 empty
// (effect 0, P-value 1, no share), the shares over E1 alone, and the report's line.
TEST_F(DhEnvPair, TraitWithoutE2) {
    EXPECT_NEAR(engine->_mu[1], Ref("z", "mean").effect, 1e-7);
    ExpectEffect(engine->_a[1][0], engine->_a_p[1][0], Ref("z", "A"), "a");
    ExpectEffect(engine->_aa[1][0], engine->_aa_p[1][0], Ref("z", "AA"), "aa");
    EXPECT_NEAR(engine->_var_P[1] * engine->_ve_share[1], Ref("z", "V(e)").effect, 1e-7);
    for (const auto* table : {&engine->_ae, &engine->_aae}) {
        ASSERT_EQ((*table)[1][0].size(), 2u);
        EXPECT_EQ((*table)[1][0][1], 0.0);
    }
    EXPECT_EQ(engine->_aae_p[1][0][1], 1.0);
    const dvec& h = engine->_aae_h2[1][0];
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[2], 0.0);
    EXPECT_EQ(h[0], h[1]);
    const std::string& row = engine->_eff_2D_rows[1].at(1);
    EXPECT_EQ(row.substr(row.size() - 36), "---         ---         ---         ");
    std::ostringstream os;
    engine->OutResult(os, 4, 15, false, false);
    EXPECT_NE(os.str().find("_trait 2 z\n\nNo observation of this trait in environment 2 (E2): no effect or "
                            "heritability there.\n"),
              std::string::npos)
        << os.str();
}

// The effect table's heads and the pair's row: "---" for the general aa, then AAE1 and
// AAE2 with the jackknife's standard errors.
TEST_F(DhEnvPair, PairRowAndHeads) {
    const MCIM::Lines& rows = engine->_eff_2D_rows[0];
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0],
              "QTL_i     interval_i   position_i  range_i        QTL_j     interval_j   position_j  range_j        "
              "AA          SE          P-Value     AAE1        SE          P-Value     AAE2        SE          "
              "P-Value     ");
    const RefEffect& e1 = Ref("y", "AAE", 1);
    EXPECT_EQ(rows[1].substr(0, 100),
              "2-3       C2M3-C2M4    32.0        28.0-36.0      3-2       C3M2-C3M3    10.0        6.0-14.0       ");
    EXPECT_EQ(rows[1].substr(100, 36 + 24),
              "---         ---         ---         " + Fixed4(e1.effect) + "      " + Fixed4(e1.se) + "      ");
    EXPECT_EQ(rows[1].substr(172, 24), Fixed4(-e1.effect) + "     " + Fixed4(e1.se) + "      ");
    EXPECT_EQ(engine->_eff_1D_rows[0][0].substr(50),
              "A           SE          P-Value     AE1         SE          P-Value     AE2         SE          "
              "P-Value     ");
}

// V(P) is the significant effects' variances plus V(e): in a DH (f(QQ) = f(qq) = 1/2)
// a^2 for a, and aae_k^2 g_k^2 for environment k's aae, g_k its share of the
// observations (1/2); h^2(aae) is their sum, h^2(IE) and h^2(AE+AAE) follow.
TEST_F(DhEnvPair, SharesByEnvironmentAndTotals) {
    const double a = Ref("y", "A").effect, ve = Ref("y", "V(e)").effect;
    const double e1 = Ref("y", "AAE", 1).effect, e2 = Ref("y", "AAE", 2).effect;
    const double vp = a * a + 0.25 * (e1 * e1 + e2 * e2) + ve;  // ae and aa are not significant
    EXPECT_NEAR(engine->_var_P[0], vp, 1e-6);
    const dvec& h = engine->_aae_h2[0][0];
    ASSERT_EQ(h.size(), 3u);
    EXPECT_NEAR(h[1], 0.25 * e1 * e1 / vp, 1e-7);
    EXPECT_NEAR(h[2], 0.25 * e2 * e2 / vp, 1e-7);
    EXPECT_NEAR(h[0], h[1] + h[2], 1e-15);
    EXPECT_EQ(engine->_aa_h2[0][0], 0.0);
    EXPECT_EQ(engine->_h2_I[0], 0.0);
    EXPECT_NEAR(engine->_h2_IE[0], h[0], 1e-15);
    EXPECT_NEAR(engine->_h2_AE_AAE[0], engine->_h2_AE[0] + h[0], 1e-15);
    EXPECT_NEAR(engine->_h2_A_AA[0], engine->_h2_A[0], 1e-15);

    const std::string& var = engine->_var_comp_txt[0];
    EXPECT_NE(var.find("\nh^2(A)         h^2(AE)        h^2(I)         h^2(IE)        V(e)/V(P)      \n"),
              std::string::npos)
        << var;
    std::ostringstream parts;
    parts << std::fixed << std::left << std::setprecision(4);
    for (const char* l : {"h^2(A)", "h^2(I)", "h^2(A+AA)", "h^2(AE)", "h^2(IE)", "h^2(AE+AAE)"})
        parts << std::setw(15) << l;
    parts << "\n";
    for (double v : {engine->_h2_A[0], 0.0, engine->_h2_A_AA[0], engine->_h2_AE[0], h[0], engine->_h2_AE_AAE[0]})
        parts << std::setw(15) << v;
    EXPECT_NE(var.find(parts.str() + "\n"), std::string::npos) << var;
}

// "_2D_heritability": h^2(aa), the total over the environments, printed whenever one
// environment's P-value is below "_SL_effect" however small it is, and each environment
// by the rule of its build family.
struct TotalCase {
    std::string name;
    dvec p, h;
    std::string cpu, gpu;
};

class PairHeritabilityByEnvironment : public DhEnvPair, public ::testing::WithParamInterface<TotalCase> {};

TEST_P(PairHeritabilityByEnvironment, TotalAndEnvironmentCells) {
    const TotalCase& c = GetParam();
    engine->_aae_p[0][0] = c.p;
    engine->_aae_h2[0][0] = c.h;
    engine->Out1DHeritability(4, 15);
    EXPECT_EQ(engine->_herit_2D_txt[0], "_2D_heritability\nQTL_i     QTL_j     h^2(aa)        h^2(aae)       "
                                        "h^2(aae1)      h^2(aae2)      \n2-3       3-2       ---            " +
                                            (kFamily.herit_min_share > 0.0 ? c.gpu : c.cpu) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cells, PairHeritabilityByEnvironment,
    ::testing::Values(TotalCase{"both", {0.01, 0.001}, {0.3, 0.1, 0.2}, "0.3000         0.1000         0.2000         ",
                                "0.3000         0.1000         0.2000         "},
                      TotalCase{"one_below_0_001", {0.01, 0.5}, {0.0008, 0.0008, 0.0},
                                "0.0008         0.0008         ---            ",
                                "0.0008         ---            ---            "},
                      TotalCase{"none", {0.05, 0.5}, {0.3, 0.1, 0.2}, "---            ---            ---            ",
                                "---            ---            ---            "}),
    support::CaseNames([](const TotalCase& c) { return c.name; }));

// ---------------------------------------------------------------- places

// Every effect of y's model with Q QTL and P pairs (the first of Chr1 23 and Chr2 32 cM;
// of Chr1 23 x Chr2 32 and Chr2 32 x Chr3 10 cM) read from its place: the fixed columns
// counted from the last, the environment factor before the QTL's ae factors, then the
// pairs' aae factors.
struct PlaceCase {
    int Q, P;
};
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << "Q" << c.Q << "P" << c.P; }

class EffectPlaces : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(EffectPlaces, MatchTheFitOfTheSameTerms) {
    const PlaceCase& c = GetParam();
    const auto pop = LoadNative(kBcMap, kDhEnvEpiDat);
    auto engine = ScanWithoutCofactors<MCIM_IE>(*pop, 0, kJackknife);
    const std::vector<Locus> qtl{kChr1At23, kChr2At32};
    const std::vector<Pair> pairs{{kChr1At23, kChr2At32}, {kChr2At32, kChr3At10}};
    SetLoci(*engine, 0, {qtl.begin(), qtl.begin() + c.Q}, {pairs.begin(), pairs.begin() + c.P});
    SetLoci(*engine, 1, {}, {});
    engine->EstimateEffects(4);

    std::ifstream in(KELS_FIXTURES "/interval/dh_env_epi_places.tsv");
    std::string line, term;
    std::getline(in, line);
    std::getline(in, line);
    int Q = 0, P = 0, locus = 0, level = 0, checked = 0;
    double want = 0.0;
    while (in >> Q >> P >> term >> locus >> level >> want) {
        if (Q != c.Q || P != c.P) continue;
        const auto j = static_cast<std::size_t>(locus - 1), k = static_cast<std::size_t>(level - 1);
        const double got = term == "mean"  ? engine->_mu[0]
                           : term == "A"   ? engine->_a[0].at(j)
                           : term == "AA"  ? engine->_aa[0].at(j)
                           : term == "env" ? engine->_env_eff[0].at(k)
                           : term == "AE"  ? engine->_ae[0].at(j).at(k)
                                           : engine->_aae[0].at(j).at(k);
        EXPECT_NEAR(got, want, 1e-7 * std::max(1.0, std::fabs(want))) << term << " " << locus << " " << level;
        ++checked;
    }
    EXPECT_EQ(checked, 3 + 3 * (c.Q + c.P));
}

INSTANTIATE_TEST_SUITE_P(QtlAndPairs, EffectPlaces,
                         ::testing::Values(PlaceCase{0, 0}, PlaceCase{0, 1}, PlaceCase{1, 0}, PlaceCase{0, 2},
                                           PlaceCase{2, 0}, PlaceCase{1, 1}, PlaceCase{2, 1}, PlaceCase{1, 2},
                                           PlaceCase{2, 2}),
                         [](const auto& info) {
                             return "Q" + std::to_string(info.param.Q) + "P" + std::to_string(info.param.P);
                         });

// ---------------------------------------------------------------- predictions

// Each environment's lines from the general effects plus that environment's, the
// insignificant ones counted as 0: the pair's aa changes sign between the environments,
// so do the best lines' pair genotypes. Against every line of the three loci.
TEST_F(DhEnvPair, SuperiorLinesPerEnvironmentAgainstEveryLine) {
    engine->PredictSuperior();
    const double sl = kIntervalSettings.SL_effect;
    auto kept = [sl](double e, double p) { return p < sl ? e : 0.0; };
    ASSERT_EQ(engine->_pred_interval[0], (ivec{3, 8, 11}));
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const double a = kept(engine->_a[0][0], engine->_a_p[0][0]) +
                         kept(engine->_ae[0][0][k], engine->_ae_p[0][0][k]);
        const double aa = kept(engine->_aa[0][0], engine->_aa_p[0][0]) +
                          kept(engine->_aae[0][0][k], engine->_aae_p[0][0][k]);
        // Codes: 0 QQ (+1), 1 qq (-1), 3 either.
        auto value = [&](const ivec& g) {
            auto x = [&](std::size_t l) { return g.at(l) == 1 ? -1.0 : 1.0; };
            return a * x(0) + aa * x(1) * x(2);
        };
        double hi = -std::numeric_limits<double>::infinity(), lo = -hi;
        for (int m = 0; m < 8; ++m) {
            const double v = value({m & 1, (m >> 1) & 1, (m >> 2) & 1});
            hi = std::max(hi, v);
            lo = std::min(lo, v);
        }
        EXPECT_NEAR(engine->_val_SL_max_env[k][0], hi, 1e-12);
        EXPECT_NEAR(engine->_val_SL_min_env[k][0], lo, 1e-12);
        EXPECT_NEAR(value(engine->_gen_SL_max_env[k][0]), hi, 1e-12);
        EXPECT_NEAR(value(engine->_gen_SL_min_env[k][0]), lo, 1e-12);
        EXPECT_NEAR(engine->_val_P1_env[k][0], value({0, 0, 0}), 1e-12);
        EXPECT_NEAR(engine->_val_P2_env[k][0], value({1, 1, 1}), 1e-12);
    }
    // The parents: the pair adds to both in E1 and takes from both in E2.
    EXPECT_GT(engine->_val_P1_env[0][0], engine->_val_P1_env[1][0] + 1.2);
    EXPECT_GT(engine->_val_P2_env[0][0], engine->_val_P2_env[1][0] + 1.2);
}

// Every observation valued with its own environment's QTL and pair effects; the
// residuals take each observation against that value.
TEST_F(DhEnvPair, IndividualsAndResidualsPerEnvironment) {
    engine->_settings.out_residuals = true;
    ChangeInputFlags(*pop, [](InputFlags& f) { f.est_ind_ratio = 0.1; });
    engine->EstimateIndividuals();
    dvec x1, x2, x3;
    engine->PositionCoeff(x1, 0, kChr1At23.interval, kChr1At23.pos);
    engine->PositionCoeff(x2, 0, kChr2At32.interval, kChr2At32.pos);
    engine->PositionCoeff(x3, 0, kChr3At10.interval, kChr3At10.pos);
    const double sl = kIntervalSettings.SL_effect;
    auto kept = [sl](double e, double p) { return p < sl ? e : 0.0; };
    ASSERT_EQ(engine->_res_pred_env[0].size(), 300u);
    for (std::size_t o = 0; o < 300; ++o) {
        const std::size_t k = o < 150 ? 0 : 1;  // E1 rows first in the file
        const double a = kept(engine->_a[0][0], engine->_a_p[0][0]) + kept(engine->_ae[0][0][k], engine->_ae_p[0][0][k]);
        const double aa =
            kept(engine->_aa[0][0], engine->_aa_p[0][0]) + kept(engine->_aae[0][0][k], engine->_aae_p[0][0][k]);
        EXPECT_NEAR(engine->_res_pred_env[0][o], x1[o] * a + x2[o] * x3[o] * aa, 1e-12) << o;
        EXPECT_NEAR(engine->_res_pair_val_env[0][0][o], x2[o] * x3[o] * aa, 1e-12) << o;
    }
}

// ---------------------------------------------------------------- failures

// Without an environment factor (a data set of one environment) the factor before the
// QTL's is missing: the estimation says so and names the trait.
TEST(EnvironmentPairFailure, NoEnvironmentFactor) {
    const auto pop = LoadNative(kBcMap, KELS_FIXTURES "/interval/dh_epi.dat");
    auto engine = ScanWithoutCofactors<MCIM_IE>(*pop, 0, kJackknife);
    SetLoci(*engine, 0, {}, {});
    SetLoci(*engine, 1, {}, {});
    EXPECT_EQ(error_text([&] { engine->EstimateEffects(4); }),
              "The genetic effects of trait \"y\" could not be estimated: a computation failed. (r is too large, no "
              "random effect in this position! mixed_model::e)");
}

}  // namespace
