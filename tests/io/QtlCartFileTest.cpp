/*
 * Checks the readers of QTL Cartographer map and cross files against files in the form R/qtl
 * writes and against R/qtl's own csv tables. Where a cross is read, its map is read first, because
 * the cross reader takes the map as an argument and holds the file's marker total to it. Faulty
 * inputs are made by replacing one piece of a sound file's text and writing the result to a
 * temporary file. Their messages are compared either without the place or with "@" standing for
 * the path. The step from a cross type to a population word is also tested by itself.
 */
#include "io/QtlCartFile.h"

#include <gtest/gtest.h>

#include "support/ErrorText.h"
#include "ForeignExpect.h"
#include "support/TextFile.h"

namespace {

// KELS_FIXTURES has to be a string literal, since the compiler joins it to the one that follows.
// The closing slash lets a file name be appended directly.
const std::string kDir = KELS_FIXTURES "/foreign/";

}  // namespace

TEST(QtlCartMap, ReadsTheMapAsRqtlWritesIt) {
    // The map's "-Number" line gives 4 and 3 markers, which make the total of 7. The tolerance of
    // 1e-5 in the last comparison leaves room for the six decimals to which the map file prints
    // its distances.
    const QtlCartMap map = read_qtlcart_map(kDir + "qtlcart_f2.map");
    const RqtlCsv src(kDir + "rqtl_f2.csv");
    EXPECT_EQ(map.chr_num, 2);
    EXPECT_EQ(map.mk_num, 7);
    EXPECT_EQ(map.mk_num_chr, (std::vector<int>{4, 3}));
    EXPECT_EQ(map.unit, "C");
    EXPECT_EQ(map.map_func_txt, "H");
    EXPECT_EQ(map.map_func, 0);
    EXPECT_EQ(map.chr_names, (std::vector<std::string>{"1", "2"}));
    // Rows are one entry longer than the largest chromosome; the chromosome-end rows are dropped.
    ASSERT_EQ(map.dist[0].size(), 5u);
    // Chromosome 1 has markers at indexes 0 to 3 and chromosome 2 at 0 to 2, so the first unused
    // places are 4 and 3. They hold -10, which no real distance can be.
    EXPECT_EQ(map.dist[0][4], -10.0);
    EXPECT_EQ(map.dist[1][3], -10.0);
    expect_same_map(map, src, 1e-5);
}

