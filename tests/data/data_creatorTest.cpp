/*
 * Checks how an input file becomes a population object. The sniffers read organism, founder lines,
 * population word and trait groups from the text; choose() turns word, algorithm, founders and
 * organism into a class name, a code and a generation list; select() joins the two, and create()
 * also builds and loads the object, wrapped in data_MV if the file has trait groups. The tests
 * follow these stages in that order, so a failure in an early one often explains those after it.
 * Inputs are fixtures or short texts written to a TextFile, and refusals are compared by their
 * full message.
 */
#include "data/data_creator.h"

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <typeinfo>

#include "cfg/RunSettings.h"
#include "data/data_MV.h"
#include "support/ErrorText.h"
#include "support/TextFile.h"

namespace {

const std::string kDir = KELS_FIXTURES "/foreign/";

// typeid on the reference gives the class the object was made as, not data. The demangled name is
// allocated with malloc, hence std::free as deleter; if demangling fails the raw name is returned,
// so a comparison fails readably instead of reading null.
std::string class_name(const data& d) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(d).name(), nullptr, nullptr, &status),
                                               std::free);
    return status == 0 ? name.get() : typeid(d).name();
}

// The run settings of one test's "alg_type".
struct AlgScope {
    // 0 asks for the marker-interval algorithm, 1 for the SNP algorithm; 2 serves below as one
    // that does not exist.
    explicit AlgScope(int alg) { settings.algorithm = alg; }
    RunSettings settings;
};

// founders is the number of lines itself (2, 4 or 8), not the 0, 1 or 2 that read_multiway_cross
// returns; organism is 0 for silkworm, 2 for plant and 3 for animal. In a refused row code and gen
// are not looked at; in an accepted one message is empty.
struct SelectCase {
    int alg;
    std::string word;
    int founders, organism;
    std::string cls;  // empty: refused with message
    int code;
    std::vector<int> gen;
    std::string message;
};

const std::vector<int> kTen(10, 0);
const char* const kNoMethod = "Method for such data is not available!";
const char* const kInvalid = "Invalid population type in data file!";

// The population word the table refuses, with what the run asked for.
std::string invalid(const std::string& word, int alg) {
    return std::string(kInvalid) + " (asked: population \"" + word + "\", -at " + std::to_string(alg) +
           (alg == 0 ? " (Kelm))" : " (Kels))");
}

}  // namespace

