// The trait-group selector's plot block for one trait of a group: the peaks of the
// listed intervals cut down to the critical value, on the three chromosomes of
// tests/fixtures/select/bc_cofactors.map.
#include "select/mk_slct_MV.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>

#include "select/SelectTestData.h"
#include "support/CaseName.h"

namespace {

// Chr1: intervals 1-5, Chr2: 7-10, Chr3: 12-14.
const ivec kUsable{1, 2, 3, 4, 5, 7, 8, 9, 10, 12, 13, 14};

struct FlattenCase {
    const char* name;
    ivec listed;
    dvec plotted;
};

class GroupPlot : public ::testing::TestWithParam<FlattenCase> {};

TEST_P(GroupPlot, CutsTheListedPeaksAtTheCriticalValue) {
    const auto pop = LoadNative(KELS_FIXTURES "/select/bc_cofactors.map", KELS_FIXTURES "/select/bc_cofactors.dat");
    OpenSelector<mk_slct_MV> s(*pop);
    s._design.resize(1);
    s._intv = kUsable;
    s._intv_blocks = scan::Blocks::Chains(kUsable);
    s._F_1D = {{3, 12, 15, 9, 11, 13, 14, 2, 2, 2, 11, 2}};
    s._F_crit_1D = {10};
    std::ostringstream plain, cut;
    s.write_plot(0, plain, 2);
    s.write_plot_MV(0, GetParam().listed, cut, 2);
    std::ostringstream expected;
    expected << std::fixed << std::setprecision(2) << "_plot_interval\n_critical_value 10.00\n"
             << "_interval 1 2 3 4 5 7 8 9 10 12 13 14 ;\n";
    for (double v : GetParam().plotted) expected << v << ' ';
    expected << ";\n\n";
    EXPECT_EQ(cut.str(), expected.str());
    if (GetParam().listed.empty()) EXPECT_EQ(cut.str(), plain.str());
}

INSTANTIATE_TEST_SUITE_P(
    Lists, GroupPlot,
    ::testing::Values(
        FlattenCase{"none", {}, {3, 12, 15, 9, 11, 13, 14, 2, 2, 2, 11, 2}},
        FlattenCase{"run_of_two", {3}, {3, 10, 10, 9, 11, 13, 14, 2, 2, 2, 11, 2}},
        // interval 5 ends chromosome 1: the run above the value on chromosome 2 stays
        FlattenCase{"chromosome_end", {5}, {3, 12, 15, 9, 10, 13, 14, 2, 2, 2, 11, 2}},
        FlattenCase{"chromosome_start", {8}, {3, 12, 15, 9, 11, 10, 10, 2, 2, 2, 11, 2}},
        FlattenCase{"below_the_value_or_not_usable", {9, 6, 99}, {3, 12, 15, 9, 11, 13, 14, 2, 2, 2, 11, 2}},
        FlattenCase{"several", {13, 2}, {3, 10, 10, 9, 11, 13, 14, 2, 2, 2, 10, 2}}),
    support::CaseNames([](const FlattenCase& c) { return c.name; }));

}  // namespace
