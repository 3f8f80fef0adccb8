// The golden check's own behaviour: the names it gives a report's numbers (with the
// printing error of each), the comparison with a reference file and the heritability
// identities, and the rule that a golden file is rewritten only when its reference
// check passes.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/CaseName.h"
#include "support/GoldenCheck.h"
#include "support/ReportNumbers.h"
#include "support/TextFile.h"

namespace {

// The numbers depend on each other, since the share and heterosis checks run on this text too.
// With variances 0.5 for a and 0.25 for d the shares are 0.2782, 0.0182 and 0.1880; they add up to
// the 0.4844 of the Total, which is also 1 - 0.5156. The heterosis totals are the sums of the QTL
// rows, such as 1.4103 + 0.6626 = 2.0729. Changing one number can therefore make several checks
// fail.
const std::string kReport = R"(// Result file

_trait 1 y

_variance_components ( population mean: 0.7016	phenotypic variance: 2.5635	Total Heritability: 0.4844 )
h^2(A+D)       V(e)/V(P)      
0.4844         0.5156         

_heterosis
Hr             general        
mid-parent     0.9102         
better parent  2.0729         

_all_peaks_2D
_critical_value 8.55
QTL_i     interval_i     QTL_j     interval_j     
1-10      C1_10          2-6       C2_06          593.25    

_1D_effect
QTL       interval     position    range          A           SE          P-Value     D           SE          P-Value     
1-3       C1M3-C1M4    27.0        21.0-33.0      -1.1943     0.1394      1.154e-017  0.4321      0.2168      4.624e-002  
2-3       C2M3-C2M4    32.0        26.0-36.0      ---         ---         ---         1.3884      0.2021      6.619e-012  

_1D_heritability
QTL       h^2(a)         h^2(d)         
1-3       0.2782         0.0182         
2-3       ---            0.1880         

_QTL_heterosis
QTL       HMP(q)         HBP(q)         
1-3       0.2160         1.4103         
2-3       0.6942         0.6626         

_plot_QTL
_critical_value 7.84
_interval 1 1 3 ;
_distance 0.00 1.00 0.00 ;
0.63 0.61 25.88 ;

)";

// One cell: its full name, its text exactly as printed, and half a unit of its last printed digit.
struct NameCase {
    const char* name;
    const char* text;
    double half_unit;
};
// GoogleTest finds this overload through the parameter's type, so it has to stay in the same
// namespace as NameCase. It shows the name instead of the raw bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ReportNumberNames : public ::testing::TestWithParam<NameCase> {};
TEST_P(ReportNumberNames, NameTheCellsOfTheReport) {
    const auto cells = support::ReportNumbers(kReport);
    const NameCase& c = GetParam();
    const auto at = cells.find(c.name);
    // ASSERT, because the lines below dereference the iterator.
    ASSERT_NE(at, cells.end()) << c.name;
    EXPECT_EQ(at->second.text, c.text);
    EXPECT_DOUBLE_EQ(at->second.half_unit, c.half_unit);
}
// The cases cover the different layouts: key and value pairs in a heading, a column name with its
// own '/', SE and P columns named after the effect before them, a pair's row joined with 'x', and
// a plot point named by interval and distance. The exponent counts for the printing error:
// 1.154e-017 ends in a unit of 1e-20, hence 5e-21. "---" has no error.
INSTANTIATE_TEST_SUITE_P(
    Report, ReportNumberNames,
    ::testing::Values(NameCase{"y/_variance_components/V(P)", "2.5635", 5e-5},
                      NameCase{"y/_variance_components/Total", "0.4844", 5e-5},
                      NameCase{"y/_variance_components/V(e)/V(P)", "0.5156", 5e-5},
                      NameCase{"y/_heterosis/better parent/general", "2.0729", 5e-5},
                      NameCase{"y/_all_peaks_2D/_critical_value", "8.55", 5e-3},
                      NameCase{"y/_all_peaks_2D/1-10x2-6/F", "593.25", 5e-3},
                      NameCase{"y/_1D_effect/1-3/position", "27.0", 5e-2},
                      NameCase{"y/_1D_effect/1-3/SE(D)", "0.2168", 5e-5},
                      NameCase{"y/_1D_effect/1-3/P(A)", "1.154e-017", 5e-21},
                      NameCase{"y/_1D_effect/2-3/A", "---", 0.0},
                      NameCase{"y/_plot_QTL/1@1.00", "0.61", 5e-3}),
    support::ByName());