TEST(PopulationTable, ChoosesClassCodeAndGenerations) {
    // In a composite word each step gives one generation: B1 gives 1, B2 gives 2, F gives 0 and D
    // gives -1, so FFD becomes {0, 0, -1} and B1FF {1, 0, 0}. A B without 1 or 2 after it fits no
    // such step, which is why BBB, FFB and B5 are refused. Multi-way classes carry code -1 under
    // the interval algorithm, while the SNP algorithm takes DH from four founders as plain data
    // with code 10.
    const std::vector<SelectCase> cases = {
        // SNP algorithm: plain data, whatever the organism and founder lines
        {1, "RIX", 2, 2, "data", 11, {0}, ""},
        {1, "HET", 2, 3, "data", 11, {0}, ""},
        {1, "F2", 2, 0, "data", 11, {0}, ""},
        {1, "BC2", 2, 2, "data", 10, {-1}, ""},
        {1, "DH", 4, 2, "data", 10, {-1}, ""},
        {1, "B1FF", 2, 2, "data", 10, {1, 0, 0}, ""},
        {1, "BBB", 2, 2, "", 0, {}, invalid("BBB", 1)},
        // marker-interval algorithm
        {0, "DH", 2, 2, "data_DH", 0, {-1}, ""},
        {0, "DH", 4, 2, "data_FwayDH", -1, {-1}, ""},
        {0, "DH", 8, 2, "", 0, {}, kNoMethod},
        {0, "RIL", 2, 2, "data_RI", 1, kTen, ""},
        {0, "RI", 2, 3, "data_RI_sib", 1, kTen, ""},
        {0, "RI", 4, 2, "data_FwayRI", -1, kTen, ""},
        {0, "RIL", 4, 3, "data_FwayRI_sib", -1, kTen, ""},
        {0, "RI", 8, 2, "data_EwayRI", -1, kTen, ""},
        {0, "RI", 8, 3, "data_EwayRI_sib", -1, kTen, ""},
        {0, "BC", 2, 2, "data_BC", 2, {1}, ""},
        {0, "B1", 2, 0, "data_Silkworm_BC1", 2, {1}, ""},
        {0, "BC1", 2, 3, "", 0, {}, kNoMethod},
        {0, "B2", 2, 3, "data_BC", 3, {2}, ""},
        {0, "BC2", 2, 2, "data_BC", 3, {2}, ""},
        {0, "F2", 2, 2, "data_F2", 5, {0}, ""},
        {0, "PF2DH", 2, 2, "data_F2", 5, {0}, ""},
        {0, "F2", 2, 0, "data_Silkworm_F2", 5, {0}, ""},
        {0, "F2", 2, 3, "", 0, {}, kNoMethod},
        {0, "IF2RI", 2, 2, "data_IF2", 6, {-2}, ""},
        {0, "PF2RI", 4, 3, "data_FwayIF2", -1, {-2}, ""},
        {0, "IF2RI", 8, 2, "", 0, {}, kNoMethod},
        {0, "RIX", 2, 3, "data_RIX", 9, {-5}, ""},
        {0, "RIX", 4, 2, "data_FwayRIX", -1, {-5}, ""},
        {0, "RIX", 8, 2, "", 0, {}, kNoMethod},
        {0, "RIB1", 2, 3, "data_RIBC", 7, {-3}, ""},
        {0, "RIBC2", 2, 2, "data_RIBC", 8, {-4}, ""},
        {0, "FB4", 2, 0, "data_Silkworm_FB4", 5, {0}, ""},
        {0, "FB4", 2, 2, "", 0, {}, invalid("FB4", 0)},  // of other organisms: B4 is no generation the class builds
        {0, "B1B3", 2, 2, "", 0, {}, invalid("B1B3", 0)},
        {0, "B2B2B2", 2, 2, "data_BxFy", 4, {2, 2, 2}, ""},
        {0, "FFD", 2, 3, "data_BxFy", 4, {0, 0, -1}, ""},
        {0, "IF2", 4, 2, "", 0, {}, invalid("IF2", 0)},
        {0, "B5", 2, 2, "", 0, {}, invalid("B5", 0)},
        {0, "FFB", 2, 2, "", 0, {}, invalid("FFB", 0)},
    };
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.alg) + " " + c.word + " " + std::to_string(c.founders) + " " +
                                 std::to_string(c.organism);
        if (c.cls.empty()) {
            EXPECT_EQ(error_text([&] { data_creator::choose(c.alg, c.word, c.founders, c.organism); }), c.message)
                << what;
            continue;
        }
        PopulationChoice p;
        // Running choose() inside error_text turns an unexpected refusal into a failure that names
        // the row, and the loop goes on with p left at its defaults.
        EXPECT_EQ(error_text([&] { p = data_creator::choose(c.alg, c.word, c.founders, c.organism); }), "") << what;
        EXPECT_EQ(p.cls, c.cls) << what;
        EXPECT_EQ(p.pop_code, c.code) << what;
        EXPECT_EQ(p.gen, c.gen) << what;
    }
}

// Every class the table names is made, once this build has it, with the table's code.
TEST(PopulationTable, MakesTheClassesItNames) {
    const auto known = data_creator::known_classes();
    for (const auto& row : data_creator::population_table()) {
        if (std::find(known.begin(), known.end(), row.cls) == known.end()) continue;
        // A row without generations still needs a list to construct from, so {0} is put in.
        const PopulationChoice choice{row.cls, row.pop_code, row.gen.empty() ? std::vector<int>{0} : row.gen};
        const auto d = data_creator::construct(choice, 1);
        EXPECT_EQ(class_name(*d), row.cls);
        // A code of -1 is no code to compare with; such a class is checked by name alone.
        if (row.pop_code >= 0) {
            EXPECT_EQ(d->Pop_code(), row.pop_code) << row.cls;
        }
    }
    // Without this, an empty list of known classes would skip each row above and the test would
    // pass having checked nothing.
    EXPECT_NE(std::find(known.begin(), known.end(), "data"), known.end());
}