TEST(QtlCartCross, ReadsTheCrossAsRqtlWritesIt) {
    const QtlCartMap map = read_qtlcart_map(kDir + "qtlcart_f2.map");
    // The letters passed to the comparison are the codes expected for R/qtl's A, H and B in that
    // order. The Cartographer's 0 becomes 2, its 1 becomes 3 and its 2 becomes 1, which gives
    // "231".
    const QtlCartCross x = read_qtlcart_cross(kDir + "qtlcart_f2.cro", map);
    const RqtlCsv src(kDir + "rqtl_f2.csv");
    EXPECT_EQ(x.pop_name, "F2");  // "-cross RF2": the F2 made by intermating the F1
    EXPECT_EQ(x.ind_index, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
    // R/qtl's A is the Cartographer's 0 (P2), its B the 2 (P1)
    expect_same_cross(x, map, src, "231");
    EXPECT_EQ(x.miss, (std::vector<std::vector<int>>{{5}, {2}}));
    EXPECT_EQ(x.used_ind[1], (std::vector<int>{0, 1, 3, 4, 5, 6, 7}));
}

TEST(QtlCartCross, BackcrossAsRqtlWritesIt) {
    const QtlCartMap map = read_qtlcart_map(kDir + "qtlcart_bc.map");
    const QtlCartCross x = read_qtlcart_cross(kDir + "qtlcart_bc.cro", map);
    EXPECT_EQ(x.pop_name, "B2");  // R/qtl's backcross is A and H: the Cartographer's 0 and 1
    expect_same_cross(x, map, RqtlCsv(kDir + "rqtl_bc.csv"), "231");
}

// R/qtl writes its D ("not BB", A or H) as 10 and its C ("not AA") as 12; its A is the
// Cartographer's 0 (P2).
TEST(QtlCartCross, DominantCodesAndMissingGenotypesAsRqtlWritesThem) {
    // The letters follow the order A, H, B, D, C. D is written as 10 and becomes 5, C is written
    // as 12 and becomes 4, hence "23154". A backcross has only A and H, so "23" is enough.
    struct Cross {
        std::string stem, letters;
    };
    for (const Cross& c : {Cross{"f2dom", "23154"}, Cross{"bcmiss", "23"}}) {
        const QtlCartMap map = read_qtlcart_map(kDir + "qtlcart_" + c.stem + ".map");
        const RqtlCsv src(kDir + "rqtl_" + c.stem + ".csv");
        expect_same_map(map, src, 1e-5);
        expect_same_cross(read_qtlcart_cross(kDir + "qtlcart_" + c.stem + ".cro", map), map, src, c.letters);
    }
}

// Header keys are whole tokens, and the trait names open with either form of the line.
TEST(QtlCartCross, HeaderKeysAreWholeTokens) {
    // The untouched file gives the expected result, and each variant must be read to the same
    // counts, names, genotypes and values.
    const QtlCartMap map = read_qtlcart_map(kDir + "qtlcart_f2.map");
    const std::string base = file_text(kDir + "qtlcart_f2.cro");
    const QtlCartCross expected = read_qtlcart_cross(kDir + "qtlcart_f2.cro", map);
    // A reader that matched only the beginning of a word would go wrong here: "-nx 3" stands
    // before the real "-n" and would offer 3 individuals, "-number 5" stands after it and would
    // offer 5, and "-traitsx 0" would offer no traits.
    const std::vector<std::pair<std::string, std::string>> variants = {
        {"-Names of the traits...", "-Names of traits..."},
        {"-Names of the traits...", "-names of traits"},
        // lines whose first token only begins like a key are not keys
        {"-n    8", "-nx 3\n-n    8\n-number 5"},
        {"-p    8", "-pp 2\n-p    8"},
        {"-cross RF2", "-crosses 2\n-cross RF2"},
        {"-traits    2", "-traits    2\n-traitsx 0"},
    };
    for (const auto& [from, to] : variants) {
        const TextFile f("qc_header.cro", replaced(base, from, to));
        const QtlCartCross x = read_qtlcart_cross(f.path(), map);
        EXPECT_EQ(x.ind_num, expected.ind_num) << to;
        EXPECT_EQ(x.pop_name, expected.pop_name) << to;
        EXPECT_EQ(x.trait_names, expected.trait_names) << to;
        EXPECT_EQ(x.geno, expected.geno) << to;
        EXPECT_EQ(x.pheno, expected.pheno) << to;
    }
}

// The word is compared only where the result is ok; for a refused type it stays empty and is not
// looked at.
struct CrossWordCase {
    std::string type, word;
    QtlCartCrossWord result;
};

TEST(QtlCartCross, CrossTypesBecomePopulationWords) {
    // SF with a number n above 2 becomes n - 1 letters F, so SF3 gives "FF" and SF10 nine of them,
    // while SF2 has the word F2. In a backcross the first digit is the parent and the second the
    // number of repeats: B13 is B1 three times. Parent 3 gives bad_backcross, but a letter in
    // place of the repeats, as in B1X, gives unknown.
    const std::vector<CrossWordCase> cases = {
        {"RI0", "DH", QtlCartCrossWord::ok},          {"RI1", "RI", QtlCartCrossWord::ok},
        {"SF2", "F2", QtlCartCrossWord::ok},          {"RF2", "F2", QtlCartCrossWord::ok},
        {"SF3", "FF", QtlCartCrossWord::ok},          {"SF10", "FFFFFFFFF", QtlCartCrossWord::ok},
        {"B1", "B1", QtlCartCrossWord::ok},           {"B2", "B2", QtlCartCrossWord::ok},
        {"B13", "B1B1B1", QtlCartCrossWord::ok},      {"B23", "B2B2B2", QtlCartCrossWord::ok},
        {"B33", "", QtlCartCrossWord::bad_backcross}, {"RI2", "", QtlCartCrossWord::unknown},
        {"SF1", "", QtlCartCrossWord::unknown},       {"SFX", "", QtlCartCrossWord::unknown},
        {"RF3", "", QtlCartCrossWord::unknown},       {"B1X", "", QtlCartCrossWord::unknown},
    };
    for (const auto& c : cases) {
        // A fresh word for each case keeps the result of an earlier one from passing for this
        // one's.
        std::string word;
        EXPECT_EQ(qtlcart_population_word(c.type, word), c.result) << c.type;
        if (c.result == QtlCartCrossWord::ok) {
            EXPECT_EQ(word, c.word) << c.type;
        }
    }
}

// The piece to find must be spelled exactly as in the fixture, blanks included, so a fixture
// written anew can require changes to these cases.
struct FileCase {
    std::string from, to, message;
};

// Each case changes one piece of the R/qtl map file and expects the reader's message.
TEST(QtlCartMap, RefusesFaultyMaps) {
    const std::string base = file_text(kDir + "qtlcart_f2.map");
    const std::vector<FileCase> cases = {
        {"-f 1", "-f 3", "The map function 3 after \"-f\" in map file is not supported: use 1 (Haldane) or 2 (Kosambi)!"},
        {"-f 1", "-f", "No map function found after \"-f\" in map file"},
        {"-u c", "-u x", "Incorrect distance unit in the map file!"},
        {"-u c", "-u", "No distance unit found after \"-U\" in map file"},
        {"-c 2", "-c 0", "Invalid chromosome number after \"-c\" in map file!"},
        {"-c 2", "#", "Can not find the keyword \"-c\" in map file!"},
        {"-i 7", "-i", "No number found after \"-i\" in map file"},
        {"-i 7", "#", "Can not find the keyword \"-i\" in map file!"},
        {"Marker    |", "Mark |", "Can not find the key word \"Marker\" in map file!"},
        {"-Number   | 4  3", "-Number   | 4", "1 marker number(s) absent after \"-Number\" in map file!"},
        {"-Number   | 4  3", "-Number   | 4 3 2", "Too many marker number specified after \"-Numbers\" in map file!"},
        {"-Number   | 4  3", "-Number   | 4 1", "The 2th marker number after \"-Numbers\" is invalid in map file!"},
        {"-Number   | 4  3", "-Nmbr | 4 3", "Can not find the keyword \"-Number\" in map file!"},
        {"-l      1 | 33.931349  6.151915", "-l 1 | 33.9", "1 distance(s) absent in line 3 in map file!"},
        {"-l      1 | 33.931349  6.151915", "-l 1 | 33.9 6.1 0.0000 0.0000 7",
         "Too many distances specified in line 3 in map file!"},
        {"-l      3 |  1.258882  0.000000\n-l      4 |  0.000000          \n", "",
         "The distance table of the map file ends after 3 row(s); 4 marker row(s) are needed!"},
        {"-b MarkerNames", "-b Markers", "Cannot find the marker names start keyword \"-b MarkerNames\" in map file!"},
        {"2 3 D2M3\n", "", "Less marker names in chromosome 2than the number defined before!"},
        {"2 3 D2M3\n", "2 3 D2M3\n1 5 D1M5\n", "More marker names in chromosome 1than the number defined before!"},
        {"-e MarkerNames\nNames of the Chromosomes\n-b ChromosomeNames\n1 1\n2 2\n-e ChromosomeNames\n", "",
         "Cannot find the marker names end keyword \"-e MarkerNames\" in map file!"},
        {"2 3 D2M3", "3 3 D2M3", "The line 35 of the marker names in map file needs a chromosome number from 1 to 2, "
                                 "a marker number and a name!"},
        {"2 2\n-e ChromosomeNames", "-e ChromosomeNames", "1 chromosome name(s) absent in data file!"},
        {"2 2\n-e ChromosomeNames", "2 2\n3 3\n-e ChromosomeNames", "Too many chromosome names specified in data file!"},
        {"-e ChromosomeNames", "", "Can not find the keyword \"-e ChromosomeNames\" in map file!"},
    };
    for (const auto& c : cases) {
        // The place holds the temporary path, so it is taken off before comparing, and this test
        // checks the wording alone. RefusesWithThePlace checks places.
        const TextFile f("qc_case.map", replaced(base, c.from, c.to));
        EXPECT_EQ(without_place(error_text([&] { read_qtlcart_map(f.path()); })), c.message) << c.from << " -> " << c.to;
    }
    EXPECT_EQ(error_text([] { read_qtlcart_map("/nonexistent/x.map"); }),
              "Can not open the map file \"/nonexistent/x.map\" !");
}

TEST(QtlCartMap, UnitsFunctionsZeroDistancesAndNames) {
    // Each replacement works on the result of the one before, so a single file carries all the
    // changes. Keys are accepted in either case, two blanks after "-b" do no harm, and the third
    // value in the "-l 2" row, a zero beyond the two chromosomes, is passed over.
    std::string text = file_text(kDir + "qtlcart_f2.map");
    text = replaced(text, "-u c", "-U M");
    text = replaced(text, "-f 1", "-F 2");
    text = replaced(text, "-l      2 | 24.809768 33.848085", "-l 2 | 0.0 0.33848085 0.0000");
    text = replaced(text, "-b ChromosomeNames\n1 1\n2 2", "-b  ChromosomeNames\n1 chrA\n2 chrB");
    const TextFile f("qc_units.map", text);
    const QtlCartMap map = read_qtlcart_map(f.path());
    EXPECT_EQ(map.unit, "M");
    EXPECT_EQ(map.map_func_txt, "K");
    EXPECT_EQ(map.map_func, 2);
    // The number in the file is still 33.931349, now read as Morgans and multiplied by 100.
    EXPECT_DOUBLE_EQ(map.dist[0][1], 3393.1349);
    EXPECT_DOUBLE_EQ(map.dist[0][2], 0.01);  // a zero distance between two markers
    // This value was divided by 100 in the text above, so the change of unit brings back the
    // centimorgans of the fixture.
    EXPECT_DOUBLE_EQ(map.dist[1][2], 33.848085);
    EXPECT_EQ(map.chr_names, (std::vector<std::string>{"CHRA", "CHRB"}));

    // Without the name block and the "-u" and "-f" lines: centimorgans, Haldane not named, Ch1 and Ch2.
    std::string bare = file_text(kDir + "qtlcart_f2.map");
    bare = replaced(bare, "-u c\n", "");
    bare = replaced(bare, "-f 1\n", "");
    // The cut takes everything from the heading to the end of the file. The line "-e MarkerNames"
    // stands before the heading and has to stay, because a map without it is refused.
    bare = bare.substr(0, bare.find("Names of the Chromosomes"));
    const TextFile g("qc_bare.map", bare);
    const QtlCartMap plain = read_qtlcart_map(g.path());
    // A unit that is not named gives "cM", where "-u c" gives "C". The function likewise gives -1,
    // where "-f 1" gives 0, so callers can tell a default from a choice.
    EXPECT_EQ(plain.unit, "cM");
    EXPECT_EQ(plain.map_func, -1);
    EXPECT_EQ(plain.chr_names, (std::vector<std::string>{"Ch1", "Ch2"}));
}

// Each case changes one piece of the R/qtl cross file.
TEST(QtlCartCross, RefusesFaultyCrosses) {
    // The map is sound and shared by the cases, so each fault must come from the cross file.
    const QtlCartMap map = read_qtlcart_map(kDir + "qtlcart_f2.map");
    const std::string base = file_text(kDir + "qtlcart_f2.cro");
    // "-p" is one more than the number of markers: 8 goes with the map's 7, 9 does not match, and
    // 1 would mean no markers and is refused for itself. A record has 11 words: its number, a
    // second word, 7 genotypes and 2 trait values. Without the final 47.8 the last record has 10
    // and is reported as cut short.
    const std::vector<FileCase> cases = {
        {"-n    8", "-n", "No number found after \"-n\" in data file!"},
        {"-n    8", "-n 0", "Invalid genotype number in data file!"},
        {"-n    8", "#", "Can not find the key word \"-n\" in data file!"},
        {"-p    8", "-p 9", "The total marker number are not the same in the map and data files!"},
        {"-p    8", "-p 1", "Invalid total marker number in data file!"},
        {"-p    8", "-p", "No number found after \"-p\" in data file!"},
        {"-p    8", "#", "Can not find the key word \"-p\" in data file!"},
        {"-cross RF2", "-cross XY", "Invalid population type in data file for \"Verdalix!\""},
        {"-cross RF2", "-cross B31", "Invalid population type in data file!"},
        {"-cross RF2", "-cross", "No population name found after \"-cross\" in data file!"},
        {"-cross RF2", "#", "Can not find the key word \"-cross\" in data file!"},
        {"-traits    2", "-traits 0", "Invalid trait number in data file!"},
        {"-traits    2", "#", "Can not find the key word \"-traits\" in data file!"},
        {"2 height\n", "", "1 trait name(s) absent in the data file!"},
        {"2 height\n", "2 height\n3 weight\n", "Too many trait names specified in data file!"},
        {"2 height", "2 plant height", "There is something wrong after \"-Names of the traits\" in data file!"},
        {"-s\n", "", "Can not find the key word \"-s\" in data file!"},
        {"-q", "", "Can not find the key word \"-e\" in data file!"},
        {"2 0 1 1", "2 0 7 1", "Invalid marker type at marker \"D1M3\" of ind. 1 in data file!"},
        // record numbers: outside 1..n, twice, or an individual left without a record
        {"\n8 1\n", "\n9 1\n", "The record 9 in line 46 of data file has no individual number from 1 to 8!"},
        {"\n8 1\n", "\n7 1\n", "The ind. 7 has more than one record in data file!"},
        {"\n8 1\n       0 1 1 1\n       2 2 2\n        7.29\n        47.8\n", "\n",
         "The ind. 8 has no record in data file!"},
        {"        47.8\n", "", "The record of ind. 8 in line 46 of data file ends before its 11 words!"},
    };
    for (const auto& c : cases) {
        const TextFile f("qc_case.cro", replaced(base, c.from, c.to));
        EXPECT_EQ(without_place(error_text([&] { read_qtlcart_cross(f.path(), map); })), c.message) << c.from << " -> " << c.to;
    }
}

// Values that are no numbers, counts the file cannot hold and names given twice are
// refused with the place: file, line and token.
TEST(QtlCartCross, RefusesWithThePlace) {
    const QtlCartMap map = read_qtlcart_map(kDir + "qtlcart_f2.map");
    const std::string base = file_text(kDir + "qtlcart_f2.cro");
    const std::vector<FileCase> cases = {
        {"        47.8\n", "        abc\n",
         "Invalid value \"abc\" of trait \"height\" of ind. 8 in data file! (file \"@\", line 50, token \"abc\")"},
        {"        7.29\n", "        INF\n",
         "Invalid value \"INF\" of trait \"yield\" of ind. 8 in data file! (file \"@\", line 49, token \"INF\")"},
        {"-n    8", "-n 2147483647",
         "Invalid genotype number in data file! The file cannot hold the records of 2147483647 individuals. (file "
         "\"@\", line 2, token \"2147483647\")"},
    };
    for (const auto& c : cases) {
        const TextFile f("qc_place.cro", replaced(base, c.from, c.to));
        // Here the path is put into the expected message instead of being taken out of the real
        // one, so the file, line and token are compared as thrown.
        EXPECT_EQ(error_text([&] { read_qtlcart_cross(f.path(), map); }), replaced(c.message, "@", f.path())) << c.to;
    }
}

// A marker total of 2147483647 in the map is held to the cross file's "-p" without
// overflowing.
TEST(QtlCartCross, RefusesAMapTotalAtTheIntegerLimit) {
    // "-p" counts one more than the markers, and 2147483647 + 1 does not fit a 32-bit int. The map
    // is read outside error_text, so it must load without a fault although its chromosomes add up
    // to 7; the mismatch is reported only when the cross is read.
    const TextFile m("qc_total.map", replaced(file_text(kDir + "qtlcart_f2.map"), "-i 7", "-i 2147483647"));
    const QtlCartMap map = read_qtlcart_map(m.path());
    EXPECT_EQ(without_place(error_text([&] { read_qtlcart_cross(kDir + "qtlcart_f2.cro", map); })),
              "The total marker number are not the same in the map and data files!");
}

TEST(QtlCartMap, RefusesWithThePlace) {
    const std::string base = file_text(kDir + "qtlcart_f2.map");
    // A nan is neither below nor above a limit, so a range check by itself can let it through. The
    // "-l 1" row holds the second marker of each chromosome, and its second value belongs to
    // chromosome 2. A repeated name gives both of its lines.
    const std::vector<FileCase> cases = {
        {"1 2 D1M2", "1 2 D1M1",
         "The marker name D1M1 is specified more than once in map file! (file \"@\", lines 29 and 30, token \"D1M1\")"},
        {"-l      1 | 33.931349  6.151915", "-l 1 | 33.9 nan",
         "Invalid distance of the 2th marker in the 2th chromosome! (file \"@\", line 20, token \"nan\")"},
        // A marker count the table cannot hold sizes nothing.
        {"-Number   | 4  3", "-Number   | 4 2147483647",
         "The distance table of the map file ends after 5 row(s); 2147483647 marker row(s) are needed! (file \"@\", "
         "line 24)"},
    };
    for (const auto& c : cases) {
        const TextFile f("qc_place.map", replaced(base, c.from, c.to));
        EXPECT_EQ(error_text([&] { read_qtlcart_map(f.path()); }), replaced(c.message, "@", f.path())) << c.to;
    }
}

TEST(QtlCartCross, RecordsOutOfOrderOtherTraitsAndGenotypeCodes) {
    const QtlCartMap map = read_qtlcart_map(kDir + "qtlcart_f2.map");
    // Each record has 11 words: the individual, a second word, 7 genotypes, the value of the one
    // trait and a value for "-otraits". That last value, 99 or 98, must not end up among the trait
    // values. Individual 2 comes first, so the order of records and the order of individuals
    // differ.
    const std::string text =
        "-n 2\n-p 8\n-cross SF3\n-traits 1\n-Names of the traits...\n1 yield\n-otraits 1\n-s\n"
        "2 1 2 0 1 12 10 -1 2 5.5 99\n"
        "1 1 0 0 0 0 0 0 0 . 98\n"
        "-e\n-q";  // the "-q" line without a line end
    const TextFile f("qc_order.cro", text);
    const QtlCartCross x = read_qtlcart_cross(f.path(), map);
    EXPECT_EQ(x.pop_name, "FF");
    EXPECT_EQ(x.ind_index, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(x.ind_of_obs, (std::vector<std::string>{"2", "1"}));
    // Genotypes are indexed by chromosome, then by individual and not by line, so individual 2 is
    // at index 1 although its record comes first. Its codes 2, 0, 1, 12 become 1, 2, 3, 4, and on
    // chromosome 2 the codes 10, -1, 2 become 5, a dot for missing, and 1.
    EXPECT_EQ(x.geno[0][1], "1234");
    EXPECT_EQ(x.geno[1][1], "5.1");
    EXPECT_EQ(x.pheno[0], (std::vector<std::string>{"5.5", "."}));
    // The two lists count differently: used_ind holds indexes of individuals, miss holds lines of
    // records. Both contain 1 here, but the first means individual 2 and the second the record of
    // individual 1.
    EXPECT_EQ(x.used_ind[0], (std::vector<int>{1}));  // individual 2 on line 0
    EXPECT_EQ(x.miss[0], (std::vector<int>{1}));      // line 1 has no value
}
