/*
 * Checks the user-facing text of filter's exceptions and the report built from them. Exceptions
 * are made with various sets of tags attached by `<<`, and the sentence returned by `what()` is
 * compared word for word, so a change of wording has to be made here too. The later tests pass
 * exceptions to `writeErrorReport` and check how the text is split: the short message goes to the
 * error stream, the technical details to a diagnostic file or, if that cannot be written, to the
 * same stream.
 */
#include "filter/Exceptions.h"

#include "base/OutputFile.h"

#include "FilterTestUtil.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Gwas;

namespace {

// Both prefixes end in a colon and a space, because the exception's own sentence follows directly.
// The 12 must match the `TagLineNo(12)` used in the tests below.
const std::string lineLoc = "An error is detected when the program reads to line 12 of the genotype file 'g.txt': ";
const std::string fileLoc = "An error is detected when the program is reading the genotype file 'g.txt': ";

// Returning a std::string makes the assertions compare characters rather than pointers, and the
// text outlives a temporary exception.
template <class E>
std::string textOf(const E& e) {
    return e.what();
}

} // namespace

// The tags present select the prefix: none without file tags, the file form with type and name,
// and the line form once a line number is added.
TEST(ErrorLocation, FormsByTagsPresent) {
    EXPECT_EQ(textOf(FileNotOpenedException()), "Unable to open the file.");
    EXPECT_EQ(textOf(FileNotOpenedException() << TagFileType("genotype") << TagFileName("g.txt")),
              fileLoc + "Unable to open the file.");
    EXPECT_EQ(textOf(FileEmptyException() << TagFileType("genotype") << TagFileName("g.txt") << TagLineNo(12)),
              lineLoc + "The file is empty.");
}

TEST(Messages, GenotypeValueErrorsNameThePosition) {
    // Adds the position tags shared by the cases below. The parameter is generic and taken by
    // value, so each exception keeps its own type and a temporary can be passed in; tags special
    // to one case are attached before the call.
    auto at = [](auto e) {
        e << TagFileType("genotype") << TagFileName("g.txt") << TagLineNo(12) << TagSnpName("rs7")
          << TagSubjectName("S12");
        return e;
    };
    EXPECT_EQ(textOf(at(NoGenotypeException())),
              lineLoc + "Unable to read the genotype of SNP 'rs7' of subject 'S12', unexpected end-of-line is met.");
    EXPECT_EQ(textOf(at(AlleleNotACharException() << TagAlleleStr("GT"))),
              lineLoc + "The genotype of SNP 'rs7' of subject 'S12' is invalid: The allele 'GT' is not a character. "
                        "Please make sure that every allele is a character (e.g. A, C, G, T).");
    EXPECT_EQ(textOf(at(GenotypeNotBiallelicException() << TagGenoString("AGT"))),
              lineLoc + "The genotype 'AGT' of SNP 'rs7' of subject 'S12' is not biallelic.");
    // The two expected alleles appear in the order of their tags, A from the first and G from the
    // second.
    EXPECT_EQ(textOf(at(UnexpectedAlleleCharException()
                        << TagUnexpAlleleChar('T') << TagExpAlleleChar1('A') << TagExpAlleleChar2('G'))),
              lineLoc + "The allele 'T' of SNP 'rs7' of subject 'S12' is unexpected. According to the genotypes "
                        "that have been read for this SNP, the expected alleles for are A and G. Note that missing "
                        "alleles should be denoted by 0.");
}

