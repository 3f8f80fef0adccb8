// The environment engines: a SNP's columns are its term columns times every
// environment column (E of them in MCIM_S_E, 2E in MCIM_S_DE, no separate main
// column), the scan tests them together, and the report has the AE (and DE) groups.
#include "snp/MCIM_S_E.h"

#include <gtest/gtest.h>

#include "snp/MCIM_S_DE.h"
#include "snp/SnpModelTestEngine.h"

namespace {

// 8 lines in two environments "E1" (lines 0-3) and "E2" (lines 4-7), 2 SNPs.
struct TwoEnv : ::testing::Test {
    // One chromosome with 2 SNPs and 8 lines; the code rows and labels below must keep 8 entries
    // per SNP and trait.
    ModelTestData d{{2}, 8, 5};
    std::vector<std::vector<double>> add{{1, -1, 0, 1, -1, 0, 1, 1}, {1, 0, -1, -1, 0, 1, 1, -1}};
    std::vector<std::vector<double>> dom{{0, 0, 1, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 1, 0, 0, 0}};
    void SetUp() override {
        d.AddTrait("y", {1, 2, 3, 4, 5, 6, 7, 8.5});
        // The environments are contiguous halves, which lets the tests write an environment column
        // as a range of lines.
        d.SetEnvironments({"E1", "E1", "E1", "E1", "E2", "E2", "E2", "E2"});
    }
};

// Keeps x on the half-open range [from, to) and puts 0 elsewhere, which equals x times an
// environment's 0/1 column.
dvec Times(const dvec& x, int from, int to) {
    dvec out(x.size(), 0.0);
    for (int i = from; i < to; ++i) out[i] = x[i];
    return out;
}

}  // namespace

TEST_F(TwoEnv, ColumnsAreTheTermsTimesEveryEnvironment) {
    CodedModel<MCIM_S_E> e(&d, add, dom);
    e.InitTraits(0);
    dmat cols;
    e.SnpCoeff(0, 0, cols);
    // For SNP 0 these are {1, -1, 0, 1, 0, 0, 0, 0} and {0, 0, 0, 0, -1, 0, 1, 1}.
    EXPECT_EQ(cols, (dmat{Times(add[0], 0, 4), Times(add[0], 4, 8)}));

    CodedModel<MCIM_S_DE> de(&d, add, dom);
    de.InitTraits(0);
    de.SnpCoeff(0, 1, cols);
    // Terms run in the outer order and environments in the inner one. cols still holds the two
    // columns of the call above, so SnpCoeff has to replace them, not append.
    EXPECT_EQ(cols, (dmat{Times(add[1], 0, 4), Times(add[1], 4, 8), Times(dom[1], 0, 4), Times(dom[1], 4, 8)}));
}

// The scan reads a SNP's columns from the trait's packed codes: the same columns and
// missing observations as a SNP asked for on its own.
TEST_F(TwoEnv, PackedCodesGiveEverySnpsColumns) {
    add[1][2] = NAN;
    CodedModel<MCIM_S_DE> e(&d, add, dom);
    e.InitTraits(0);
    e.SnpList(e._snp_list);
    const scan::GenotypeCodes codes = e.PackCodes(0);
    ASSERT_EQ(codes.snps(), 2u);
    // The codes hold the two terms, additive and dominance, without the environment factor.
    ASSERT_EQ(codes.terms(), 2u);
    EXPECT_EQ(codes.Missing(0), ivec{});
    EXPECT_EQ(codes.Missing(1), ivec{2});
    for (int k = 0; k < 2; ++k) {
        dmat packed, own;
        e.TestColumns(0, codes, k, packed);
        EXPECT_EQ(e.SnpCoeff(0, k, own), codes.Missing(k));
        // The comparison is exact and NaN differs from itself, so both sides need an ordinary
        // number at the missing line.
        EXPECT_EQ(packed, own) << k;
    }
}

TEST_F(TwoEnv, TheScanTestsAllColumnsOfASnpTogether) {
    // Background: intercept and the two environment columns (rank 2).
    const auto e = Scanned(std::make_unique<CodedModel<MCIM_S_E>>(&d, add, dom), 0);
    // The environment columns add up to the intercept, hence background rank 2. Two tested columns
    // leave 8 - 2 - 2 = 4 residual degrees of freedom.
    EXPECT_EQ(e->_df1_1D[0], (dvec{2, 2}));
    EXPECT_EQ(e->_df2_1D[0], (dvec{4, 4}));
    const auto de = Scanned(std::make_unique<CodedModel<MCIM_S_DE>>(&d, add, dom), 0);
    EXPECT_EQ(de->_df1_1D[0], (dvec{4, 4}));
    // Four tested columns leave 8 - 2 - 4 = 2.
    EXPECT_EQ(de->_df2_1D[0], (dvec{2, 2}));
}

