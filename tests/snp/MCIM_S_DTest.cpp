// The dominance engine: a SNP's additive and dominance columns, the per-test rank of
// the scan (a SNP on a sex chromosome has an all-zero dominance column and is tested
// on its additive column alone, with its own F and degrees of freedom), and the
// report's dominance columns.
#include "snp/MCIM_S_D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numeric>
#include <sstream>

#include "cfg/RunSettings.h"
#include "snp/SnpModelTestEngine.h"
#include "support/Lcg.h"
#include "base/BuildFamily.h"

namespace {

// 30 F2 lines, chromosomes "1" (3 SNPs) and "X" (2 SNPs). Dominance codes: 1 for the
// heterozygote, 0 otherwise, all 0 on the X chromosome. The trait has an additive and
// a dominance effect at SNP 0 and an additive effect at SNP 3.
struct F2Scan : ::testing::Test {
    ModelTestData d{{3, 2}, 30, 5};
    std::vector<std::vector<double>> add, dom;
    void SetUp() override {
        support::Lcg g(2024);
        dom.assign(5, std::vector<double>(30, 0.0));
        for (int s = 0; s < 5; ++s) {
            add.push_back(g.Codes(30));
            if (s < 3)
                for (int i = 0; i < 30; ++i) dom[s][i] = add[s][i] == 0 ? 1 : 0;
        }
        std::vector<double> y;
        for (int i = 0; i < 30; ++i)
            y.push_back(5 + add[0][i] + 0.8 * dom[0][i] + 0.7 * add[3][i] + 0.5 * g.Between(-1, 1));
        d.AddTrait("y", y);
        d._chr_snames[1] = "X";
    }
};

}  // namespace

TEST_F(F2Scan, ASnpHasItsAdditiveThenItsDominanceColumn) {
    CodedModel<MCIM_S_D> e(&d, add, dom);
    e.InitTraits(0);
    dmat cols;
    e.SnpCoeff(0, 1, cols);
    ASSERT_EQ(cols.size(), 2u);
    EXPECT_EQ(cols[0], add[1]);
    EXPECT_EQ(cols[1], dom[1]);
}

TEST_F(F2Scan, EachSnpIsTestedWithTheRankItsColumnsHave) {
    for (int permutations : {0, 40}) {
        SCOPED_TRACE(permutations);
        const auto dom_scan = Scanned(std::make_unique<CodedModel<MCIM_S_D>>(&d, add, dom), permutations);
        const auto add_scan = Scanned(std::make_unique<TableEngine>(&d, add), 0);
        const dvec& df1 = dom_scan->_df1_1D[0];
        EXPECT_EQ(df1, (dvec{2, 2, 2, 1, 1}));
        EXPECT_EQ(dom_scan->_df2_1D[0], (dvec{27, 27, 27, 28, 28}));
        // A SNP of the X chromosome gets the F of its additive column alone, which is
        // far above the critical region for the planted effect.
        for (int s : {3, 4}) EXPECT_NEAR(dom_scan->_F_1D[0][s], add_scan->_F_1D[0][s], 1e-9 * add_scan->_F_1D[0][s]);
        EXPECT_GT(dom_scan->_F_1D[0][3], 10.0);
        // The trait's degrees of freedom are those of the full two-column test.
        EXPECT_EQ(dom_scan->_df1[0], 2.0);
        EXPECT_EQ(dom_scan->_df2[0], 27.0);
    }
}

