// The dominance pair engines MCIM_DI_A (a, d, aa) and MCIM_DI_B (a, d, aa, ad, da, dd) on
// the planted F2 of make_f2_epi_fixtures.R: the pair columns, the two-dimensional scan's F
// against R's lm/anova and R/qtl's scantwo (f2_pair_scan.tsv), the effects against lm
// with the jackknife of the same fit (f2_epi_lm.tsv), a constant dominance column that
// lowers a cell's degrees of freedom, the pair shares with F2
// frequencies, the variance block, the pairs' heterosis by hand, and the superior lines
// and hybrids with dominance pair terms against every genotype; with environments
// (MCIM_DIE_A, MCIM_DIE_B, the F2 in two environments of make_f2_env_epi_fixtures.R) the
// pair columns by environment, the heads and the heterosis by environment.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "interval/MCIM_DI_B.h"
#include "interval/MCIM_DIE_B.h"
#include "interval/MCIM_I/PairTestData.h"
#include "interval/PairTestData.h"
#include "predict/GenotypeLabels.h"
#include "support/CaseName.h"

namespace {

const std::string kF2EpiDat = KELS_FIXTURES "/interval/f2_epi.dat";

// Rows of f2_epi_lm.tsv keyed "fit term" ("B aa23").
std::map<std::string, LmTerm> F2LmFits() {
    std::ifstream in(KELS_FIXTURES "/interval/f2_epi_lm.tsv");
    std::map<std::string, LmTerm> fits;
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string trait, fit, term;
        LmTerm v{};
        row >> trait >> fit >> term >> v.estimate >> v.se >> v.jackknife_se >> v.jackknife_p;
        fits[fit + " " + term] = v;
    }
    return fits;
}

// ---------------------------------------------------------------- pair columns

// MCIM_DI_B's columns of a pair, term after term: aa = a_i a_j, ad = a_i d_j, da = d_i a_j,
// dd = d_i d_j; MCIM_DI_A's the aa column alone.
TEST(DominancePairColumns, TermOrderAndFactors) {
    const auto pop = LoadNative(kBcMap, kF2EpiDat);
    const auto b = ScanWithoutCofactors<MCIM_DI_B>(*pop, 0, kJackknife);
    const auto a = ScanWithoutCofactors<MCIM_DI_A>(*pop, 0, kJackknife);
    dvec ai, di, aj, dj;
    b->LocusColumns(0, 8, 2.0, ai, di);
    b->LocusColumns(0, 11, 2.0, aj, dj);
    ASSERT_EQ(di.size(), ai.size());
    auto product = [](const dvec& u, const dvec& v) {
        dvec w(u.size());
        for (std::size_t k = 0; k < u.size(); ++k) w[k] = u[k] * v[k];
        return w;
    };
    dmat out;
    b->PairCoeff(0, ai, di, aj, dj, out);
    EXPECT_EQ(out, (dmat{product(ai, aj), product(ai, dj), product(di, aj), product(di, dj)}));
    a->PairCoeff(0, ai, di, aj, dj, out);
    EXPECT_EQ(out, (dmat{product(ai, aj)}));
}

// ---------------------------------------------------------------- the 2D scan

struct RefCell {
    std::string kind;
    int x = 0, u = 0;
    double F = 0.0;
};

std::vector<RefCell> ReadScanRef() {
    std::ifstream in(KELS_FIXTURES "/interval/f2_pair_scan.tsv");
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::vector<RefCell> rows;
    for (RefCell r; in >> r.kind >> r.x >> r.u >> r.F;) rows.push_back(r);
    return rows;
}

// Intervals of bc_hk.map: Chr2 15-30 and 30-40 are 7 and 8, Chr3 0-8 and 8-20 are 10
// and 11; the QTL of the background is Chr1 23 cM (interval 3 at 3 cM).
int IntervalOf(int chr, int cM) { return chr == 2 ? (cM < 30 ? 7 : 8) : (cM < 8 ? 10 : 11); }

int GridAt(const MCIM_I& e, int axis, int interval, double dist) {
    const ivec& iv = e._grid_interval_2D[0][axis];
    for (std::size_t k = 0; k < iv.size(); ++k)
        if (iv[k] == interval && std::fabs(e._grid_dist_2D[0][axis][k] - dist) < 1e-9) return static_cast<int>(k);
    return -1;
}

class DominancePairScan : public ::testing::TestWithParam<int> {
protected:
    std::unique_ptr<data> pop = LoadNative(kBcMap, kF2EpiDat);

