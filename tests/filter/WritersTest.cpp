/*
 * Checks the text that the writers make from a genotype, a SNP mask and phenotypes, collected in
 * string streams and compared with literals. genotypeAt builds a small packed genotype and allOf a
 * mask that keeps all its SNPs; dataWithPhenotypes adds phenotypes, code texts and header lines
 * for the data file tests. The mask is passed apart from the genotype, so a test leaves SNPs out
 * by resetting bits and the genotype itself stays as built. One map also goes through a file and
 * back through its factory, to show that reader and writer agree.
 */
#include "filter/Writers.h"

#include "filter/Exceptions.h"
#include "filter/GenotypeFactory.h"
#include "filter/Progress.h"
#include "filter/TextFile.h"

#include "FilterTestUtil.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Gwas;

namespace {

// A genotype of the given chromosomes and positions, two subjects, codes 0..3 cycling.
std::shared_ptr<Genotype> genotypeAt(const std::vector<std::pair<int, unsigned>>& at) {
    std::vector<std::string> snps;
    for (std::size_t i = 0; i < at.size(); ++i) snps.push_back("rs" + std::to_string(i + 1));
    SnpLocations loc(at.size());
    for (std::size_t i = 0; i < at.size(); ++i) {
        // The chromosome is stored in one byte, so a number given to this helper must lie in
        // 0..255.
        loc.chrs[i] = static_cast<std::uint8_t>(at[i].first);
        loc.bps[i] = at[i].second;
    }
    auto codes = allocGenotypeCodes(at.size(), 2);
    // Four 2-bit codes share a byte, the first in the lowest bits: SNPs 0 to 3 give 0, 1<<2, 2<<4
    // and 3<<6, together 0xE4, and SNP 4 starts the next byte with 0. Only the first subject's
    // codes are set here; the second subject's begin at a later byte and stay 0, which the
    // expected texts for s2 rely on.
    for (std::size_t i = 0; i < at.size(); ++i) codes[i / 4] |= static_cast<std::uint8_t>((i % 4) << (2 * (i % 4)));
    return std::make_shared<Genotype>(DataInternal::buildNameIdxMap(snps, "SNP"),
                                      DataInternal::buildNameIdxMap({"s1", "s2"}, "subject"), loc, codes);
}

// The mask must be as long as the genotype has SNPs. It starts with no bit set, which
// NoSnpSelected uses as it is, so set() is what selects them.
SnpMask allOf(const Genotype& g) {
    SnpMask m(g.numSnps());
    m.set();
    return m;
}

} // namespace

// Each run of neighbouring SNPs on one chromosome becomes a column, and the longest run gives the
// number of rows. Here the runs have 3 and 2 SNPs, so the third row has no position for Ch2 and is
// filled with blanks, which keeps the column in place.
TEST(MapWriters, RunsOfChromosomesAndPadding) {
    const auto g = genotypeAt({{1, 100}, {1, 200}, {1, 300}, {2, 50}, {2, 60}});
    std::ostringstream verdalix, native;
    writeVerdalixMapFile(*g, allOf(*g), verdalix);
    EXPECT_EQ(verdalix.str(),
              "_DistanceUnit\tbp\n_Chromosomes\t2\n_MarkerNumbers\t3\t2\n\n*MapBegin*\n#Marker\tCh1\tCh2\n"
              "1\t100\t50\n2\t200\t60\n3\t300\t     \n*MapEnd*\n");
    writeNativeMapFile(*g, allOf(*g), native);
    EXPECT_EQ(native.str(), "rs1\t1\t100\nrs2\t1\t200\nrs3\t1\t300\nrs4\t2\t50\nrs5\t2\t60\n");
}