TEST_F(TwoEnv, DominanceReportHasAeThenDeGroups) {
    CodedModel<MCIM_S_DE> e(&d, add, dom);
    e.InitTraits(0);
    e._qtl_snp = {{1}};
    std::ostringstream os;
    os << std::left;
    e.Out1DEffectHead(os, 0, 12, 12);
    EXPECT_EQ(os.str(),
              "_1D_effect\n"
              "QTL       SNPID       A           SE          P-Value     D           SE          P-Value     "
              "AE1         SE          P-Value     AE2         SE          P-Value     "
              "DE1         SE          P-Value     DE2         SE          P-Value     \n");
    // A row printed for one significant dominance-by-environment cell only.
    e._qtl_range = {{{1}, {1}}};
    e._a = e._d = {{0.1}};
    e._a_se = e._d_se = {{0.1}};
    e._a_p = e._d_p = {{0.5}};
    e._h2_a = e._h2_d = {{0.0}};
    e._ae = e._de = {{{0.1, -0.2}}};
    e._ae_se = e._de_se = {{{0.1, 0.1}}};
    e._ae_p = {{{0.5, 0.5}}};
    // The second DE cell has the one small p-value. AE holds the same effects with p 0.5 and
    // prints dashes, so significance decides what is shown, not effect size.
    e._de_p = {{{0.5, 0.01}}};
    e._h2_ae = e._h2_de = {{{0.0, 0.0, 0.0}}};
    // The overall share comes first, then one per environment: 0.1 is the mean of 0.0 and 0.2. The
    // zero share prints as dashes.
    e._h2_de[0][0] = {0.1, 0.0, 0.2};
    // One empty entry for the trait; OutTables fills in the rows it prints.
    e._qtl_shown = {0};
    e._row_shown = {{}};
    e._mean = {1.0};
    e._var_P = {0.4};
    e._ve_ratio = {0.9};
    e._h2_a_sum = e._h2_d_sum = e._h2_ae_sum = {0.0};
    e._h2_de_sum = {0.1};
    e.OutTables(4, 15);
    // One blank group of effect, SE and p-value, each 12 characters wide. Five of them cover A, D,
    // AE1, AE2 and DE1.
    const std::string dashes = "---         ---         ---         ";
    EXPECT_EQ(e._text_1D[0],
              "_1D_effect\n"
              "QTL       SNPID       A           SE          P-Value     D           SE          P-Value     "
              "AE1         SE          P-Value     AE2         SE          P-Value     "
              "DE1         SE          P-Value     DE2         SE          P-Value     \n"
              "1-2       s2          " + dashes + dashes + dashes + dashes + dashes +
              "-0.2000     0.1000      1.000e-02   \n"
              "\n"
              "_1D_heritability\n"
              "QTL         h^2(a)         h^2(d)         h^2(ae)        h^2(ae1)       h^2(ae2)       "
              "h^2(de)        h^2(de1)       h^2(de2)       \n"
              "1-2         ---            ---            ---            ---            ---            "
              "0.1000         ---            0.2000         \n");
    EXPECT_EQ(e._text_varcomp[0],
              "_variance_components ( population mean: 1.0000\tphenotypic variance: 0.4000\t"
              "Total Heritability: 0.1000 )\n"
              "h^2(A+D)       h^2(AE+DE)     V(e)/V(P)      \n"
              "0.0000         0.1000         0.9000         \n"
              "h^2(A)         h^2(D)         h^2(AE)        h^2(DE)        \n"
              "0.0000         0.0000         0.0000         0.1000         \n");
}

// The engine is handed dominance codes too, but its header must show no D or DE group. No QTL is
// set, as the header depends on the trait's environments.
TEST_F(TwoEnv, AdditiveReportHasAeGroupsOnly) {
    CodedModel<MCIM_S_E> e(&d, add, dom);
    e.InitTraits(0);
    std::ostringstream os;
    os << std::left;
    e.Out1DEffectHead(os, 0, 12, 12);
    EXPECT_EQ(os.str(),
              "_1D_effect\n"
              "QTL       SNPID       A           SE          P-Value     "
              "AE1         SE          P-Value     AE2         SE          P-Value     \n");
}