namespace {


// Two QTL with set effects: the first with a significant dominance effect only, the
// second with nothing significant.
template <class Engine>
void FillTwoQtl(Engine& e) {
    e.InitTraits(0);
    e._qtl_snp = {{0, 3}};
    e._qtl_range = {{{0, 3}, {1, 4}}};
    e._a = {{0.5, 0.2}};
    e._a_se = {{0.1, 0.1}};
    e._a_p = {{0.2, 0.3}};
    e._h2_a = {{0.0, 0.0}};
    e._d = {{-0.75, 0.1}};
    e._d_se = {{0.2, 0.1}};
    e._d_p = {{0.001, 0.6}};
    e._h2_d = {{0.25, 0.0}};
    e._qtl_shown = {0};
    e._row_shown = {{}};
    e._mean = {5.0};
    e._var_P = {2.0};
    e._ve_ratio = {0.75};
    e._h2_a_sum = {0.0};
    e._h2_d_sum = {0.25};
    e._h2_ae_sum = {0.0};
    e._h2_de_sum = {0.0};
}

}  // namespace

TEST_F(F2Scan, ReportHasDominanceColumnsAndTheSplitOfTheHeritability) {
    CodedModel<MCIM_S_D> e(&d, add, dom);
    FillTwoQtl(e);
    e.OutTables(4, 15);
    EXPECT_EQ(e._row_shown[0], (ivec{1, 0}));
    EXPECT_EQ(e._text_1D[0],
              "_1D_effect\n"
              "QTL       SNPID       A           SE          P-Value     D           SE          P-Value     \n"
              "1-1       s1          ---         ---         ---         -0.7500     0.2000      1.000e-03   \n"
              "\n"
              "_1D_heritability\n"
              "QTL         h^2(a)         h^2(d)         \n"
              "1-1         ---            0.2500         \n");
    EXPECT_EQ(e._text_varcomp[0],
              "_variance_components ( population mean: 5.0000\tphenotypic variance: 2.0000\t"
              "Total Heritability: 0.2500 )\n"
              "h^2(A+D)       V(e)/V(P)      \n"
              "0.2500         0.7500         \n"
              "h^2(A)         h^2(D)         \n"
              "0.0000         0.2500         \n");
}

TEST_F(F2Scan, WithoutPrintedRowsTheVarianceTextHasNoSplit) {
    CodedModel<MCIM_S_D> e(&d, add, dom);
    FillTwoQtl(e);
    e._d_p = {{0.5, 0.6}};
    e.OutTables(4, 15);
    EXPECT_EQ(e._qtl_shown[0], 0);
    EXPECT_EQ(e._text_varcomp[0].find("h^2(D)"), std::string::npos);
    EXPECT_NE(e._text_varcomp[0].find("h^2(A+D)"), std::string::npos);
}

namespace {

template <class D>
constexpr bool kHasSnpCoding = requires(const D& d, dvec& v) { d.SNP_d_coeff(v, 0, 0, 0); };

// The genotype letters of one SNP of a genotype file, one per individual.
std::string Letters(const std::string& gno, const std::string& snp) {
    std::ifstream in(gno);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string name, letter, out;
        row >> name;
        if (name != snp) continue;
        while (row >> letter) out += letter;
        return out;
    }
    return {};
}

}  // namespace