    // The F of cell (Chr2 x, Chr3 u) with the background's QTL columns a and d of Chr1
    // 23 cM and, with loci_in_background, both loci's a and d as the pair's cofactors.
    double CellF(const std::vector<std::array<int, 2>>& candidates, int x, int u, bool loci_in_background) {
        PairEngineOf<MCIM_DI_B> p(*pop, GetParam());
        dvec a, d;
        p->LocusColumns(0, 3, 3.0, a, d);
        p->_X_qtl[0] = {{a, d}};
        const int iu = IntervalOf(2, x), iv = IntervalOf(3, u);
        const double du = x - pop->Mk_pos(iu), dv = u - pop->Mk_pos(iv);
        if (loci_in_background) {
            dmat cof(4);
            p->LocusColumns(0, iu, du, cof[0], cof[1]);
            p->LocusColumns(0, iv, dv, cof[2], cof[3]);
            p.slct->cofactors[{0, iu, iv}] = cof;
        }
        p.Candidates(0, candidates);
        p->Scan2D();
        // The most columns a cell adds: aa, ad, da, dd.
        EXPECT_EQ(p->_df_2D[0][0], 4.0);
        const MCIM_I::GridIndex g(p->_grid_interval_2D[0]);
        const double* F = p->CellF(0, g, GridAt(*p.engine, 0, iu, du), GridAt(*p.engine, 1, iv, dv));
        return F ? *F : -1.0;
    }
};

// Every cell of the candidates against anova(lm(y ~ B), lm(y ~ B + aa + ad + da + dd)).
TEST_P(DominancePairScan, CellsMatchLmAnovaOfTheFourPairColumns) {
    int checked = 0;
    PairEngineOf<MCIM_DI_B> p(*pop, GetParam());
    dvec a, d;
    p->LocusColumns(0, 3, 3.0, a, d);
    p->_X_qtl[0] = {{a, d}};
    p.Candidates(0, {{7, 10}, {7, 11}, {8, 10}, {8, 11}});
    p->Scan2D();
    EXPECT_EQ(p->_df_2D[0], (std::array<double, 2>{4.0, 250.0 - 3.0 - 4.0}));
    const MCIM_I::GridIndex g(p->_grid_interval_2D[0]);
    for (const RefCell& ref : ReadScanRef()) {
        if (ref.kind != "lm") continue;
        const int iu = IntervalOf(2, ref.x), iv = IntervalOf(3, ref.u);
        const int r = GridAt(*p.engine, 0, iu, ref.x - pop->Mk_pos(iu));
        const int c = GridAt(*p.engine, 1, iv, ref.u - pop->Mk_pos(iv));
        ASSERT_GE(r, 0);
        ASSERT_GE(c, 0);
        const double* F = p->CellF(0, g, r, c);
        ASSERT_NE(F, nullptr);
        EXPECT_NEAR(*F, ref.F, 1e-6 * std::max(1.0, ref.F)) << ref.x << " x " << ref.u;
        ++checked;
    }
    EXPECT_EQ(checked, 20);
}

// With both loci's a and d in the background the cell's F is the interaction F of
// R/qtl's two-locus Haley-Knott model on an F2 (four degrees of freedom).
TEST_P(DominancePairScan, CellWithItsLociInTheBackgroundMatchesScantwo) {
    int checked = 0;
    for (const RefCell& ref : ReadScanRef()) {
        if (ref.kind != "scantwo") continue;
        const int iu = IntervalOf(2, ref.x), iv = IntervalOf(3, ref.u);
        EXPECT_NEAR(CellF({{iu, iv}}, ref.x, ref.u, true), ref.F, 1e-6 * std::max(1.0, ref.F))
            << ref.x << " x " << ref.u;
        ++checked;
    }
    EXPECT_EQ(checked, 3);
}

