/*
 * Runs the reading stage from command-line arguments to the finished data set, using small input
 * files written to temporary folders. The tests turn arguments into parsed options, pass these to
 * the reader, and then inspect the genotype, phenotypes and headers it returns or the exact text
 * of the exception it throws. They cover genotype, phenotype, map and combined data files, alone
 * and together. A recurring concern is that subjects are matched by name across sources, with the
 * genotype's order winning, and that an error names the right file and line.
 */
#include "filter/Data.h"

#include "filter/Exceptions.h"
#include "filter/Options.h"

#include "FilterTestUtil.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

using namespace Gwas;
using filtertest::messageOf;

namespace {

// Builds the argument array a main function would receive, with a program name in front. That
// insertion has to come before the pointers are taken, because it can move the strings they point
// into; the by-value vector then keeps those strings alive during parsing. The result is
// dereferenced directly, so pass arguments that yield options.
boost::program_options::variables_map options(std::vector<std::string> args) {
    args.insert(args.begin(), "filter");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out;
    return *parseOptions(static_cast<int>(argv.size()), argv.data(), out);
}

// Parses the arguments and reads the data, keeping progress output away from the test log. The
// console text is handed over only after a successful read; if reading throws, the caller's string
// is left as it was.
Data read(const std::vector<std::string>& args, std::string* console = nullptr) {
    std::ostringstream out;
    Data data = readData(options(args), out);
    if (console) *console = out.str();
    return data;
}

// Markers are rows and subjects are columns here, with "." as a missing genotype.
const std::string genoMk = "#Mk s1 s2 s3\nrs1 0 1 2\nrs2 2 2 .\n";
// The subjects are deliberately out of step with the genotype's s1, s2, s3, and each value equals
// the number in its subject's name, so a wrong reordering shows at once.
const std::string pheno = "id t\ns3 3\ns1 1\ns2 2\n";
// Several tolerances are packed into one text: an extra word after the trait number, an F2 code
// that the resulting marker code does not hold, mixed blanks in a header, and a header after the
// last body. The trait body lists s2 before s1, the reverse of the marker body, so reading it also
// needs a reorder.
const std::string dataBoth =
    "_Organism maize\n_TraitNumber 1 extra\n_MarkerCode P1=A F1=H P2=B F2=x\n_Chromosomes 2 Chr5 Chr6\n"
    "_TotalSnps 2 1 1\n\n*TraitBegin*\nid t ;\ns2 2 ;\ns1 1 ;\n*TraitEnd*\n"
    "*MarkerBegin*\n#Mk s1 s2 ;\nrs1 A H ;\nrs2 B - ;\n*MarkerEnd*\n_Note  after\tbody\n";


} // namespace

// Without the other inputs the optional parts stay empty instead of being filled with defaults: no
// phenotypes, headers, marker code or covariates.
TEST(ReadData, GenotypeOnly) {
    filtertest::TempDir dir;
    std::string console;
    const Data d = read({"-g", dir.write("g.txt", genoMk)}, &console);
    ASSERT_TRUE(d.genotype);
    EXPECT_EQ(d.genotype->numSnps(), 2u);
    EXPECT_TRUE(d.phenotypes.empty());
    EXPECT_TRUE(d.headers.empty());
    EXPECT_FALSE(d.markerCode);
    EXPECT_EQ(d.numCovariates, 0u);
    // The minutes are whole seconds of the clock / 60: a second boundary crossed while
    // reading shows as 0.0166667.
    const std::string minutes = "(0|0\\.0166667)";
    // The pattern has to match the entire console text, so an additional or missing progress line
    // fails the test. Each of the three times may independently take either value.
    EXPECT_TRUE(std::regex_match(console, std::regex("Reading data\\.\\.\\.\nReading data: 50% Completed, Time Elapsed " +
                                                     minutes + " minute\\(s\\)\nReading data: 100% Completed, Time Elapsed " +
                                                     minutes + " minute\\(s\\)\nComplete reading data, " + minutes +
                                                     " minute\\(s\\) elapsed\n")))
        << console;
}

