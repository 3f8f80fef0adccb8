// The shared report cells: P-values with two and three exponent digits and the GPU
// builds' floor, effect cells against their level, "---" rules, heritability cells
// with and without a smallest share, the environment total.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "report/ReportCells.h"
#include "support/CaseName.h"
#include "base/BuildFamily.h"

namespace {

struct PCase {
    const char* name;
    double p;
    int digits;
    const char* text;
};

class PValueText : public ::testing::TestWithParam<PCase> {};

TEST_P(PValueText, PrintsThreeDecimalsAndTheExponentDigits) {
    const PCase& c = GetParam();
    EXPECT_EQ(report::PValueText(c.p, c.digits), c.text);
}

// The mantissa of 9.9996e-5 rounds to 10.000, so it must carry into the exponent and give
// 1.000e-004. The zero and tiny P-values depend on the build: with KELS_CPU_ONLY they print as
// they are, otherwise anything below 1e-300 prints as 1.000e-300. NaN passes through in both.
INSTANTIATE_TEST_SUITE_P(
    Report, PValueText,
    ::testing::Values(PCase{"TwoDigits", 0.0025, 2, "2.500e-03"}, PCase{"ThreeDigits", 0.0025, 3, "2.500e-003"},
                      PCase{"ThreeDigitsPositiveExponent", 125.0, 3, "1.250e+002"},
                      PCase{"WideExponentKeepsItsDigits", 1.2344e-123, 2, "1.234e-123"},
                      PCase{"WideExponentThreeDigits", 1.2344e-123, 3, "1.234e-123"},
                      PCase{"RoundsUpIntoTheNextPower", 9.9996e-5, 3, "1.000e-004"},
                      PCase{"One", 1.0, 3, "1.000e+000"},
                      PCase{"NotANumberUnchanged", std::nan(""), 3, "nan"},
#ifdef KELS_CPU_ONLY
                      PCase{"ZeroWithoutFloor", 0.0, 2, "0.000e+00"},
                      PCase{"ZeroWithoutFloorThreeDigits", 0.0, 3, "0.000e+000"},
                      PCase{"BelowTheFloorUnchanged", 1e-320, 3, "1.000e-320"}
#else
                      PCase{"ZeroAtTheFloor", 0.0, 2, "1.000e-300"},
                      PCase{"BelowTheFloor", 1e-320, 3, "1.000e-300"},
                      PCase{"AtTheFloor", 1e-300, 3, "1.000e-300"}
#endif
                      ),
    support::ByName());

std::string Effect(double p, int digits, bool* shown = nullptr) {
    std::ostringstream os;
    os << std::left;
    // The braces hold the decimals of the effects, the cell width and the exponent digits of the
    // P-value. The level is fixed at 0.05 for the tests that use this helper.
    const bool s = report::EffectCells(os, 0.5, -0.1, p, {4, 12, digits}, 0.05);
    if (shown) *shown = s;
    return os.str();
}

}  // namespace

TEST(ReportEffectCells, SignificantEffectPrintsItsThreeCells) {
    bool shown = false;
    EXPECT_EQ(Effect(0.00123, 2, &shown), "0.5000      -0.1000     1.230e-03   ");
    EXPECT_TRUE(shown);
    // The third exponent digit takes a column from the padding, not from the next cell: 10
    // characters and 2 blanks instead of 9 and 3.
    EXPECT_EQ(Effect(0.00123, 3), "0.5000      -0.1000     1.230e-003  ");
}

TEST(ReportEffectCells, PValueAtOrAboveTheLevelPrintsThreeRules) {
    // Significance is strictly below the level, so 0.05 itself fails. NaN compares false with
    // every number and must end up with the rules too, which a test written as "p >= level" would
    // miss.
    for (double p : {0.05, 0.7, std::nan("")}) {
        // Starts as the opposite of the expected result, so a flag that was never written would
        // fail the check.
        bool shown = true;
        EXPECT_EQ(Effect(p, 3, &shown), "---         ---         ---         ") << p;
        EXPECT_FALSE(shown) << p;
    }
}

