/*
 * Checks how a map file ends up in the fields of a TestData and in g_MapFunc, a global that
 * outlives the object. Both tests that read a map therefore call reset_input_flags first, so that
 * a value left by an earlier test can't pass for one read from the file. Short chromosome names
 * are checked through read_map and also by calling short_chr_names on fields set by hand.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestData.h"
#include "data/InputFlags.h"
#include "support/ErrorText.h"
#include "support/CaseName.h"

TEST(ReadMap, FillsTheMapAndTheMapFunction) {
    reset_input_flags();
    TestData d(0, 5, {0});
    d.read_map(KELS_FIXTURES "/native_map_ragged.map");
    EXPECT_EQ(g_MapFunc, 2);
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
    // The stream is a temporary, so the file is flushed and closed before read_map opens it.
    std::ofstream(path) << "_Chromosomes 1\n_MarkerNumbers 2\n*MapBegin*\nm C1\n1 0\n2 5\n*MapEnd*\n";
    reset_input_flags();
    g_MapFunc = 1;
    TestData d(0, 5, {0});
    d.read_map(path);
    EXPECT_EQ(g_MapFunc, 1);
    EXPECT_EQ(d._map_func_txt, "H");
    reset_input_flags();
}

struct ShortNameCase {
    std::string name, full_build, cpu_only;
    friend void PrintTo(const ShortNameCase& c, std::ostream* os) { *os << c.name; }
};
class ShortNames : public ::testing::TestWithParam<ShortNameCase> {};
// Leading zeros are dropped and the rest of the name is kept: Chr01 gives 1, LG2b gives 2b. LG0
// has no nonzero digit to start at, so its full name stands; chrw and ChrY shorten to their letter
// in the full build only.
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
INSTANTIATE_TEST_SUITE_P(Names, ShortNames,
                         ::testing::Values(ShortNameCase{"Chr1", "1", "1"}, ShortNameCase{"Chr10", "10", "10"},
                                           ShortNameCase{"Chr01", "1", "1"}, ShortNameCase{"LG2b", "2b", "2b"},
                                           ShortNameCase{"ChrX", "X", "X"}, ShortNameCase{"chrw", "w", "chrw"},
                                           ShortNameCase{"ChrY", "Y", "ChrY"}, ShortNameCase{"LG0", "LG0", "LG0"},
                                           ShortNameCase{"ChrZ", "ChrZ", "ChrZ"}, ShortNameCase{"Z", "Z", "Z"}),
                         support::ByName());
