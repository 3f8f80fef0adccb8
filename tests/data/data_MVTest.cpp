/*
 * Checks data_MV, which takes over a loaded population and shows each trait group of the
 * _TraitNumber line as one trait, keeping the lines that have a value for all traits of the group.
 * Wrapped is a population with its fields filled by hand; wrap() writes a small group file and
 * builds the data_MV from both. The tests compare groups, labels, matrices, ratios and
 * permutations with that hand-made table, and check the refusals. A counter raised by Wrapped's
 * destructor shows who owns the object, so each test that reads it sets it to zero first.
 */
#include "data/data_MV.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "TestData.h"
#include "support/ErrorText.h"
#include "support/TextFile.h"

namespace {

int g_destroyed = 0;

// A loaded backcross-like population: 4 individuals, 5 lines in two environments,
// three traits with different missing lines; counts its destructions.
struct Wrapped : TestData {
    // The 2 and the {1} come back in the tests as Pop_code() and Gen_lists().
    Wrapped() : TestData(0, 2, {1}) {
        _pop_name = "BC";
        _trait_num = 3;
        _trait_names = {"yield", "height", "weight"};
        _ind_index = {"a", "b", "c", "d"};
        _obs_num = _obs_num_g = 5;
        _ind_of_obs = _ind_of_obs_g = {"a", "b", "c", "d", "a"};
        _env_of_obs = _env_of_obs_g = {"E1", "E1", "E2", "E2", "E2"};
        _rep_of_obs = {"1", "1", "1", "1", "2"};
        _env_set = {"E1", "E2"};
        _env_num = 2;
        _rep_num = 1;
        _pheno = {{"1", ".", "3", "4", "5"}, {"10", "20", ".", "40", "50"}, {"7", "8", "9", ".", "11"}};
        _pheno_g = {{".", ".", "3", "4", "5"}, {"10", "20", ".", "40", "50"}, {"7", "8", "9", ".", "11"}};
        _chr_num = 1;
        _mk_num = 2;
        _mk_num_chr = {2};
        _mk_names = {{"m1", "m2"}};
        _dist = {{0, 12.5}};
        _total_len = 12.5;
    }
    ~Wrapped() override { ++g_destroyed; }
    double Homo_freq() const override { return 0.5; }
};

std::unique_ptr<data> wrapped() { return std::make_unique<Wrapped>(); }

std::unique_ptr<data_MV> wrap(const std::string& header) {
    // The second _TraitNumber stands after *MarkerBegin* and names other groups: were it read, the
    // expected groups would not come out.
    const TextFile f("groups.dat", header + "\n*MarkerBegin*\n_TraitNumber 9 9\n");
    // data_MV takes the pointer by reference and takes the object over on success, so it needs a
    // named variable.
    auto w = wrapped();
    return std::make_unique<data_MV>(w, f.path());
}

}  // namespace

TEST(TraitGroups, GroupsNamesAndKeptLines) {
    const auto mv = wrap("_Population BC\n_traitnumber 3 1+2 3");
    EXPECT_TRUE(mv->Is_multi_trait());
    ASSERT_EQ(mv->Trait_num(), 2);
    // The file counts traits from 1, Groups() from 0: 1+2 gives {0, 1}.
    EXPECT_EQ(mv->Groups(), (std::vector<std::vector<int>>{{0, 1}, {2}}));
    EXPECT_EQ(mv->Trait_name(0), "yield, height");
    EXPECT_EQ(mv->Trait_name(1), "weight");
    // group {yield, height}: lines 1 and 2 miss one of the two; group {weight}: line 3
    EXPECT_EQ(mv->Miss_obs(0), (std::vector<int>{1, 2}));
    EXPECT_EQ(mv->Miss_obs(1), (std::vector<int>{3}));
    EXPECT_EQ(mv->Ind_labels(0), (std::vector<std::string>{"a", "d", "a"}));
    EXPECT_EQ(mv->Env_labels(1), (std::vector<std::string>{"E1", "E1", "E2", "E2"}));
    EXPECT_EQ(mv->Rep_labels(0), (std::vector<std::string>{"1", "1", "2"}));
    EXPECT_EQ(mv->Pop_labels(0), std::vector<std::string>(3, "BC"));
    // the as-read copy has yield missing on line 0 as well
    EXPECT_EQ(mv->Ind_labels_geno(0), (std::vector<std::string>{"d", "a"}));
    EXPECT_EQ(mv->Pop_labels_geno(0).size(), 2u);

    dmat y;
    mv->Pheno_mat(0, y);
    EXPECT_EQ(y, (dmat{{1, 4, 5}, {10, 40, 50}}));
    mv->Pheno_mat(1, y);
    EXPECT_EQ(y, (dmat{{7, 8, 9, 11}}));
    mv->Pheno_mat_geno(0, y);
    EXPECT_EQ(y, (dmat{{4, 5}, {40, 50}}));
}

TEST(TraitGroups, SampleRatiosOfEachGroupsOwnLines) {
    const auto mv = wrap("_TraitNumber 3 1+2 3");
    EXPECT_DOUBLE_EQ(mv->Sample_ratio(0, 0), 1.0 / 3);
    EXPECT_DOUBLE_EQ(mv->Sample_ratio(0, 1), 2.0 / 3);
    EXPECT_DOUBLE_EQ(mv->Sample_ratio(1, 0), 0.5);
    EXPECT_DOUBLE_EQ(mv->Sample_ratio(1, 1), 0.5);
}

