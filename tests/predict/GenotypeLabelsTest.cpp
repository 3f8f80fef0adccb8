/*
 * Checks how genotype codes and numbered labels are written as fixed-width table cells, and which
 * single genotype a tie code stands for when a value is computed. Cells are compared with their
 * padding, so a change of width or alignment fails here.
 */
#include "predict/GenotypeLabels.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/CaseName.h"

struct LabelCase {
    int code;
    const char* cell;   // the label padded to 10
    int counts_as;      // the genotype a value takes it for
};

class GenotypeLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(GenotypeLabel, CellAndValueGenotype) {
    const auto& c = GetParam();
    std::ostringstream os;
    os << std::left;
    OutGenotypeLabel(c.code, os);
    EXPECT_EQ(os.str(), c.cell);
    EXPECT_EQ(FirstAlternative(c.code), c.counts_as);
}

// Codes outside 0 to 6, such as -1 and 99, print as ALL and count as QQ, just like code 6.
INSTANTIATE_TEST_SUITE_P(Codes, GenotypeLabel, ::testing::Values(
    LabelCase{0, "QQ        ", kQQ}, LabelCase{1, "qq        ", kqq}, LabelCase{2, "Qq        ", kQq},
    LabelCase{3, "QQ/qq     ", kQQ}, LabelCase{4, "Qq/qq     ", kQq}, LabelCase{5, "QQ/Qq     ", kQQ},
    LabelCase{6, "ALL       ", kQQ}, LabelCase{-1, "ALL       ", kQQ}, LabelCase{99, "ALL       ", kQQ}),
    support::CaseNames([](const LabelCase& c) { return support::Label("code", c.code, c.cell); }));

TEST(LabelNum, NumberFollowsLabelInOneCellAndLongTextIsWrittenWhole) {
    std::ostringstream os;
    os << std::left;
    // The number uses up cell width: G+GE2 takes 5 of the 15 characters and leaves 10 blanks.
    OutLabelNum("G+GE", 2, os, 15);
    OutLabelNum("SL(+)", 10, os, 10);
    OutLabelNum("a_very_long_label", 1, os, 10);
    os << '|';
    EXPECT_EQ(os.str(), "G+GE2          SL(+)10   a_very_long_label1|");
}