TEST(Sniffers, OrganismFounderLinesAndTraitGroups) {
    // multiway is 0 for two founder lines or no keyword, 1 for four and 2 for eight; trait_type is
    // 1 as soon as one _TraitNumber line has groups after its count, even if an earlier one has
    // none.
    struct Case {
        std::string text;
        int organism, multiway, trait_type;
    };
    // Keywords are found in any letter case and also in the middle of a line, as with
    // _MultiwayCross after Animal. A missing organism word counts as plant (2). The signs in "2 +
    // ," name no trait and so make no group.
    const std::vector<Case> cases = {
        {"_Population F2\n_TraitNumber 3\n", 2, 0, 0},
        {"_organism silkworm\n_TraitNumber 3 1+2 3\n", 0, 0, 1},
        {"_Organism Animal _MultiwayCross 4\n_TraitNumber 2 + ,\n", 3, 1, 0},
        {"_ORGANISM plant\n_MULTIWAYCROSS 8\n_TraitNumber 2\n_TraitNumber 2 2\n", 2, 2, 1},
        {"_MultiwayCross 2\n_Organism\n", 2, 0, 0},
        // words glued to a keyword are none; a last line without its line end counts
        {"x_Organism silkworm _Organisms animal\n_TraitNumber 1\n_TraitNumber 2 1+2", 2, 0, 1},
        {"_TraitNumber 2\n_organism animal\n_MultiwayCross 8", 3, 2, 0},
    };
    for (const auto& c : cases) {
        const TextFile f("sniff.dat", c.text);
        EXPECT_EQ(data_creator::read_organism(f.path()), c.organism) << c.text;
        EXPECT_EQ(data_creator::read_multiway_cross(f.path()), c.multiway) << c.text;
        EXPECT_EQ(data_creator::read_trait_type(f.path()), c.trait_type) << c.text;
    }
    const TextFile three("sniff3.dat", "_MultiwayCross 3\n");
    EXPECT_EQ(error_text([&] { data_creator::read_multiway_cross(three.path()); }),
              "Invalid number after the key word \"_MultiwayCross\" in the data file! (file \"" + three.path() +
                  "\", line 1, token \"3\")");
    const TextFile empty("sniff_t.dat", "_TraitNumber\n");
    EXPECT_EQ(error_text([&] { data_creator::read_trait_type(empty.path()); }),
              "data_creator:: No traits found after \"_TraitNumber\" in data file! data_creator::read_trait_type (file "
              "\"" + empty.path() + "\")");
    EXPECT_EQ(error_text([] { data_creator::read_organism("/nonexistent/d.dat"); }),
              "Can not open the data file \"/nonexistent/d.dat\" !");
    // On some systems a folder opens like a file and fails only at the first read, so it has to be
    // recognised and named as a folder.
    const std::string folder = std::filesystem::temp_directory_path().string();
    EXPECT_EQ(error_text([&] { data_creator::read_organism(folder); }),
              "Can not open the data file \"" + folder + "\" ! (file \"" + folder + "\": a folder)");
}

TEST(Sniffers, PopulationWordByDialect) {
    // src_form is the dialect: 0 native, 1 QTL Cartographer, 2 MapMaker/QTL; 3 is none of them and
    // is refused.
    struct Case {
        int src_form;
        std::string text, word, message;
    };
    // The native word comes back as written, while the foreign dialects are translated: sf3 gives
    // FF, one F fewer than its number; B23 splits into parent 2 and count 3 and gives B2B2B2; "f2
    // backcross" gives B1. B32 fails because there is no parent 3, and RI2 is refused although RI1
    // is accepted.
    const std::vector<Case> cases = {
        {0, "_Population f2 T\n", "f2", ""},
        {0, "_Organism x\n", "", "Can not find the key word \"_Population\" in data file! (@)"},
        {0, "_Population", "", "Can not find the population type after the key word \"_Population\" in data file! (@)"},
        {1, "-n 3\n-cross sf3\n", "FF", ""},
        {1, "-cross B23\n", "B2B2B2", ""},
        {1, "-cross RI1\n", "RI", ""},
        {1, "-cross RI2\n", "", std::string(kInvalid) + " (@, line 1, token \"RI2\")"},
        {1, "-cross B32\n", "", std::string(kInvalid) + " (@, line 1, token \"B32\")"},
        {1, "-n 3\n", "", "Can not find the key word \"-cross\" in data file! (@)"},
        {2, "data type f2 backcross\n", "B1", ""},
        {2, "data type ri sib\n", "RI", ""},
        {2, "data f2\n", "", "Can not find the key word \"data type\" in data file! (@)"},
        {2, "data type", "", "Can not find the population type after key word \"data type\" in data file! (@)"},
        {1, "-cross ri2\n", "", std::string(kInvalid) + " (@, line 1, token \"ri2\")"},  // as written
        {3, "data type f2\n", "",
         "Invalid format of data file! (@; asked: -sf 3 (0 native, 1 QTL Cartographer, 2 MapMaker/QTL))"},
    };
    for (const auto& c : cases) {
        const TextFile f("sniff_pop.dat", c.text);
        if (c.message.empty())
            EXPECT_EQ(data_creator::read_population_type(c.src_form, f.path()), c.word) << c.text;
        else  // the messages of the file name it; "@" stands for that
            EXPECT_EQ(error_text([&] { data_creator::read_population_type(c.src_form, f.path()); }),
                      c.message.find('@') == std::string::npos ? c.message
                                                               : replaced(c.message, "@", "file \"" + f.path() + "\""))
                << c.text;
    }
}

