/*
 * Writes small genotype texts to a scratch folder, reads them through GenotypeFactory and compares
 * codes, names, progress calls and error messages with literal expectations. Two entry points are
 * driven: create() takes a path, while create_() takes an open text file and the keyword that ends
 * a marker body inside a data file. readGenotype() keeps the genotype together with the text
 * object that writeBack() needs to print it again, and codeRows() lays the codes out per subject
 * so that marker rows and subject rows compare alike. Settings such as markerCodes, batchBytes and
 * expectedSubjects are members of the factory and are set before the call that reads.
 */
#include "filter/GenotypeFactory.h"

#include "filter/Exceptions.h"
#include "filter/Progress.h"
#include "filter/TextFile.h"
#include "filter/Writers.h"

#include "FilterTestUtil.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Gwas;
using filtertest::messageOf;

namespace {

// Codes as one string per subject ("012." with '.' for missing).
std::vector<std::string> codeRows(const Genotype& g) {
    std::vector<std::string> rows;
    for (std::uint32_t j = 0; j < g.numSubjects(); ++j) {
        std::string r;
        // The code is itself the index into the literal, so 3 gives '.'. With subjects in the
        // outer loop a marker-row body comes out transposed: rows "0 1 2" and ". 2 x" give "0.",
        // "12" and "2.".
        for (std::uint32_t i = 0; i < g.numSnps(); ++i) r += "012."[g.code(j, i)];
        rows.push_back(r);
    }
    return rows;
}

// Both halves of one reading. The codes alone cannot be printed as alleles, because which letters
// 0 and 2 stand for is learned per SNP by the text object during that reading.
struct Read {
    std::shared_ptr<Genotype> genotype;
    GenotypeTextPtr text;
};

Read readGenotype(const filtertest::TempDir& dir, const std::string& content) {
    Progress progress;
    GenotypeFactory factory(progress);
    Read r;
    r.genotype = factory.create(dir.write("g.txt", content));
    // Taken after create(), so the text belongs to the body just read and holds the alleles
    // learned from it.
    r.text = factory.genotypeText();
    return r;
}

std::string writeBack(const Read& r) {
    std::ostringstream out;
    // One bit per SNP. All are set so that the output covers the whole body and can be compared
    // with the input.
    SnpMask all(r.genotype->numSnps());
    all.set();
    writeGenotypeBody(*r.text, *r.genotype, all, false, out);
    return out.str();
}

// One body with its expected reading and writing. The codes are per subject in all layouts, also
// where the file has one row per SNP.
struct LayoutCase {
    std::string input;
    std::vector<std::string> codes;  // per subject
    std::string written;
};

class Layouts : public ::testing::TestWithParam<LayoutCase> {};

} // namespace

TEST_P(Layouts, ReadWriteRead) {
    filtertest::TempDir dir;
    const auto& c = GetParam();
    const auto first = readGenotype(dir, c.input);
    EXPECT_EQ(codeRows(*first.genotype), c.codes);
    // The written form is normalized: tabs as separators, blank lines dropped, split pairs joined,
    // and any missing mark turned into '.' or "00".
    const std::string written = writeBack(first);
    EXPECT_EQ(written, c.written);
    const auto second = readGenotype(dir, written);
    EXPECT_EQ(codeRows(*second.genotype), c.codes);
    EXPECT_EQ(second.genotype->snps()->names(), first.genotype->snps()->names());
    EXPECT_EQ(second.genotype->subjects()->names(), first.genotype->subjects()->names());
    // Writing the second reading must reproduce the text exactly, so the normalized form is a
    // fixed point of read and write.
    EXPECT_EQ(writeBack(second), written);
}