// A chromosome that comes back after another one is a new run and is not merged with its first.
// Without the fourth SNP the runs are 1, 2, 1 with one SNP each, hence three columns, two of them
// headed Ch1.
TEST(MapWriters, SplitChromosomeRoundTrip) {
    filtertest::TempDir dir;
    const auto g = genotypeAt({{1, 10}, {2, 20}, {1, 30}, {1, 40}});
    SnpMask kept = allOf(*g);
    kept.reset(3);
    std::ostringstream map;
    writeVerdalixMapFile(*g, kept, map);
    dir.write("v.map", map.str());
    EXPECT_EQ(map.str(),
              "_DistanceUnit\tbp\n_Chromosomes\t3\n_MarkerNumbers\t1\t1\t1\n\n*MapBegin*\n#Marker\tCh1\tCh2\tCh1\n"
              "1\t10\t20\t30\n*MapEnd*\n");
    std::ostringstream headers;
    writeChromosomeHeaders(headers, *g, kept);
    EXPECT_EQ(headers.str(), "_Chromosomes\t3\tChr1\tChr2\tChr1\n_TotalSnps\t3\t1\t1\t1\n");
    // Read back: the written map lays three SNPs on the same chromosomes and positions.
    const auto snps = DataInternal::buildNameIdxMap({"a", "b", "c"}, "SNP");
    // The map holds running numbers and no SNP names, so places are given by order, column after
    // column: a gets 1:10, b 2:20 and c 1:30. Since only the last SNP was dropped, index i means
    // the same SNP on both sides of the comparison.
    const auto loc = VerdalixSnpLocationsFactory(dir.path("v.map")).create(*snps);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(loc.chrs[i], g->locations().chrs[i]);
        EXPECT_EQ(loc.bps[i], g->locations().bps[i]);
    }
}

// An empty selection still gives a heading line, and subject rows keep their names, so the output
// remains a table. The flag passed as true ends each line with a tab and a semicolon. The
// chromosome headers are left out entirely instead of being written with a count of 0.
TEST(GenotypeWriters, NoSnpSelected) {
    const auto g = genotypeAt({{1, 1}, {1, 2}});
    const SnpMask none(2);
    std::ostringstream subjectRows, snpRows, headers;
    writeSubjectRowGenotypes(NonAlleleFormGenotypeText("0", "1", "2"), *g, none, false, subjectRows);
    EXPECT_EQ(subjectRows.str(), "#Ind\ns1\ns2\n");
    auto mk = NonAlleleFormGenotypeText("0", "1", "2");
    mk.subjectRows = false;
    writeGenotypeBody(mk, *g, none, true, snpRows);
    EXPECT_EQ(snpRows.str(), "#Mk\ts1\ts2\t;\n");
    writeChromosomeHeaders(headers, *g, none);
    EXPECT_EQ(headers.str(), "");
}