TEST(TraitGroups, MapAndPopulationQuestionsGoToTheWrappedObject) {
    const auto mv = wrap("_TraitNumber 3 1+2 3");
    EXPECT_EQ(mv->Homo_freq(), 0.5);
    EXPECT_EQ(mv->Pop_code(), 2);
    EXPECT_EQ(mv->Env_num(), 2);
    EXPECT_EQ(mv->Env_names(), (std::vector<std::string>{"E1", "E2"}));
    EXPECT_EQ(mv->Gen_lists(), (std::vector<std::vector<int>>{{1}}));
    EXPECT_EQ(mv->Mk_num(), 2);
    EXPECT_EQ(mv->Chr_num(), 1);
    // Marker numbers count from 1 here, in M_M_dst and in the result of Mk_index.
    EXPECT_EQ(mv->Mk_name(2), "m2");
    EXPECT_DOUBLE_EQ(mv->Intv_len(0, 1), 12.5);
    EXPECT_DOUBLE_EQ(mv->M_M_dst(1, 2), 12.5);
    EXPECT_DOUBLE_EQ(mv->Total_len(), 12.5);
    EXPECT_EQ(mv->Mk_index(0, "m2"), 2);
}

TEST(TraitGroups, PermutationsStayWithinEnvironments) {
    const auto mv = wrap("_TraitNumber 3 1+2 3");
    imat perms;
    mv->GenertPermuSeq(1, perms, 30);  // kept lines 0, 1 (E1) and 2, 4 (E2): positions 0-1 and 2-3
    ASSERT_EQ(perms.size(), 30u);
    for (const auto& p : perms) {
        ASSERT_EQ(p.size(), 4u);
        // Sets leave the order inside an environment free, yet a position drawn twice would shrink
        // the set and fail.
        EXPECT_EQ((std::set<int>{p[0], p[1]}), (std::set<int>{0, 1}));
        EXPECT_EQ((std::set<int>{p[2], p[3]}), (std::set<int>{2, 3}));
    }
}

TEST(TraitGroups, RefusesFaultyGroupLines) {
    struct Case {
        std::string header, message;
    };
    // The header "_Population BC" is refused as lacking the keyword although the file has one
    // below *MarkerBegin*: the search ends there.
    const std::vector<Case> cases = {
        {"_TraitNumber 1 1", "Multiple traits analysis:: Invalid trait number in data file!"},
        {"_TraitNumber", "Multiple traits analysis:: No number found after \"_TraitNumber\" in data file!"},
        {"_Population BC", "Multiple traits analysis:: Can not find the key word \"_TraitNumber\" in data file!"},
        {"_TraitNumber 3 1+4 3",
         "Multiple traits analysis:: The trait number 4 of the group 1+4 is not a trait from 1 to 3 in data file! "
         "(file \"@\", line 1, token \"1+4\")"},
        {"_TraitNumber 3 0+1",
         "Multiple traits analysis:: The trait number 0 of the group 0+1 is not a trait from 1 to 3 in data file! "
         "(file \"@\", line 1, token \"0+1\")"},
        {"_TraitNumber 3 1+2 +",
         "Multiple traits analysis:: The group + names no trait in data file! (file \"@\", line 1, token \"+\")"},
        {"_TraitNumber 3 2 1+1",
         "Multiple traits analysis:: The trait number 1 stands twice in the group 1+1 in data file! "
         "(file \"@\", line 1, token \"1+1\")"},
    };
    for (const auto& c : cases) {
        g_destroyed = 0;
        const TextFile f("groups_bad.dat", c.header + "\n*MarkerBegin*\n_TraitNumber 3 1 2\n");
        auto w = wrapped();
        std::string expected = c.message;
        if (const auto at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, f.path());
        EXPECT_EQ(error_text([&] { data_MV mv(w, f.path()); }), expected) << c.header;
        EXPECT_NE(w, nullptr) << "the caller keeps the object when wrapping fails";
        EXPECT_EQ(g_destroyed, 0);
    }
    const TextFile f("groups_ind.dat", "_TraitNumber 3 1+2 3\n");
    auto w = std::make_unique<Wrapped>();
    // The group line is valid here; the refusal comes only when lines are matched with _ind_index,
    // which has no e. The field is set before the pointer is turned into one to data, the type
    // data_MV takes.
    w->_ind_of_obs[3] = "e";
    std::unique_ptr<data> base = std::move(w);
    EXPECT_EQ(error_text([&] { data_MV mv(base, f.path()); }),
              "No predefined ind. e in data file! data_MV::RemoveMissObs");
}

TEST(TraitGroups, DeletingTheWrapperDeletesTheWrappedObjectOnce) {
    g_destroyed = 0;
    {
        // Deletion runs through the base pointer: a count of 0 would mean a leak, 2 a double
        // delete.
        std::unique_ptr<data> mv = wrap("_TraitNumber 3 1+2 3");
    }
    EXPECT_EQ(g_destroyed, 1);
    g_destroyed = 0;
    {
        const TextFile f("groups_rix.dat", "_TraitNumber 3 1+2+3\n");
        auto w = wrapped();
        std::unique_ptr<data> rix = std::make_unique<data_MV_RIX>(w, f.path());
        EXPECT_EQ(rix->Trait_num(), 1);
        EXPECT_EQ(rix->Trait_name(0), "yield, height, weight");
    }
    EXPECT_EQ(g_destroyed, 1);
}