TEST(ReportEffectCells, StreamStaysFixedWithTheDecimals) {
    std::ostringstream os;
    os << std::left;
    report::EffectCells(os, 1.0, 0.5, 1e-5, {2, 10, 2}, 0.05);
    // The P-value has three decimals and an exponent, yet the next number prints as 3.14: its
    // notation must not leak into the stream, which keeps the two decimals of the effects.
    os << 3.14159;
    EXPECT_EQ(os.str(), "1.00      0.50      1.000e-05 3.14");
}

TEST(ReportEffectCells, EnvironmentsEachGetTheirCellsAndAnySignificantCounts) {
    std::ostringstream os;
    os << std::left;
    EXPECT_TRUE(report::EnvEffectCells(os, {0.5, 0.25}, {0.1, 0.2}, {0.5, 0.01}, {3, 8, 2}, 0.05));
    // The first environment's P of 0.5 gives three rules and the second's 0.01 gives values; one
    // significant environment is enough for true. The last text has 9 characters in a cell of 8,
    // so it is neither cut nor padded.
    EXPECT_EQ(os.str(), "---     ---     ---     0.250   0.200   1.000e-02");
    std::ostringstream none;
    EXPECT_FALSE(report::EnvEffectCells(none, {0.5}, {0.1}, {0.05}, {3, 8, 2}, 0.05));
    // With no environment there is nothing significant, so the answer is false.
    EXPECT_FALSE(report::EnvEffectCells(none, {}, {}, {}, {3, 8, 2}, 0.05));
}

TEST(ReportHeritCell, ValueWhenSignificantAndAboveTheSmallestShare) {
    struct Case {
        double p, value, min_share;
        const char* text;
    };
    // Every finite share lies above minus infinity, so this turns the smallest share off and even
    // a share of 0 prints, as 0.0000.
    const double none = -std::numeric_limits<double>::infinity();
    // Both limits are strict: a P of 0.05 at level 0.05 gives the rule, and so does a share of
    // 0.001 against a smallest share of 0.001.
    for (const Case& c : {Case{0.01, 0.0005, none, "0.0005    "}, Case{0.01, 0.0, none, "0.0000    "},
                          Case{0.05, 0.3, none, "---       "}, Case{0.01, 0.3, 0.001, "0.3000    "},
                          Case{0.01, 0.001, 0.001, "---       "}, Case{0.2, 0.3, 0.001, "---       "}}) {
        std::ostringstream os;
        // The heritability cell is given a width but no decimals; the four decimals come from the
        // format set here.
        report::TableFormat(os, 4);
        report::HeritCell(os, c.p, c.value, 10, 0.05, c.min_share);
        EXPECT_EQ(os.str(), c.text) << c.p << " " << c.value << " " << c.min_share;
    }
}

TEST(ReportHeritCell, EnvironmentTotalPrintsWheneverOneEnvironmentIsSignificant) {
    std::ostringstream os;
    report::TableFormat(os, 4);
    // One P of 0.04 below 0.05 is enough to print the total, however small it is: 0.0002 appears.
    // A P of exactly 0.05 or an empty list gives the rule.
    report::HeritTotalCell(os, {0.3, 0.04}, 0.0002, 10, 0.05);
    report::HeritTotalCell(os, {0.3, 0.05}, 0.5, 10, 0.05);
    report::HeritTotalCell(os, {}, 0.5, 10, 0.05);
    EXPECT_EQ(os.str(), "0.0002    ---       ---       ");
}

TEST(ReportDashes, RulesFillTheirFields) {
    std::ostringstream os;
    os << std::left;
    // The rule stays three dashes whatever the width; only the blanks after it change. Without a
    // third argument one rule is written.
    report::Dashes(os, 5, 2);
    report::Dashes(os, 4);
    EXPECT_EQ(os.str(), "---  ---  --- ");
}