// Lines are made from each code's text in slots of a fixed width: texts of one
// character, of exactly a slot's room and longer, in both layouts, a SNP left out.
TEST(GenotypeWriters, CodeTextsOfAnyLength) {
    const auto g = genotypeAt({{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}});  // s1: 0 1 2 . 0, s2: 0 0 0 0 0
    SnpMask kept = allOf(*g);
    // This drops rs3, the one SNP with code 2, so the third text of each case must not appear in
    // the output. Code 3, at rs4, is written as a dot whatever the texts are.
    kept.reset(2);
    const struct {
        std::array<std::string, 3> codes;
        std::string subjectRows, snpRows;
    } cases[] = {
        {{"0", "1", "2"}, "#Ind\trs1\trs2\trs4\trs5\ns1\t0\t1\t.\t0\ns2\t0\t0\t0\t0\n",
         "#Mk\ts1\ts2\nrs1\t0\t0\nrs2\t1\t0\nrs4\t.\t0\nrs5\t0\t0\n"},
        {{"AAAAAA", "HHHHHHH", "B"}, "#Ind\trs1\trs2\trs4\trs5\ns1\tAAAAAA\tHHHHHHH\t.\tAAAAAA\n"
                                   "s2\tAAAAAA\tAAAAAA\tAAAAAA\tAAAAAA\n",
         "#Mk\ts1\ts2\nrs1\tAAAAAA\tAAAAAA\nrs2\tHHHHHHH\tAAAAAA\nrs4\t.\tAAAAAA\nrs5\tAAAAAA\tAAAAAA\n"},
        {{"P1-homozygous", "het", "P2-homozygous"},
         "#Ind\trs1\trs2\trs4\trs5\ns1\tP1-homozygous\thet\t.\tP1-homozygous\n"
         "s2\tP1-homozygous\tP1-homozygous\tP1-homozygous\tP1-homozygous\n",
         "#Mk\ts1\ts2\nrs1\tP1-homozygous\tP1-homozygous\nrs2\thet\tP1-homozygous\nrs4\t.\tP1-homozygous\n"
         "rs5\tP1-homozygous\tP1-homozygous\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codes[0]);
        NonAlleleFormGenotypeText text(c.codes[0], c.codes[1], c.codes[2]);
        std::ostringstream subjectRows, snpRows;
        writeGenotypeBody(text, *g, kept, false, subjectRows);
        EXPECT_EQ(subjectRows.str(), c.subjectRows);
        // The same object serves both layouts: writeGenotypeBody looks at this flag, which is true
        // after construction, to choose between a line per subject and a line per SNP.
        text.subjectRows = false;
        writeGenotypeBody(text, *g, kept, false, snpRows);
        EXPECT_EQ(snpRows.str(), c.snpRows);
    }
}

TEST(PhenoValueText, ShortestTextThatReadsBack) {
    EXPECT_EQ(phenoValueText(2.5f), "2.5");
    EXPECT_EQ(phenoValueText(100.0f), "100");
    EXPECT_EQ(phenoValueText(0.1234567f), "0.1234567");
    // Seven digits must survive without an exponent; a stream's default of six significant digits
    // would give 1.23457e+06.
    EXPECT_EQ(phenoValueText(1234567.0f), "1234567");
    EXPECT_EQ(phenoValueText(-0.5f), "-0.5");
    // These are compared as floats, not as text, so the notation is left open. 16777217 has no
    // float of its own and is already 16777216 in the literal, so it is that value which must come
    // back.
    for (const float v : {0.1f, 1e-7f, 3.4e38f, 16777217.0f, 0.30000001f}) {
        const std::string t = phenoValueText(v);
        EXPECT_EQ(std::stof(t), v) << t;
    }
}

namespace {

Data dataWithPhenotypes(const filtertest::TempDir& dir) {
    Data data;
    data.genotype = genotypeAt({{3, 0}, {4, 0}});
    auto coded = std::make_shared<NonAlleleFormGenotypeText>("A", "H", "B");
    coded->subjectRows = false;
    data.genotypeText = coded;
    // The column marked with # is the covariate and t the trait; the dot is a missing value, which
    // the trait section writes as a dot again. The subject names must be those of genotypeAt.
    data.phenotypes = PhenotypeFactory::createByNative(dir.write("p.txt", "id #c t\ns1 1 2.5\ns2 . 1234567\n"));
    data.numCovariates = orderPhenotypes(data.phenotypes);
    data.headers = {"_Organism\tmaize"};
    // One pair for each chromosome with its number of SNPs, in step with the genotype above.
    data.chrsHeaders = {{3, 1}, {4, 1}};
    data.markerCode = std::make_shared<const MarkerCode>(MarkerCode{"A", "H", "B"});
    return data;
}

} // namespace

// The header has what the mapping program needs and filter knows (a heterozygote
// suggests HET for the population type, which only the user knows: a line for the user
// to confirm), the covariate is a cofactor column.
TEST(DataWriters, HeaderTraitBodyAndMarkerBody) {
    filtertest::TempDir dir;
    const Data data = dataWithPhenotypes(dir);
    std::ostringstream dataFile, traitFile;
    writeVerdalixDataFile(data, allOf(*data.genotype), dataFile);
    const std::string header = "_Organism\tmaize\n#_Population\tHET\n_Chromosomes\t2\tChr3\tChr4\n_TotalSnps\t2\t1\t1\n"
                               "_Genotypes\t2\n_Observations\t2\n_TotalMarker\t2\n"
                               "_MarkerCode\tP1=A\tF1=H\tP2=B\n_TraitNumber\t1\n_Cofactors\tyes\t1\n"
                               "_Environments\tno\n_Replications\tno\n\n"
                               "*TraitBegin*\n#c\tSubjectId\tt\t;\n1\ts1\t2.5\t;\n.\ts2\t1234567\t;\n*TraitEnd*\n";
    EXPECT_EQ(dataFile.str(), header + "\n*MarkerBegin*\n#Mk\ts1\ts2\t;\nrs1\tA\tA\t;\nrs2\tH\tA\t;\n*MarkerEnd*\n");
    // The trait file is the data file without its marker section, so one expected text serves for
    // both.
    writeVerdalixTraitFile(data, allOf(*data.genotype), traitFile);
    EXPECT_EQ(traitFile.str(), header);
}

// Lines of an input data file that name what the writer works out (in any letter case,
// as the mapping program reads keywords) are not copied; a population line is, and then
// no suggestion is written.
TEST(DataWriters, KeptHeaderLinesDoNotRepeatWhatTheWriterWorksOut) {
    filtertest::TempDir dir;
    Data data = dataWithPhenotypes(dir);
    // Of these ten lines only the population and the organism survive, in their order and ahead of
    // the computed lines; the stale values, such as 99 genotypes, must not get through.
    data.headers = {"_Population\tRIL", "_genotypes\t99", "_TOTALMARKER\t7", "_Environments\tyes",
                    "_Replications\tyes\tB", "_Observations\t3", "_Cofactors\tno", "_markercode\tP1=X\tP2=Y",
                    "_traitnumber\t5", "_Organism\tmaize"};
    // With no chromosome entries the _Chromosomes and _TotalSnps lines are left out, although the
    // genotype still lies on chromosomes 3 and 4.
    data.chrsHeaders.clear();
    std::ostringstream out;
    writeDataHeader(out, data, allOf(*data.genotype));
    EXPECT_EQ(out.str(), "_Population\tRIL\n_Organism\tmaize\n_Genotypes\t2\n_Observations\t2\n_TotalMarker\t2\n"
                         "_MarkerCode\tP1=A\tF1=H\tP2=B\n_TraitNumber\t1\n_Cofactors\tyes\t1\n"
                         "_Environments\tno\n_Replications\tno\n\n");
    data.headers = {"#_Population\tHOM"};  // a suggestion read back stays as it is
    std::ostringstream again;
    writeDataHeader(again, data, allOf(*data.genotype));
    // Searching backwards from position 0 can match only at the very start. With _Genotypes
    // directly after the kept line, no HET suggestion has been added, even though the data have a
    // heterozygote.
    EXPECT_EQ(again.str().rfind("#_Population\tHOM\n_Genotypes", 0), 0u);
}

// The mapping program reads one character per genotype: allele pairs and longer codes are
// written as the codes 0, 1 and 2, in the layout that was read; single characters stay.
TEST(DataWriters, MarkerBodyInTheSymbolsTheMappingProgramReads) {
    struct Case {
        GenotypeTextPtr text;
        MarkerCode codes;
        bool subjectRows;
    };
    auto coded = [](std::string a, std::string b, std::string c, bool rows) {
        auto t = std::make_shared<NonAlleleFormGenotypeText>(std::move(a), std::move(b), std::move(c));
        t->subjectRows = rows;
        return t;
    };
    // AA, AB and BB fail for their length. The codes a, b, a are single characters, but both
    // homozygotes would read alike, so they are replaced too.
    const std::vector<Case> cases = {
        {std::make_shared<SnpRowAlleleFormGenotypeText>(), {"0", "1", "2"}, false},
        {std::make_shared<SubjectRowAlleleFormGenotypeText>(), {"0", "1", "2"}, true},
        {coded("A", "H", "B", false), {"A", "H", "B"}, false},
        {coded("AA", "AB", "BB", true), {"0", "1", "2"}, true},
        {coded("a", "b", "a", false), {"0", "1", "2"}, false},  // not distinct
        {coded("0", "1", "2", true), {"0", "1", "2"}, true},
    };
    for (const auto& c : cases) {
        const auto body = mapperGenotypeText(*c.text);
        EXPECT_EQ(body->codeTexts(), c.codes) << c.codes[0];
        EXPECT_EQ(body->subjectRows, c.subjectRows) << c.codes[0];
    }
}

TEST(DataWriters, MarkerCodeNamesTheTextsTheBodyIsWrittenWith) {
    filtertest::TempDir dir;
    Data data = dataWithPhenotypes(dir);
    // The marker code in data still says A, H, B; the header must follow the texts the body uses,
    // or the mapping program could not match the symbols.
    data.genotypeText = std::make_shared<NonAlleleFormGenotypeText>("0", "1", "2");  // "out-geno-as-num"
    std::ostringstream out;
    writeDataHeader(out, data, allOf(*data.genotype));
    EXPECT_NE(out.str().find("_MarkerCode\tP1=0\tF1=1\tP2=2\n"), std::string::npos);
}

// Without phenotypes the observation, trait number and cofactor lines and the whole trait section
// are missing. The only SNP has code 0 for both subjects, so the suggested population is HOM.
TEST(DataWriters, WithoutPhenotypes) {
    Data data;
    data.genotype = genotypeAt({{0, 0}});
    data.genotypeText = std::make_shared<NonAlleleFormGenotypeText>("0", "1", "2");
    std::ostringstream out;
    writeVerdalixDataFile(data, allOf(*data.genotype), out);
    EXPECT_EQ(out.str(), "#_Population\tHOM\n_Genotypes\t2\n_TotalMarker\t1\n_MarkerCode\tP1=0\tF1=1\tP2=2\n"
                                 "_Environments\tno\n_Replications\tno\n\n\n"
                                 "*MarkerBegin*\n#Ind\trs1\t;\ns1\t0\t;\ns2\t0\t;\n*MarkerEnd*\n");
}