// The F2 fixture read by the population readers: chromosomes Chr1, Chr2 (20 SNPs each)
// and ChrX (8 SNPs, SNPs 40 to 47), with a planted additive QTL at ChrX SNP 4.
TEST(F2Coding, DominanceColumnIsThePopulationsCodingOfTheBuild) {
    if (!kHasSnpCoding<data>) GTEST_SKIP() << "the population's SNP coding is not in this tree";
    const std::string dir = std::string(KELS_FIXTURES) + "/snp_models/";
    data d(0, 11, {0});
    RunSettings snp;
    snp.algorithm = 1;
    d.set_run_settings(snp);
    d.read_phenotype_file(dir + "f2.pno");
    d.read_genotype_file(dir + "f2.gno");

    MCIM_S_D e(&d, RunSettings{});
    e.InitTraits(0);
    for (const auto& [snp, name] : {std::pair{0, "c1_01"}, std::pair{41, "c3_02"}}) {
        SCOPED_TRACE(name);
        const std::string letters = Letters(dir + "f2.gno", name);
        ASSERT_EQ(letters.size(), 120u);
        dvec want;
        for (char g : letters) {
#ifdef KELS_CPU_ONLY
            want.push_back(g == 'H' ? 0.5 : -0.5);
#else
            want.push_back(snp >= 40 || g != 'H' ? 0.0 : 1.0);
#endif
        }
        dvec col;
        e.DomCoeff(col, 0, snp);
        EXPECT_EQ(col, want);
        dmat cols;
        e.SnpCoeff(0, snp, cols);
        ASSERT_EQ(cols.size(), 2u);
        EXPECT_EQ(cols[1], want);
#ifndef KELS_CPU_ONLY
        e.DomCoeffAll(col, 0, snp);
        EXPECT_EQ(col, want);  // one observation line per individual
#endif
    }
    // The sex chromosome's SNPs are tested on their additive column alone in the GPU
    // builds (rank 1 of 2), and the planted QTL still stands out.
    const auto scanned = Scanned(std::make_unique<MCIM_S_D>(&d, RunSettings{}), 0);
#ifdef KELS_CPU_ONLY
    EXPECT_EQ(scanned->_df1_1D[0][43], 2.0);
#else
    EXPECT_EQ(scanned->_df1_1D[0][43], 1.0);
#endif
    EXPECT_EQ(scanned->_df1_1D[0][7], 2.0);
    EXPECT_GT(scanned->_F_1D[0][43], 8.0);
    EXPECT_LT(scanned->_P_1D[0][43], 1e-4);
}

// The superior hybrids of the dominance engine against every one of the 3^L genotypes
// of L QTL with additive and dominance effects: a homozygote turns Qq only on a strict
// improvement, so the search ends at the best (and the worst) genotype.
TEST_F(F2Scan, SuperiorHybridsAreTheBestOfAllGenotypes) {
    support::Lcg g(99);
    auto next = [&g] { return g.Between(-1, 1); };
    const double x[3] = {1, -1, 0}, z[3] = {-0.5, -0.5, 0.5};  // QQ, qq, Qq
    for (int L = 1; L <= 4; ++L)
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(::testing::Message() << L << " QTL, round " << round);
            MCIM_S_D e(&d, RunSettings{});
            e.InitTraits(0);
            dvec a, dd;
            ivec snps;
            for (int k = 0; k < L; ++k) {
                a.push_back(2 * next() + (next() > 0 ? 0.1 : -0.1));
                dd.push_back(3 * next() + (next() > 0 ? 0.1 : -0.1));
                snps.push_back(k);
            }
            e._qtl_num = {L};
            e._qtl_snp = {snps};
            e._a = {a};
            e._a_p = {dvec(L, 0.001)};
            e._d = {dd};
            e._d_p = {dvec(L, 0.001)};
            e._var_P = {1e-6};  // no effect falls below the prediction's variance share
            e._mean = {0.0};
            e._row_shown = {ivec(L, 1)};
            e.PredictSuperior();
            double best = -1e300, worst = 1e300;
            int all = 1;
            for (int k = 0; k < L; ++k) all *= 3;
            for (int g = 0; g < all; ++g) {
                double v = 0;
                for (int k = 0, c = g; k < L; ++k, c /= 3) v += a[k] * x[c % 3] + dd[k] * z[c % 3];
                best = std::max(best, v);
                worst = std::min(worst, v);
            }
            EXPECT_NEAR(e._SH_plus[0], best, 1e-12);
            EXPECT_NEAR(e._SH_minus[0], worst, 1e-12);
            for (int k = 0; k < L; ++k) {
                // Qq exactly where the dominance effect beats the better homozygote.
                EXPECT_EQ(e._SH_plus_code[0][k] == 2, dd[k] > std::fabs(a[k])) << k;
                EXPECT_EQ(e._SH_minus_code[0][k] == 2, dd[k] < -std::fabs(a[k])) << k;
            }
            EXPECT_NEAR(e._gv_F1[0], 0.5 * std::accumulate(dd.begin(), dd.end(), 0.0), 1e-12);
        }
}
