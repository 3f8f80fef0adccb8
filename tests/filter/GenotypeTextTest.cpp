#include "filter/GenotypeText.h"

#include "filter/Exceptions.h"
#include "filter/Genotype.h"
#include "filter/TextFile.h"

#include "FilterTestUtil.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

using namespace Gwas;

namespace {

// Reads one SNP row of allele genotypes ("AG A G GA ...") through the SNP-row coding.
struct AlleleRow {
    std::vector<int> codes;      // -1 marks the exception below
    std::string error;           // message of the exception that ended the row
    std::pair<char, char> alleles{'0', '0'};
};

AlleleRow readAlleleRow(const std::string& row) {
    filtertest::TempDir dir;
    Utility::TextFile f(dir.write("row.txt", row));
    SnpRowAlleleFormGenotypeText text;
    text.startRow();
    AlleleRow out;
    try {
        for (;;) {
            out.codes.push_back(text.nextVal(f));
        }
    } catch (Exception& e) {
        // The row reader adds the position.
        e << TagSnpName("rs") << TagSubjectName("s");
        out.error = e.what();
    }
    out.alleles = text.allelePairs().back();
    return out;
}

struct AlleleCase {
    std::string row;
    std::vector<int> codes;
    std::string errorStart;  // beginning of the message that ends the row
    std::pair<char, char> alleles;
};

class AlleleCoding : public ::testing::TestWithParam<AlleleCase> {};

const std::string endOfLine = "Unable to read the genotype";

} // namespace

TEST_P(AlleleCoding, CodesAndLearnedAlleles) {
    const auto& c = GetParam();
    const auto r = readAlleleRow(c.row);
    EXPECT_EQ(r.codes, c.codes) << c.row;
    EXPECT_EQ(r.error.rfind(c.errorStart, 0), 0u) << r.error;
    EXPECT_EQ(r.alleles, c.alleles) << c.row;
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, AlleleCoding,
    ::testing::Values(
        AlleleCase{"AG A G GA", {1, 1, 1}, endOfLine, {'A', 'G'}},
        AlleleCase{"AA GG AG", {0, 2, 1}, endOfLine, {'A', 'G'}},
        AlleleCase{"GG AA", {0, 2}, endOfLine, {'G', 'A'}},
        AlleleCase{"00 0 0 A0 0G", {3, 3, 3, 3}, endOfLine, {'A', 'G'}},
        AlleleCase{"0T CC", {3, 2}, endOfLine, {'T', 'C'}},
        AlleleCase{"AA A", {0}, endOfLine, {'A', '0'}},
        AlleleCase{"AA A GT", {0}, "The genotype of SNP 'rs' of subject 's' is invalid: The allele 'GT'", {'A', '0'}},
        AlleleCase{"AGT", {}, "The genotype 'AGT' of SNP 'rs' of subject 's' is not biallelic.", {'0', '0'}},
        AlleleCase{"AG AT", {1}, "The allele 'T' of SNP 'rs' of subject 's' is unexpected. According to the "
                                 "genotypes that have been read for this SNP, the expected alleles for are A and G.",
                   {'A', 'G'}},
        AlleleCase{"AG T0", {1}, "The allele 'T'", {'A', 'G'}},
        // A heterozygote of two alleles that both differ from the one known allele
        // cannot belong to a biallelic SNP: refused, nothing learned.
        AlleleCase{"AA TC", {0}, "The allele 'C' of SNP 'rs' of subject 's' is unexpected. According to the "
                                 "genotypes that have been read for this SNP, the expected alleles for are A and T.",
                   {'A', '0'}},
        AlleleCase{"AA CA AA", {0, 1, 0}, endOfLine, {'A', 'C'}}),
    support::CaseNames([](const AlleleCase& c) { return support::Spelled(c.row); }));

TEST(AlleleCoding, WrittenTextsPutTheSmallerAlleleFirst) {
    filtertest::TempDir dir;
    Utility::TextFile f(dir.write("r.txt", "GG GA 00"));
    SnpRowAlleleFormGenotypeText text;
    text.startRow();
    for (int i = 0; i < 3; ++i) text.nextVal(f);
    EXPECT_EQ(text.valText(0, 0), "GG");
    EXPECT_EQ(text.valText(1, 0), "AG");
    EXPECT_EQ(text.valText(2, 0), "AA");
    EXPECT_EQ(text.valText(3, 0), "00");
    EXPECT_EQ(text.valText(7, 0), "");
}

TEST(AlleleCoding, SubjectRowsShareOnePairPerColumn) {
    filtertest::TempDir dir;
    Utility::TextFile f(dir.write("r.txt", "AA CT\nAG CC\n"));
    SubjectRowAlleleFormGenotypeText text;
    std::vector<int> codes;
    for (int row = 0; row < 2; ++row) {
        text.startRow();
        codes.push_back(text.nextVal(f));
        codes.push_back(text.nextVal(f));
        f.skipLine();
    }
    EXPECT_EQ(codes, (std::vector<int>{0, 1, 1, 0}));
    EXPECT_EQ(text.allelePairs(), (std::vector<std::pair<char, char>>{{'A', 'G'}, {'C', 'T'}}));
}

