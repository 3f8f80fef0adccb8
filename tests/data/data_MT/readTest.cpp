// The multi-way data file, and four-way RIX lines built from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "data/data_EwayRI.h"
#include "data/data_FwayIF2.h"
#include "data/data_FwayRI.h"
#include "data/data_FwayRIX.h"
#include "data/data_RIX.h"
#include "data/MTData.h"
#include "support/ErrorText.h"

namespace {

const std::string kFixtures = KELS_FIXTURES;
// Built from kFixtures, so it must stay below it: namespace-scope objects of one source file are
// initialised from top to bottom.
const std::string kMap = kFixtures + "/multiway_3_2.map";

template <class Leaf>
std::unique_ptr<MTData<Leaf>> load(int code, const std::string& data_path) {
    // The map has to be read before the data, because the data file's _TotalMarker is compared
    // with the map's marker count.
    auto pop = std::make_unique<MTData<Leaf>>(code);
    pop->read_map(kMap);
    pop->read_data(data_path);
    return pop;
}

using Names = std::vector<std::string>;

TEST(MultiwayFile, FourWayRilsLoad) {
    // The genotype tables are indexed by chromosome, individual and marker, all from 0, so [1][0]
    // is L1 on the second chromosome.
    const auto pop = load<data_FwayRI>(1, kFixtures + "/fourway_ril.dat");
    EXPECT_EQ(pop->Founder_num(), 4);
    EXPECT_TRUE(pop->_inbred);
    EXPECT_EQ(pop->_cls_names, (Names{"A", "B", "D", "E"}));
    EXPECT_EQ(pop->_ind_index, (Names{"L1", "L2", "L3", "L4", "L5"}));
    // The raw table keeps the token as written, while the class table holds its normalised name:
    // A/A becomes A.
    EXPECT_EQ(pop->_geno_raw[1][0], (Names{"A/A", "B"}));
    EXPECT_EQ(pop->_geno_cls[1][0], (Names{"A", "B"}));
    EXPECT_EQ(pop->_geno_cls[0][1], (Names{"B", ".", "B"}));
    EXPECT_EQ(pop->_geno_cls[0][4], (Names{"A", "A", "A"}));  // AB: an allele of A or B
    // The AB of L5 at m2 is what joins founders 0 and 1 into one group there.
    EXPECT_EQ(pop->_founder_grps[0][1], (imat{{0, 1}}));
    EXPECT_EQ(pop->_used_ind[0], (std::vector<int>{0, 1, 3, 4}));  // L3 has no value
    // L1: founder 0 at m4 and founder 1 at m5 (chromosome 2).
    dmat cols;
    // With r = 0.1 on both sides, classes 0 and 1 each get (1 - 0.1) / 2 = 0.45 and the two
    // founders seen at neither marker get 0.1 / 2 = 0.05.
    pop->Coeff_fa_pos(cols, 0, 1, 0, 0.1, 0.1);
    ASSERT_EQ(cols.size(), 4u);
    const dvec expected = {0.45, 0.45, 0.05, 0.05};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(cols[k][0], expected[k], 1e-15);
    // Four founders form 4 * 3 / 2 = 6 pairs, each with a share of 2 / 16 = 0.125.
    EXPECT_EQ(pop->Calc_fd_offset(1, 0), dvec(6, -0.125));
    std::vector<dmat> per_marker;
    pop->Coeff_fa_mk(0, per_marker);
    // The tables of both chromosomes follow one another in a single list, so index 1 is m2 and
    // index 4 is m5.
    ASSERT_EQ(per_marker.size(), 5u);
    EXPECT_EQ(per_marker[1].size(), 3u);  // A and B share an allele at m2
}

TEST(MultiwayFile, EightWayRilsLoad) {
    const auto pop = load<data_EwayRI>(1, kFixtures + "/eightway_ril.dat");
    EXPECT_EQ(pop->Founder_num(), 8);
    EXPECT_EQ(pop->_cls_names.size(), 8u);
    EXPECT_EQ(pop->_ind_index, (Names{"L1", "L2", "L3", "L4"}));  // first tokens: upper-cased
    EXPECT_EQ(pop->_geno_cls[0][2], (Names{"G", "G", "H"}));
    EXPECT_EQ(pop->_geno_cls[1][1], (Names{"F", "."}));
    // Eight founders form 8 * 7 / 2 = 28 pairs, each with a share of 2 / 64 = 0.03125.
    EXPECT_EQ(pop->Calc_fd_offset(0, 0), dvec(28, -0.03125));
    std::vector<dmat> per_marker;
    pop->Coeff_fa_mk(0, per_marker);
    ASSERT_EQ(per_marker[0].size(), 8u);
    EXPECT_EQ(per_marker[0][0], (dvec{1, 0, 0, 0}));   // founder A at m1: L1 only
    EXPECT_EQ(per_marker[0][7], (dvec{0, 0, 0, 1}));   // founder H: L4
    // L2 misses m5, the last marker: its values come from m4 (F) alone and sum to 1.
    double sum = 0;
    // The outer index of a table is the founder and the inner one the individual, so col[1] is L2.
    for (const auto& col : per_marker[4]) sum += col[1];
    EXPECT_NEAR(sum, 1.0, 1e-14);
    // Founder F has index 5. Linkage to m4 keeps it above one half, though the marker itself says
    // nothing about L2.
    EXPECT_GT(per_marker[4][5][1], 0.5);
}

// A variant of the four-way file with some texts replaced, in a temporary file.
std::string variant(const std::vector<std::pair<std::string, std::string>>& changes) {
    std::ifstream in(kFixtures + "/fourway_ril.dat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Changes apply in the given order, each to the first match in the text as already altered, so
    // an earlier replacement can affect a later search.
    for (const auto& [from, to] : changes) {
        const auto at = text.find(from);
        // Without this throw, an edit to the fixture could leave a case running on the unchanged
        // file.
        if (at == std::string::npos) throw kels::Error("fixture text not found: " + from);
        text.replace(at, from.size(), to);
    }
    // The process id keeps test processes that run side by side apart, and the hash of the text
    // separates variants within one process. The caller removes the file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("kels_mt_" + std::to_string(::getpid()) + "_" + std::to_string(std::hash<std::string>{}(text)) + ".dat");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a caller can open the path.
    std::ofstream(path) << text;
    return path.string();
}

TEST(MultiwayFile, Messages) {
    struct Case {
        const char* from;
        const char* to;
        const char* message;
    };
    // Without "_MultiwayCross" (and "_Population"), with codes for two founders.
    const std::string two = variant({{"_MultiwayCross 4\n_Population RIL\n", ""}, {" P3=D P4=E", ""}});
    // The messages end with the place in the file, checked once here.
    const auto without_place = [](std::string message) { return message.substr(0, message.rfind(" (file \"")); };
    // A message without a place passes through uncut: rfind then gives npos, and substr keeps the
    // whole text. The row below that expects no error relies on this.
    EXPECT_EQ(without_place(error_text([&] { load<data_FwayRI>(1, two); })),
              "Can not find the key word \"_MultiwayCross\" in data file!");
    std::filesystem::remove(two);
    // Each row makes one replacement and expects one message, with an empty text meaning that the
    // file loads. The fixture's code line has 5 entries, so nine more make the 14 that pass and
    // ten more make 15, which is too many.
    for (const Case& c : {
             Case{"_MultiwayCross 4", "_MultiwayCross 3", "Invalid number after the key word \"_MultiwayCross\" in the data file!"},
             Case{"Conjunction=/", "Conjunction=/ x=1 x=2 x=3 x=4 x=5 x=6 x=7 x=8 x=9 x=10",
                  "Too many marker codes specified in data file!"},
             Case{"_MarkerCode P1=A P2=B P3=D P4=E Conjunction=/", "_MarkerCode P1=A P2=B P3=D",
                  "Too few marker codes specified in data file!"},
             Case{"Conjunction=/", "Conjunction=/ x=1 x=2 x=3 x=4 x=5 x=6 x=7 x=8 x=9", ""},  // 14 entries pass
             Case{"m2 A . D E AB;", "m2 A . DQ E AB;", "Invalid genotype type of marker \"m2\" from ind. L3 in data file!"},
             // A heterozygote in inbred lines names no class of the population.
             Case{"m2 A . D E AB;", "m2 A B/D D E AB;", "Invalid genotype type of marker \"m2\" from ind. L2 in data file!"},
             Case{"m2 A . D E AB;", "m2 A . D E A/B/D;", "Invalid genotype type of marker \"m2\" from ind. L5 in data file!"},
             Case{"m2 A . D E AB;", "m2 A / D E AB;", "Invalid genotype type of marker \"m2\" from ind. L2 in data file!"},
             Case{"_TotalMarker 5", "_TotalMarker 6", "The total marker number are not the same in the map and data files!"},
         }) {
        const std::string path = variant({{c.from, c.to}});
        // A failed EXPECT_EQ does not leave the test, so the file is still removed below.
        EXPECT_EQ(without_place(error_text([&] { load<data_FwayRI>(1, path); })), c.message) << c.to;
        std::filesystem::remove(path);
    }
    const std::string bad = variant({{"m2 A . D E AB;", "m2 A . DQ E AB;"}});
    // The replacement adds no line break, so the line number is that of the m2 row in the fixture
    // itself.
    EXPECT_EQ(error_text([&] { load<data_FwayRI>(1, bad); }),
              "Invalid genotype type of marker \"m2\" from ind. L3 in data file! (file \"" + bad +
                  "\", line 14, token \"DQ\")");
    std::filesystem::remove(bad);
}

TEST(MultiwayFile, PopulationWordAndReplications) {
    const std::string ril = variant({{"_Population RIL", "_Population ril T 3D"}});
    // The population word in the file is ril, yet this leaf class loads as outbred with 4 + 6 = 10
    // classes. The words T and 3D after it leave both flags off.
    const auto outbred = load<data_FwayIF2>(6, ril);
    std::filesystem::remove(ril);
    EXPECT_FALSE(outbred->_inbred);
    EXPECT_EQ(outbred->_cls_names.size(), 10u);
    EXPECT_FALSE(outbred->Input_flags().map_triplet);
    EXPECT_FALSE(outbred->Input_flags().scan_3d);
    // Replicate lines stay lines of their own.
    const std::string reps_path = variant({{"_Replications no", "_Replications yes"},
                                           {"Line y;\nL1 1.5;\nL2 2.0;", "Rep Line y;\nR1 L1 1.5;\nR2 L1 2.0;"},
                                           {"L3 .;\nL4 3.1;\nL5 2.2;", "R1 L3 .;\nR2 L4 3.1;\nR1 L5 2.2;"}});
    const auto reps = load<data_FwayRI>(1, reps_path);
    std::filesystem::remove(reps_path);
    // Observations count data rows, not lines: L1 has two rows, L2 none, and L3, L4 and L5 one
    // each.
    EXPECT_EQ(reps->_obs_num, 5);
    // Both rows of L1 point to individual 0, and the row of L3 drops out because its value is
    // missing.
    EXPECT_EQ(reps->_used_ind[0], (std::vector<int>{0, 0, 3, 4}));
}

TEST(FourWayRix, CrossesOfStrains) {
    const auto pop = load<data_FwayRIX>(9, kFixtures + "/fourway_rix.dat");
    // The separators x, X and - all split a cross into its strains, and S1xS2 and S2xS1 stay
    // separate individuals.
    EXPECT_EQ(pop->_ind_index, (Names{"S1xS2", "S2xS1", "S1-S3", "S3XS2"}));
    // A cross combines its strains marker by marker. S2 has D at m1 and at m3: S1 adds A at m1,
    // giving AD, and another D at m3, giving D. At m2, where S2 is the ambiguous AB, the result is
    // unknown.
    EXPECT_EQ(pop->_geno_cls[0][0], (Names{"AD", ".", "D"}));
    EXPECT_EQ(pop->_geno_cls[1][0], (Names{".", "AB"}));
    EXPECT_EQ(pop->_geno_cls[0][2], (Names{"A", "AB", "DE"}));
    EXPECT_EQ(pop->_geno_cls[1][2], (Names{".", "BD"}));
    EXPECT_EQ(pop->_geno_cls[0][3], (Names{"AD", ".", "DE"}));
    EXPECT_EQ(pop->_strain_geno_cls[0][1], (Names{"D", "AB", "D"}));
    EXPECT_EQ(pop->_strain_names, (Names{"S1", "S2", "S3"}));
    // One entry per cross, in the order of _ind_index, so a strain can occur more than once.
    EXPECT_EQ(pop->Strain2(), (Names{"S2", "S1", "S3", "S2"}));
    EXPECT_EQ(pop->_used_ind[0], (std::vector<int>{0, 1, 2}));
    imat out, expected;
    pop->GenertPermuSeq(0, out, 3);
    // The families are the second strains of the used crosses 0, 1 and 2 only. The S2 of the
    // fourth cross must stay out, or the sequences would have one position too many.
    data_RIX::Family_permutations({"S2", "S1", "S3"}, 3, expected);
    EXPECT_EQ(out, expected);
}

}  // namespace
