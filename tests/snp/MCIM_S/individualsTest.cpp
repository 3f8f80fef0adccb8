// Genotypic values of individuals: parental rows, ranked tables, environments, the
// prediction list and the values the residual section subtracts.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "snp/PredictTestEngine.h"
#include "base/BuildFamily.h"

namespace {

// The individuals' tables are written with two decimals.
const RunSettings kTwoDecimals{.precision = 2};

struct Individuals : ::testing::Test {
    // SNP 0: P1 P2 F1 P1; SNP 1: P2 P2 P1 P1
    PredictData d{{2}, 4};
    PredictEngine e{&d, {{1, -1, 0, 1}, {-1, -1, 1, 1}}, {{0, 0, 1, 0}, {0, 0, 0, 0}}, kTwoDecimals};
    void SetUp() override {
        d.AddTrait("yield", {1, 2, 3, 4});
        d._flags.est_ind_ratio = 1.0;
    }
};

}  // namespace

TEST_F(Individuals, WholeListRankedWithParentalRows) {
    e.SetUp({0, 1}, {1.0, 0.5}, {0.01, 0.01});
    e.EstimateIndividuals();
    // values: i1 0.5, i2 -1.5, i3 0.5, i4 1.5
    EXPECT_EQ(e._ind_value[0], (dvec{0.5, -1.5, 0.5, 1.5}));
    EXPECT_EQ(e._ind_text[0],
              "_individual_genotype_value\n_general           Mean: 10.00"
              "\nEntry      G              1-1            1-2            \n"
              "P1          1.50           1.00           0.50           \n"
              "P2          -1.50          -1.00          -0.50          \n"
#ifdef KELS_CPU_ONLY
              "i2          -1.50          -1.00          -0.50          \n"
              "i1          0.50           1.00           -0.50          \n"
              "i3          0.50           0.00           0.50           \n"
              "i4          1.50           1.00           0.50           \n"
#else
              "i2\t-1.50          -1.00          -0.50          \n"
              "i1\t0.50           1.00           -0.50          \n"
              "i3\t0.50           0.00           0.50           \n"
              "i4\t1.50           1.00           0.50           \n"
#endif
    );
}

// An individual with the P1 genotype at every QTL has the P1 row's value, dominance
// effects included.
TEST_F(Individuals, ParentalRowEqualsAnIndividualOfThatGenotype) {
    e.SetUp({0, 1}, {1.0, 0.5}, {0.01, 0.01});
    e._d = {{2.0, -1.0}};
    e._d_p = {{0.01, 0.01}};
    e._d_codes = {{0, 0, 1, 0}, {0, 0, 0, 0}};
#ifdef KELS_CPU_ONLY
    e._d_codes = {{-0.5, -0.5, 0.5, -0.5}, {-0.5, -0.5, -0.5, -0.5}};
#endif
    e.EstimateIndividuals();
    EXPECT_DOUBLE_EQ(e._P1_value[0][0], e._ind_value[0][3]);  // i4: P1 at both SNPs
    EXPECT_DOUBLE_EQ(e._P2_value[0][0], e._ind_value[0][1]);  // i2: P2 at both SNPs
}

// On a sex chromosome the GPU builds code a homozygote with one allele dose; the
// parental rows follow, so P1 still equals an individual with P1 at every QTL.
TEST(IndividualsOnASexChromosome, ParentalRowEqualsAnIndividualOfThatGenotype) {
    PredictData d{{1, 1}, 4};
    d._chr_snames[1] = "X";
#ifdef KELS_CPU_ONLY
    const double dose = 1.0;  // that build codes every chromosome alike
#else
    const double dose = 0.5;
#endif
    // SNP 0 (chromosome 1): P1 P2 F1 P1; SNP 1 (chromosome X): P2 P2 P1 P1
    PredictEngine e{&d, {{1, -1, 0, 1}, {-dose, -dose, dose, dose}}, {}, kTwoDecimals};
    d.AddTrait("yield", {1, 2, 3, 4});
    e.SetUp({0, 1}, {1.0, 0.5}, {0.01, 0.01});
    e.EstimateIndividuals();
    EXPECT_DOUBLE_EQ(e._P1_value[0][2], 0.5 * dose);
    EXPECT_DOUBLE_EQ(e._P1_value[0][0], e._ind_value[0][3]);  // i4: P1 at both SNPs
    EXPECT_DOUBLE_EQ(e._P2_value[0][0], e._ind_value[0][1]);  // i2: P2 at both SNPs
    EXPECT_NE(e._ind_text[0].find("1-1            X-1"), std::string::npos) << e._ind_text[0];
}

