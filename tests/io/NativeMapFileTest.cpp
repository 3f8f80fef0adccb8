/*
 * Checks the reader of native map files against one fixture and against small texts written to the
 * temporary folder. The first tests read sound maps in Morgans, in the default unit and in base
 * pairs, and compare counts, names and the table of distances. The faulty maps are rows of one
 * parameter table: each text goes to a file, is read, and the message thrown must equal the
 * expected one once the path in it has become "@". Places in the messages count lines from the top
 * of the text, so a line added to a text moves the numbers expected after it.
 */
#include "io/NativeMapFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/ErrorText.h"
#include "support/CaseName.h"

namespace {

// The unnamed stream ends with its statement, which flushes and closes the file before the path is
// returned. Binary mode keeps each line end as given. The file is left in place afterwards and a
// second call with the same name overwrites it, so tests that may run at the same time need names
// of their own.
std::string write_temp(const std::string& name, const std::string& text) {
    const auto path = std::filesystem::temp_directory_path() / ("kels_io_" + name);
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

}  // namespace

// The table is indexed by chromosome, then marker. Morgans bring a factor of 100, so its distances
// are held in centimorgans. The rows keep the length of the largest chromosome, here 3, and -10
// fills the place after the last marker of a shorter one.
TEST(NativeMapFile, ReadsRaggedRowsInMorgans) {
    const auto map = read_native_map_file(KELS_FIXTURES "/native_map_ragged.map");
    EXPECT_EQ(map.chr_num, 3);
    EXPECT_EQ(map.mk_num_chr, (std::vector<int>{3, 2, 3}));
    EXPECT_EQ(map.unit, "M");
    EXPECT_EQ(map.unit_factor, 100.0);
    EXPECT_EQ(map.map_func_txt, "K");
    EXPECT_EQ(map.map_func, 2);
    EXPECT_EQ(map.chr_names, (std::vector<std::string>{"Ch1", "ChrX", "LG0"}));
    ASSERT_EQ(map.dist.size(), 3u);
    EXPECT_EQ(map.dist[0], (std::vector<double>{0, 12.5, 20}));
    // A product with 100 need not be exact in binary, hence the tolerance.
    EXPECT_NEAR(map.dist[1][1], 8.1, 1e-12);
    EXPECT_EQ(map.dist[1][2], -10);  // chromosome 2 has ended
    EXPECT_EQ(map.dist[2], (std::vector<double>{0, 0.0001, 15.4}));  // a zero after row 1 is 0.0001
}

TEST(NativeMapFile, DefaultsWithoutUnitOrMapFunction) {
    // The header names neither a unit nor a function, so both must come from the defaults, and the
    // factor of 1 leaves distances as written.
    const auto path = write_temp("defaults.map", "_Chromosomes 1\n_MarkerNumbers 2\n*MapBegin*\nm C1\n1 0\n2 0\n*MapEnd*\n");
    const auto map = read_native_map_file(path);
    EXPECT_EQ(map.unit, "cM");
    EXPECT_EQ(map.unit_factor, 1.0);
    EXPECT_EQ(map.map_func_txt, "H");
    // The text falls back to H, while -1 keeps the fact that the file named no function; a file
    // naming K gives 2.
    EXPECT_EQ(map.map_func, -1);
    EXPECT_EQ(map.dist[0], (std::vector<double>{0, 0.0001}));
}

// The map filter writes: unit bp, each row the markers' base-pair positions, a
// chromosome that has ended padded with blanks, a chromosome of one marker.
TEST(NativeMapFile, ReadsBasePairPositionsAsWritten) {
    // Blank cells give no token, so the marker counts 3, 2 and 1 tell which chromosomes a row
    // still serves: row 2 holds values for Ch1 and Ch2, row 3 for Ch1 alone. A count of 1 is
    // accepted in this unit, whereas the small_count case below refuses it for a map of distances.
    const auto path = write_temp("bp.map", "_MarkerNumbers\t3\t2\t1\n_DistanceUnit\tbp\n_Chromosomes\t3\n\n"
                                           "*MapBegin*\n#Marker\tCh1\tCh2\tCh0\n1\t100\t50\t7\n"
                                           "2\t200\t50\t     \n3\t30000000\t     \t     \n*MapEnd*\n");
    const auto map = read_native_map_file(path);
    EXPECT_TRUE(map.base_pairs);
    EXPECT_EQ(map.unit, "BP");
    EXPECT_EQ(map.mk_num_chr, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(map.chr_names, (std::vector<std::string>{"Ch1", "Ch2", "Ch0"}));
    EXPECT_EQ(map.dist[0], (std::vector<double>{100, 200, 30000000}));  // positions, beyond 200 and not differences
    EXPECT_EQ(map.dist[1], (std::vector<double>{50, 50, -10}));         // a repeated position stays
    EXPECT_EQ(map.dist[2], (std::vector<double>{7, -10, -10}));
    EXPECT_FALSE(read_native_map_file(KELS_FIXTURES "/native_map_ragged.map").base_pairs);

    const auto negative = write_temp("bp_negative.map", "_DistanceUnit bp\n_Chromosomes 1\n_MarkerNumbers 2\n"
                                                        "*MapBegin*\nm C1\n1 100\n2 -5\n*MapEnd*\n");
    EXPECT_EQ(error_text([&] { read_native_map_file(negative); }),
              "Invalid base-pair position of the 2th marker in the 1th chromosome! (file \"" + negative +
                  "\", line 7, token \"-5\")");
    // An infinite position (1e400) is no position.
    const auto infinite = write_temp("bp_infinite.map", "_DistanceUnit bp\n_Chromosomes 1\n_MarkerNumbers 2\n"
                                                        "*MapBegin*\nm C1\n1 100\n2 1e400\n*MapEnd*\n");
    EXPECT_EQ(error_text([&] { read_native_map_file(infinite); }),
              "Invalid base-pair position of the 2th marker in the 1th chromosome! (file \"" + infinite +
                  "\", line 7, token \"1e400\")");
    // Zero is below even the single marker that base pairs allow. The place is that of the count
    // in the header, not of the empty body.
    const auto none = write_temp("bp_zero.map", "_DistanceUnit bp\n_Chromosomes 1\n_MarkerNumbers 0\n"
                                                "*MapBegin*\nm C1\n*MapEnd*\n");
    EXPECT_EQ(error_text([&] { read_native_map_file(none); }),
              "The 1th marker number after \"_MarkerNumbers\" is invalid in map file! (file \"" + none +
                  "\", line 3, token \"0\")");
}

// The name also becomes part of the temporary file's name, so it has to be unique and fit for a
// path. The message holds "@" wherever the reader writes the path.
struct MapErrorCase {
    std::string name, text, message;
};
class NativeMapFileErrors : public ::testing::TestWithParam<MapErrorCase> {};
TEST_P(NativeMapFileErrors, ThrowsTheMessage) {
    const auto& c = GetParam();
    const auto path = write_temp(c.name + ".map", c.text);
    auto message = error_text([&] { read_native_map_file(path); });
    // The temporary folder differs between machines, so the path is replaced before comparing. A
    // loop is needed because some messages, such as that of second_counts, name the file twice; it
    // ends because "@" never brings the path back.
    for (auto at = message.find(path); at != std::string::npos; at = message.find(path))
        message.replace(at, path.size(), "@");
    EXPECT_EQ(message, c.message);
}

// A well-formed header and body of 2 chromosomes with 3 and 2 markers, to break one piece at a time.
#define HEAD "_Chromosomes 2\n_MarkerNumbers 3 2\n"
#define BODY "*MapBegin*\nm A B\n1 0 0\n2 5 5\n3 5\n*MapEnd*\n"
INSTANTIATE_TEST_SUITE_P(
    Messages, NativeMapFileErrors,
    ::testing::Values(
        MapErrorCase{"no_chr_value", "_Chromosomes\n2\n_MarkerNumbers 3 2\n" BODY,
                     "No number found after \"_Chromosomes\" in map file (file \"@\", line 1)"},
        MapErrorCase{"chr_zero", "_Chromosomes x\n" BODY,
                     "Invalid chromosome number after \"_Chromosomes\" in map file! (file \"@\", line 1, token \"x\")"},
        MapErrorCase{"no_chr", "_MarkerNumbers 3 2\n" BODY, "Can not find the keyword \"_Chromosomes\" in map file! (file \"@\")"},
        MapErrorCase{"no_unit", HEAD "_DistanceUnit\n" BODY, "No distance unit found after \"_DistanceUnit\" in map file (file \"@\", line 3)"},
        MapErrorCase{"bad_unit", HEAD "_Distance mm\n" BODY, "Incorrect distance unit in the map file! (file \"@\", line 3, token \"mm\")"},
        MapErrorCase{"no_func", HEAD "_MapFunction ;\n" BODY, "No map function found after \"_MapFunction\" in map file (file \"@\", line 3)"},
        MapErrorCase{"bad_func", HEAD "_MapFunction kh\n" BODY, "Invalid map function after \"_MapFunction\" in map file! (file \"@\", line 3, token \"kh\")"},
        MapErrorCase{"few_counts", "_Chromosomes 3\n_MarkerNumbers 3\n" BODY,
                     "2 marker number(s) absent after \"_MarkerNumbers\" in map file! (file \"@\", line 2)"},
        MapErrorCase{"many_counts", "_Chromosomes 1\n_MarkerNumbers 3 2\n" BODY,
                     "Too many marker number specified after \"_MarkerNumbers\" in map file! (file \"@\", line 2, token \"2\")"},
        MapErrorCase{"small_count", "_Chromosomes 2\n_MarkerNumbers 3 1\n" BODY,
                     "The 2th marker number after \"_MarkerNumbers\" is invalid in map file! (file \"@\", line 2, token \"1\")"},
        MapErrorCase{"second_counts", HEAD "_MarkerNumbers 3 2\n" BODY,
                     "The key word \"_MarkerNumbers\" is specified more than once in map file \"@\"! (file \"@\", line 3)"},
        MapErrorCase{"no_begin", HEAD "m A B\n", "Can not find the key word \"*MAPBEGIN*\" in map file! (file \"@\")"},
        MapErrorCase{"no_counts", "_Chromosomes 2\n" BODY, "Can not find the key word \"_MarkerNumbers\" in map file! (file \"@\")"},
        MapErrorCase{"no_end", HEAD "*MapBegin*\nm A B\n1 0 0\n2 5 5\n3 5\n", "Can not find the key word \"*MapEnd*\"! (file \"@\")"},
        MapErrorCase{"few_names", HEAD "*MapBegin* m A\n", "1 chromosome name(s) absent in map file! (file \"@\", line 3)"},
        MapErrorCase{"many_names", HEAD "*MapBegin* m A B C\n", "Too many chromosome names specified in map file! (file \"@\", line 3, token \"C\")"},
        MapErrorCase{"no_names", HEAD "*MapBegin*\n*MapEnd*\n", "2 chromosome name(s) absent in map file! (file \"@\", line 4)"},
        MapErrorCase{"few_dists", HEAD "*MapBegin*\nm A B\n\n1 0\n", "1 distance(s) absent in line 2 in map file! (file \"@\", line 6)"},
        MapErrorCase{"many_dists", HEAD "*MapBegin*\nm A B\n1 0 0\n2 5 5\n3 5 5\n",
                     "Too many distances specified in line 4 in map file! (file \"@\", line 7, token \"5\")"},
        MapErrorCase{"far", HEAD "_DistanceUnit M\n*MapBegin*\nm A B\n1 0 0\n2 2.5 1\n",
                     "Invalid distance of the 2th marker in the 1th chromosome! (file \"@\", line 7, token \"2.5\")"},
        MapErrorCase{"negative", HEAD "*MapBegin*\nm A B\n1 0 0\n2 5 -1\n",
                     "Invalid distance of the 2th marker in the 2th chromosome! (file \"@\", line 6, token \"-1\")"},
        MapErrorCase{"missing_row", HEAD "*MapBegin*\nm A B\n1 0 0\n2 5 5\n*MapEnd*\n",
                     "The distance line of the 3th marker row is absent in map file \"@\"! (file \"@\", line 7)"},
        // A distance must be a number; a marker number the body cannot hold is refused at
        // the end of the body, without memory sized from it.
        MapErrorCase{"word_dist", HEAD "*MapBegin*\nm A B\n1 0 0\n2 5 abc\n",
                     "Invalid distance of the 2th marker in the 2th chromosome! (file \"@\", line 6, token \"abc\")"},
        MapErrorCase{"nan_dist", HEAD "*MapBegin*\nm A B\n1 0 0\n2 nan 5\n",
                     "Invalid distance of the 2th marker in the 1th chromosome! (file \"@\", line 6, token \"nan\")"},
        MapErrorCase{"huge_count", "_Chromosomes 2\n_MarkerNumbers 2147483647 2\n*MapBegin*\nm A B\n1 0 0\n2 5 5\n"
                                   "*MapEnd*\n",
                     "The distance line of the 3th marker row is absent in map file \"@\"! (file \"@\", line 7)"},
        MapErrorCase{"extra_row", HEAD "*MapBegin*\nm A B\n1 0 0\n2 5 5\n3 5\n4 5\n*MapEnd*\n",
                     "Too many distance lines specified in line 5 in map file \"@\"! (file \"@\", line 8)"}),
    support::ByName());

// A missing file and a folder get the same opening message, with the reason added for the folder.
// The folder needs its own case because on some platforms a stream opens it without complaint and
// fails only when it is read.
TEST(NativeMapFileOpen, NamesThePath) {
    EXPECT_EQ(error_text([] { read_native_map_file("/nonexistent/x.map"); }),
              "Can not open the map file \"/nonexistent/x.map\" !");
    const std::string folder = std::filesystem::temp_directory_path().string();
    EXPECT_EQ(error_text([&] { read_native_map_file(folder); }),
              "Can not open the map file \"" + folder + "\" ! (file \"" + folder + "\": a folder)");
}
