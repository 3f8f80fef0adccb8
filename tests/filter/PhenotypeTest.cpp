/*
 * Checks how phenotype columns become objects: parsing of the native table and of the trait
 * section of a larger file, marking and filling of missing values, and the choice between a
 * case-control and a quantitative phenotype. Each value column yields one object, and missing
 * subjects keep a flag although a filled value is stored for them. Later steps work on these
 * objects: covariates are moved to the front, and subjects are rearranged to match the genotype.
 */
#include "filter/Phenotype.h"

#include "filter/Exceptions.h"
#include "filter/TextFile.h"

#include "FilterTestUtil.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

using namespace Gwas;
using filtertest::messageOf;

namespace {


// Collects the missing flags by subject index, since a filled value cannot be told from a measured
// one by looking at the values.
std::vector<bool> missingOf(const Phenotype& p) {
    std::vector<bool> v;
    for (std::size_t i = 0; i < p.numSubjects(); ++i) v.push_back(p.isMissing(i));
    return v;
}

} // namespace

TEST(NativePhenotypes, ValuesMissingMarksAndNumberForms) {
    filtertest::TempDir dir;
    // Column w holds just the four missing marks. Blank lines and repeated tabs must not shift a
    // value, and the exponent and leading plus sign are valid number forms.
    const auto path = dir.write("p.txt", "\nid h w\ns1 1e3 .\n\ns2 -0.5 ?\ns3 +2 -\ns4\t\t.\tN/A\n");
    const auto ps = PhenotypeFactory::createByNative(path);
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0]->name(), "h");
    EXPECT_EQ(ps[0]->subjectName(3), "s4");
    EXPECT_EQ(missingOf(*ps[0]), (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(missingOf(*ps[1]), (std::vector<bool>{true, true, true, true}));
    // A quantitative phenotype fills gaps with the mean of its known values, here 1001.5 / 3. The
    // comparison is exact, so the expected mean is computed in float as well.
    const float mean = (1000.0f + -0.5f + 2.0f) / 3.0f;
    EXPECT_EQ(filtertest::phenoValues(*ps[0]), (std::vector<float>{1000.0f, -0.5f, 2.0f, mean}));
}

TEST(NativePhenotypes, RefusedTokens) {
    filtertest::TempDir dir;
    // "NA" is refused because the accepted mark is "N/A", and "1e50" because it exceeds the range
    // of a float.
    for (const std::string token : {"NA", "na", "inf", "1,5", "nan", "0x10", "1e", "", "1e50"}) {
        // An empty token would leave the row short, which is a different error from a bad value.
        if (token.empty()) continue;
        const auto path = dir.write("p.txt", "id h\ns1 " + token + "\n");
        EXPECT_EQ(messageOf<BadPhenoValException>([&] { PhenotypeFactory::createByNative(path); }),
                  "An error is detected when the program reads to line 2 of the phenotype file '" + path + "': '" +
                      token +
                      "' is not a valid phenotype value. Please make sure that every phenotype value is an integer "
                      "or a floating point number. Missing values should be denoted by ., ?, - or N/A.");
    }
}

TEST(NativePhenotypes, Errors) {
    filtertest::TempDir dir;
    const auto loc = [&](const std::string& p, int line) {
        return "An error is detected when the program reads to line " + std::to_string(line) +
               " of the phenotype file '" + p + "': ";
    };
    const auto empty = dir.write("e.txt", "\n \n");
    EXPECT_EQ(messageOf<FileEmptyException>([&] { PhenotypeFactory::createByNative(empty); }),
              "An error is detected when the program is reading the phenotype file '" + empty + "': The file is empty.");
    // The row of s2 has one value for two phenotypes, so the gap is reported for the second one,
    // b.
    const auto short_ = dir.write("s.txt", "id a b\ns1 1 2\ns2 1\n");
    EXPECT_EQ(messageOf<NoPhenoValException>([&] { PhenotypeFactory::createByNative(short_); }),
              loc(short_, 3) +
                  "Unable to read the phenotype value of subject 's2', phenotype 'b', unexpected end-of-line is met.");
    const auto noNames = dir.write("n.txt", "id\ns1\n");
    EXPECT_EQ(messageOf<NoItemException>([&] { PhenotypeFactory::createByNative(noNames); }),
              loc(noNames, 1) + "No phenotype name is read.");
    const auto dup = dir.write("d.txt", "id a a\ns1 1 2\n");
    EXPECT_EQ(messageOf<ItemDuplicatedException>([&] { PhenotypeFactory::createByNative(dup); }),
              loc(dup, 1) + "The phenotype name 'a' is duplicated.");
    // A value too many would shift the values of the row.
    const auto extra = dir.write("x.txt", "id a b\ns1 1 2\ns2 1 2 3\n");
    EXPECT_EQ(messageOf<ExtraColumnException>([&] { PhenotypeFactory::createByNative(extra); }),
              loc(extra, 3) + "The row has more columns than its header: '3' in column 4 follows its last value.");
    const auto dupSubject = dir.write("ds.txt", "id a\ns1 1\ns2 3\ns1 2\n");
    EXPECT_EQ(messageOf<ItemDuplicatedException>([&] { PhenotypeFactory::createByNative(dupSubject); }),
              loc(dupSubject, 4) + "The subject 's1' is duplicated. (lines 2 and 4)");
}

namespace {
// One table row: a token for each subject, the expected kind of phenotype, and the values after
// filling. The threshold is compared just when a case-control phenotype is expected.
struct CaseControlCase {
    std::vector<std::string> tokens;
    bool caseControl;
    float threshold;
    std::vector<float> filled;
};
class CaseControl : public ::testing::TestWithParam<CaseControlCase> {};
} // namespace

TEST_P(CaseControl, DetectionAndFill) {
    filtertest::TempDir dir;
    const auto& c = GetParam();
    std::string content = "id t\n";
    for (std::size_t i = 0; i < c.tokens.size(); ++i) content += "s" + std::to_string(i) + " " + c.tokens[i] + "\n";
    const auto p = PhenotypeFactory::createByNative(dir.write("p.txt", content)).front();
    // The factory returns a base pointer, so its decision shows only in the dynamic type.
    const auto* cc = dynamic_cast<const CaseCtrlPhenotype*>(p.get());
    ASSERT_EQ(cc != nullptr, c.caseControl);
    if (cc) {
        EXPECT_EQ(cc->threshold(), c.threshold);
    }
    EXPECT_EQ(filtertest::phenoValues(*p), c.filled);
}

// At most two distinct levels make a case-control phenotype, whose threshold is their midpoint and
// whose gaps take the more frequent level. The values 1 and 1.0000001 count as one level, so with
// 2 the threshold is 1.5 and the gap becomes 1. A single level of 5 gives 2.5, and no known value
// gives 0. Three levels are quantitative, so the gap in 1, 2, 3 takes the mean 2.
INSTANTIATE_TEST_SUITE_P(
    Table, CaseControl,
    ::testing::Values(CaseControlCase{{"0", "1", "1", "."}, true, 0.5f, {0, 1, 1, 1}},
                      CaseControlCase{{"0", "0", "1", "."}, true, 0.5f, {0, 0, 1, 0}},
                      CaseControlCase{{"0", "1", "."}, true, 0.5f, {0, 1, 0}},  // a tie takes the smaller
                      CaseControlCase{{"1", "1.0000001", "2", "?"}, true, 1.5f, {1, 1.0000001f, 2, 1}},
                      CaseControlCase{{"1", "2", "3", "."}, false, 0, {1, 2, 3, 2}},
                      CaseControlCase{{"5", "5", "."}, true, 2.5f, {5, 5, 5}},
                      CaseControlCase{{".", "-"}, true, 0.0f, {0, 0}}),
    support::CaseNames([](const CaseControlCase& c) {
        std::string values;
        for (const auto& t : c.tokens) values += ' ' + support::Spelled(t);
        return values;
    }));

TEST(OrderPhenotypes, CovariatesFirstStably) {
    filtertest::TempDir dir;
    auto ps = PhenotypeFactory::createByNative(dir.write("p.txt", "id #age height #sex weight\ns1 1 2 3 4\n"));
    // Names starting with '#' are covariates. The result is their number, which tells the caller
    // where the other phenotypes begin in the reordered vector; both groups keep their file order.
    EXPECT_EQ(orderPhenotypes(ps), 2u);
    std::vector<std::string> names;
    for (const auto& p : ps) names.push_back(p->name());
    EXPECT_EQ(names, (std::vector<std::string>{"#age", "#sex", "height", "weight"}));
}

TEST(TraitBody, CovariatesBeforeTheSubjectColumn) {
    filtertest::TempDir dir;
    const auto path = dir.write("d.txt", "cov1 id t1 t2 ;\n1 s1 2 3 ;\n4 s2 . 6 ;\n*TraitEnd*\nmore\n");
    Utility::TextFile f(path);
    // The argument is 2 because the subject column is second here; the tests with that column
    // first pass 1. The covariate on its left still becomes a phenotype, ahead of t1 and t2.
    const auto ps = PhenotypeFactory::createByVerdalix(f, 2);
    ASSERT_EQ(ps.size(), 3u);
    EXPECT_EQ(ps[0]->name(), "cov1");
    EXPECT_EQ(ps[2]->name(), "t2");
    EXPECT_EQ(ps[1]->subjectName(1), "s2");
    EXPECT_TRUE(ps[1]->isMissing(1));
    EXPECT_EQ(filtertest::phenoValues(*ps[2]), (std::vector<float>{3, 6}));
    std::vector<std::string> tokens;
    // The end marker is left unread, so the caller can see which keyword closed the section.
    f.readLineTokens(tokens);
    EXPECT_EQ(tokens, std::vector<std::string>{"*TraitEnd*"});
}

TEST(TraitBody, RowsEndAtTheirLastValueOrOneSemicolon) {
    filtertest::TempDir dir;
    // The row of s1 has no semicolon and the row of s2 has one; both are complete.
    Utility::TextFile ok(dir.write("d.txt", "id t1 ;\ns1 2\ns2 3 ;\n*TraitEnd*\n"));
    EXPECT_EQ(filtertest::phenoValues(*PhenotypeFactory::createByVerdalix(ok, 1).front()), (std::vector<float>{2, 3}));
    // Here 4 stands where the closing semicolon is due, so it counts as an extra column.
    Utility::TextFile shifted(dir.write("e.txt", "id t1 ;\ns1 2 ;\ns2 3 4 ;\n*TraitEnd*\n"));
    EXPECT_EQ(messageOf<ExtraColumnException>([&] { PhenotypeFactory::createByVerdalix(shifted, 1); }),
              "The row has more columns than its header: '4' in column 3 follows its last value.");
    // A misspelt end marker must stop the reading; otherwise it would pass for a subject name and
    // the following section for data.
    Utility::TextFile misspelt(dir.write("m.txt", "id t1 ;\ns1 2 ;\n*TraitEnds*\n*MarkerBegin*\n"));
    EXPECT_THROW(PhenotypeFactory::createByVerdalix(misspelt, 1), UnknownKeywordException);
}

TEST(TraitBody, TooFewHeaderColumns) {
    filtertest::TempDir dir;
    // The semicolon counts as a column. A covariate, the subject, a trait and the semicolon make
    // four, while this header has three.
    Utility::TextFile f(dir.write("d.txt", "\nid t1 ;\n"));
    EXPECT_EQ(messageOf<LtMinNumColsException>([&] { PhenotypeFactory::createByVerdalix(f, 2); }),
              "There should be at least 4 columns.");
}

TEST(ReorderSubjects, FollowsTheGenotypeAndSharesItsMap) {
    filtertest::TempDir dir;
    // The gap of s2 is filled with (1 + 3 + 5) / 3 = 3. After reordering to s3, s1, s4, s2 that
    // value and its missing flag must both stand last, which shows that they move together.
    auto ps = PhenotypeFactory::createByNative(dir.write("p.txt", "id a\ns1 1\ns2 .\ns3 3\ns4 5\n"));
    const auto genotypeSubjects = DataInternal::buildNameIdxMap({"s3", "s1", "s4", "s2"}, "subject");
    ps[0]->reorderSubjects(genotypeSubjects);
    EXPECT_EQ(filtertest::phenoValues(*ps[0]), (std::vector<float>{3, 1, 5, 3}));
    EXPECT_EQ(missingOf(*ps[0]), (std::vector<bool>{false, false, false, true}));
    // Compares the pointers: the phenotype must refer to the genotype's own map, not to an equal
    // copy.
    EXPECT_EQ(ps[0]->subjects(), genotypeSubjects);
}
