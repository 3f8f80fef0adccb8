/*
 * Checks the loading of a data set and two values derived from it, the share of lines in each
 * environment and the total map length. The ratio tests set the members by hand and call
 * calc_sample_ratio alone. The load tests run the whole of load, on fixture files in two foreign
 * formats, on a reader that supplies only a map, and on an unknown format code.
 */
#include <gtest/gtest.h>

#include "data/TestData.h"
#include "support/ErrorText.h"
#include "support/RqtlCsv.h"

namespace {

// KELS_FIXTURES must expand to a string literal, as it is joined to the next one at compile time.
const std::string kDir = KELS_FIXTURES "/foreign/";

// Observation lines in environments with per-trait missing lines.
struct RatioCase {
    std::string name;
    std::vector<std::string> env_of_obs;
    // For each trait, the indices of the lines without a value.
    std::vector<std::vector<int>> miss;
    // Indexed by trait, then by environment in the order of _env_set.
    std::vector<std::vector<double>> ratios;
};

}  // namespace

TEST(SampleRatio, EachTraitDividesByItsOwnKeptLines) {
    const std::vector<std::string> ten = {"E1", "E1", "E1", "E1", "E1", "E1", "E2", "E2", "E2", "E2"};
    const std::vector<RatioCase> cases = {
        {"second trait missing on two E2 lines", ten, {{}, {8, 9}}, {{0.6, 0.4}, {0.75, 0.25}}},
        {"first trait without kept lines", ten, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 6}}, {{0, 0}, {5.0 / 8, 3.0 / 8}}},
        {"a trait observed in one environment", ten, {{6, 7, 8, 9}, {}}, {{1.0, 0.0}, {0.6, 0.4}}},
        {"interleaved labels", {"E2", "E1", "E2", "E1"}, {{1}, {}}, {{2.0 / 3, 1.0 / 3}, {0.5, 0.5}}},
    };
    for (const auto& c : cases) {
        TestData d(0, 5, {0});
        d._obs_num = static_cast<int>(c.env_of_obs.size());
        d._env_of_obs = c.env_of_obs;
        d._env_set = c.env_of_obs[0] == "E1" ? std::vector<std::string>{"E1", "E2"}
                                             : std::vector<std::string>{"E2", "E1"};
        d._env_num = 2;
        d._trait_num = static_cast<int>(c.miss.size());
        d._miss = c.miss;
        d.calc_sample_ratio();
        ASSERT_EQ(d._sample_ratio.size(), c.ratios.size()) << c.name;
        for (std::size_t t = 0; t < c.ratios.size(); ++t)
            for (std::size_t e = 0; e < 2; ++e) {
                EXPECT_DOUBLE_EQ(d._sample_ratio[t][e], c.ratios[t][e]) << c.name << " " << t << " " << e;
                // A zero share is stored as it is, but asking for it through Sample_ratio throws.
                if (c.ratios[t][e] == 0.0)
                    EXPECT_EQ(error_text([&] { d.Sample_ratio(t, e); }), "Invalid sample ratio!") << c.name;
                else
                    EXPECT_DOUBLE_EQ(d.Sample_ratio(t, e), c.ratios[t][e]) << c.name;
            }
    }
}

// With a single environment no ratios are stored at all, not even a 1.
TEST(SampleRatio, NoneWithOneEnvironment) {
    TestData d(0, 5, {0});
    d._obs_num = 2;
    d._env_num = 1;
    d._miss = {{}};
    d.calc_sample_ratio();
    EXPECT_TRUE(d._sample_ratio.empty());
}