// The whole selection from a file of each dialect, with the organism and founder limits.
TEST(DataCreator, SelectsFromTheFileOfEachDialect) {
    struct Case {
        int src_form, alg;
        std::string text, cls, message;
        int code;
    };
    // Each text passes through the sniffers and then the choice, so their limits meet: F2 is
    // refused for animals and for four founder lines, the latter under both algorithms, and DH for
    // silkworm. Missing keywords leave a plant with two founder lines. MapMaker's ri ends in
    // data_RI or data_RI_sib by the word after it. Messages quote the word as the file has it
    // (b3f), although the choice works on the upper-cased form, and comment and blank lines count
    // towards the line number.
    const std::vector<Case> cases = {
        {0, 0, "_Population F2\n", "data_F2", "", 5},
        {0, 0, "_Organism animal\n_Population F2\n", "", kNoMethod, 0},
        {0, 0, "_Organism Animal\n_Population RIL\n", "data_RI_sib", "", 1},
        {0, 0, "_Population RIL\n", "data_RI", "", 1},
        // population words are upper-cased before every list is consulted
        {0, 0, "_Organism SILKWORM\n_Population f2\n", "data_Silkworm_F2", "", 5},
        {0, 0, "_Organism silkworm\n_Population bc1\n", "data_Silkworm_BC1", "", 2},
        {0, 0, "_Organism SILKWORM\n_Population DH\n", "", kNoMethod, 0},
        {0, 0, "_MultiwayCross 4\n_Population rix\n", "data_FwayRIX", "", -1},
        {0, 0, "_MultiwayCross 8\n_Population RIX\n", "", kNoMethod, 0},
        {0, 0, "_MultiwayCross 4\n_Population F2\n", "", kNoMethod, 0},
        {0, 1, "_MultiwayCross 4\n_Population F2\n", "", kNoMethod, 0},
        {0, 1, "_Population rix\n", "data", "", 11},
        {1, 0, file_text(kDir + "qtlcart_f2.cro"), "data_F2", "", 5},
        {1, 0, file_text(kDir + "qtlcart_bc.cro"), "data_BC", "", 3},
        {1, 0, "-cross B23\n", "data_BxFy", "", 4},
        {1, 0, "-cross SF4\n", "data_BxFy", "", 4},
        {1, 1, "-cross RI0\n", "data", "", 10},
        {2, 0, file_text(kDir + "mapmaker_bc.raw"), "data_BC", "", 2},
        {2, 0, file_text(kDir + "mapmaker_f2.raw"), "data_F2", "", 5},
        {2, 0, "data type ri self\n", "data_RI", "", 1},
        {2, 0, "data type ri sib\n", "data_RI_sib", "", 1},
        {2, 1, "data type f2 backcross\n", "data", "", 10},
        // A word that is no population type: the file, its line and what was asked ("@").
        {0, 0, "# a BxFy\n_Population b3f\n", "", std::string(kInvalid) + " (@, line 2; asked: population \"b3f\", -at 0 "
                                                                          "(Kelm))", 0},
        {0, 1, "_Population\tbbb T\n", "", std::string(kInvalid) + " (@, line 1; asked: population \"bbb\", -at 1 (Kels))",
         0},
        {1, 0, "-n 3\n-cross b31\n", "", std::string(kInvalid) + " (@, line 2, token \"b31\"; asked: population \"b31\", "
                                                                   "-at 0 (Kelm))", 0},
        {2, 0, "\ndata type f3 intercross\n", "", std::string(kInvalid) + " (@, line 2; asked: population \"f3\", -at 0 "
                                                                            "(Kelm))", 0},
    };
    for (const auto& c : cases) {
        const TextFile f("select.dat", c.text);
        if (!c.message.empty()) {
            EXPECT_EQ(error_text([&] { data_creator::select(c.src_form, c.alg, f.path()); }),
                      c.message.find('@') == std::string::npos ? c.message
                                                               : replaced(c.message, "@", "file \"" + f.path() + "\""))
                << c.text;
            continue;
        }
        const PopulationChoice p = data_creator::select(c.src_form, c.alg, f.path());
        EXPECT_EQ(p.cls, c.cls) << c.text;
        EXPECT_EQ(p.pop_code, c.code) << c.text;
    }
}

