#include "io/MapMakerFile.h"

#include <sstream>

#include <gtest/gtest.h>

#include "support/ErrorText.h"
#include "ForeignExpect.h"
#include "support/TextFile.h"

namespace {

const std::string kDir = KELS_FIXTURES "/foreign/";

struct FileCase {
    std::string from, to, message;
};

}  // namespace

TEST(MapMakerMap, ReadsTheMapInMorgans) {
    const MapMakerMap map = read_mapmaker_map(kDir + "mapmaker_f2.maps");
    const RqtlCsv src(kDir + "rqtl_f2.csv");
    EXPECT_EQ(map.mk_num, 7);
    EXPECT_EQ(map.unit, "M");
    EXPECT_EQ(map.map_func_txt, "H");
    EXPECT_EQ(map.map_func, 0);
    EXPECT_EQ(map.chr_names, (std::vector<std::string>{"chr1", "chr2"}));
    EXPECT_EQ(map.mk_num_chr, (std::vector<int>{4, 3}));
    ASSERT_EQ(map.dist[1].size(), 4u);  // as long as the largest chromosome
    EXPECT_EQ(map.dist[1][3], -10.0);
    expect_same_map(map, src, 1e-5);
}

TEST(MapMakerMap, ReadsListsWrappedOverSeveralLines) {
    const MapMakerMap map = read_mapmaker_map(kDir + "mapmaker_wrapped.maps");
    EXPECT_EQ(map.mk_num, 26);
    EXPECT_EQ(map.unit, "CM");
    EXPECT_EQ(map.map_func_txt, "K");  // the last line, without a line end
    EXPECT_EQ(map.map_func, 2);
    EXPECT_EQ(map.mk_num_chr, (std::vector<int>{23, 3}));
    ASSERT_EQ(map.mk_names[0].size(), 23u);
    EXPECT_EQ(map.mk_names[0][0], "M22");
    EXPECT_EQ(map.mk_names[0][10], "M12");
    EXPECT_EQ(map.mk_names[0][22], "M00");
    EXPECT_EQ(map.mk_names[1], (std::vector<std::string>{"M23", "M24", "M25"}));
    EXPECT_EQ(map.dist[0][0], 0.0);
    EXPECT_DOUBLE_EQ(map.dist[0][1], 1.0);
    EXPECT_DOUBLE_EQ(map.dist[0][6], 0.01);  // a zero distance
    EXPECT_DOUBLE_EQ(map.dist[0][11], 6.0);  // first number of the second distance line
    EXPECT_DOUBLE_EQ(map.dist[0][22], 11.5);
    EXPECT_DOUBLE_EQ(map.dist[1][2], 7.25);
    EXPECT_EQ(map.dist[1][3], -10.0);
    EXPECT_EQ(map.dist[1].size(), 23u);
}

