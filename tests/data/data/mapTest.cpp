/*
 * Writes or picks small map files, reads them into a TestData with read_map and checks the
 * chromosome counts, distances, unit, map function and short chromosome names that the reader
 * leaves in its fields. Where the algorithm matters, the settings of a ReadScope (1 for SNP, 0 for
 * marker intervals) are handed over before the map is read. The short-name cases skip the files:
 * they fill the name fields directly and call short_chr_names.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/ReadScope.h"
#include "data/TestData.h"
#include "support/ErrorText.h"
#include "support/CaseName.h"
#include "base/BuildFamily.h"

TEST(ReadMap, FillsTheMapAndTheMapFunction) {
    TestData d(0, 5, {0});
    d.read_map(KELS_FIXTURES "/native_map_ragged.map");
    EXPECT_EQ(d.Input_flags().map_func, 2);
    EXPECT_EQ(d.Chr_num(), 3);
    EXPECT_EQ(d.Mk_num_chr(2), 3);
    EXPECT_EQ(d._unit, "M");
    EXPECT_EQ(d._map_func_txt, "K");
    EXPECT_DOUBLE_EQ(d.Intv_len(0, 1), 12.5);
    EXPECT_EQ(d.Chr_short_name(0), "1");
    EXPECT_EQ(d.Chr_short_name(1), "X");
    EXPECT_EQ(d.Chr_short_name(2), "LG0");  // no short-name character: the full name
    d.Sum_len();
    EXPECT_NEAR(d.Total_len(), 12.5 + 20 + 8.1 + 0.0001 + 15.4, 1e-9);
}

TEST(ReadMap, MapFunctionKeepsItsValueWhenTheFileNamesNone) {
    const auto path = (std::filesystem::temp_directory_path() / "kels_data_nofunc.map").string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // read_map opens the same path.
    std::ofstream(path) << "_Chromosomes 1\n_MarkerNumbers 2\n*MapBegin*\nm C1\n1 0\n2 5\n*MapEnd*\n";
    TestData d(0, 5, {0});
    // A value other than 0 is set first, so that a reader resetting the field to 0 would be
    // noticed. The text "H" still has to follow from the 1.
    d._flags.map_func = 1;
    d.read_map(path);
    EXPECT_EQ(d.Input_flags().map_func, 1);
    EXPECT_EQ(d._map_func_txt, "H");
}

// A map in base pairs (the one filter writes) serves the SNP algorithm, which reads only
// the chromosomes and the order of their markers: its markers are laid 10 cM apart. The
// marker-interval algorithm, which needs genetic distances, refuses it.
TEST(ReadMap, BasePairMapUnderTheSnpAlgorithmOnly) {
    const auto path = (std::filesystem::temp_directory_path() / "kels_data_bp.map").string();
    std::ofstream(path) << "_DistanceUnit\tbp\n_Chromosomes\t2\n_MarkerNumbers\t3\t1\n\n*MapBegin*\n#Marker\tCh1\tCh23\n"
                           "1\t10000\t500\n2\t20000\t     \n3\t40000\t     \n*MapEnd*\n";
    {
        ReadScope scope(1);
        TestData d(0, 10, {-1});
        d.set_run_settings(scope.settings);
        d.read_map(path);
        EXPECT_EQ(d.Chr_num(), 2);
        EXPECT_EQ(d._mk_num_chr, (std::vector<int>{3, 1}));
        EXPECT_EQ(d.Chr_short_name(1), "23");
        // The gaps of 10000 and 20000 base pairs both become 10, so nothing of the physical
        // distance survives. The second chromosome has one marker, and -10 fills its row up to the
        // three places of the longest chromosome.
        EXPECT_EQ(d._dist, (std::vector<std::vector<double>>{{0, 10, 10}, {0, -10, -10}}));
        EXPECT_EQ(d._unit, "cM");
    }
    ReadScope scope(0);
    TestData d(0, 10, {-1});
    d.set_run_settings(scope.settings);
    EXPECT_EQ(error_text([&] { d.read_map(path); }),
              "The map file \"" + path +
                  "\" gives base-pair positions (\"_DistanceUnit bp\"): the marker-interval algorithm needs genetic "
                  "distances in cM or M!");
}

struct ShortNameCase {
    std::string name, full_build, cpu_only;
    friend void PrintTo(const ShortNameCase& c, std::ostream* os) { *os << c.name; }
};
class ShortNames : public ::testing::TestWithParam<ShortNameCase> {};
TEST_P(ShortNames, StartAtTheFirstNumberOrSexLetter) {
    const auto& c = GetParam();
    TestData d(0, 5, {0});
    d._chr_num = 1;
    d._chr_names = {c.name};
    d.short_chr_names();
#ifdef KELS_CPU_ONLY
    EXPECT_EQ(d.Chr_short_name(0), c.cpu_only);
#else
    EXPECT_EQ(d.Chr_short_name(0), c.full_build);
#endif
}
// The two expected names differ for W and Y, which the CPU-only build does not take as sex
// letters: "chrw" gives "w" in one build and stays whole in the other. A leading zero is dropped,
// so "Chr01" gives "1", while the lone zero of "LG0" counts as no number and leaves the full name.
INSTANTIATE_TEST_SUITE_P(Names, ShortNames,
                         ::testing::Values(ShortNameCase{"Chr1", "1", "1"}, ShortNameCase{"Chr10", "10", "10"},
                                           ShortNameCase{"Chr01", "1", "1"}, ShortNameCase{"LG2b", "2b", "2b"},
                                           ShortNameCase{"ChrX", "X", "X"}, ShortNameCase{"chrw", "w", "chrw"},
                                           ShortNameCase{"ChrY", "Y", "ChrY"}, ShortNameCase{"LG0", "LG0", "LG0"},
                                           ShortNameCase{"ChrZ", "ChrZ", "ChrZ"}, ShortNameCase{"Z", "Z", "Z"}),
                         support::ByName());
