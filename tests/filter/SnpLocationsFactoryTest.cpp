/*
 * Checks the sources of SNP locations: zeros by default, a native map matched by name, a sectioned
 * map whose positions are laid out by column, and chromosome headers that give SNP counts without
 * positions. Each factory's create() takes the genotype's SNP names and returns chromosomes and
 * base-pair positions indexed in the same order. The native map can therefore list SNPs in any
 * order, while the column and header forms depend on the genotype's own order and on matching
 * totals. The error tables check the exact message, including the file and line where one applies.
 */
#include "filter/SnpLocationsFactory.h"

#include "filter/Exceptions.h"
#include "filter/VerdalixMap.h"

#include "FilterTestUtil.h"
#include "support/CaseName.h"

#include <boost/program_options.hpp>

#include <gtest/gtest.h>

using namespace Gwas;
using filtertest::messageOf;

namespace {

// Builds rs1 to rsn, so the index of a SNP is its number less one.
NameIdxMapPtr snpMap(std::size_t n) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i) names.push_back("rs" + std::to_string(i + 1));
    return DataInternal::buildNameIdxMap(names, "SNP");
}

// Pairs chromosome with position for the first n SNPs, so a whole layout can be compared in one
// expectation.
std::vector<std::pair<unsigned, unsigned>> locations(const SnpLocations& loc, std::size_t n) {
    std::vector<std::pair<unsigned, unsigned>> out;
    for (std::size_t i = 0; i < n; ++i) out.emplace_back(loc.chrs[i], loc.bps[i]);
    return out;
}

using Locs = std::vector<std::pair<unsigned, unsigned>>;

} // namespace

TEST(DefaultLocations, ChromosomeAndPositionZero) {
    EXPECT_EQ(locations(DefaultSnpLocationsFactory().create(*snpMap(3)), 3), (Locs{{0, 0}, {0, 0}, {0, 0}}));
}

TEST(NativeMap, MatchesSnpsByName) {
    filtertest::TempDir dir;
    // The file lists rs3 first, but the result must follow the genotype: rs1, rs2, rs3. The row of
    // rs2 holds the largest accepted values, 255 and 2^32 - 1.
    const auto path = dir.write("m.txt", "\nrs3 2 300\n\nrs1 1 100\nrs2 255 4294967295\n");
    EXPECT_EQ(locations(NativeSnpLocationsFactory(path).create(*snpMap(3)), 3),
              (Locs{{1, 100}, {255, 4294967295u}, {2, 300}}));
}

namespace {
struct MapErrorCase {
    std::string content;
    std::string message;  // "{}" stands for the map file's name
    std::string where;    // "line N" or empty
    const char* name = nullptr;  // where the message and the line do not tell the case
};
// Test names must be unique within a suite, so a case has its own name where message and line are
// the same as in another case.
const auto kMapErrorNames = support::CaseNames([](const MapErrorCase& c) {
    return c.name ? std::string(c.name) : support::Label(support::Words(c.message), c.where);
});

// Reads a map of the given kind for a genotype of n SNPs and returns the error message.
template <class Factory>
void expectMapError(const MapErrorCase& c, std::size_t n) {
    filtertest::TempDir dir;
    const auto path = dir.write("m.txt", c.content);
    // Catching the common base type lets one helper serve each kind of error. The expected text is
    // the location prefix followed by the message with the path put in for "{}"; an empty where
    // gives a prefix without a line.
    EXPECT_EQ(messageOf<Exception>([&] { Factory(path).create(*snpMap(n)); }),
              filtertest::location("map", path, c.where) + filtertest::withPath(c.message, path));
}

class NativeMapErrors : public ::testing::TestWithParam<MapErrorCase> {};
class VerdalixMapErrors : public ::testing::TestWithParam<MapErrorCase> {};
} // namespace

// The genotype holds rs1 and rs2, so a map needs exactly these two names to get past the
// comparison.
TEST_P(NativeMapErrors, Table) { expectMapError<NativeSnpLocationsFactory>(GetParam(), 2); }

INSTANTIATE_TEST_SUITE_P(
    Native, NativeMapErrors,
    ::testing::Values(
        MapErrorCase{"", "No SNP is read.", "line 1"},
        MapErrorCase{"rs1 1 1\nrs1 1 2\n", "The SNP 'rs1' is duplicated. (lines 1 and 2)", "line 2"},
        MapErrorCase{"rs1 1 1\n",
                     "The genotype data contains 2 SNPs, but the map file '{}' contains 1 SNP.", ""},
        MapErrorCase{"rs1 1 1\nrs9 1 2\n", "SNP 'rs9' is found in the map file '{}' but not in The genotype data.",
                     ""},
        MapErrorCase{"rs1 1 1\nrs2 1 2 x\n", "There should be 3 columns, but the program actually gets 4.", "line 2"},
        MapErrorCase{"rs1 256 1\nrs2 1 2\n",
                     "256 is not a valid chromosome number, please make sure that every chromosome number is an "
                     "unsigned integer between 0 and 255.",
                     "line 1"},
        MapErrorCase{"rs1 -1 1\nrs2 1 2\n",
                     "-1 is not a valid chromosome number, please make sure that every chromosome number is an "
                     "unsigned integer between 0 and 255.",
                     "line 1"},
        MapErrorCase{"rs1 1 1\nrs2 1 -20\n",
                     "-20 is not a valid physical location of SNP, please make sure that every physical location is "
                     "an unsigned integer indicating the base-pair location",
                     "line 2"},
        MapErrorCase{"rs1 1 1\n\nrs2 1 4294967296\n",
                     "4294967296 is not a valid physical location of SNP, please make sure that every physical "
                     "location is an unsigned integer indicating the base-pair location",
                     "line 3"}),
    kMapErrorNames);