TEST(MapMakerMap, RefusesFaultyMaps) {
    const std::string base = file_text(kDir + "mapmaker_f2.maps");
    const std::vector<FileCase> cases = {
        {"*OrderInfo:", "*Order:", "Cannot find the key word \"*OrderInfo:\" in map file!"},
        // without the line that ends the order list, the list runs to the end of the file
        {"*\n*Units", "*Units", "Cannot find the key word \"*OrderInfo:\" in map file!"},
        {"*Units: 1", "*Units: 0.5", "Invalid distance unit specified in map file!"},
        {"*Units: 1", "*Units:", "There is no number after \"*Units:\"!"},
        {"*Units: 1", "*Unit: 1", "Cannot find the key word \"*Units\" in data file!"},
        {"*Chromosomes: 2", "*Chromosomes:", "No number exists after *Chromosomes!"},
        {"*Chromosomes: 2", "*Chromosomes: 0", "Invalid chromosome number!"},
        {"*Chromosomes: 2", "*Chromosomes: 3", "Invalid marker number in chromosome 3!"},
        {"0.06151915 0.33848085\n-8.1234\n*MapFunc: 0\n", "0.06151915\n",
         "Cannot find the key word \"*Chromosomes\" in map file!"},
        {"*chr2 3", "chr2 3", "There should be a '*' before the NO.2 chromosome!"},
        {"*chr2 3", "*chr2 0", "Invalid marker number in chromosome 2!"},
        {"4 5 6", "4 5 7", "Invalid marker index in marker 3 of chromosome 2!"},
        {"4 5 6", "4 5 3", "Repeated marker specified in chromosome 2!"},
        {"4 5 6", "4 5 6 1", "Too many marker indices in chromosome 2 of map file!"},
        {"0.06151915 0.33848085", "0.06151915 0.33848085 0.1", "Too many distances in chromosome 2 of map file!"},
        {"*MapFunc: 0", "*MapFunc:", "There is no number after \"*MapFunc:\"!"},
        {"*MapFunc: 0", "", "Cannot find the key word \"*MapFunc\" in data file!"},
    };
    for (const auto& c : cases) {
        const TextFile f("mm_case.maps", replaced(base, c.from, c.to));
        EXPECT_EQ(without_place(error_text([&] { read_mapmaker_map(f.path()); })), c.message) << c.from << " -> " << c.to;
    }
    EXPECT_EQ(error_text([] { read_mapmaker_map("/nonexistent/x.maps"); }),
              "Can not open the map file \"/nonexistent/x.maps\" !");
}