// A cross written by R/qtl for QTL Cartographer and for MapMaker/QTL loads with the
// positions, genotypes and trait values of the source.
TEST(Load, RoundTripThroughBothForeignDialects) {
    struct Dialect {
        int src_form;
        // The letters are listed in the order A, H, B. With "231" an A is stored as '2' and a B as
        // '1'; with "132" it is the other way round, and H is '3' in both.
        std::string map, data, letters;  // letters: the stored symbols of R/qtl's A, H, B
        std::string unit, chr0;
    };
    const RqtlCsv src(kDir + "rqtl_f2.csv");
    for (const Dialect& dl : {Dialect{1, "qtlcart_f2.map", "qtlcart_f2.cro", "231", "C", "1"},
                              Dialect{2, "mapmaker_f2.maps", "mapmaker_f2.raw", "132", "M", "chr1"}}) {
        TestData d(dl.src_form, 11, {0});
        // Set to a value other than the expected 0, so the check after load shows that load
        // replaced it.
        d._flags.map_func = 2;
        d.load(kDir + dl.map, "", kDir + dl.data);
        EXPECT_EQ(d.Input_flags().map_func, 0);
        EXPECT_EQ(d._unit, dl.unit);
        EXPECT_EQ(d._chr_names[0], dl.chr0);
        EXPECT_EQ(d._pop_name, "F2");
        EXPECT_EQ(d._mk_sym, (std::vector<char>{'1', '2', '3', '4', '5'}));
        ASSERT_EQ(d.Mk_num(), 7);
        ASSERT_EQ(d.Trait_num(), 2);
        EXPECT_NEAR(d.Total_len(), 100.0, 1e-5);
        EXPECT_EQ(d.Env_num(), 1);
        EXPECT_EQ(d.Rep_num(), 1);
        EXPECT_TRUE(d._sample_ratio.empty());
        // Markers are numbered from 1 across the whole map, while the source arrays and the
        // indices of _geno start at 0; hence m - 1, and the lookup of chromosome and place.
        for (int m = 1; m <= 7; ++m) {
            const int c = d.Chr_of_mk(m), i = d.Mk_in_chr(m);
            EXPECT_EQ(d.Mk_name(m), src.markers[m - 1]);
            EXPECT_NEAR(d.Mk_pos(m), src.positions[m - 1], 1e-5) << dl.data << " " << m;
            for (int k = 0; k < 8; ++k) {
                const char letter = src.geno[m - 1][k];
                const char expected = letter == '-' ? '.' : dl.letters[std::string("AHB").find(letter)];
                EXPECT_EQ(d._geno(c, k, i), expected) << dl.data << " marker " << m << " ind " << k;
            }
        }
        for (int t = 0; t < 2; ++t) {
            EXPECT_EQ(d.Trait_name(t), src.traits[t]);
            std::vector<double> values, expected;
            std::vector<std::string> inds;
            // Individuals are labelled by their place in the file, counted from 1. One without a
            // trait value is skipped in both lists, so the values and labels stay in step.
            for (int k = 0; k < 8; ++k)
                if (src.pheno[t][k] != "-") expected.push_back(std::stod(src.pheno[t][k])), inds.push_back(std::to_string(k + 1));
            d.Pheno_vec(t, values);
            EXPECT_EQ(values, expected) << dl.data;
            EXPECT_EQ(d.Ind_labels(t), inds) << dl.data;
            EXPECT_EQ(d.Ind_labels_geno(t), inds) << dl.data;
        }
    }
}

// A data reader that lays out the one-chromosome default map, as the native reader
// does under the SNP algorithm.
struct DefaultMapData : TestData {
    using TestData::TestData;
    // Ignores its argument, so the file named in the test need not exist.
    void read_data(const std::string&) override {
        _chr_num = 1;
        _mk_num = 3;
        _mk_num_chr = {3};
        // Distances from the previous marker, not positions: 0 + 10 + 10 gives the total of 20.
        _dist = {{0, 10, 10}};
    }
};

// No map file is named, so the map exists only once read_data has run; the total length has to be
// summed after that.
TEST(Load, TotalLengthAfterTheDefaultMap) {
    DefaultMapData d(0, 10, {-1});
    d.load("", "", "any.dat");
    EXPECT_DOUBLE_EQ(d.Total_len(), 20.0);
}

// Formats 0 to 2 are known, so 3 is refused, with a message that names the data file and lists the
// valid codes.
TEST(Load, RefusesAnUnknownSourceFormat) {
    TestData d(3, 10, {-1});
    EXPECT_EQ(error_text([&] { d.load("", "", "any.dat"); }),
              "Invalid format of data file! (file \"any.dat\"; asked: -sf 3 (0 native, 1 QTL Cartographer, 2 "
              "MapMaker/QTL))");
}