TEST(VerdalixMap, LaysSnpsOnColumnsInOrder) {
    filtertest::TempDir dir;
    // The numbers 3, 1, 0 and 2 belong to Ch1, Ch255, Ch0 and Ch7. A row holds positions just for
    // chromosomes that still need SNPs: the first gives 100, 50 and 7, skipping Ch0; in the second
    // Ch255 is full, so 70 belongs to Ch7; in the third just Ch1 is left and the extra tokens are
    // ignored. The earlier _MarkerNumbers line without numbers does no harm.
    const auto path = dir.write("m.txt",
                                "_DistanceUnit bp\n_Chromosomes 2\n_MarkerNumbers\n_MarkerNumbers 3 1 0 2\n\n"
                                "junk\n*MapBegin* x\n#Marker Ch1 Ch255 Ch0 Ch7\n1 100 50 7\n2 200     70\n"
                                "3 300 extra tokens\n*MapEnd*\n");
    // SNPs are handed out chromosome by chromosome, not row by row: rs1 to rs3 go to Ch1, rs4 to
    // Ch255, and rs5 and rs6 to Ch7.
    EXPECT_EQ(locations(VerdalixSnpLocationsFactory(path).create(*snpMap(6)), 6),
              (Locs{{1, 100}, {1, 200}, {1, 300}, {255, 50}, {7, 7}, {7, 70}}));
}

// The genotype has three SNPs, so marker numbers must add up to three before the map region is
// looked at.
TEST_P(VerdalixMapErrors, Table) { expectMapError<VerdalixSnpLocationsFactory>(GetParam(), 3); }

// The total 2 + 2 = 4 is refused at the _MarkerNumbers line itself. The #Marker line needs one
// column more than there are marker numbers, so two chromosomes need three. A row must supply a
// position for each chromosome still being filled, which is why "1 10" fails for chromosome 9. An
// early *MapEnd* is read as a row with too few columns, since SNPs are still awaited.
INSTANTIATE_TEST_SUITE_P(
    Verdalix, VerdalixMapErrors,
    ::testing::Values(
        MapErrorCase{"_Chromosomes 1\n",
                     "Please make sure that there's a line beginning with _MarkerNumbers. Following _MarkerNumbers, "
                     "there should be a series of positive integers in that line indicating the number of markers in "
                     "each chromosome",
                     ""},
        MapErrorCase{"_MarkerNumbers 2 -1\n",
                     "-1 is not a valid number of markers, please make sure that it is an unsigned integer.", "line 1"},
        MapErrorCase{"\n_MarkerNumbers 2 2\n",
                     "The genotype data contains 3 SNPs, but the map file '{}' contains 4 SNPs.", "line 2"},
        MapErrorCase{"_MarkerNumbers 3\n#Marker Ch1\n1 5\n",
                     "Please make sure there's a *MapBegin*...*MapEnd* region following the _MarkerNumbers line", ""},
        MapErrorCase{"_MarkerNumbers 2 1\n*MapBegin*\n#Marker Ch1\n",
                     "There should be 3 columns, but the program actually gets 2.", "line 3"},
        MapErrorCase{"_MarkerNumbers 3\n*MapBegin*\n",
                     "The file is incomplete. Unexpected end-of-file is reached.", "line 3"},
        MapErrorCase{"_MarkerNumbers 3\n*MapBegin*\n#Marker Ch256\n",
                     "Ch256 is not a valid chromosome number. Please make sure it's in the form of Ch[num], where "
                     "[num] is a number between 0 and 255 (inclusive).",
                     ""},
        MapErrorCase{"_MarkerNumbers 3\n*MapBegin*\n#Marker Chr1\n",
                     "Chr1 is not a valid chromosome number. Please make sure it's in the form of Ch[num], where "
                     "[num] is a number between 0 and 255 (inclusive).",
                     ""},
        MapErrorCase{"_MarkerNumbers 3\n*MapBegin*\n#Marker Ch\n",
                     "Ch is not a valid chromosome number. Please make sure it's in the form of Ch[num], where "
                     "[num] is a number between 0 and 255 (inclusive).",
                     ""},
        MapErrorCase{"_MarkerNumbers 2 1\n*MapBegin*\n#Marker Ch1 Ch9\n1 10 20\n2\n",
                     "There should be at least 2 columns.", "line 5", "row_without_position"},
        MapErrorCase{"_MarkerNumbers 2 1\n*MapBegin*\n#Marker Ch1 Ch9\n1 10\n",
                     "The physical position of the next SNP on chromosome 9 is missing.", "line 4"},
        MapErrorCase{"_MarkerNumbers 3\n*MapBegin*\n#Marker Ch1\n1 10\n*MapEnd*\n",
                     "There should be at least 2 columns.", "line 5", "map_end_before_the_last_snp"},
        MapErrorCase{"_MarkerNumbers 3\n*MapBegin*\n#Marker Ch1\n1 10\n2 x\n",
                     "x is not a valid physical location of SNP, please make sure that every physical location is an "
                     "unsigned integer indicating the base-pair location",
                     "line 5"}),
    kMapErrorNames);