// Chr3 without heterozygotes (its H calls read as A): at a Chr3 marker the dominance
// column is constant, so with both loci's columns in the background the cell's ad and dd
// columns add nothing; the test counts the two that do (its rank: R's anova of the same
// fit, kind "nohet") and the scan goes on.
TEST_P(DominancePairScan, ConstantDominanceColumnLowersTheDegreesOfFreedom) {
    std::ifstream in(kF2EpiDat, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (std::size_t at = text.find("\nc3m"); at != std::string::npos; at = text.find("\nc3m", at + 1)) {
        const std::size_t end = text.find('\n', at + 1);
        std::replace(text.begin() + static_cast<std::ptrdiff_t>(at) + 5, text.begin() + static_cast<std::ptrdiff_t>(end),
                     'H', 'A');
    }
    const auto file = std::filesystem::temp_directory_path() / ("kels-f2-no-het-" + std::to_string(::getpid()) + ".dat");
    std::ofstream(file, std::ios::binary) << text;
    pop = LoadNative(kBcMap, file.string());
    std::filesystem::remove(file);
    const auto ref = ReadScanRef();
    const auto nohet = std::find_if(ref.begin(), ref.end(), [](const RefCell& r) { return r.kind == "nohet"; });
    ASSERT_NE(nohet, ref.end());
    // Chr2 32 cM: interval 8 at 2 cM; Chr3 8 cM: the marker that starts interval 11.
    const double F = CellF({{8, 11}}, nohet->x, nohet->u, true);
    EXPECT_NEAR(F, nohet->F, 1e-6 * std::max(1.0, nohet->F));
}

INSTANTIATE_TEST_SUITE_P(Permutations, DominancePairScan, ::testing::Values(0, 30),
                         [](const ::testing::TestParamInfo<int>& i) { return "N" + std::to_string(i.param); });

// ---------------------------------------------------------------- effects

// The loci of the planted model (as in dh_epi.dat's tests: Chr1 23, Chr2 32, Chr3 10).
const Pair kDomPair{kChr2At32, kChr3At10};

struct FitCase {
    std::string name;
    bool high_order;
    int trait;
    std::string fit;
    std::vector<Locus> qtl;
    std::vector<Pair> pairs;
    std::vector<std::string> a_terms, d_terms;
    // per pair term of the engine (aa; or aa, ad, da, dd), its lm terms in pair order
    std::vector<std::vector<std::string>> pair_terms;
};
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class DominancePairFit : public ::testing::TestWithParam<FitCase> {
protected:
    std::unique_ptr<data> pop = LoadNative(kBcMap, kF2EpiDat);
    std::unique_ptr<MCIM_DI_A> engine = GetParam().high_order
                                            ? std::unique_ptr<MCIM_DI_A>(ScanWithoutCofactors<MCIM_DI_B>(*pop, 0, kJackknife))
                                            : ScanWithoutCofactors<MCIM_DI_A>(*pop, 0, kJackknife);
    std::map<std::string, LmTerm> lm = F2LmFits();

    void SetUp() override {
        const FitCase& c = GetParam();
        SetLoci(*engine, 1 - c.trait, {}, {});
        SetLoci(*engine, c.trait, c.qtl, c.pairs);
        engine->EstimateEffects(4);
    }
    const LmTerm& Lm(const std::string& term) const { return lm.at(GetParam().fit + " " + term); }
};

// No random factor: the fixed effects are least squares on a, d and the pair products,
// read back from their places in the model (QTL terms, then pair terms, locus after
// locus), in genome order, each with the jackknife's P of the same fit.
TEST_P(DominancePairFit, EffectsAreLeastSquaresOfEveryDeclaredTerm) {
    const FitCase& c = GetParam();
    const auto t = static_cast<std::size_t>(c.trait);
    EXPECT_NEAR(engine->_mu[t], Lm("mean").estimate, 1e-8);
    EXPECT_NEAR(engine->_var_P[t] * engine->_ve_share[t], Lm("V(e)").estimate, 1e-8);
    auto expect = [&](const dvec& eff, const dvec& p, const std::vector<std::string>& terms) {
        ASSERT_EQ(eff.size(), terms.size());
        for (std::size_t k = 0; k < terms.size(); ++k) {
            SCOPED_TRACE(terms[k]);
            const LmTerm& ref = Lm(terms[k]);
            EXPECT_NEAR(eff[k], ref.estimate, 1e-8 * std::max(1.0, std::fabs(ref.estimate)));
            EXPECT_NEAR(p[k], ref.jackknife_p, 1e-5 * ref.jackknife_p);
        }
    };
    expect(engine->_a[t], engine->_a_p[t], c.a_terms);
    expect(engine->_d[t], engine->_d_p[t], c.d_terms);
    const std::pair<const dmat*, const dmat*> pair_tables[] = {
        {&engine->_aa, &engine->_aa_p}, {&engine->_ad, &engine->_ad_p}, {&engine->_da, &engine->_da_p},
        {&engine->_dd, &engine->_dd_p}};
    for (std::size_t j = 0; j < c.pair_terms.size(); ++j)
        expect((*pair_tables[j].first)[t], (*pair_tables[j].second)[t], c.pair_terms[j]);
    // MCIM_DI_A keeps no dominance pair terms.
    if (!c.high_order) {
        EXPECT_TRUE(engine->_ad.empty());
    }
}

// V(P) is the significant effects' variances plus V(e), with the F2's frequencies vA =
// 1/2, vD = 1/4: a^2 vA, d^2 vD, aa^2 vA^2, ad^2 vA vD, da^2 vD vA, dd^2 vD^2; h^2(I) holds
// every pair term, h^2(A+AA) the additive QTL shares and aa.
TEST_P(DominancePairFit, SharesWithF2Frequencies) {
    const FitCase& c = GetParam();
    const auto t = static_cast<std::size_t>(c.trait);
    const double vA = 0.5, vD = 0.25;
    auto part = [&](const std::string& term, double factor) {
        const LmTerm& ref = Lm(term);
        return ref.jackknife_p < 0.05 ? ref.estimate * ref.estimate * factor : 0.0;
    };
    double A = 0.0, D = 0.0, AA = 0.0, I = 0.0;
    for (const std::string& term : c.a_terms) A += part(term, vA);
    for (const std::string& term : c.d_terms) D += part(term, vD);
    const double pair_factor[] = {vA * vA, vA * vD, vD * vA, vD * vD};
    for (std::size_t j = 0; j < c.pair_terms.size(); ++j)
        for (const std::string& term : c.pair_terms[j]) {
            I += part(term, pair_factor[j]);
            if (j == 0) AA += part(term, pair_factor[j]);
        }
    const double vp = A + D + I + Lm("V(e)").estimate;
    EXPECT_NEAR(engine->_var_P[t], vp, 1e-8 * vp);
    EXPECT_NEAR(engine->_h2_A[t], A / vp, 1e-8);
    EXPECT_NEAR(engine->_h2_D[t], D / vp, 1e-8);
    EXPECT_NEAR(engine->_h2_I[t], I / vp, 1e-8);
    EXPECT_NEAR(engine->_h2_A_AA[t], (A + AA) / vp, 1e-8);
    if (c.high_order) {
        EXPECT_NEAR(engine->_dd_h2[t][0], part(c.pair_terms[3][0], vD * vD) / vp, 1e-8);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Planted, DominancePairFit,
    ::testing::Values(
        // Three QTL and the dd pair: a(3), d(3), then aa, ad, da, dd of the pair.
        FitCase{"DI_B_three_QTL_one_pair", true, 0, "B", {kChr3At10, kChr1At23, kChr2At32}, {kDomPair},
                {"a1", "a2", "a3"}, {"d1", "d2", "d3"}, {{"aa23"}, {"ad23"}, {"da23"}, {"dd23"}}},
        // Two QTL and the aa pair of trait z.
        FitCase{"DI_A_two_QTL_one_pair", false, 1, "A", {kChr2At32, kChr1At23}, {{kChr1At23, kChr2At32}},
                {"a1", "a2"}, {"d1", "d2"}, {{"aa12"}}}),
    support::CaseNames([](const FitCase& c) { return c.name; }));

// A trait without QTL and pairs fits the mean alone and writes no effect table.
TEST(DominancePairFitEmpty, NoLociNoTables) {
    const auto pop = LoadNative(kBcMap, kF2EpiDat);
    auto engine = ScanWithoutCofactors<MCIM_DI_B>(*pop, 0, kJackknife);
    SetLoci(*engine, 0, {}, {});
    SetLoci(*engine, 1, {}, {});
    engine->EstimateEffects(4);
    EXPECT_TRUE(engine->_eff_1D_rows[0].empty());
    EXPECT_TRUE(engine->_eff_2D_rows[0].empty());
    EXPECT_EQ(engine->_HMP_total[0], 0.0);
    EXPECT_EQ(engine->_epi_het_txt[0], "");
}

// The row of the dd pair (jackknife of f2_epi_lm.tsv: aa 0.6202 and dd 2.3447 significant,
// ad and da not) under the four-group header.
TEST(DominancePairRows, HeaderAndRowOfTheFourTerms) {
    const auto pop = LoadNative(kBcMap, kF2EpiDat);
    auto engine = ScanWithoutCofactors<MCIM_DI_B>(*pop, 0, kJackknife);
    SetLoci(*engine, 0, {kChr1At23, kChr2At32, kChr3At10}, {kDomPair});
    SetLoci(*engine, 1, {}, {});
    engine->EstimateEffects(4);
    const MCIM::Lines& rows = engine->_eff_2D_rows[0];
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0],
              "QTL_i     interval_i   position_i  range_i        QTL_j     interval_j   position_j  range_j        "
              "AA          SE          P-Value     AD          SE          P-Value     DA          SE          P-Value     "
              "DD          SE          P-Value     ");
    EXPECT_EQ(rows[1],
              "2-3       C2M3-C2M4    32.0        28.0-36.0      3-2       C3M2-C3M3    10.0        6.0-14.0       "
              "0.6202      0.1593      1.249e-004  ---         ---         ---         ---         ---         ---         "
              "2.3447      0.3064      4.676e-013  ");
    EXPECT_EQ(engine->_epi_sig[0], (ivec{1}));
    // The heritability block: one column per pair term.
    EXPECT_NE(engine->_herit_2D_txt[0].find("QTL_i     QTL_j     h^2(aa)        h^2(ad)        h^2(da)        h^2(dd)"),
              std::string::npos)
        << engine->_herit_2D_txt[0];
}