TEST(Messages, ItemWordsFollowEachCount) {
    // The plain `auto` return type yields an exception by value. Returning the reference that `<<`
    // gives would leave it pointing at a temporary already destroyed.
    auto num = [](std::uint64_t e, std::uint64_t a) {
        return NumItemsException() << TagItemType("column") << TagItemTypePlural("columns")
                                   << TagExpectedNumItems(e) << TagActualNumItems(a);
    };
    EXPECT_EQ(textOf(num(1, 3)), "There should be 1 column, but the program actually gets 3.");
    // Zero takes the singular word just as 1 does; the plural starts at 2.
    EXPECT_EQ(textOf(num(0, 3)), "There should be 0 column, but the program actually gets 3.");
    EXPECT_EQ(textOf(num(3, 2)), "There should be 3 columns, but the program actually gets 2.");
    // With both sources attached the sentence changes form and states each count with its own
    // noun, so 3 gives "columns" while 1 gives "column" in the same message.
    EXPECT_EQ(textOf(num(3, 1) << TagExpectedItemsSrc("The _Chromosomes header")
                               << TagActualItemsSrc("the _TotalSnps header")),
              "The _Chromosomes header contains 3 columns, but the _TotalSnps header contains 1 column.");
    // No item type is attached: the word "column" comes from the exception, and only the number
    // varies.
    EXPECT_EQ(textOf(LtMinNumColsException() << TagMinNumCols(1)), "There should be at least 1 column.");
    EXPECT_EQ(textOf(LtMinNumColsException() << TagMinNumCols(2)), "There should be at least 2 columns.");
}

TEST(Messages, FixedAndOtherTexts) {
    EXPECT_EQ(textOf(BadNativeChrException() << TagChrString("256")),
              "256 is not a valid chromosome number, please make sure that every chromosome number is an unsigned "
              "integer between 0 and 255.");
    EXPECT_EQ(textOf(BadVerdalixChrException() << TagChrString("Ch256")),
              "Ch256 is not a valid chromosome number. Please make sure it's in the form of Ch[num], where [num] is "
              "a number between 0 and 255 (inclusive).");
    EXPECT_EQ(textOf(BadPhenoValException() << TagPhenoVal("NA")),
              "'NA' is not a valid phenotype value. Please make sure that every phenotype value is an integer or a "
              "floating point number. Missing values should be denoted by ., ?, - or N/A.");
    // The item is present in the actual source and absent from the expected one. The tags are
    // attached in a different order from the sentence, which does not matter.
    EXPECT_EQ(textOf(ItemInconsistentException() << TagItemType("subject") << TagItem("s9")
                                                 << TagActualItemsSrc("the phenotype data")
                                                 << TagExpectedItemsSrc("The genotype data")),
              "subject 's9' is found in the phenotype data but not in The genotype data.");
    // Here the file tags fill the sentence itself instead of producing a location prefix.
    EXPECT_EQ(textOf(FileNotCreatedException() << TagFileType("map") << TagFileName("x/m.txt")),
              "Unalbe to create the map file 'x/m.txt' to write.");
    EXPECT_EQ(textOf(InvalidMarkerCodeException() << TagMarkerCode("P1")),
              "\"P1\" is an invalid marker code. Please make sure that all the marker codes are in the form of "
              "key=value.");
    // Only the file name is attached, yet the prefix says "phenotype": this exception supplies the
    // file type itself.
    EXPECT_EQ(textOf(AllAreCovException() << TagFileName("p.txt")),
              "An error is detected when the program is reading the phenotype file 'p.txt': All the phenotypes are "
              "covariates. Notice that all the phenotypes whose names begin with # will serve as covariates, other "
              "phenotypes will serve as the one you want to analyze.");
    EXPECT_EQ(textOf(VerdalixInternal::NoChromosomesHeaderException()),
              "Before _TotalSnps there should be a _Chromosomes header.");
    EXPECT_EQ(textOf(NoHostMemoryException()), "Not enough host memory.");
    // A memory message with its cause states the amount.
    EXPECT_EQ(textOf(NoHostMemoryException() << TagMemoryUse("the genotypes of 3 SNPs of 1000000 subjects")
                                             << TagBytes(1000000)),
              "Not enough host memory: the genotypes of 3 SNPs of 1000000 subjects need 1000000 bytes.");
}

// filter's outputs report a file that cannot be made or written in its own words, with
// the file type, the path and the system's reason.
TEST(Messages, OutputsThatCannotBeMadeOrWritten) {
    filtertest::TempDir dir;
    // The folder `none` is never created, so opening a file in it fails with the system's "No such
    // file or directory".
    const std::string missing = dir.path("none/m.txt");
    EXPECT_EQ(filtertest::messageOf<FileNotCreatedException>(
                  [&] { kels::OutputFile file(missing, "map", raiseOutputFailure); }),
              "Unalbe to create the map file '" + missing + "' to write. No such file or directory.");
    // `/dev/full` can be opened, but writes to it fail for lack of space. Creation, writing and
    // commit all sit inside the callable, so the exception is caught whichever step raises it.
    EXPECT_EQ(filtertest::messageOf<FileNotWrittenException>([] {
                  kels::OutputFile file("/dev/full", "genotype", raiseOutputFailure);
                  file.stream() << "#Ind\trs1\n";
                  file.commit();
              }),
              "Unable to write the genotype file '/dev/full'. No space left on device.");
}