TEST(ChromosomeHeaders, ParseAndLayOut) {
    using namespace VerdalixInternal;
    // The first token gives the number of chromosomes that follow. Their SNP counts stay 0 until
    // fillTotalSnps sets them.
    auto headers = readChromosomes({"2", "Chr1", "Chr255"});
    EXPECT_EQ(headers, (ChrsHeaders{{1, 0}, {255, 0}}));
    // The first number is not assigned to a chromosome; the following 2 and 0 go to chromosomes 1
    // and 255 in header order.
    fillTotalSnps(headers, {"2", "2", "0"});
    EXPECT_EQ(headers, (ChrsHeaders{{1, 2}, {255, 0}}));
    // Puts the empty chromosome 255 in the middle. It must be passed over, so rs1 and rs2 land on
    // chromosome 1 and rs3 on 4, with position 0 because the headers carry none.
    headers.push_back({4, 1});
    EXPECT_EQ(locations(ChrsHeadersSnpLocationsFactory(headers).create(*snpMap(3)), 3), (Locs{{1, 0}, {1, 0}, {4, 0}}));
    EXPECT_EQ(messageOf<NumItemsException>([&] { ChrsHeadersSnpLocationsFactory(headers).create(*snpMap(4)); }),
              "The genotype data contains 4 SNPs, but the _TotalSnps header contains 3 SNPs.");
}

TEST(ChromosomeHeaders, Errors) {
    using namespace VerdalixInternal;
    // The different header errors share one fixed text, taken here from a default-constructed
    // exception.
    const std::string invalid = ChrsHeadersException().what();
    // One chromosome is announced but none follows.
    EXPECT_EQ(messageOf<ChrsHeadersException>([] { readChromosomes({"1"}); }), invalid);
    // The count is right, but the entries lack the "Chr" prefix.
    EXPECT_EQ(messageOf<ChrsHeadersException>([] { readChromosomes({"2", "1", "2"}); }), invalid);
    EXPECT_EQ(messageOf<ChrsHeadersException>([] { readChromosomes({"1", "Chr256"}); }), invalid);
    // "Ch1" is the spelling of the map file's #Marker line; this header requires "Chr1".
    EXPECT_EQ(messageOf<ChrsHeadersException>([] { readChromosomes({"1", "Ch1"}); }), invalid);
    ChrsHeaders none;
    // The counts have nothing to attach to, so the order of the two headers is enforced.
    EXPECT_EQ(messageOf<NoChromosomesHeaderException>([&] { fillTotalSnps(none, {"1", "1"}); }),
              "Before _TotalSnps there should be a _Chromosomes header.");
    ChrsHeaders two{{1, 0}, {2, 0}};
    // The leading number counts as a column on both sides: two chromosomes make three columns,
    // against the two given.
    EXPECT_EQ(messageOf<NumItemsException>([&] { fillTotalSnps(two, {"3", "3"}); }),
              "The _Chromosomes header contains 3 columns, but the _TotalSnps header contains 2 columns.");
    // The number of columns fits here, so the check gets as far as the negative count.
    EXPECT_EQ(messageOf<BadNumMarkersException>([&] { fillTotalSnps(two, {"3", "1", "-2"}); }),
              "-2 is not a valid number of markers, please make sure that it is an unsigned integer.");
}

TEST(CreateSnpLocationsFactory, NativeMapWins) {
    namespace po = boost::program_options;
    po::options_description d;
    d.add_options()("map", po::value<std::string>())("verdalix-map", po::value<std::string>());
    auto make = [&](std::vector<const char*> args) {
        // Stands for the program name, which parse_command_line skips.
        args.insert(args.begin(), "filter");
        po::variables_map vm;
        po::store(po::parse_command_line(static_cast<int>(args.size()), args.data(), d), vm);
        return createSnpLocationsFactory(vm);
    };
    // With both options present the native map takes precedence. The tests look just at the class
    // chosen; create() is not called, so no map file is needed.
    EXPECT_TRUE(dynamic_cast<const NativeSnpLocationsFactory*>(make({"--map", "a", "--verdalix-map", "b"}).get()));
    EXPECT_TRUE(dynamic_cast<const VerdalixSnpLocationsFactory*>(make({"--verdalix-map", "b"}).get()));
    EXPECT_TRUE(dynamic_cast<const DefaultSnpLocationsFactory*>(make({}).get()));
}