// ---------------------------------------------------------------- shares by hand

// The pair shares of CalcuEpiVar with F2 frequencies (vA = 1/2, vD = 1/4) on effects set by
// hand: only significant terms count; h^2(I) holds aa, ad and dd here, h^2(A+AA) aa alone.
TEST(DominancePairShares, EveryTermWithItsLociVariances) {
    const auto pop = LoadNative(kBcMap, kF2EpiDat);
    auto engine = ScanWithoutCofactors<MCIM_DI_B>(*pop, 0, kJackknife);
    engine->SizeEffectTables();
    engine->_epi_num = {1, 0};
    engine->_a = {{}, {}};
    engine->_a_p = {{}, {}};
    engine->_d = {{}, {}};
    engine->_d_p = {{}, {}};
    engine->_aa = {{0.8}, {}};
    engine->_aa_p = {{0.01}, {}};
    engine->_ad = {{0.4}, {}};
    engine->_ad_p = {{0.02}, {}};
    engine->_da = {{-0.6}, {}};
    engine->_da_p = {{0.2}, {}};
    engine->_dd = {{1.2}, {}};
    engine->_dd_p = {{0.001}, {}};
    engine->CalcuHeritability(0, {1.0});
    const double aa = 0.64 * 0.25, ad = 0.16 * 0.125, dd = 1.44 * 0.0625;
    const double vp = aa + ad + dd + 1.0;
    EXPECT_NEAR(engine->_var_P[0], vp, 1e-12);
    EXPECT_NEAR(engine->_aa_h2[0][0], aa / vp, 1e-12);
    EXPECT_NEAR(engine->_ad_h2[0][0], ad / vp, 1e-12);
    EXPECT_EQ(engine->_da_h2[0][0], 0.0);
    EXPECT_NEAR(engine->_dd_h2[0][0], dd / vp, 1e-12);
    EXPECT_NEAR(engine->_h2_I[0], (aa + ad + dd) / vp, 1e-12);
    EXPECT_NEAR(engine->_h2_A_AA[0], aa / vp, 1e-12);
}

