// Report cells and tables: widths, "---" for effects not below "_SL_effect", P-values
// in scientific notation with the 1e-300 floor, the effect and heritability blocks.
#include <gtest/gtest.h>

#include <sstream>

#include "snp/MCIM_S.h"
#include "snp/SnpTestData.h"
#include "base/BuildFamily.h"

namespace {

// The engine gets no genotype codes: these tests format values passed in or written straight into
// its tables, so no scan runs. The engine is built on a pointer to d, so d is declared before it.
struct Report : ::testing::Test {
    SnpTestData d{{3, 2}, 4};
    TableEngine e{&d, {}};
    void SetUp() override {
        d.AddTrait("yield", {1, 2, 3, 4});
    }
    std::string Cells(double a, double se, double p, bool* shown = nullptr) {
        std::ostringstream os;
        // The fixed, left-aligned, four-decimal format is set here, before the call; the P-value
        // still comes out in scientific notation.
        os << std::fixed << std::left << std::setprecision(4);
        const bool s = e.OutEffectCells(a, se, p, os, 4, 12);
        if (shown) *shown = s;
        return os.str();
    }
};

}  // namespace

TEST_F(Report, EffectCells) {
    struct Case {
        double p;
        const char* text;
        bool shown;
    };
    // The level is exclusive: P = 0.05 already gives dashes, which replace the effect and its
    // standard error as well as the P-value.
    for (const Case& c : {
#ifdef KELS_CPU_ONLY
             Case{0.0, "0.5000      -0.1000     0.000e+00   ", true},
#else
             Case{0.0, "0.5000      -0.1000     1.000e-300  ", true},
             Case{1e-320, "0.5000      -0.1000     1.000e-300  ", true},
#endif
             Case{1.2344e-123, "0.5000      -0.1000     1.234e-123  ", true},
             Case{0.00123, "0.5000      -0.1000     1.230e-03   ", true},
             Case{0.05, "---         ---         ---         ", false},
             Case{0.7, "---         ---         ---         ", false}}) {
        bool shown = false;
        EXPECT_EQ(Cells(0.5, -0.1, c.p, &shown), c.text) << c.p;
        EXPECT_EQ(shown, c.shown) << c.p;
    }
}

TEST_F(Report, RowShownBetweenTheTwoLevelsHasDashedCells) {
    // Two levels act here: 0.07 is below the raised 0.1, so the row counts as shown, but it is
    // above the effect level, so its cells stay dashed.
    e._settings.SL_QTL = 0.1;
    bool shown = false;
    EXPECT_EQ(Cells(0.5, 0.1, 0.07, &shown), "---         ---         ---         ");
    EXPECT_TRUE(shown);
}

TEST_F(Report, NameColumnIsTwiceTheLongestNamePlusFiveAndAtLeastTwelve) {
    EXPECT_EQ(e.NameWidth(), 12);
    // Four characters give 2 x 4 + 5 = 13, just past the minimum of 12.
    d._mk_names[1][0] = "rs12";
    EXPECT_EQ(e.NameWidth(), 13);
}

TEST_F(Report, EffectAndHeritabilityBlocks) {
    e.InitTraits(0);
    // SNP numbers run from 0 across both chromosomes of 3 and 2 SNPs: 1 is printed as 1-2, 3 as
    // 2-1.
    e._qtl_snp = {{1, 3, 4}};
    e._qtl_range = {{{0, 3, 3}, {2, 4, 4}}};
    e._a = {{0.81234, -0.2, 0.1}};
    e._a_se = {{0.1, 0.05, 0.3}};
    // The third QTL's P of 0.5 keeps it out of both tables and out of the shown count.
    e._a_p = {{1e-12, 0.01, 0.5}};
    e._h2_a = {{0.4, 0.03, 0.0}};
    e._qtl_shown = {0};
    e._row_shown = {{}};
    e._mean = {2.5};
    e._var_P = {1.25};
    e._ve_ratio = {0.57};
    // The sum is 0.4 + 0.03, and with the V(e) ratio of 0.57 it makes 1.
    e._h2_a_sum = {0.43};
    e._h2_ae_sum = {0.0};
    e.OutTables(4, 15);
    EXPECT_EQ(e._row_shown[0], (ivec{1, 1, 0}));
    EXPECT_EQ(e._qtl_shown[0], 2);
    EXPECT_EQ(e._text_1D[0],
              "_1D_effect\n"
              "QTL       SNPID       A           SE          P-Value     \n"
              "1-2       s2          0.8123      0.1000      1.000e-12   \n"
              "2-1       s4          -0.2000     0.0500      1.000e-02   \n"
              "\n"
              "_1D_heritability\n"
              "QTL         h^2(a)         \n"
              "1-2         0.4000         \n"
              "2-1         0.0300         \n");
    EXPECT_EQ(e._text_varcomp[0],
              "_variance_components ( population mean: 2.5000\tphenotypic variance: 1.2500\t"
              "Total Heritability: 0.4300 )\n"
              "h^2(A)         V(e)/V(P)      \n"
              "0.4300         0.5700         \n");
}