TEST(CodedText, TokensAndTexts) {
    filtertest::TempDir dir;
    Utility::TextFile f(dir.write("r.txt", "0 1 2 . NA N x - -- +x nanx .x"));
    NonAlleleFormGenotypeText text("0", "1", "2");
    std::vector<int> codes;
    for (int i = 0; i < 12; ++i) codes.push_back(text.nextVal(f));
    EXPECT_EQ(codes, (std::vector<int>{0, 1, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3}));
    EXPECT_THROW(text.nextVal(f), NoGenotypeException);
    // A number that is no code text, or a text that begins like one, is refused, not read
    // as missing.
    const std::string numbers = "9 3 -1 0.5 00 1e0 nan NaN -inf +Infinity 0x10 2abc .5 -.5e1";
    Utility::TextFile refused(dir.write("n.txt", numbers));
    for (int i = 0; i < 14; ++i) EXPECT_THROW(text.nextVal(refused), BadGenotypeCodeException) << i;
    EXPECT_EQ(text.valText(3, 0), ".");
    EXPECT_EQ(text.valText(4, 0), "");

    NonAlleleFormGenotypeText custom("A", "H", "B");
    Utility::TextFile g(dir.write("s.txt", "B A H - 0"));
    EXPECT_EQ(custom.nextVal(g), 2);
    EXPECT_EQ(custom.nextVal(g), 0);
    EXPECT_EQ(custom.nextVal(g), 1);
    EXPECT_EQ(custom.nextVal(g), 3);
    EXPECT_THROW(custom.nextVal(g), BadGenotypeCodeException);
    EXPECT_EQ(custom.valText(1, 5), "H");
}

TEST(GenotypeStore, PacksFourCodesPerByte) {
    const auto codes = allocGenotypeCodes(5, 2);
    EXPECT_EQ(rowBytes(5), 2u);
    codes[1 * 2 + 1] = 0x2;  // subject 1, SNP 4: the lowest bits of the row's second byte
    codes[0] = 0b11100100;   // subject 0, SNPs 0..3: codes 0, 1, 2, 3
    Genotype g(DataInternal::buildNameIdxMap({"a", "b", "c", "d", "e"}, "SNP"),
               DataInternal::buildNameIdxMap({"s0", "s1"}, "subject"), SnpLocations(5), codes);
    EXPECT_EQ(g.code(1, 4), 2);
    EXPECT_EQ(g.code(0, 0), 0);
    EXPECT_EQ(g.code(0, 1), 1);
    EXPECT_EQ(g.code(0, 2), 2);
    EXPECT_EQ(g.code(0, 3), 3);
    EXPECT_EQ(g.code(0, 4), 0);
    EXPECT_EQ(g.numSnps(), 5u);
    EXPECT_EQ(g.subjectName(1), "s1");
}

// A settled code is final: classifying the pair learns nothing, throws nothing and gives
// that code, whatever alleles the SNP learns before it. Every allele state over three
// letters and every pair over them, '0' included.
TEST(SettledCode, NeverChangedByAllelesLearnedLater) {
    const std::string letters = "0ACG";
    std::vector<std::pair<char, char>> states;  // b is learned only after a, and differs
    for (char a : letters)
        for (char b : letters)
            if ((b == '0' || (a != '0' && a != b)) && b != 'G') states.emplace_back(a, b);
    const auto classify = [](char x, char y, std::pair<char, char> state, int& code) {
        try {
            code = DataInternal::genotypeInt({x, y}, state);
        } catch (const Exception&) {
            code = -1;
        }
        return state;
    };
    int settledPairs = 0;
    for (const auto& state : states)
        for (char x : letters)
            for (char y : letters) {
                std::uint8_t settled = 0;
                int code = 0;
                const auto after = classify(x, y, state, code);
                if (!DataInternal::settledCode(x, y, state, settled)) {
                    // not settled: classifying learns or throws
                    EXPECT_TRUE(code == -1 || after != state) << x << y << " " << state.first << state.second;
                    continue;
                }
                ++settledPairs;
                for (const auto& later : states) {
                    const bool extends = (state.first == '0' || later.first == state.first) &&
                                         (state.second == '0' || later.second == state.second);
                    if (!extends) continue;
                    EXPECT_EQ(classify(x, y, later, code), later) << x << y << " " << later.first << later.second;
                    EXPECT_EQ(code, settled) << x << y << " " << later.first << later.second;
                }
            }
    EXPECT_GT(settledPairs, 20);
}