// ---------------------------------------------------------------- variance block

// "h^2(A+D)", "h^2(I)", "V(e)/V(P)", then the groups of the loci with a row: "h^2(A)",
// "h^2(D)" with a QTL row, "h^2(I)", "h^2(A+AA)" with a pair row.
TEST(DominancePairVarianceBlock, OptionalGroups) {
    const auto pop = LoadNative(kBcMap, kF2EpiDat);
    auto engine = ScanWithoutCofactors<MCIM_DI_A>(*pop, 0, kJackknife);
    SetLoci(*engine, 0, {kChr1At23}, {kDomPair});
    SetLoci(*engine, 1, {kChr3At10}, {});
    engine->EstimateEffects(4);
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) {
            l.erase(l.find_last_not_of(' ') + 1);
            out.push_back(l);
        }
        return out;
    };
    const auto y = lines(engine->_var_comp_txt[0]);
    ASSERT_EQ(y.size(), 5u);
    EXPECT_EQ(y[1], "h^2(A+D)       h^2(I)         V(e)/V(P)");
    EXPECT_EQ(y[3], "h^2(A)         h^2(D)         h^2(I)         h^2(A+AA)");
    // z: its QTL at Chr3 10 cM has no significant effect (a header alone), no pair.
    const auto z = lines(engine->_var_comp_txt[1]);
    ASSERT_EQ(z.size(), 5u);
    EXPECT_EQ(z[3], "");
    EXPECT_EQ(z[4], "");
}