// V(e) is not printed in this report, so its cell is derived from two rounded numbers. The error
// of the product is each factor times the other's half unit: 2.5635 x 5e-5 + 0.5156 x 5e-5, about
// 1.5e-4, instead of the 5e-5 of a printed cell.
TEST(ReportNumbers, VeIsTheProductOfVpAndItsShareWithBothPrintingErrors) {
    const auto cells = support::ReportNumbers(kReport);
    const auto& ve = cells.at("y/_variance_components/V(e)");
    EXPECT_NEAR(ve.value, 2.5635 * 0.5156, 1e-12);
    EXPECT_NEAR(ve.half_unit, 2.5635 * 5e-5 + 0.5156 * 5e-5, 1e-12);
}

// A reference file of the report above with one number off, and what the check says.
struct CheckCase {
    const char* name;
    const char* reference;  // rows of the reference file
    // Compared as a whole, so the order of the lines and the final line break count.
    const char* failures;   // the check's text, "" when all agree
};
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckAgainstReference : public ::testing::TestWithParam<CheckCase> {};
TEST_P(CheckAgainstReference, ComparesTheRulesNumbers) {
    const CheckCase& c = GetParam();
    // The comment and the column names come first because the reader skips the one and drops the
    // other; without the second line the first row of each case would be lost.
    TextFile ref("golden_check_ref.tsv", std::string("# test\nfamily\tkey\tvalue\thigh\n") + c.reference);
    // The coefficient variances that reproduce the shares in kReport. Passing them makes each case
    // run the heritability identities as well, which must add no line to the expected text.
    const support::Shares f2{{{"a", 0.5}, {"d", 0.25}}};
    const std::vector<support::Rule> rules = support::EffectRules("_1D_effect", {"interval"}, support::kGibbsEffect,
                                                                   support::kGibbsSe);
    EXPECT_EQ(support::CheckAgainst(ref.path(), "cpu", rules, f2)(kReport), c.failures);
}
// In "agreeing" the effect may be off by 0.01 x 0.1400 + 0.00005 = 0.00145 and is off by 0.0001;
// the gpu row with 9 would fail if it were read. In "disagreeing" the standard error may be off by
// 0.00155 but is off by 0.0106. In "extra_qtl" the additional row is noticed through its interval
// alone, as effects without a reference are accepted, and the missing P-values are not reported
// because their rule is optional.
INSTANTIATE_TEST_SUITE_P(
    Report, CheckAgainstReference,
    ::testing::Values(
        // the effect within 1 % of its standard error, the standard error within 1 %; the
        // other family's rows left out
        CheckCase{"agreeing",
                  "all\ty/_1D_effect/1-3/interval\tC1M3-C1M4\n"
                  "all\ty/_1D_effect/2-3/interval\tC2M3-C2M4\n"
                  "cpu\ty/_1D_effect/1-3/A\t-1.1944\n"
                  "cpu\ty/_1D_effect/1-3/SE(A)\t0.1400\n"
                  "gpu\ty/_1D_effect/1-3/A\t9\n"
                  "all\ty/_1D_effect/2-3/A\t---\n",
                  ""},
        CheckCase{"disagreeing",
                  "all\ty/_1D_effect/1-3/interval\tC1M3-C1M4\n"
                  "all\ty/_1D_effect/2-3/interval\tC2M3-C2M4\n"
                  "all\ty/_1D_effect/1-3/A\t-1.1943\n"
                  "all\ty/_1D_effect/1-3/SE(A)\t0.1500\n"
                  "all\ty/_1D_effect/2-3/A\t0.0319\n",
                  "y/_1D_effect/1-3/SE(A): report 0.1394, reference 0.15 +- 0.00155\n"
                  "y/_1D_effect/2-3/A: report ---, reference 0.0319\n"},
        // a QTL the reference does not have; no standard error to compare
        CheckCase{"extra_qtl",
                  "all\ty/_1D_effect/1-3/interval\tC1M3-C1M4\n"
                  "all\ty/_1D_effect/1-3/A\t-1.1943\n",
                  "y/_1D_effect/2-3/interval: report C2M3-C2M4 has no reference\n"
                  "*/_1D_effect/*/SE(*): the rule matches no reference number\n"}),
    support::ByName());

