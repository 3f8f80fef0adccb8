/*
 * Exercises the map queries of data on a small hand-checkable genetic map, together with the
 * defaults of an object that has no map. The tests build a fresh Map32, so no state passes between
 * them, and compare exact positions, lengths, names and error texts. Global marker numbers start
 * at 1, whereas chromosome numbers and most marker indices within a chromosome start at 0, and
 * many expectations pin down which of the two a query uses. The later tests fill the fields of a
 * bare TestData directly to reach states that the map file does not give.
 */
#include "data/data.h"

#include <gtest/gtest.h>

#include <functional>

#include "TestData.h"
#include "support/ErrorText.h"
#include "support/CaseName.h"

namespace {

// Chromosomes of 3 and 2 markers: Chr1 at 0, 10, 25 cM; Chr2 at 5, 8 cM.
struct Map32 : TestData {
    // The marker count and names are set by hand and must match the map file: three names for
    // Chr1, then two for Chr2.
    Map32() : TestData(0, 5, {0}) {
        read_map(KELS_FIXTURES "/native_map_3_2.map");
        _mk_num = 5;
        _mk_names = {{"m1", "m2", "m3"}, {"m4", "m5"}};
        Sum_len();
    }
};

}  // namespace

// m counts from 1 over the whole map, chr and in_chr from 0. genome_pos adds the lengths of the
// earlier chromosomes to pos, so m4 is at 25 + 5 = 30. name is the expected result of Mk_name.
struct NumberingCase {
    int m, chr, in_chr;
    bool first, last;
    double pos, genome_pos;
    const char* name;
    friend void PrintTo(const NumberingCase& c, std::ostream* os) { *os << "marker " << c.m; }
};
class Numbering : public ::testing::TestWithParam<NumberingCase> {};
TEST_P(Numbering, GlobalMarkerNumbersCountFromOne) {
    const Map32 d;
    const auto& c = GetParam();
    EXPECT_EQ(d.Chr_of_mk(c.m), c.chr);
    EXPECT_EQ(d.Mk_in_chr(c.m), c.in_chr);
    EXPECT_EQ(d.Is_chr_first(c.m), c.first);
    EXPECT_EQ(d.Is_chr_last(c.m), c.last);
    EXPECT_DOUBLE_EQ(d.Mk_pos(c.m), c.pos);
    EXPECT_DOUBLE_EQ(d.Genome_pos(c.m), c.genome_pos);
    EXPECT_EQ(d.Mk_name(c.m), c.name);
}
INSTANTIATE_TEST_SUITE_P(ThreePlusTwo, Numbering,
                         ::testing::Values(NumberingCase{1, 0, 0, true, false, 0, 0, "m1"},
                                           NumberingCase{2, 0, 1, false, false, 10, 10, "m2"},
                                           NumberingCase{3, 0, 2, false, true, 25, 25, "m3"},
                                           // positions go on increasing although Chr2 is the shorter
                                           NumberingCase{4, 1, 0, true, false, 5, 30, "m4"},
                                           NumberingCase{5, 1, 1, false, true, 8, 33, "m5"}),
                         support::ByName());

// A chromosome's length runs from 0 cM to its last marker, so the total is 25 + 8 = 33 and
// includes the 5 cM before m4. Five markers on two chromosomes leave 5 - 2 = 3 intervals for the
// mean.
TEST(DataMap, DistancesAndLengths) {
    const Map32 d;
    EXPECT_DOUBLE_EQ(d.Total_len(), 33);
    EXPECT_DOUBLE_EQ(d.Mean_intv(), 33.0 / 3);
    EXPECT_DOUBLE_EQ(d.M_M_dst(1, 3), 25);
    EXPECT_DOUBLE_EQ(d.M_M_dst(3, 1), 25);
    EXPECT_DOUBLE_EQ(d.M_M_dst(4, 5), 3);
    EXPECT_DOUBLE_EQ(d.M_M_dst_chr(0, 1, 1), 0);
    // Index -1 is accepted here and gives 0, while global marker number 0 is an error in Mk_pos.
    EXPECT_DOUBLE_EQ(d.Mk_pos_chr(0, -1), 0);
    // The index names the right end of the interval: 25 - 10 = 15.
    EXPECT_DOUBLE_EQ(d.Intv_len(0, 2), 15);
    EXPECT_EQ(d.Chr_of_mk(6), 2);  // past the last marker: names no chromosome
    EXPECT_EQ(d.Max_mk_name_len(), 2);
    EXPECT_EQ(error_text([&] { d.M_M_dst(3, 4); }),
              "Two markers are not in the same linkage group! double data::M_M_dst");
}