// In the allele layouts 0 is the homozygote of the allele met first. In the last case rs1 reads
// GG, GA, A A, so G comes first and the codes are 0, 1, 2, yet GA is written as AG because the
// smaller letter goes first. The inputs also cover blank lines around the header, pairs given as
// one or two tokens, and a last row without a newline.
INSTANTIATE_TEST_SUITE_P(
    AllFour, Layouts,
    ::testing::Values(
        LayoutCase{"#Mk s1 s2 s3\nrs1 0 1 2\nrs2 . 2 x\n", {"0.", "12", "2."},
                   "#Mk\ts1\ts2\ts3\nrs1\t0\t1\t2\nrs2\t.\t2\t.\n"},
        LayoutCase{"\n\n#Ind rs1 rs2 rs3 rs4 rs5\n\ns1 0 1 2 . N\ns2 2 2 2 2 2\n", {"012..", "22222"},
                   "#Ind\trs1\trs2\trs3\trs4\trs5\ns1\t0\t1\t2\t.\t.\ns2\t2\t2\t2\t2\t2\n"},
        LayoutCase{"#Mk-Allele s1 s2 s3\nrs1 AG A G GG\nrs2 C T 00 TT", {"11", "1.", "22"},
                   "#Mk-Allele\ts1\ts2\ts3\nrs1\tAG\tAG\tGG\nrs2\tCT\t00\tTT\n"},
        LayoutCase{"#Ind-Allele rs1 rs2\ns1 GG 0 0\ns2 GA TT\ns3 A A CT\n", {"0.", "10", "21"},
                   "#Ind-Allele\trs1\trs2\ns1\tGG\t00\ns2\tAG\tTT\ns3\tAA\tCT\n"}),
    // The layout's first word names it.
    support::CaseNames([](const LayoutCase& c) { return c.input.substr(0, c.input.find_first_of(" \t", c.input.find('#'))); }));

TEST(GenotypeReader, MarkerBodyOfADataFile) {
    filtertest::TempDir dir;
    const auto path = dir.write("d.txt", "#Mk s1 s2 ;\nrs1 A H ;\nrs2 B - ;\n*MarkerEnd*\nrest\n");
    Progress progress;
    GenotypeFactory factory(progress);
    // The position in the list is the code: A is 0, H is 1 and B is 2. Row rs1 "A H" and row rs2
    // "B -" therefore give "02" for s1 and "1." for s2, with '-' taken as missing.
    factory.markerCodes = {"A", "H", "B"};
    Utility::TextFile f(path);
    // The keyword makes the reader stop before "rest", and the ';' that closes the header is not
    // counted as a third subject.
    const auto g = factory.create_(f, std::string("*MarkerEnd*"));
    EXPECT_EQ(g->subjects()->names(), (std::vector<std::string>{"s1", "s2"}));
    EXPECT_EQ(codeRows(*g), (std::vector<std::string>{"02", "1."}));
    std::vector<std::string> tokens;  // the end keyword is left for the data-file reader
    f.readLineTokens(tokens);
    EXPECT_EQ(tokens, std::vector<std::string>{"*MarkerEnd*"});
}

TEST(GenotypeReader, CountsEveryRowOnce) {
    filtertest::TempDir dir;
    std::string body = "#Mk s1\n";
    for (int i = 0; i < 50; ++i) body += "rs" + std::to_string(i) + " 1\n";
    std::vector<std::uint32_t> shown;
    Progress progress([&](std::uint32_t p, double) { shown.push_back(p); });
    GenotypeFactory factory(progress);
    factory.create(dir.write("g.txt", body));
    // A fatal check, since back() below must not run on an empty vector. Fifty rows have to give
    // fifty calls, the last one at 100 percent.
    ASSERT_EQ(shown.size(), 50u);
    EXPECT_EQ(shown.back(), 100u);
}