TEST(What, EachExceptionKeepsItsOwnText) {
    const auto a = SnpNotFoundException() << TagSnpName("rs1");
    const auto b = SnpNotFoundException() << TagSnpName("rs2");
    // The raw pointers are kept across the call to `b.what()` on purpose. If the text lived in a
    // buffer shared between exceptions, `first` would then read 'rs2'.
    const char* first = a.what();
    const char* again = a.what();
    EXPECT_STREQ(b.what(), "SNP 'rs2' is not found in the data.");
    EXPECT_STREQ(first, "SNP 'rs1' is not found in the data.");
    EXPECT_STREQ(again, first);
}

TEST(What, MissingTagFallsBackOnTheTypeName) {
    // The message cannot be completed without its item type, so `what()` has to return something
    // that still identifies the exception instead of failing.
    const NoItemException e;  // no item type attached
    EXPECT_NE(std::string(e.what()).find("NoItemException"), std::string::npos);
}

TEST(ErrorReport, MessageOnErrorStreamDetailsInFile) {
    filtertest::TempDir dir;
    std::ostringstream err;
    try {
        // The macro records where the throw happens, which is why this source file's name can be
        // looked for in the diagnostic file below.
        GWAS_THROW(FileNotOpenedException() << TagFileType("genotype") << TagFileName("g.txt"));
    } catch (const boost::exception& e) {
        // The exception arrives as its boost base class, so the report has to recover the specific
        // message from that. The result is 1.
        EXPECT_EQ(writeErrorReport(e, err, dir.path("diagnostic.txt")), 1);
    }
    // The path passed in lies in the scratch folder, but the message shows just the file name.
    EXPECT_EQ(err.str(), fileLoc + "Unable to open the file.\nPlease see 'diagnostic.txt' for more technical details.\n");
    const std::string diag = dir.read("diagnostic.txt");
    EXPECT_NE(diag.find("FileNotOpenedException"), std::string::npos);
    EXPECT_NE(diag.find("g.txt"), std::string::npos);
    EXPECT_NE(diag.find("ExceptionsTest.cpp"), std::string::npos);  // the throw location
}

TEST(ErrorReport, DetailsGoToTheErrorStreamWhenTheFileCannotBeWritten) {
    filtertest::TempDir dir;
    std::ostringstream err;
    // This exception is never thrown; the report needs only the object and its tags.
    const auto e = SnpNotFoundException() << TagSnpName("rs1");
    writeErrorReport(e, err, dir.path("no/such/folder/diagnostic.txt"));
    // Searching backwards from position 0 can match only at the start, so this is a "starts with"
    // test. The technical details that follow vary and are not compared in full.
    EXPECT_EQ(err.str().rfind("SNP 'rs1' is not found in the data.\nUnable to write 'diagnostic.txt'. Print the "
                              "technical details here: \n",
                              0),
              0u);
    EXPECT_NE(err.str().find("SnpNotFoundException"), std::string::npos);
}

TEST(ErrorReport, ForeignErrorsGetTheGeneralMessage) {
    filtertest::TempDir dir;
    std::ostringstream err;
    try {
        // `boost::throw_exception` wraps the standard error in a type that also derives from
        // `boost::exception`; with a plain `throw` the handler below would not catch it.
        boost::throw_exception(std::runtime_error("library text"));
    } catch (const boost::exception& e) {
        writeErrorReport(e, err, dir.path("diagnostic.txt"));
    }
    // The library's own text is kept off the error stream and appears only in the diagnostic file.
    EXPECT_EQ(err.str(), "An error has occurred.\nPlease see 'diagnostic.txt' for more technical details.\n");
    EXPECT_NE(dir.read("diagnostic.txt").find("library text"), std::string::npos);
}