TEST(DataCreator, CreatesAndLoadsForeignDialectsUnderTheSnpAlgorithm) {
    AlgScope alg(1);
    // create() takes the settings, the dialect, the map, the genotype file and the data file; an
    // empty path means that there is none.
    const auto qc = data_creator::create(alg.settings, 1, kDir + "qtlcart_f2.map", "", kDir + "qtlcart_f2.cro");
    ASSERT_NE(qc, nullptr);
    EXPECT_EQ(class_name(*qc), "data");
    EXPECT_EQ(qc->Pop_code(), 11);
    EXPECT_EQ(qc->Mk_num(), 7);
    EXPECT_EQ(qc->Trait_num(), 2);
    EXPECT_FALSE(qc->Is_multi_trait());

    const auto mm = data_creator::create(alg.settings, 2, kDir + "mapmaker_f2.maps", "", kDir + "mapmaker_bc.raw");
    ASSERT_NE(mm, nullptr);
    // A backcross is 10 under this algorithm and an F2 11; the interval algorithm gives 2 and 5 to
    // the same files.
    EXPECT_EQ(mm->Pop_code(), 10);
    EXPECT_EQ(mm->Trait_name(0), "w");
}

TEST(DataCreator, NoObjectForAnUnknownAlgorithm) {
    AlgScope alg(2);
    // An unknown algorithm yields a null pointer and no error, so callers must test the result.
    EXPECT_EQ(data_creator::create(alg.settings, 1, kDir + "qtlcart_f2.map", "", kDir + "qtlcart_f2.cro"), nullptr);
    // the file's own refusals come first
    const TextFile f("alg2.dat", "_Organism silkworm\n_Population DH\n");
    // Silkworm DH is refused before the algorithm is judged, and before the empty map path could
    // matter.
    EXPECT_EQ(error_text([&] { data_creator::create(alg.settings, 0, "", "", f.path()); }), kNoMethod);
}

// The system's own inputs: a data file (with the default map of the SNP algorithm), a
// genotype/phenotype pair, and a data file with trait groups.
TEST(DataCreator, CreatesAndLoadsNativeInputsUnderTheSnpAlgorithm) {
    AlgScope alg(1);
    const std::string f2 = KELS_FIXTURES "/native_data_f2_rows.dat";
    const auto d = data_creator::create(alg.settings, 0, "", "", f2);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(class_name(*d), "data");
    EXPECT_EQ(d->Pop_code(), 11);
    EXPECT_EQ(d->Mk_num(), 5);
    EXPECT_EQ(d->Trait_num(), 2);
    EXPECT_DOUBLE_EQ(d->Total_len(), 40.0);  // five markers 10 cM apart

    // the pair of the fixtures without its cofactor columns (every build reads it)
    std::string pno = file_text(KELS_FIXTURES "/pair_cofactors.pno");
    // Three places have to change together: the _Cofactors line, the two column names and the two
    // values in front of each individual; leaving one as it was would shift the columns.
    pno = replaced(pno, "_Cofactors yes 2\n", "");
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"c1 c2 ind", "ind"}, {"1 0.5 i1", "i1"},
                                   {"0 . i2", "i2"}, {"1 1.5 i3", "i3"}, {"0 2 I4", "I4"}})
        pno = replaced(pno, from, to);
    const TextFile pheno("pair.pno", pno);
    const auto pair = data_creator::create(alg.settings, 0, "", KELS_FIXTURES "/pair_cofactors.gno", pheno.path());
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->Pop_code(), 11);
    EXPECT_EQ(pair->Mk_num(), 5);
    EXPECT_EQ(pair->Miss_obs(0), (std::vector<int>{2}));
    // Gaps are counted inside chromosomes: five markers on two chromosomes leave three gaps of 10.
    EXPECT_DOUBLE_EQ(pair->Total_len(), 30.0);  // markers 10 cM apart on each chromosome

    // The count of traits stays 2 and the groups follow it, which makes create() wrap the data
    // object in data_MV; the code 11 below comes through from the wrapped one.
    const TextFile grouped("grouped.dat", replaced(file_text(f2), "_TraitNumber 2", "_TraitNumber 2 1+2 2"));
    const auto mv = data_creator::create(alg.settings, 0, "", "", grouped.path());
    ASSERT_NE(mv, nullptr);
    EXPECT_EQ(class_name(*mv), "data_MV");
    EXPECT_TRUE(mv->Is_multi_trait());
    EXPECT_EQ(mv->Trait_num(), 2);
    EXPECT_EQ(mv->Trait_name(0), "yield, height");
    EXPECT_EQ(mv->Pop_code(), 11);
    EXPECT_EQ(mv->Ind_labels(0).size(), 4u);  // i2 and i5 miss one of the two traits
}