// ---------------------------------------------------------------- heterosis

// Hr(qq) = (1 + w^2) / 4 dd + (w / 2 - 1) aa with w = 1 - 2r; with the Haldane map w =
// exp(-2 d / 100) for d the whole cM between the loci.
struct HetCase {
    std::string name;
    Locus first, second;
    double w;
};

class PairHeterosis : public ::testing::TestWithParam<HetCase> {};

TEST_P(PairHeterosis, LinkageOfThePairLoci) {
    const HetCase& c = GetParam();
    const auto pop = LoadNative(kBcMap, kF2EpiDat);
    auto engine = ScanWithoutCofactors<MCIM_DI_B>(*pop, 0, kJackknife);
    SetLoci(*engine, 0, {}, {{c.first, c.second}});
    EXPECT_NEAR(engine->PairLinkage(0, 0), c.w, 1e-12);
    const double aa = 0.7, dd = -1.3;
    EXPECT_NEAR(MCIM_D::PairHeterosis(c.w, aa, dd), (1.0 + c.w * c.w) / 4.0 * dd + (c.w / 2.0 - 1.0) * aa, 1e-15);
}

// bc_hk.map: Chr1 markers 1-5 at 0, 10, 20, 35, 50 cM, Chr2 6-9 at 0, 15, 30, 40.
INSTANTIATE_TEST_SUITE_P(
    Cases, PairHeterosis,
    ::testing::Values(
        // r = 1/2: Hr(qq) = dd / 4 - aa
        HetCase{"two_chromosomes", kChr1At23, kChr2At32, 0.0},
        // 0.9 cM in one interval: 0 whole cM, r = 0, Hr(qq) = dd / 2 - aa / 2
        HetCase{"one_interval_0_9_apart", {3, 3.0, 0, 0}, {3, 3.9, 0, 0}, 1.0},
        HetCase{"one_interval_reversed", {3, 3.9, 0, 0}, {3, 3.0, 0, 0}, 1.0},
        // markers 10 cM apart, loci at 0 and 0.5 cM: 10.5 taken as 10
        HetCase{"neighbour_intervals", {1, 0.0, 0, 0}, {2, 0.5, 0, 0}, std::exp(-0.2)},
        // the first locus in the right interval: 10 + (2 - 5) = 7
        HetCase{"first_locus_right", {3, 2.0, 0, 0}, {2, 5.0, 0, 0}, std::exp(-0.14)},
        // a linked pair on the second chromosome: 15 cM between markers 6 and 7
        HetCase{"second_chromosome", {6, 1.0, 0, 0}, {7, 1.2, 0, 0}, std::exp(-0.3)}),
    support::CaseNames([](const HetCase& c) { return c.name; }));

// The totals hold every pair's Hr(qq), shown or not; MCIM_DI_A counts no pair; a trait
// whose pairs have no row gets no "_epistasis_heterosis" header.
TEST(PairHeterosisTotals, PairsEnterTheTotalsOfMCIM_DI_BOnly) {
    const auto pop = LoadNative(kBcMap, kF2EpiDat);
    auto b = ScanWithoutCofactors<MCIM_DI_B>(*pop, 0, kJackknife);
    auto a = ScanWithoutCofactors<MCIM_DI_A>(*pop, 0, kJackknife);
    for (MCIM_DI_A* e : {static_cast<MCIM_DI_A*>(b.get()), a.get()}) {
        // y: the planted loci; z: y's pair, of which nothing is significant
        SetLoci(*e, 0, {kChr1At23}, {kDomPair});
        SetLoci(*e, 1, {}, {kDomPair});
        e->EstimateEffects(4);
    }
    for (int t : {0, 1}) {
        const double hr = MCIM_D::PairHeterosis(0.0, b->_aa[t][0], b->_dd[t][0]);
        EXPECT_NEAR(b->_Hr_pair[t][0], hr, 1e-12);
        EXPECT_NEAR(b->_HMP_total[t], b->_HMP_sum[t] + hr, 1e-12);
        EXPECT_NEAR(b->_HBP_total[t], b->_HBP_sum[t] + hr, 1e-12);
        EXPECT_EQ(a->_HMP_total[t], a->_HMP_sum[t]);
        EXPECT_TRUE(a->_Hr_pair[t].empty());
    }
    EXPECT_EQ(b->_epi_sig[1], (ivec{0}));
    EXPECT_EQ(b->_epi_het_txt[1], "");
    std::ostringstream want;
    want << std::fixed << std::setprecision(4) << std::left << "_epistasis_heterosis\n" << std::setw(10) << "QTL_i"
         << std::setw(10) << "QTL_j" << std::setw(15) << "Hr(qq)" << "\n"
         << std::setw(10) << "2-3" << std::setw(10) << "3-2" << std::setw(15) << b->_Hr_pair[0][0] << "\n";
    EXPECT_EQ(b->_epi_het_txt[0], want.str());
    EXPECT_TRUE(a->_epi_het_txt.empty());
}