// The file gives 3, 1, 2 for s3, s1, s2; sorted into the genotype's order s1, s2, s3 this becomes
// 1, 2, 3.
TEST(ReadData, PhenotypesTakeTheGenotypeOrder) {
    filtertest::TempDir dir;
    const Data d = read({"-g", dir.write("g.txt", genoMk), "-p", dir.write("p.txt", pheno)});
    ASSERT_EQ(d.phenotypes.size(), 1u);
    EXPECT_EQ(filtertest::phenoValues(*d.phenotypes[0]), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(d.phenotypes[0]->subjects(), d.genotype->subjects());
}

// Nothing is written at the --map path, yet the read succeeds: this data file's own headers supply
// the locations. Headers that the reader interprets, such as _Chromosomes, are not returned, while
// the others come back with their blanks turned into single tabs, including the one that follows
// the marker body.
TEST(ReadData, DataFileWithBothBodies) {
    filtertest::TempDir dir;
    const Data d = read({"--verdalix-data", dir.write("d.txt", dataBoth), "--map", dir.path("never-opened.map")});
    EXPECT_EQ(d.headers, (std::vector<std::string>{"_Organism\tmaize", "_Note\tafter\tbody"}));
    ASSERT_TRUE(d.markerCode);
    EXPECT_EQ(*d.markerCode, (MarkerCode{"A", "H", "B"}));
    // The first index is the subject, the second the SNP. With P1=A, F1=H and P2=B, row rs1 "A H"
    // gives 0 and 1, and row rs2 "B -" gives 2 and 3, where 3 is a missing genotype.
    EXPECT_EQ(d.genotype->code(0, 0), 0);
    EXPECT_EQ(d.genotype->code(1, 0), 1);
    EXPECT_EQ(d.genotype->code(0, 1), 2);
    EXPECT_EQ(d.genotype->code(1, 1), 3);
    // _TotalSnps "2 1 1" puts one SNP on each listed chromosome, so the second SNP falls on Chr6.
    EXPECT_EQ(d.genotype->locations().chrs[1], 6);
    EXPECT_EQ(filtertest::phenoValues(*d.phenotypes[0]), (std::vector<float>{1, 2}));
}

// Mixes a trait body with a separate genotype file, so the marker codes must pass from one file to
// the other. The "#" before c makes that column a covariate; it takes index 0 and the trait t
// index 1. The genotype file lists s2 first, hence the trait values 2, 1.
TEST(ReadData, TraitBodyWithGenotypeFile) {
    filtertest::TempDir dir;
    const auto data = dir.write("d.txt", "_TraitNumber 1\n_MarkerCode P1=a F1=h P2=b\n*TraitBegin*\n#c id t ;\n"
                                         "0 s1 1 ;\n0 s2 2 ;\n*TraitEnd*\n");
    const Data d = read({"--verdalix-data", data, "-g", dir.write("g.txt", "#Ind rs1\ns2 b\ns1 h\n")});
    EXPECT_EQ(d.numCovariates, 1u);
    EXPECT_EQ(d.genotype->code(0, 0), 2);  // decoded with the data file's marker codes
    EXPECT_EQ(filtertest::phenoValues(*d.phenotypes[1]), (std::vector<float>{2, 1}));
    // Subject s3 has genotypes but no trait row, which is refused rather than treated as a missing
    // phenotype. The search looks inside the message because other text may surround this
    // sentence.
    const auto wrong = dir.write("w.txt", "#Ind rs1\ns2 b\ns3 h\n");
    EXPECT_NE(messageOf<ItemInconsistentException>([&] { read({"--verdalix-data", data, "-g", wrong}); })
                  .find("subject 's3' is found in the genotype data but not in The phenotype data."),
              std::string::npos);
}

// The end of the file closes a marker body just as its end keyword would. The separate phenotype
// file is still reordered to the genotype's subjects.
TEST(ReadData, MarkerBodyWithPhenotypeFile) {
    filtertest::TempDir dir;
    const auto data = dir.write("d.txt", "*MarkerBegin*\n#Mk s1 s2 s3 ;\nrs1 0 1 2 ;\n");  // no *MarkerEnd*
    const Data d = read({"--verdalix-data", data, "-p", dir.write("p.txt", pheno)});
    EXPECT_EQ(filtertest::phenoValues(*d.phenotypes[0]), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(d.genotype->numSnps(), 1u);
}

// The accepted combinations of inputs and the refused ones.
TEST(ReadData, InputCombinations) {
    // A data file conflicts with a separate file only over a body it really contains. The one with
    // headers alone can therefore accompany both separate files, and its header survives in the
    // result, but by itself it leaves no genotype to work with, just as a lone phenotype file
    // does.
    filtertest::TempDir dir;
    const auto both = dir.write("both.txt", dataBoth);
    const auto geno = dir.write("g.txt", genoMk);
    const auto phenoFile = dir.write("p.txt", pheno);
    const auto headersOnly = dir.write("h.txt", "_Organism x\n");
    EXPECT_EQ(messageOf<PhenotypeFileConflictException>([&] { read({"--verdalix-data", both, "-p", phenoFile}); }),
              "The Verdalix-like data file '" + both + "' already contains phenotype data, the phenotype file '" +
                  phenoFile + "' should not be provided.");
    EXPECT_EQ(messageOf<GenotypeFileConflictException>([&] { read({"--verdalix-data", both, "-g", geno}); }),
              "The Verdalix-like data file '" + both + "' already contains genotype data, the genotype file '" + geno +
                  "' should not be provided.");
    EXPECT_EQ(messageOf<NoItemException>([&] { read({"-p", phenoFile}); }), "No genotype data is read.");
    EXPECT_EQ(messageOf<NoItemException>([&] { read({"--verdalix-data", headersOnly}); }),
              "No genotype data is read.");
    EXPECT_EQ(read({"--verdalix-data", headersOnly, "-g", geno, "-p", phenoFile}).headers,
              std::vector<std::string>{"_Organism\tx"});
    // Both columns carry the covariate mark "#", leaving no trait to analyse. Comparing rfind at
    // position 0 with 0 tests that the message starts with this text, whatever follows it.
    const auto allCov = dir.write("c.txt", "id #a #b\ns1 1 2\ns2 1 2\ns3 1 2\n");
    EXPECT_EQ(messageOf<AllAreCovException>([&] { read({"-g", geno, "-p", allCov}); }).rfind(
                  "An error is detected when the program is reading the phenotype file '" + allCov +
                      "': All the phenotypes are covariates.",
                  0),
              0u);
}

namespace {
// One malformed data file with the error expected from it. The message excludes the location
// prefix, which the test adds from the path and line.
struct DataErrorCase {
    std::string content;
    std::string message;
    int line;  // 0: the form without a line
};
class DataFileErrors : public ::testing::TestWithParam<DataErrorCase> {};
} // namespace

// Catching through the base exception type lets one table cover different error classes. The text
// is compared in full, so both the location prefix and the wording are fixed.
TEST_P(DataFileErrors, Table) {
    filtertest::TempDir dir;
    const auto path = dir.write("d.txt", GetParam().content);
    const std::string where = GetParam().line ? "line " + std::to_string(GetParam().line) : "";
    EXPECT_EQ(messageOf<Exception>([&] { read({"--verdalix-data", path}); }),
              filtertest::location("data", path, where) + GetParam().message);
}

// The line is where the problem is noticed, which is not always where it was caused. A clash
// between a marker body and earlier data is reported at the body's first line, after
// *MarkerBegin*, whereas a trait number without a body is reported at its own header. In the row
// with "_TotalSnps 2 2" the total agrees with its list, so the mismatch appears only against the
// body's single SNP. With "5 1 1" the list adds up to 2 and the header itself is refused. The
// hundred nines show that an oversized total is still reported, quoted up to 60 characters.
INSTANTIATE_TEST_SUITE_P(
    Table, DataFileErrors,
    ::testing::Values(
        DataErrorCase{"_x\n*TraitBegin*\nid t ;\n", "_TraitNumber is not specified before *TraitBegin*.", 2},
        DataErrorCase{"_TraitNumber 0\n", "The trait number is invalid, please make sure it is a positive integer.", 1},
        DataErrorCase{"\n_TraitNumber two\n",
                      "The trait number is invalid, please make sure it is a positive integer.", 2},
        DataErrorCase{"_TraitNumber\n", "No trait number is read.", 1},
        DataErrorCase{"_MarkerCode P1=A F1=A P2=B\n", "P1 is conflict with F1.", 1},
        DataErrorCase{"_MarkerCode P2=B P1=.\n", "P1 is conflict with missing genotypes.", 1},
        DataErrorCase{"_MarkerCode P1=A P1=B\n", "P1 is set more than once.", 1},
        DataErrorCase{"_MarkerCode\n", "P1 is not set yet.", 1},
        DataErrorCase{"_MarkerCode P1=A F1=H\n", "P2 is not set yet.", 1},
        DataErrorCase{"_MarkerCode P1=A =H P2=B\n",
                      "\"=H\" is an invalid marker code. Please make sure that all the marker codes are in the form of "
                      "key=value.",
                      1},
        DataErrorCase{"*MarkerBegin*\n#Mk s1 ;\nrs1 0 ;\n*MarkerEnd*\n*MarkerBegin*\n#Mk s1 ;\nrs1 0 ;\n",
                      "More than one marker body is detected.", 5},
        DataErrorCase{"_Chromosomes 1 Chr1\n_TotalSnps 2 2\n*MarkerBegin*\n#Mk s1 ;\nrs1 0 ;\n",
                      "The genotype data contains 1 SNP, but the _TotalSnps header contains 2 SNPs.", 4},
        DataErrorCase{"*MarkerBegin*\n#Mk s1 ;\nrs1 0 ;\n*MarkerEnd*\n*TraitBegin*\n",
                      "_TraitNumber is not specified before *TraitBegin*.", 5},
        DataErrorCase{"_TraitNumber 1\n*TraitBegin*\nid t ;\ns1 1 ;\n*TraitEnd*\n*MarkerBegin*\n#Mk s2 ;\nrs1 0 ;\n",
                      "subject 's2' is found in the genotype data but not in The phenotype data.", 7},
        // A misspelt keyword is neither header text nor a name of the body it should end.
        DataErrorCase{"_TraitNumber 1\n*TraitBegn*\nid t ;\ns1 1 ;\n*TraitEnd*\n",
                      "'*TraitBegn*' is no keyword of a data file. The keywords that begin with * are *MarkerBegin*, "
                      "*MarkerEnd*, *TraitBegin* and *TraitEnd*.",
                      2},
        DataErrorCase{"*MarkerBegin*\n#Mk s1 ;\nrs1 0 ;\n*Marker_End*\n",
                      "'*Marker_End*' is no keyword of a data file. The keywords that begin with * are *MarkerBegin*, "
                      "*MarkerEnd*, *TraitBegin* and *TraitEnd*.",
                      4},
        // A body without its begin line: its lines are no header lines.
        DataErrorCase{"_TraitNumber 1\nid t ;\ns1 1 ;\n*TraitEnd*\n",
                      "*TraitEnd* ends a trait body, but no *TraitBegin* line begins one before it.", 4},
        DataErrorCase{"_TraitNumber 1\nid t ;\ns1 1 ;\n", "_TraitNumber is specified, but no *TraitBegin* line follows it.",
                      1},
        DataErrorCase{"_TraitNumber 1\n*TraitBegin*\nid t ;\ns1 1 ;\n*TraitEnd*\n*TraitEnd*\n",
                      "*TraitEnd* ends a trait body, but no *TraitBegin* line begins one before it.", 6},
        DataErrorCase{"#Mk s1 ;\nrs1 0 ;\n*MarkerEnd* ;\n",
                      "*MarkerEnd* ends a marker body, but no *MarkerBegin* line begins one before it.", 3},
        // Header totals are the numbers of what the headers list, not recounted.
        DataErrorCase{"_Chromosomes 3 Chr1 Chr2\n",
                      "The _Chromosomes header gives the total '3', but the chromosomes it lists number 2.", 1},
        DataErrorCase{"\n_Chromosomes two Chr1\n",
                      "The _Chromosomes header gives the total 'two', but the chromosomes it lists number 1.", 2},
        DataErrorCase{"_Chromosomes 2 Chr1 Chr2\n_TotalSnps 5 1 1\n*MarkerBegin*\n#Mk s1 ;\nrs1 0 ;\nrs2 0 ;\n",
                      "The _TotalSnps header gives the total '5', but the SNPs it lists number 2.", 2},
        DataErrorCase{"_Chromosomes 1 Chr1\n_TotalSnps " + std::string(100, '9') + " 1\n",
                      "The _TotalSnps header gives the total '" + std::string(60, '9') +
                          "...', but the SNPs it lists number 1.",
                      2}),
    support::CaseNames([](const DataErrorCase& c) { return support::Label(support::Words(c.message), "line", c.line); }));

// A UTF-8 byte-order mark before the first line of any input file is skipped: every
// reader reads what it reads without it (the first line holds a keyword, a layout word
// or a name each time), and an error names the line the file has.
TEST(ReadData, EveryReaderSkipsAByteOrderMark) {
    struct Case {
        const char* readers;
        std::vector<std::pair<std::string, std::string>> files;  // name, text
        std::vector<std::string> args;                           // "@name": that file's path
    };
    // Each case makes the first line matter. The data file is rebuilt to start with _TraitNumber,
    // since a mark that hid this keyword would make the later *TraitBegin* fail, whereas the
    // original first line is merely kept as header text.
    const std::vector<Case> cases = {
        {"genotype and phenotype file", {{"g.txt", genoMk}, {"p.txt", pheno}}, {"-g", "@g.txt", "-p", "@p.txt"}},
        {"data file", {{"d.txt", "_TraitNumber 1\n" + dataBoth.substr(dataBoth.find("_Chromosomes"))}},
         {"--verdalix-data", "@d.txt"}},
        {"native map", {{"g.txt", genoMk}, {"m.txt", "rs2 2 200\nrs1 1 100\n"}}, {"-g", "@g.txt", "--map", "@m.txt"}},
        {"map in the mapping program's layout",
         {{"g.txt", genoMk}, {"m.txt", "_MarkerNumbers 1 1\n*MapBegin*\n#Marker Ch1 Ch2\n1 100 200\n*MapEnd*\n"}},
         {"-g", "@g.txt", "--verdalix-map", "@m.txt"}},
    };
    // Flattens a data set into one string so that two reads can be compared in a single check: SNP
    // names and locations, subjects with their code at the first SNP, phenotype values and
    // headers. The int casts make small integer types print as numbers rather than characters. A
    // genotype with at least one SNP is required.
    const auto summary = [](const Data& d) {
        std::ostringstream s;
        const Genotype& g = *d.genotype;
        for (std::uint32_t i = 0; i < g.numSnps(); ++i)
            s << g.snpName(i) << " " << int(g.locations().chrs[i]) << ":" << g.locations().bps[i] << ", ";
        for (std::uint32_t j = 0; j < g.numSubjects(); ++j) s << g.subjectName(j) << " " << int(g.code(j, 0)) << ", ";
        for (const auto& p : d.phenotypes)
            for (float v : filtertest::phenoValues(*p)) s << v << " ";
        for (const auto& h : d.headers) s << h << "; ";
        return s.str();
    };
    for (const Case& c : cases) {
        std::string plain, marked;
        // The unmarked pass provides the reference for the marked one. Each pass gets its own
        // folder, so the same file names can be written again without mixing the two versions.
        for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
            filtertest::TempDir dir;
            std::vector<std::string> args;
            for (const std::string& a : c.args) {
                if (a[0] != '@') {
                    args.push_back(a);
                    continue;
                }
                // The mark goes before the text of each file the case refers to, so in a two-file
                // case both readers meet it in the same run.
                for (const auto& [name, text] : c.files)
                    if (name == a.substr(1)) args.push_back(dir.write(name, mark + text));
            }
            (mark.empty() ? plain : marked) = summary(read(args));
        }
        EXPECT_EQ(marked, plain) << c.readers;
    }
    filtertest::TempDir dir;
    const auto path = dir.write("d.txt", "\xEF\xBB\xBF_Chromosomes 1 Chr1\n_TotalSnps 2 1\n");
    EXPECT_EQ(messageOf<Exception>([&] { read({"--verdalix-data", path}); }),
              filtertest::location("data", path, "line 2") +
                  "The _TotalSnps header gives the total '2', but the SNPs it lists number 1.");
}

// The split is at the first "=", so "P1=a=b" gives the value "a=b". F2 is accepted but has no
// place in the result, which holds P1, F1 and P2.
TEST(ReadData, MarkerCodeParsing) {
    EXPECT_EQ(*VerdalixInternal::parseMarkerCode({"P1=a=b", "F2=z", "F1=h", "P2=b"}), (MarkerCode{"a=b", "h", "b"}));
}

TEST(ReadData, MapFileErrorsKeepTheMapFile) {
    filtertest::TempDir dir;
    const auto data = dir.write("d.txt", "*MarkerBegin*\n#Mk s1 ;\nrs1 0 ;\nrs2 0 ;\n");
    const auto map = dir.write("m.txt", "rs1 1 1\nrs2 300 1\n");
    EXPECT_EQ(messageOf<BadNativeChrException>([&] { read({"--verdalix-data", data, "--map", map}); })
                  .rfind("An error is detected when the program reads to line 2 of the map file '" + map + "': ", 0),
              0u);
    // For the other map layout the expected location names the file without a line, although the
    // refused "Ch999" stands on the third one.
    const auto vmap = dir.write("v.txt", "_MarkerNumbers 2\n*MapBegin*\n#Marker Ch999\n");
    EXPECT_EQ(messageOf<BadVerdalixChrException>([&] { read({"--verdalix-data", data, "--verdalix-map", vmap}); })
                  .rfind("An error is detected when the program is reading the map file '" + vmap + "': ", 0),
              0u);
}