// Under the marker-interval algorithm every dialect loads into the class the table names.
TEST(DataCreator, CreatesThePopulationClassesUnderTheIntervalAlgorithm) {
    AlgScope alg(0);
    struct Case {
        int src_form;
        std::string map, data, cls;
        int code;
        double homo;
    };
    const std::string f = KELS_FIXTURES "/";
    // Both backcross fixtures end in data_BC, and the codes keep apart the parent crossed back to:
    // MapMaker's backcross is read as B1 and has code 2, while the QTL Cartographer file is one to
    // parent 2 and has code 3.
    const std::vector<Case> cases = {
        {0, f + "native_map_3_2.map", f + "native_data_f2_rows.dat", "data_F2", 5, 0.5},
        {1, kDir + "qtlcart_f2.map", kDir + "qtlcart_f2.cro", "data_F2", 5, 0.5},
        {1, kDir + "qtlcart_bc.map", kDir + "qtlcart_bc.cro", "data_BC", 3, 0.5},
        {2, kDir + "mapmaker_f2.maps", kDir + "mapmaker_bc.raw", "data_BC", 2, 0.5},
        {2, kDir + "mapmaker_f2.maps", kDir + "mapmaker_f2.raw", "data_F2", 5, 0.5},
    };
    for (const auto& c : cases) {
        const auto d = data_creator::create(alg.settings, c.src_form, c.map, "", c.data);
        ASSERT_NE(d, nullptr) << c.data;
        EXPECT_EQ(class_name(*d), c.cls) << c.data;
        EXPECT_EQ(d->Pop_code(), c.code) << c.data;
        EXPECT_EQ(d->Homo_freq(), c.homo) << c.data;
        dmat a;
        d->Coeff_a_mk(0, a);  // genotype coefficients need the class's priors and symbols
        // There is one row for each marker, so the size shows that no marker was passed over.
        EXPECT_EQ(static_cast<int>(a.size()), d->Mk_num()) << c.data;
    }
}

// The text of a fixture without its leading comment lines, so that its first line is one
// the reader takes in.
std::string without_comment_head(std::string text) {
    while (text.rfind("# ", 0) == 0) text.erase(0, text.find('\n') + 1);
    return text;
}

// What a loaded data set holds, in one line.
std::string summary(const data& d) {
    // Everything goes into one string so that a single comparison covers class, map and traits and
    // prints both versions on failure. The object must hold at least one chromosome with a marker,
    // as their first names are part of the text.
    std::ostringstream s;
    s << class_name(d) << " code " << d.Pop_code() << ", " << d.Chr_num() << " chromosomes (" << d.Chr_short_name(0)
      << "), " << d.Mk_num() << " markers (" << d.Mk_name_chr(0, 0) << "), length " << d.Total_len() << ", traits:";
    for (int t = 0; t < d.Trait_num(); ++t) {
        const auto inds = d.Ind_labels(t);
        s << " " << d.Trait_name(t) << " of " << inds.size() << " (" << (inds.empty() ? "" : inds[0]) << ")";
    }
    return s.str();
}

