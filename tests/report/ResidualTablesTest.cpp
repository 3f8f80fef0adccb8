// The residual section: the environment and replication columns, "." for a line
// without a value that takes no predicted value, predicted lists by line or by
// observation, headings of tables without a list.
#include <gtest/gtest.h>

#include <sstream>

#include "data/TestData.h"
#include "report/ResidualTables.h"

namespace {

struct Residuals : ::testing::Test {
    TestData d;
    void SetUp() override {
        d._trait_names = {"yield"};
        d._trait_num = 1;
        d._ind_of_obs = {"i1", "i2", "i3"};
        d._env_of_obs = {"E1", "E1", "E2"};
        d._rep_of_obs = {"R1", "R2", "R1"};
        d._obs_num = 3;
        d._miss = {{1}};
    }
    std::string Table(const report::ResidualLayout& layout, const dvec& predicted) {
        std::ostringstream os;
        // The observed values skip the missing line: 2.0 belongs to i1 and 5.0 to i3. Each printed
        // residual is the observed value minus the predicted one.
        report::ResidualTable(os, d, 0, layout, {2.0, 5.0}, predicted);
        return os.str();
    }
};

}  // namespace

TEST_F(Residuals, PredictedByObservationSkipsTheLineWithoutValue) {
    // The predicted list runs in step with the observed values: i1 gives 2 - 0.5 = 1.5, i2 takes
    // nothing from the list, and i3 gives 5 - 1 = 4.
    EXPECT_EQ(Table({.env = true, .rep = true}, {0.5, 1.0}),
              "      #Env      #Rep       #PN       yield;\n"
              "        E1        R1        i1       1.5;\n"
              "        E1        R2        i2           .;\n"
              "        E2        R1        i3         4;\n");
}

TEST_F(Residuals, PredictedByLineReadsTheLinesOwnValue) {
    // The list now has an entry for every line, so the two lists are read at different places: i3
    // takes predicted entry 2 but observed entry 1, again 5 - 1 = 4. The 99.0 of i2 must not show
    // up anywhere.
    EXPECT_EQ(Table({.by_line = true}, {0.5, 99.0, 1.0}),
              "       #PN       yield;\n"
              "        i1       1.5;\n"
              "        i2           .;\n"
              "        i3         4;\n");
}

TEST_F(Residuals, SectionHeadingsForEveryTermAndTablesForTheListsGiven) {
    const dvec y{2.0, 5.0}, total{1.0, 1.0}, qtl{0.0, 2.0};
    std::ostringstream os;
    report::ResidualSection(os, d, 1, {}, [&](int) {
        // The result holds pointers, not lists, so the lists have to outlive the section call;
        // here they are locals of the test.
        report::TraitResiduals r;
        r.y = &y;
        r.total = &total;
        // A null entry keeps its place in the numbering: QTL 2 still gets its heading, but no
        // table below it. The same holds for the single null pair.
        r.qtl = {&qtl, nullptr};
        r.pair = {nullptr};
        return r;
    });
    EXPECT_EQ(os.str(),
              "_residuals_in_computation\n\n"
              "_trait_1\tyield\n"
              "       #PN       yield;\n        i1         1;\n        i2           .;\n        i3         4;\n"
              "\n\n"
              "_conditioned_on_QTL_1_trait_1\n"
              "       #PN       yield;\n        i1         2;\n        i2           .;\n        i3         3;\n"
              "\n\n"
              "_conditioned_on_QTL_2_trait_1\n\n\n"
              "_conditioned_on_Epistasis_1_trait_1\n\n\n");
}