// Rows are read in batches on all threads: wherever a batch ends, the codes, the learned
// alleles and the first fault are those of one pass through the file.
TEST(GenotypeReader, AnyBatchSizeReadsTheSameBody) {
    filtertest::TempDir dir;
    // A half-missing pair still teaches its allele, which makes the row order matter. In the body
    // that starts with three 00 pairs, rs2 reads 0G before AA: 0G is coded missing but makes G the
    // first allele, so AA becomes 2 and not 0. A batch that classified AA without knowing of 0G
    // would get a different code.
    const struct {
        std::string body;
        bool faulty;
        // Left empty, it means that the batch sizes are only compared with each other. Otherwise
        // it holds each subject's codes followed by '|', then the body as written back.
        std::string expected = {};  // codes per subject and the body written back, where given
    } cases[] = {
        {"#Ind-Allele rs1 rs2 rs3\n\ns1 AG 0 0 C C\ns2 G G T 0 CA\n  \ns3 A A TT A C\ns4 GA 00 AA\n", false},
        {"#Mk-Allele s1 s2 s3\nrs1 AG G G AA\nrs2 0 0 TC C C\n\nrs3 A A TT 00\nrs4 CG GC CC\nrs5 A A A A A A\n", false},
        {"#Ind rs1 rs2 rs3 rs4 rs5\n\ns1 0 1 2 . 1\ns2 . 2 NA 0 0\n  \ns3 2 2 0 1\tx\ns4 1 1 1 1 1\n", false},
        {"#Mk s1 s2 s3\nrs1 0 1 2\n\nrs2 x 0 0\nrs3 1 1 1\nrs4 2 . 2\nrs5 0 0 0\nrs6 2 1 0 \n", false},
        // SNPs that learn their alleles from missing pairs and in later rows
        {"#Ind-Allele rs1 rs2 rs3 rs4\ns1 00 A0 GG 0 0\ns2 0C AA GG TT\ns3 CC 0A TG T C\ns4 TC AT GT 00\n", false,
         "..0.|.000|0.11|111.|#Ind-Allele\trs1\trs2\trs3\trs4\ns1\t00\t00\tGG\t00\ns2\t00\tAA\tGG\tTT\n"
         "s3\tCC\t00\tGT\tCT\ns4\tCT\tAT\tGT\t00\n"},
        {"#Ind-Allele rs1 rs2 rs3\ns1 00 00 00\ns2 00 0G 00\ns3 A 0 AA 00\ns4 0G AA 00\ns5 AG AG CC\n", false,
         "...|...|.2.|.2.|110|#Ind-Allele\trs1\trs2\trs3\ns1\t00\t00\t00\ns2\t00\t00\t00\ns3\t00\tAA\t00\n"
         "s4\t00\tAA\t00\ns5\tAG\tAG\tCC\n"},
        {"#Ind-Allele rs1 rs2\ns1 AG CC\ns2 AT CC\n", true},           // a third allele in the second row
        {"#Ind-Allele rs1 rs2\ns1 A A 00\ns2 AA 0C\ns3 AG CT\ns4 CC CC\ns5 AT CC\n", true},  // learned late, then a third
        {"#Ind-Allele rs1 rs2\ns1 AG CC\ns2 AG CC x\ns3 A\n", true},  // an extra column, then a short row
        {"#Ind rs1 rs2\ns1 0 1\ns2 1 1\ns3 1 7\ns4 9 1\n", true},      // numbers that are no codes
        {"#Mk s1 s2\nrs1 0 1\nrs2 1 1\nrs3 1 1 x\nrs4 0\n", true},     // an extra column, then a short row
    };
    for (const auto& [body, faulty, expected] : cases) {
        SCOPED_TRACE(body);
        const std::string path = dir.write("g.txt", body);
        const auto read = [&](std::size_t batch) {
            Progress progress;
            GenotypeFactory factory(progress);
            factory.batchBytes = batch;
            // Held at 1 so that batchBytes is the one setting that differs between the readings.
            factory.batchRows = 1;
            std::string all;
            try {
                const auto g = factory.create(path);
                for (const auto& row : codeRows(*g)) all += row + "|";
                all += writeBack({g, factory.genotypeText()});
            } catch (Exception& e) {
                // The message takes the place of the result, so a faulty body is compared like a
                // good one: the same first fault at the same line for each batch size.
                all = e.what();
            }
            return all;
        };
        // 1048576 is larger than any body in the table, and this reading is the reference for the
        // others.
        const std::string whole = read(std::size_t(1) << 20);
        // No body contains the word "line", so finding it in the result tells an error message
        // from a successful reading.
        EXPECT_EQ(whole.find("line") != std::string::npos, faulty) << whole;  // the faults name a line
        if (!expected.empty()) {
            EXPECT_EQ(whole, expected);
        }
        // Starting at one byte and going up to the full length moves the batch ends through the
        // body, including into the middle of rows and next to blank lines.
        for (std::size_t batch = 1; batch <= body.size(); ++batch) EXPECT_EQ(read(batch), whole) << batch;
    }
}