// A UTF-8 byte-order mark before the first line of any input file is skipped: every
// reader gives the data set it gives without it (the first line holds a keyword, a
// layout word or a name each time), and counts the lines as the file has them.
TEST(DataCreator, EveryReaderSkipsAByteOrderMark) {
    struct Case {
        const char* reader;
        int alg, src_form;
        std::string map, gno, data;  // fixture paths; "" for none
    };
    const std::string f = KELS_FIXTURES "/";
    // The group line moves from its place to the top, so that the mark stands directly before
    // _TraitNumber, the keyword the group reader looks for.
    const std::string grouped = "_TraitNumber 2 1+2 2\n" + replaced(without_comment_head(file_text(f + "native_data_f2_rows.dat")),
                                                                  "_TraitNumber 2\n", "");
    // groups has to live through the loop below, because cases holds only its path.
    const TextFile groups("bom_groups_source.dat", grouped);
    const std::vector<Case> cases = {
        {"native map and data file", 0, 0, f + "native_map_3_2.map", "", f + "native_data_f2_rows.dat"},
        {"genotype and phenotype file", 1, 0, "", f + "snp_tiny.gno", f + "snp_tiny.pno"},
        {"data file of trait groups", 1, 0, "", "", groups.path()},
        {"multi-way data file", 0, 0, f + "multiway_3_2.map", "", f + "fourway_ril.dat"},
        {"QTL Cartographer map and cross", 0, 1, kDir + "qtlcart_f2.map", "", kDir + "qtlcart_f2.cro"},
        {"MapMaker map and raw data", 0, 2, kDir + "mapmaker_f2.maps", "", kDir + "mapmaker_f2.raw"},
    };
    for (const Case& c : cases) {
        AlgScope alg(c.alg);
        std::vector<std::unique_ptr<TextFile>> files;
        // An empty path stays empty, since create() takes it as no file. Comment heads are cut in
        // both rounds, or the mark would stand before a comment and prove nothing about the first
        // keyword.
        const auto copy = [&](const std::string& path, const std::string& name, const std::string& head) {
            if (path.empty()) return std::string();
            files.push_back(std::make_unique<TextFile>(name, head + without_comment_head(file_text(path))));
            return files.back()->path();
        };
        std::string plain, marked;
        // The first round has no mark and sets the standard for the second. The tag gives the two
        // rounds separate file names, so one copy does not overwrite the other.
        for (const std::string head : {"", "\xEF\xBB\xBF"}) {
            const std::string tag = head.empty() ? "bom_plain_" : "bom_marked_";
            const auto d = data_creator::create(alg.settings, c.src_form, copy(c.map, tag + "x.map", head),
                                                copy(c.gno, tag + "x.gno", head), copy(c.data, tag + "x.dat", head));
            ASSERT_NE(d, nullptr) << c.reader;
            (head.empty() ? plain : marked) = summary(*d);
        }
        EXPECT_EQ(marked, plain) << c.reader;
    }
    // The lines keep their numbers.
    const TextFile bad("bom_bad.dat", "\xEF\xBB\xBF_Population F2\n_Genotypes 0\n");
    AlgScope alg(1);
    EXPECT_EQ(error_text([&] { data_creator::create(alg.settings, 0, "", "", bad.path()); }),
              "Invalid genotype number in data file! (file \"" + bad.path() + "\", line 2, token \"0\")");
}

