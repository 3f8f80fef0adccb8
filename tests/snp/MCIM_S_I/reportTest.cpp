// The pair sections of the report: the "_2D_effect" rows printed and dropped, the
// heritability rows that follow them, the variance components of a trait with pairs
// but no QTL, and what the report writer prints of such a trait.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "snp/PairTestEngine.h"

namespace {

struct PairReport : ::testing::Test {
    SnpTestData d{{3, 3}, 4};
    std::unique_ptr<PairEngine> e;
    void SetUp() override {
        d.AddTrait("y", {1, 2, 3, 4});
        e = std::make_unique<PairEngine>(&d, std::vector<std::vector<double>>(6, dvec(4, 1.0)),
                                         RunSettings{.superior_prediction = false, .out_configuration = false});
        e->InitTraits(0);
        // Two pairs and no QTL: the first pair's effect is significant, the second's not.
        e->_qtl_snp = {{}};
        e->_qtl_range = {imat(2)};
        e->_pair_snp = {{{1, 2}, {3, 4}}};
        e->_pair_range = {{{1, 2}, {1, 2}, {3, 4}, {3, 4}}};
        e->_pair_num = {2};
        e->_aa = {{0.5, 0.2}};
        e->_aa_se = {{0.1, 0.15}};
        e->_aa_p = {{0.001, 0.2}};
        e->_h2_aa = {{0.25, 0.0}};
        e->_qtl_shown = {0};
        e->_pair_shown = {0};
        e->_row_shown = {{}};
        e->_pair_row_shown = {{}};
        e->_mean = {2.5};
        e->_var_P = {1.0};
        e->_ve_ratio = {0.75};
        e->_h2_a_sum = {0.0};
        e->_h2_pair_sum = {0.25};
        e->_h2_a_aa_sum = {0.25};
        e->OutTables(4, 15);
    }
};

}  // namespace

TEST_F(PairReport, OnlyPrintedPairRowsHaveHeritabilityRows) {
    EXPECT_EQ(e->_pair_row_shown[0], (ivec{1, 0}));
    EXPECT_EQ(e->_pair_shown[0], 1);
    EXPECT_EQ(e->_text_2D[0],
              "_2D_effect\n"
              "QTL_i     SNPID_i     QTL_j     SNPID_j     AA          SE          P-Value     \n"
              "1-2       s2          2-1       s4          0.5000      0.1000      1.000e-03   \n"
              "\n"
              "_2D_heritability\n"
              "QTL_i       QTL_j       h^2(aa)        \n"
              "1-2         2-1         0.2500         \n");
}

TEST_F(PairReport, TraitWithPairsButNoQtlGetsThePairTotalsOnly) {
    EXPECT_EQ(e->_text_varcomp[0],
              "_variance_components ( population mean: 2.5000\tphenotypic variance: 1.0000\tTotal Heritability: "
              "0.2500 )\n"
              "h^2(A)         h^2(I)         V(e)/V(P)      \n"
              "0.0000         0.2500         0.7500         \n"
              "h^2(I)         h^2(A+AA)      \n"
              "0.2500         0.2500         \n");
    std::ostringstream report;
    e->OutResult(report, 4, 15, false, false);
    const std::string r = report.str();
    EXPECT_NE(r.find(e->_text_varcomp[0]), std::string::npos) << r;
    EXPECT_NE(r.find(e->_text_2D[0]), std::string::npos) << r;
    EXPECT_EQ(r.find("_1D_effect"), std::string::npos) << r;
}

TEST_F(PairReport, NoPrintedPairNoPairSectionsAndNoVarianceComponents) {
    // as the estimation leaves them before the tables are written
    e->_aa_p = {{0.06, 0.2}};
    e->_pair_shown = {0};
    e->_pair_row_shown = {{}};
    e->OutTables(4, 15);
    EXPECT_EQ(e->_pair_shown[0], 0);
    std::ostringstream report;
    e->OutResult(report, 4, 15, false, false);
    EXPECT_EQ(report.str().find("_2D_effect"), std::string::npos) << report.str();
    EXPECT_EQ(report.str().find("_variance_components"), std::string::npos) << report.str();
}