// ---------------------------------------------------------------- predictions

// Lines (homozygous everywhere, d coefficient -1/2) and hybrids with ad and dd pairs:
// the superior lines are the best and worst of every line; the F1 (Qq everywhere: a 0, d
// 1/2) is valued with the dd pair alone.
TEST(DominancePairPrediction, LinesAgainstEveryLineAndTheF1ByHand) {
    const auto pop = LoadNative(kBcMap, kF2EpiDat);
    auto engine = ScanWithoutCofactors<MCIM_DI_B>(*pop, 0, kJackknife);
    SetLoci(*engine, 0, {kChr1At23, kChr2At32}, {{kChr1At23, kChr2At32}, {kChr2At32, kChr3At10}});
    SetLoci(*engine, 1, {}, {});
    engine->_qtl_num = {2, 0};
    engine->_epi_num = {2, 0};
    engine->_a = {{0.5, -0.3}, {}};
    engine->_a_p = {{0.01, 0.01}, {}};
    engine->_d = {{0.2, 0.0}, {}};
    engine->_d_p = {{0.01, 0.9}, {}};
    engine->_aa = {{0.0, 0.0}, {}};
    engine->_aa_p = {{0.9, 0.9}, {}};
    engine->_ad = {{-0.8, 0.0}, {}};
    engine->_ad_p = {{0.01, 0.9}, {}};
    engine->_da = {{0.0, 0.0}, {}};
    engine->_da_p = {{0.9, 0.9}, {}};
    engine->_dd = {{0.0, 1.6}, {}};
    engine->_dd_p = {{0.9, 0.01}, {}};
    engine->PredictSuperior();
    // Loci 1-3, 2-3 (QTL), 3-2; a, d coefficients of QQ, Qq, qq: (1, -1/2), (0, 1/2), (-1, -1/2).
    auto value = [](const ivec& codes) {
        auto x = [&](int l) { return codes[l] == kQQ ? 1.0 : codes[l] == kqq ? -1.0 : 0.0; };
        auto z = [&](int l) { return codes[l] == kQq ? 0.5 : -0.5; };
        return 0.5 * x(0) - 0.3 * x(1) + 0.2 * z(0) - 0.8 * x(0) * z(1) + 1.6 * z(1) * z(2);
    };
    double best = -1e9, worst = 1e9;
    for (int line = 0; line < 8; ++line) {
        const ivec codes{line & 1 ? kqq : kQQ, line & 2 ? kqq : kQQ, line & 4 ? kqq : kQQ};
        best = std::max(best, value(codes));
        worst = std::min(worst, value(codes));
    }
    EXPECT_EQ(engine->_pred_interval[0], (ivec{3, 8, 11}));
    EXPECT_NEAR(engine->_val_SL_max[0], best, 1e-12);
    EXPECT_NEAR(engine->_val_SL_min[0], worst, 1e-12);
    EXPECT_NEAR(engine->_val_F1[0], value({kQq, kQq, kQq}), 1e-12);
    // The best hybrid is at least the best line and the F1, and a genotype's value.
    double best_any = -1e9;
    const int codes3[] = {kQQ, kQq, kqq};
    for (int g = 0; g < 27; ++g) best_any = std::max(best_any, value({codes3[g % 3], codes3[g / 3 % 3], codes3[g / 9]}));
    EXPECT_GE(engine->_val_SH_max[0], std::max(best, engine->_val_F1[0]) - 1e-12);
    EXPECT_LE(engine->_val_SH_max[0], best_any + 1e-12);
    EXPECT_NEAR(engine->_val_SH_max[0], value(engine->_gen_SH_max[0]), 1e-12);
}

// ---------------------------------------------------------------- environments

const std::string kF2EnvEpiDat = KELS_FIXTURES "/interval/f2_env_epi.dat";