TEST_F(Individuals, FractionalTablesAndRepeatedLines) {
    d._ind_of_obs = {"a", "b", "a", "c"};  // a's two lines share the value 0.5
    d._flags.est_ind_ratio = 0.5;
    e.SetUp({0, 1}, {1.0, 0.5}, {0.01, 0.01});
    e.EstimateIndividuals();
    EXPECT_EQ(e._ind_count[0], 3);
    const std::string& s = e._ind_text[0];
    // one row of three in each table: c highest, b lowest
    EXPECT_NE(s.find("\n_for_50%_highest_value\nEntry       G              1-1            1-2            \nP1 "),
              std::string::npos);
    EXPECT_NE(s.find("\n_for_50%_lowest_value\nEntry       G              1-1            1-2            \nP2 "),
              std::string::npos);
    EXPECT_NE(s.find("_highest_value"), std::string::npos);
#ifndef KELS_CPU_ONLY
    EXPECT_NE(s.find("P1          1.50           1.00           0.50           \nc\t1.50"), std::string::npos);
    EXPECT_NE(s.find("-0.50          \n\nb\t-1.50"), std::string::npos);
#endif
}

#ifndef KELS_CPU_ONLY
TEST_F(Individuals, PredictionListGivesEveryLineInInputOrder) {
    d._ind_of_obs = {"a", "b", "a", "c"};
    d._flags.prediction = true;
    e.SetUp({0, 1}, {1.0, 0.5}, {0.01, 0.01});
    e.EstimateIndividuals();
    const std::string& s = e._ind_text[0];
    const std::string list = "\n\n\n_prediction_genotype_values:\n"
                             "a\t0.50           \nb\t-1.50          \na\t0.50           \nc\t1.50           \n";
    ASSERT_GE(s.size(), list.size());
    EXPECT_EQ(s.substr(s.size() - list.size()), list);
}
#endif

TEST_F(Individuals, EnvironmentBlocksUseTheirOwnLinesAndEffects) {
    d.SetEnvironments({"E1", "E2", "E1", "E2"});
    e.SetUp({0}, {1.0}, {0.01});
    e._ae = {{{0.5, -0.5}}};
    e._ae_p = {{{0.01, 0.01}}};
    e._env_eff = {{1.0, -1.0}};
    e.EstimateIndividuals();
    // lines of E1: 0, 2 (a = 1.5); E2: 1, 3 (a = 0.5)
    EXPECT_EQ(e._env_ind_value[0], (dvec{1.5, -0.5, 0.0, 0.5}));
    EXPECT_EQ(e._env_P1_value[0][0][0], 1.5);
    EXPECT_EQ(e._env_P1_value[1][0][0], 0.5);
    const std::string& s = e._ind_text[0];
    EXPECT_NE(s.find("\n\n_environment_1      Mean: 11.00\nEntry      G+GE1          1-1"), std::string::npos);
    EXPECT_NE(s.find("\n\n_environment_2      Mean: 9.00\nEntry      G+GE2"), std::string::npos);
}

TEST_F(Individuals, ATraitWithoutTermsHasNoBlock) {
    e.SetUp({}, {}, {});
    e.EstimateIndividuals();
    EXPECT_EQ(e._ind_text, std::vector<std::string>{""});
}

// Residuals are y minus the genotypic value (conditioned tables: minus the term's
// share); their notation is whatever the report stream has when the section starts.
TEST_F(Individuals, ResidualSectionNotationFollowsTheConfigurationSection) {
    PredictData d2{{2}, 3};
    d2.AddTrait("yield", {1.25, NAN, 3});
    PredictEngine e2{&d2, {{1, -1, -1}, {1, 1, -1}}, {}, RunSettings{.precision = 2, .out_residuals = true}};
    e2.SetUp({0, 1}, {1.0, 0.5}, {0.01, 0.01});
    e2.EstimateIndividuals();
    // values: i1 1.5, i2 -0.5 (no trait value), i3 -1.5; QTL 1 shares 1, -1, -1
    std::ostringstream plain;
    e2.OutResiduals(plain);
    EXPECT_EQ(plain.str(),
              "_residuals_in_computation\n\n"
              "_trait_1\tyield\n"
              "       #PN       yield;\n"
              "        i1     -0.25;\n"
              "        i2           .;\n"
              "        i3       4.5;\n"
              "\n\n"
              "_conditioned_on_QTL_1_trait_1\n"
              "       #PN       yield;\n"
              "        i1      0.25;\n"
              "        i2           .;\n"
              "        i3         4;\n"
              "\n\n"
              "_conditioned_on_QTL_2_trait_1\n"
              "       #PN       yield;\n"
              "        i1      0.75;\n"
              "        i2           .;\n"
              "        i3       3.5;\n"
              "\n\n");
    std::ostringstream after_conf;
    e2.OutConfiguration(after_conf);
    const std::size_t conf = after_conf.str().size();
    e2.OutResiduals(after_conf);
    // fixed, left-aligned, four decimals
    const std::string first_table = "_residuals_in_computation\n\n_trait_1\tyield\n"
                                    "#PN       yield       ;\n"
                                    "i1        -0.2500   ;\n"
                                    "i2        .           ;\n"
                                    "i3        4.5000    ;\n\n\n"
                                    "_conditioned_on_QTL_1_trait_1\n";
    EXPECT_EQ(after_conf.str().substr(conf, first_table.size()), first_table);
}