namespace {
// Shared end of the messages for refused numbers; the cases put the token, SNP and subject in
// front of it.
const std::string kLooksLikeANumber =
    "is none of the genotype codes '0', '1' and '2' and looks like a number, so it is not taken as missing. A "
    "missing genotype must be denoted by a text that does not look like a number, such as '.'.";

struct ErrorCase {
    std::string content;
    std::string message;  // after the location prefix
    std::string location; // "line N" or "" for the form without a line
};
class GenotypeErrors : public ::testing::TestWithParam<ErrorCase> {};
} // namespace

TEST_P(GenotypeErrors, MessageAndLocation) {
    filtertest::TempDir dir;
    const auto& c = GetParam();
    const auto path = dir.write("g.txt", c.content);
    Progress progress;
    GenotypeFactory factory(progress);
    // The whole message is compared, not a fragment. The prefix has to be built here because the
    // scratch path differs from run to run.
    EXPECT_EQ(messageOf<Exception>([&] { factory.create(path); }),
              filtertest::location("genotype", path, c.location) + c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GenotypeErrors,
    ::testing::Values(
        ErrorCase{"\n#mk s1\nrs1 0\n", "The first column must be #Mk, #Ind, #Mk-Allele or #Ind-Allele.", "line 2"},
        ErrorCase{"", "The first column must be #Mk, #Ind, #Mk-Allele or #Ind-Allele.", "line 1"},
        ErrorCase{"#Mk s1 s2\nrs1 0 1\n\nrs2 0\n",
                  "Unable to read the genotype of SNP 'rs2' of subject 's2', unexpected end-of-line is met.", "line 4"},
        ErrorCase{"#Ind rs1 rs2\ns1 0\n",
                  "Unable to read the genotype of SNP 'rs2' of subject 's1', unexpected end-of-line is met.", "line 2"},
        ErrorCase{"#Mk s1 s2\nrs1 0 1\n\nrs1 1 1\n", "The SNP 'rs1' is duplicated. (lines 2 and 4)", "line 4"},
        ErrorCase{"#Mk s1 s1\nrs1 0 1\n", "The subject 's1' is duplicated.", "line 1"},
        ErrorCase{"#Ind rs1 rs1\ns1 0 1\n", "The SNP name 'rs1' is duplicated.", "line 1"},
        ErrorCase{"#Mk\nrs1 0\n", "No subject is read.", "line 1"},
        ErrorCase{"#Mk s1\n\n", "No SNP is read.", "line 1"},
        ErrorCase{"#Mk-Allele s1 s2\nrs1 AG AT\n",
                  "The allele 'T' of SNP 'rs1' of subject 's2' is unexpected. According to the genotypes that have "
                  "been read for this SNP, the expected alleles for are A and G. Note that missing alleles should be "
                  "denoted by 0.",
                  "line 2"},
        // A row longer than its header would shift values; a number that is no code is no missing mark.
        ErrorCase{"#Ind rs1 rs2\ns1 0 1\ns2 2 2 extra\n",
                  "The row has more columns than its header: 'extra' in column 4 follows its last value.", "line 3"},
        ErrorCase{"#Mk s1 s2\nrs1 0 1 ;\n",
                  "The row has more columns than its header: ';' in column 4 follows its last value.", "line 2"},
        ErrorCase{"#Ind rs1 rs2\ns1 0 9\n",
                  "The genotype '9' of SNP 'rs2' of subject 's1' " + kLooksLikeANumber, "line 2"},
        ErrorCase{"#Mk s1 s2\nrs1 -1 1\n", "The genotype '-1' of SNP 'rs1' of subject 's1' " + kLooksLikeANumber,
                  "line 2"},
        // Texts a number reader of another tool takes for a number, or for the start of one.
        ErrorCase{"#Mk s1 s2\nrs1 0 nan\n", "The genotype 'nan' of SNP 'rs1' of subject 's2' " + kLooksLikeANumber,
                  "line 2"},
        ErrorCase{"#Ind rs1 rs2\ns1 . 1\ns2 -inf 1\n",
                  "The genotype '-inf' of SNP 'rs1' of subject 's2' " + kLooksLikeANumber, "line 3"},
        ErrorCase{"#Mk s1 s2\nrs1 0x10 1\n", "The genotype '0x10' of SNP 'rs1' of subject 's1' " + kLooksLikeANumber,
                  "line 2"},
        ErrorCase{"#Ind rs1 rs2\ns1 2abc 1\n",
                  "The genotype '2abc' of SNP 'rs1' of subject 's1' " + kLooksLikeANumber, "line 2"},
        // A token is shown cut to 60 characters.
        ErrorCase{"#Ind rs1\ns1 0 " + std::string(1000, 'x') + "\n",
                  "The row has more columns than its header: '" + std::string(60, 'x') +
                      "...' in column 3 follows its last value.",
                  "line 2"}),
    support::CaseNames([](const ErrorCase& c) { return support::Label(support::Words(c.message), c.location); }));

TEST(GenotypeReader, ChecksThePhenotypeSubjects) {
    filtertest::TempDir dir;
    const auto path = dir.write("g.txt", "#Ind rs1\ns1 0\ns2 1\n");
    Progress progress;
    GenotypeFactory factory(progress);
    factory.expectedSubjects = {"s1", "s2", "s3"};
    factory.expectedSubjectsSrc = "The phenotype data";
    // Three expected subjects against two read: the differing count is reported, not the missing
    // name s3. Only a fragment is searched for, so the text around it is left open.
    EXPECT_NE(messageOf<NumItemsException>([&] { factory.create(path); })
                  .find("The phenotype data contains 3 subjects, but the genotype data contains 2 subjects."),
              std::string::npos);
    // Now both sides have two subjects, so the count check passes and the names decide: s2 is not
    // in the expected list. The same factory is reused and keeps its source text.
    factory.expectedSubjects = {"s1", "s3"};
    EXPECT_NE(messageOf<ItemInconsistentException>([&] { factory.create(path); })
                  .find("subject 's2' is found in the genotype data but not in The phenotype data."),
              std::string::npos);
}

TEST(GenotypeReader, RowsOfADataFileBodyMayEndInOneSemicolonOnly) {
    filtertest::TempDir dir;
    Progress progress;
    GenotypeFactory factory(progress);
    // One closing ';' is optional in a row even though the header has one; both forms must give
    // the same codes.
    for (const char* row : {"rs1 0 1", "rs1 0 1 ;"}) {
        Utility::TextFile f(dir.write("d.txt", std::string("#Mk s1 s2 ;\n") + row + "\n*MarkerEnd*\n"));
        EXPECT_EQ(codeRows(*factory.create_(f, std::string("*MarkerEnd*"))), (std::vector<std::string>{"0", "1"}));
    }
    // A second ';' and a third value before the ';' both count as surplus columns, as the header
    // names two subjects.
    for (const char* row : {"rs1 0 1 ; ;", "rs1 0 1 2 ;"}) {
        Utility::TextFile f(dir.write("d.txt", std::string("#Mk s1 s2 ;\n") + row + "\n*MarkerEnd*\n"));
        EXPECT_THROW(factory.create_(f, std::string("*MarkerEnd*")), ExtraColumnException) << row;
    }
    // A misspelt end of the body is no SNP name.
    Utility::TextFile f(dir.write("d.txt", "#Mk s1 ;\nrs1 0 ;\n*MarkerEnd ;\n*TraitBegin*\n"));
    // The keyword lacks its closing '*', so it does not match the end of the body. It must be
    // reported by name instead of the reading running on into the trait part.
    EXPECT_EQ(messageOf<UnknownKeywordException>([&] { factory.create_(f, std::string("*MarkerEnd*")); }),
              "'*MarkerEnd' is no keyword of a data file. The keywords that begin with * are *MarkerBegin*, "
              "*MarkerEnd*, *TraitBegin* and *TraitEnd*.");
}

TEST(GenotypeReader, SemicolonIsAColumnOnlyInADataFile) {
    filtertest::TempDir dir;
    // Read through create(), without an end keyword, ';' is an ordinary name. It becomes the third
    // subject, which is why the third value 2 is no surplus column.
    const auto r = readGenotype(dir, "#Mk s1 s2 ;\nrs1 0 1 2\n");
    EXPECT_EQ(r.genotype->subjects()->names(), (std::vector<std::string>{"s1", "s2", ";"}));
}