// MCIM_DIE_B's columns of a pair: aa, ad, da, dd, each times E1 and E2 in turn (effect
// major); a term's two columns sum to its product.
TEST(DominancePairEnvironments, ColumnsEffectMajor) {
    const auto pop = LoadNative(kBcMap, kF2EnvEpiDat);
    const auto b = ScanWithoutCofactors<MCIM_DIE_B>(*pop, 0, kJackknife);
    dvec ai, di, aj, dj;
    b->LocusColumns(0, 8, 2.0, ai, di);
    b->LocusColumns(0, 11, 2.0, aj, dj);
    dmat out;
    b->PairCoeff(0, ai, di, aj, dj, out);
    ASSERT_EQ(out.size(), 8u);
    const dmat& env = b->_design[0].X_env();
    ASSERT_EQ(env.size(), 2u);
    const dvec* first[] = {&ai, &ai, &di, &di};
    const dvec* second[] = {&aj, &dj, &aj, &dj};
    for (std::size_t j = 0; j < 4; ++j)
        for (std::size_t o = 0; o < ai.size(); ++o) {
            const double product = (*first[j])[o] * (*second[j])[o];
            EXPECT_EQ(out[2 * j][o], product * env[0][o]);
            EXPECT_EQ(out[2 * j + 1][o], product * env[1][o]);
            EXPECT_EQ(out[2 * j][o] + out[2 * j + 1][o], product);
        }
}

// The planted pair estimated by both engines: the heads of MCIM_DIE_B's "_2D_effect" and
// "_2D_heritability"; Hr(qqe k) = dde k / 4 - aae k of a pair on two chromosomes and the
// environments' totals (each environment's QTL and pair sums plus the general total);
// MCIM_DIE_A's totals without pair terms.
TEST(DominancePairEnvironments, HeadsAndHeterosisByEnvironment) {
    const auto pop = LoadNative(kBcMap, kF2EnvEpiDat);
    auto b = ScanWithoutCofactors<MCIM_DIE_B>(*pop, 0, kJackknife);
    auto a = ScanWithoutCofactors<MCIM_DIE_A>(*pop, 0, kJackknife);
    for (MCIM_DIE_A* e : {static_cast<MCIM_DIE_A*>(b.get()), a.get()}) {
        SetLoci(*e, 0, {kChr1At23, kChr2At32, kChr3At10}, {kDomPair});
        e->EstimateEffects(4);
    }
    const std::string head = b->_eff_2D_rows[0].at(0);
    std::string groups;
    for (const char* g : {"AA", "AD", "DA", "DD", "AAE1", "AAE2", "ADE1", "ADE2", "DAE1", "DAE2", "DDE1", "DDE2"})
        groups += std::string(g) + std::string(12 - std::string(g).size(), ' ') + "SE          P-Value     ";
    EXPECT_EQ(head.substr(head.size() - groups.size()), groups);
    std::string labels = "QTL_i     QTL_j     ";
    for (const char* h : {"aa", "ad", "da", "dd", "aae", "aae1", "aae2", "ade", "ade1", "ade2", "dae", "dae1", "dae2",
                          "dde", "dde1", "dde2"}) {
        const std::string l = std::string("h^2(") + h + ")";
        labels += l + std::string(15 - l.size(), ' ');
    }
    EXPECT_NE(b->_herit_2D_txt[0].find("_2D_heritability\n" + labels + "\n"), std::string::npos) << b->_herit_2D_txt[0];

    ASSERT_EQ(b->_Hr_pair_env[0].size(), 1u);
    for (std::size_t k = 0; k < 2; ++k) {
        const double aae = b->_aae[0][0].at(k), dde = b->_dde[0][0].at(k);
        EXPECT_NEAR(b->_Hr_pair_env[0][0].at(k), dde / 4 - aae, 1e-12);
        EXPECT_NEAR(b->_HMP_env_total[0][k], b->_HMP_env_sum[0][k] + b->_HMP_total[0] + b->_Hr_pair_env[0][0][k],
                    1e-12);
        EXPECT_NEAR(a->_HMP_env_total[0][k], a->_HMP_env_sum[0][k] + a->_HMP_total[0], 1e-12);
    }
    // The planted aa of +0.9 and -0.9: Hr(qqe1) and Hr(qqe2) of opposite signs.
    EXPECT_LT(b->_Hr_pair_env[0][0][0] * b->_Hr_pair_env[0][0][1], 0.0);
    EXPECT_NE(b->_epi_het_txt[0].find("Hr(qq)         Hr(qqe1)       Hr(qqe2)"), std::string::npos);
    EXPECT_TRUE(a->_epi_het_txt.empty());
    EXPECT_TRUE(a->_Hr_pair_env[0].empty());
}

}  // namespace