TEST(CheckAgainstReference, SharesDisagreeingWithTheirEffectsFail) {
    std::string report = kReport;
    // Changes one printed share and leaves its effect as it is. The replacement has the same
    // length, so the columns stay aligned.
    report.replace(report.find("0.1880"), 6, "0.2880");
    TextFile ref("golden_check_shares.tsv", "# test\nfamily\tkey\tvalue\thigh\nall\ty/_1D_effect/1-3/A\t-1.1943\n");
    // A single rule with its one reference row keeps the rule check silent, so that the failures
    // come from the identities.
    const std::string failures = support::CheckAgainst(ref.path(), "cpu", {{"*/_1D_effect/*/A", support::kExact,
                                                                            support::Match::kReference}},
                                                       support::Shares{{{"a", 0.5}, {"d", 0.25}}})(report);
    EXPECT_NE(failures.find("y/_1D_heritability/2-3/h^2(d): report 0.2880, by hand 0.18799"), std::string::npos)
        << failures;
    // The total by hand adds the printed shares, so the altered one moves it as well: 0.2782 +
    // 0.0182 + 0.2880 = 0.5844.
    EXPECT_NE(failures.find("y/_variance_components/Total: report 0.4844, by hand 0.5844"), std::string::npos)
        << failures;
}

// KELS_UPDATE_GOLDEN for the length of one test.
class UpdatingGoldens : public ::testing::Test {
protected:
    // ExpectGolden reads the environment at each call, so setting the variable before the test
    // body is early enough.
    void SetUp() override { setenv("KELS_UPDATE_GOLDEN", "1", 1); }
    // Runs even if an ASSERT leaves the test body early, so later tests in the same process do not
    // rewrite their goldens.
    void TearDown() override { unsetenv("KELS_UPDATE_GOLDEN"); }
};

TEST_F(UpdatingGoldens, AGoldenIsRewrittenOnlyWhenItsReferenceCheckPasses) {
    TextFile golden("golden_check.pre", "old\n");
    // Has the form "<name>: ..." with a line break, as ExpectGolden takes the text apart by lines
    // and by the first ": ".
    const support::ReferenceCheck fails = [](const std::string&) {
        return std::string("y/x: report 1, reference 2\n");
    };
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter catching(&failures);
        // The failures raised here are the expected result. The reporter catches them only until
        // the end of this block, so the assertions after it count as usual.
        support::ExpectGolden("new\n", golden.path(), fails);
    }
    // One failure for the disagreeing number and one for the refused rewrite. ASSERT, because the
    // results are then fetched by index.
    ASSERT_EQ(failures.size(), 2);
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("y/x: report 1, reference 2"),
              std::string::npos);
    EXPECT_NE(std::string(failures.GetTestPartResult(1).message()).find("is not rewritten"), std::string::npos);
    // The old text must survive a failed check, even with the variable set.
    EXPECT_EQ(file_text(golden.path()), "old\n");
    // An empty text means agreement. Although the report differs from the golden file no failure
    // arises, because updating returns before the two are compared.
    support::ExpectGolden("new\n", golden.path(), [](const std::string&) { return std::string(); });
    EXPECT_EQ(file_text(golden.path()), "new\n");
}

}  // namespace