TEST(MapMakerData, ReadsTheRawFileAsRqtlWritesIt) {
    const MapMakerMap map = read_mapmaker_map(kDir + "mapmaker_f2.maps");
    const MapMakerData d = read_mapmaker_data(kDir + "mapmaker_f2.raw", map);
    const RqtlCsv src(kDir + "rqtl_f2.csv");
    EXPECT_EQ(d.pop_name, "F2");
    EXPECT_EQ(d.ind_index, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(d.ind_of_obs, d.ind_index);
    expect_same_cross(d, map, src, "132");
    EXPECT_EQ(d.miss, (std::vector<std::vector<int>>{{5}, {2}}));
}

// MapMaker/QTL and R/qtl read D as "not B" (A or H: the F1P1 class) and C as "not A"
// (B or H: the F1P2 class); D1M3 of the F2 holds both beside A, H and B.
TEST(MapMakerData, DominantCodesAndMissingGenotypesAsRqtlWritesThem) {
    struct Cross {
        std::string stem, letters;
    };
    for (const Cross& c : {Cross{"f2dom", "13245"}, Cross{"bcmiss", "13"}}) {
        const MapMakerMap map = read_mapmaker_map(kDir + "mapmaker_" + c.stem + ".maps");
        const MapMakerData d = read_mapmaker_data(kDir + "mapmaker_" + c.stem + ".raw", map);
        const RqtlCsv src(kDir + "rqtl_" + c.stem + ".csv");
        expect_same_map(map, src, 1e-5);
        expect_same_cross(d, map, src, c.letters);
    }
    const MapMakerMap map = read_mapmaker_map(kDir + "mapmaker_f2dom.maps");
    const MapMakerData d = read_mapmaker_data(kDir + "mapmaker_f2dom.raw", map);
    std::string d1m3;
    for (const auto& ind : d.geno[0]) d1m3 += ind[2];
    EXPECT_EQ(d1m3, "4541414545454141321312221311123313313223");  // DCDADADCDCDCDADAHBAH...
    // One character of each kind, by hand.
    const TextFile f("mm_codes.raw", "data type f2 intercross\n6 11 1\n*D1M1 ABHCD-\n" +
                                         std::string("*D1M2 AAAAAA\n*D1M3 AAAAAA\n*D1M4 AAAAAA\n*D1M5 AAAAAA\n") +
                                         "*D1M6 AAAAAA\n*D2M1 AAAAAA\n*D2M2 AAAAAA\n*D2M3 AAAAAA\n" +
                                         "*D2M4 AAAAAA\n*D2M5 AAAAAA\n*y 1 2 3 4 5 6\n");
    const MapMakerData codes = read_mapmaker_data(f.path(), map);
    std::string d1m1;
    for (const auto& ind : codes.geno[0]) d1m1 += ind[0];
    EXPECT_EQ(d1m1, "12354.");
}

TEST(MapMakerData, DataTypeWordsNameTheCross) {
    struct Case {
        std::string first, second, word;
        bool sib;
    };
    const std::vector<Case> cases = {
        {"f2", "backcross", "B1", false}, {"f2", "intercross", "F2", false}, {"ri", "self", "RI", false},
        {"RI", "Sib", "RI", true},        {"dh", "", "DH", false},           {"f2", "", "F2", false},
    };
    for (const auto& c : cases) {
        const MapMakerCross x = mapmaker_population_word(c.first, c.second);
        EXPECT_EQ(x.word, c.word) << c.first << " " << c.second;
        EXPECT_EQ(x.sib_mating, c.sib) << c.first << " " << c.second;
    }
    const MapMakerMap map = read_mapmaker_map(kDir + "mapmaker_f2.maps");
    const MapMakerData bc = read_mapmaker_data(kDir + "mapmaker_bc.raw", map);
    EXPECT_EQ(bc.pop_name, "B1");
    expect_same_cross(bc, map, RqtlCsv(kDir + "rqtl_bc.csv"), "132");
}

TEST(MapMakerData, SelfDefinedSymbols) {
    const MapMakerMap map = read_mapmaker_map(kDir + "mapmaker_f2.maps");
    const std::string base = file_text(kDir + "mapmaker_f2.raw");
    // The same genotypes written with digits: 1=A 2=B 3=H 4=C 5=D 0=-.
    std::string text;
    std::istringstream in(base);
    for (std::string line; std::getline(in, line);) {
        const bool genotypes = line.rfind("*D", 0) == 0 || line.rfind("  ", 0) == 0;
        for (std::size_t i = line.rfind("*D", 0) == 0 ? line.find(' ') : 0; genotypes && i < line.size(); ++i) {
            const auto k = std::string("ABHCD-").find(line[i]);
            if (k != std::string::npos) line[i] = "123450"[k];
        }
        text += line + "\n";
    }
    text = replaced(text, "8 7 2", "8 7 2 symbols 1=A 2=B 3=H 4=C 5=D 0=-");
    const TextFile f("mm_symbols.raw", text);
    EXPECT_EQ(read_mapmaker_data(f.path(), map).geno, read_mapmaker_data(kDir + "mapmaker_f2.raw", map).geno);
    // The letters are no genotype characters then.
    const TextFile g("mm_letters.raw", replaced(text, "30123223", "30A23223"));
    EXPECT_EQ(without_place(error_text([&] { read_mapmaker_data(g.path(), map); })), "Invalid marker type exist at marker 3");
}

// A symbols clause may define some of the six types (R/qtl reads such files): the others
// keep their own letters, unless a definition gives that letter to another type.
TEST(MapMakerData, SymbolsClauseDefiningSomeTypes) {
    const MapMakerMap map = read_mapmaker_map(kDir + "mapmaker_f2.maps");
    const auto expected = read_mapmaker_data(kDir + "mapmaker_f2.raw", map).geno;
    const std::string base = file_text(kDir + "mapmaker_f2.raw");
    // the genotype words of the file with the letters of `from` written as those of `to`
    auto recoded = [&](const std::string& line_two, const std::string& from, const std::string& to) {
        std::string text;
        std::istringstream in(base);
        for (std::string line; std::getline(in, line);) {
            const bool marker = line.rfind("*D", 0) == 0;
            if (marker || line.rfind("  ", 0) == 0)
                for (std::size_t i = marker ? line.find(' ') : 0; i < line.size(); ++i)
                    if (const auto k = from.find(line[i]); k != std::string::npos) line[i] = to[k];
            text += line + "\n";
        }
        return replaced(text, "8 7 2", line_two);
    };
    struct Case {
        std::string line_two, from, to;
    };
    const std::vector<Case> cases = {
        {"8 7 2 symbols 1=A 2=B", "AB", "12"},       // H, C, D and - keep their letters
        {"8 7 2 SYMBOLS 0=-", "-", "0"},             // the word in any case; one definition
        {"8 7 2 symbols", "", ""},                   // none: the standard letters
        {"8 7 2 symbols H=A A=H", "AH", "HA"},       // two letters exchanged
        {"8 7 2 symbols B=H X=B", "HB", "BX"},       // B given to H: the letter B is no longer type B
    };
    for (const auto& c : cases) {
        const TextFile f("mm_some_symbols.raw", recoded(c.line_two, c.from, c.to));
        EXPECT_EQ(read_mapmaker_data(f.path(), map).geno, expected) << c.line_two;
    }
    // A type whose letter is given to another type and that gets none of its own has no
    // symbol: with B for the heterozygote, an H in the file is no genotype.
    const TextFile h("mm_b_is_h.raw", replaced(base, "8 7 2", "8 7 2 symbols B=H"));
    EXPECT_EQ(without_place(error_text([&] { read_mapmaker_data(h.path(), map); })), "Invalid marker type exist at marker 1");
}

TEST(MapMakerData, RefusesFaultyRawFiles) {
    const MapMakerMap map = read_mapmaker_map(kDir + "mapmaker_f2.maps");
    const std::string base = file_text(kDir + "mapmaker_f2.raw");
    const std::vector<FileCase> cases = {
        {"data type f2 intercross", "data f2", "Can not find the key word \"data type\" in data file!"},
        {"data type f2 intercross", "data type", "No population name found after \"data type\" in data file!"},
        {"8 7 2", "8 7", "Not enough parameters specified in line two!"},
        {"8 7 2", "0 7 2", "Invalid sample number(genotype number) in data file!"},
        {"8 7 2", "8 0 2", "Invalid total marker number in data file!"},
        {"8 7 2", "8 6 2", "The total marker number are not the same in the map and data files!"},
        {"8 7 2", "8 7 0", "Invalid trait number in data file!"},
        {"8 7 2", "8 7 2 symbols 1=A 2=B 3=H 4=C 5=D 0=- 9=A",
         "Too many self-defined marker type specified in data file!"},
        {"8 7 2", "8 7 2 symbols 1=a 2=B 3=H 4=C 5=D 0=-", "Invalid self-defined marker type!"},
        {"8 7 2", "8 7 2 symbols 1=A 1=B", "The symbol 1 is defined for two marker types in data file!"},
        {"*D1M3", "*D1M9", "The NO. 3 marker name cannot be found in map file!"},
        {"H-ABHBBH", "H-AbHBBH", "Invalid marker type exist at marker 3"},
        // more or fewer genotype characters or trait values than individuals
        {"H-ABHBBH", "H-ABHBBHA", "The marker D1M3 has more than 8 genotype(s) in data file, but there are 8 "
                                  "individuals!"},
        {"H-ABHBBH", "H-ABHBB", "The marker D1M3 has 7 genotype(s) in data file, but there are 8 individuals!"},
        {"*D1M3", "*D1M1", "The marker D1M1 is named more than once in data file!"},
        {"47.8", "47.8 50", "The trait height has more than 8 value(s) in data file, but there are 8 individuals!"},
        {"7.29", "", "The trait yield has 7 value(s) in data file, but there are 8 individuals!"},
        {"*height 49.1 55.6 - 55.4 52 55.9 49.1 47.8", "", "1 of the 2 traits are absent in data file!"},
    };
    for (const auto& c : cases) {
        const TextFile f("mm_case.raw", replaced(base, c.from, c.to));
        EXPECT_EQ(without_place(error_text([&] { read_mapmaker_data(f.path(), map); })), c.message) << c.from << " -> " << c.to;
    }
    // A map marker the data file never names.
    const std::string six = replaced(replaced(base, "*D2M3 HAAH HHHB\n", ""), "8 7 2", "8 7 2");
    const TextFile f("mm_unnamed.raw", six);
    EXPECT_EQ(without_place(error_text([&] { read_mapmaker_data(f.path(), map); })),
              "The NO. 7 marker name cannot be found in map file!");
}

// Values that are no numbers, counts the file cannot hold and names given twice are
// refused with the place: file, line and token.
TEST(MapMakerData, RefusesWithThePlace) {
    const MapMakerMap map = read_mapmaker_map(kDir + "mapmaker_f2.maps");
    const std::string base = file_text(kDir + "mapmaker_f2.raw");
    const std::vector<FileCase> cases = {
        {"*yield 8.88", "*yield abc", "Invalid value \"abc\" of trait \"yield\" of ind. 1 in data file! (file \"@\", line 11, token \"abc\")"},
        {"52 55.9", "NaN 55.9", "Invalid value \"NaN\" of trait \"height\" of ind. 5 in data file! (file \"@\", line 12, token \"NaN\")"},
        {"11.83 7.29", "11.83 1e999", "Invalid value \"1e999\" of trait \"yield\" of ind. 8 in data file! (file \"@\", line 11, token \"1e999\")"},
        {"8 7 2", "8 7 1000000000",
         "Invalid trait number in data file! The file cannot hold 1000000000 traits. (file \"@\", line 2, token \"1000000000\")"},
        {"8 7 2", "2147483647 7 2",
         "Invalid sample number(genotype number) in data file! The file cannot hold the genotypes of 2147483647 "
         "individuals at 7 markers. (file \"@\", line 2, token \"2147483647\")"},
        {"*D2M2 HHAHHHBB", "*D2M1 HHAHHHBB",
         "The marker D2M1 is named more than once in data file! (file \"@\", lines 8 and 9, token \"*D2M1\")"},
    };
    for (const auto& c : cases) {
        const TextFile f("mm_place.raw", replaced(base, c.from, c.to));
        EXPECT_EQ(error_text([&] { read_mapmaker_data(f.path(), map); }), replaced(c.message, "@", f.path()))
            << c.to;
    }
}

TEST(MapMakerMap, RefusesWithThePlace) {
    const std::string base = file_text(kDir + "mapmaker_f2.maps");
    const std::vector<FileCase> cases = {
        // A count the file cannot hold sizes nothing: the blocks end first (here the
        // "*MapFunc:" line is read as a third block of 0 markers).
        {"*Chromosomes: 2", "*Chromosomes: 2147483647",
         "Invalid marker number in chromosome 3! (file \"@\", line 20, token \"0\")"},
        {"*D1M3      1 0", "*D1M1      1 0",
         "The marker D1M1 is named more than once in map file! (file \"@\", lines 2 and 4, token \"D1M1\")"},
        {"0.06151915 0.33848085", "0.06151915 x", "Invalid distance of the 3th marker in the 2th chromosome! (file \"@\", line 18, token \"x\")"},
        // Indices and counts are whole numbers as written: 1e400 is no marker 1.
        {"0 1 2 3", "0 1e400 2 3",
         "Invalid marker index in marker 2 of chromosome 1! (file \"@\", line 13, token \"1e400\")"},
        {"*chr2 3", "*chr2 3.5", "Invalid marker number in chromosome 2! (file \"@\", line 16, token \"3.5\")"},
    };
    for (const auto& c : cases) {
        const TextFile f("mm_place.maps", replaced(base, c.from, c.to));
        EXPECT_EQ(error_text([&] { read_mapmaker_map(f.path()); }), replaced(c.message, "@", f.path())) << c.to;
    }
}