TEST(DataMap, MarkerNamesAndIndex) {
    const Map32 d;
    // Mk_index counts from 1 within the chromosome and returns -1 for a name that is absent there
    // or differs in case.
    EXPECT_EQ(d.Mk_index(0, "m1"), 1);
    EXPECT_EQ(d.Mk_index(1, "m5"), 2);
    EXPECT_EQ(d.Mk_index(0, "M1"), -1);
    EXPECT_EQ(d.Mk_index(0, "m4"), -1);
    std::string a, b;
    // Unlike Mk_index, this index counts from 0 and names the left marker, so 1 gives m2 and its
    // right neighbour.
    d.Intv_mk_names(0, 1, a, b);
    EXPECT_EQ(a + "-" + b, "m2-m3");
}

// The std::function lets one test body run queries with different parameter lists.
struct RangeCase {
    const char* name;
    std::function<void(const data&)> call;
    std::string message;
    friend void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.message; }
};
class OutOfRange : public ::testing::TestWithParam<RangeCase> {};
TEST_P(OutOfRange, NamesTheOperation) {
    const Map32 d;
    EXPECT_EQ(error_text([&] { GetParam().call(d); }), GetParam().message);
}
// Chr2 has marker indices 0 and 1, so 2 is the first invalid one. Intv_mk_names(1, 1) fails
// because the interval would need marker 2 as its right end.
INSTANTIATE_TEST_SUITE_P(
    Queries, OutOfRange,
    ::testing::Values(RangeCase{"Intv_len_of_marker_2", [](const data& d) { d.Intv_len(1, 2); }, "Marker index out of range! data::Intv_len"},
                      RangeCase{"Mk_pos_chr_of_chromosome_2", [](const data& d) { d.Mk_pos_chr(2, 0); },
                                "Chromosome index out of range! data::Mk_pos_chr"},
                      RangeCase{"Mk_pos_after_the_last", [](const data& d) { d.Mk_pos(6); }, "Global marker number out of range! data::Mk_pos"},
                      RangeCase{"Mk_pos_0", [](const data& d) { d.Mk_pos(0); }, "Global marker number out of range! data::Mk_pos"},
                      RangeCase{"Mk_name_after_the_last", [](const data& d) { d.Mk_name(6); }, "Chromosome index out of range! data::Mk_name"},
                      RangeCase{"Intv_mk_names_after_the_last", [](const data& d) { std::string a, b;
                                    d.Intv_mk_names(1, 1, a, b); },
                                "Marker index out of range! data::Intv_mk_names"},
                      RangeCase{"M_M_dst_chr_marker_3", [](const data& d) { d.M_M_dst_chr(0, 0, 3); },
                                "Marker index out of range! data::M_M_dst_chr"},
                      RangeCase{"Trait_name_without_traits", [](const data& d) { d.Trait_name(0); }, "Trait index out of range! data::Trait_name"}),
    support::ByName());

TEST(DataMap, MeanIntervalNeedsAnInterval) {
    TestData d(0, 10, {-1});
    // One marker on one chromosome gives 1 - 1 = 0 intervals, so a mean would divide by zero.
    d._chr_num = 1;
    d._mk_num = 1;
    d._mk_num_chr = {1};
    d._dist = {{0}};
    EXPECT_EQ(error_text([&] { d.Mean_intv(); }), "The map has no marker interval! data::Mean_intv");
}

TEST(DataDefaults, ConstantsAndSampleRatio) {
    TestData d(0, 10, {-1});
    EXPECT_EQ(d.Homo_freq(), 1.0);
    EXPECT_EQ(d.Quarter_const(), 0.25);
    EXPECT_EQ(d.Founder_num(), 2);
    EXPECT_EQ(d.Pop_code(), 10);
    EXPECT_FALSE(d.Is_multi_trait());
    EXPECT_EQ(d.Gen_lists(), (std::vector<std::vector<int>>{{-1}}));
    EXPECT_EQ(d.Chr_of_mk(1), 0);  // no chromosomes
    // One row with two environments: a ratio of zero is refused as a value, index 2 as out of
    // range.
    d._sample_ratio = {{0.6, 0.0}};
    EXPECT_DOUBLE_EQ(d.Sample_ratio(0, 0), 0.6);
    EXPECT_EQ(error_text([&] { d.Sample_ratio(0, 1); }), "Invalid sample ratio!");
    EXPECT_EQ(error_text([&] { d.Sample_ratio(0, 2); }), "Environment index out of range! data::Sample_ratio");
    // Set_RIX changes the population code from 10 to 9, so the check for 10 has to come before it.
    EXPECT_TRUE(d.Set_RIX());
    EXPECT_EQ(d.Pop_code(), 9);
}