// Every message that quotes a name or token of the input shows it cut to its first 60
// characters and "...": a trait, marker or group name of 1000 characters, whichever
// reader meets it ("@" stands for the file).
TEST(DataCreator, LongInputTextsAreShownCut) {
    const std::string L(1000, 'Y');
    const std::string cut = std::string(60, 'Y') + "...";
    const std::string native_head =
        "_Population F2\n_Genotypes 2\n_Observations 2\n_TotalMarker 2\n_TraitNumber 1\n_MarkerCode P1=A P2=B F1=H\n"
        "_Environments no\n_Replications no\n*MarkerBegin*\n";
    struct Case {
        const char* reader;
        int src_form;
        std::string map, data, message;
    };
    const std::vector<Case> cases = {
        {"trait body: a trait name", 0, "",
         native_head + "#MK a b; m1 A B; m2 B A; *MarkerEnd*;\n*TraitBegin* ind " + L + "; a 1; b x; *TraitEnd*;\n",
         "Invalid value \"x\" of trait \"" + cut + "\" in line 2 of the data file \"@\"! (@, line 11, token \"x\")"},
        {"marker body: a marker name", 0, "",
         native_head + "#MK a b; " + L + " A Q; m2 B A; *MarkerEnd*;\n*TraitBegin* ind y; a 1; b 2; *TraitEnd*;\n",
         "Invalid genotype type of marker \"" + cut + "\" from ind. b in data file! (@, line 10, token \"Q\")"},
        {"trait groups: a trait number", 0, "",
         replaced(native_head, "_TraitNumber 1", "_TraitNumber 2 1+3" + L) +
             "#MK a b; m1 A B; m2 B A; *MarkerEnd*;\n*TraitBegin* ind y z; a 1 1; b 2 2; *TraitEnd*;\n",
         "Multiple traits analysis:: The trait number 3" + cut.substr(1) + " of the group 1+3" + cut.substr(3) +
             " is not a trait from 1 to 2 in data file! (@, line 5, token \"1+3" + cut.substr(3) + "\")"},
        {"QTL Cartographer: a trait name", 1, file_text(kDir + "qtlcart_f2.map"),
         replaced(replaced(file_text(kDir + "qtlcart_f2.cro"), "1 yield", "1 " + L), "8.88", "bad"),
         "Invalid value \"bad\" of trait \"" + cut + "\" of ind. 1 in data file! (@, line 14, token \"bad\")"},
        {"MapMaker: a trait name", 2, file_text(kDir + "mapmaker_f2.maps"),
         replaced(file_text(kDir + "mapmaker_f2.raw"), "*yield 8.88", "*" + L + " bad"),
         "Invalid value \"bad\" of trait \"" + cut + "\" of ind. 1 in data file! (@, line 11, token \"bad\")"},
    };
    AlgScope alg(1);
    for (const Case& c : cases) {
        const TextFile map("long.map", c.map), data("long.dat", c.data);
        std::string expected = c.message;
        // Each @ is replaced: after an opening bracket it becomes the word file with the quoted
        // path, elsewhere the bare path. The comparison looks one character back, so no message
        // may start with @.
        for (std::size_t at; (at = expected.find('@')) != std::string::npos;)
            expected.replace(at, 1, expected.compare(at - 1, 1, "(") == 0 ? "file \"" + data.path() + "\"" : data.path());
        EXPECT_EQ(error_text([&] { data_creator::create(alg.settings, c.src_form, c.map.empty() ? "" : map.path(), "",
                                                        data.path()); }),
                  expected)
            << c.reader;
    }
}

// A group of one trait sees exactly that trait's coefficients.
TEST(DataCreator, TraitGroupsOfAPopulationClass) {
    AlgScope alg(0);
    const std::string f2 = KELS_FIXTURES "/native_data_f2_rows.dat";
    // Group 0 is trait 2 alone, so index 0 of the wrapper must match index 1 of the plain object;
    // a wrapper that passed its index on unchanged would fail.
    const TextFile grouped("grouped_f2.dat", replaced(file_text(f2), "_TraitNumber 2", "_TraitNumber 2 2 1+2"));
    const auto mv = data_creator::create(alg.settings, 0, KELS_FIXTURES "/native_map_3_2.map", "", grouped.path());
    const auto single = data_creator::create(alg.settings, 0, KELS_FIXTURES "/native_map_3_2.map", "", f2);
    ASSERT_NE(mv, nullptr);
    EXPECT_EQ(class_name(*mv), "data_MV");
    EXPECT_EQ(mv->Homo_freq(), 0.5);
    EXPECT_EQ(mv->Pop_code(), 5);
    dmat group, trait;
    mv->Coeff_a_mk(0, group);
    single->Coeff_a_mk(1, trait);
    // Exact equality holds because both sides compute from the same lines with the same class, so
    // no rounding can differ.
    EXPECT_EQ(group, trait);
    mv->Coeff_d_mk(0, group);
    single->Coeff_d_mk(1, trait);
    EXPECT_EQ(group, trait);
    dvec gp, tp;
    for (double rL : {0.0, 0.03}) {
        mv->Coeff_a_pos(gp, 0, 0, 1, rL, 0.05);
        single->Coeff_a_pos(tp, 1, 0, 1, rL, 0.05);
        EXPECT_EQ(gp, tp) << rL;
        mv->Coeff_d_pos(gp, 0, 0, 1, rL, 0.05);
        single->Coeff_d_pos(tp, 1, 0, 1, rL, 0.05);
        EXPECT_EQ(gp, tp) << rL;
    }
    // Each row has one entry for each kept line, so the length falls to 4 with the two lines gone.
    mv->Coeff_a_mk(1, group);  // both traits: lines i2 and i5 drop out
    EXPECT_EQ(group[0].size(), 4u);

}
