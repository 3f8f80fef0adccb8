// The marker-interval engine factory: which engine and selector every kind of data set
// and option calls for, the combinations without an engine, and what is built now.
#include "interval/CreateIntervalModel.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "interval/IntervalTestData.h"
#include "support/CaseName.h"
#include "support/ErrorText.h"

namespace {

// A data set that is only what the factory asks of it.
struct ModelData : data {
    int pop = 2, env = 1, founders = 2;
    bool groups = false, het = false;
    int Pop_code() const override { return pop; }
    int Env_num() const override { return env; }
    int Founder_num() const override { return founders; }
    bool Is_multi_trait() const override { return groups; }
    bool Has_HetQTL() const override { return het; }
};

struct ModelCase {
    std::string name;
    int pop, env, founders;
    bool groups, het, epi, high_order, scan_2D, triplet, scan_3D;
    std::string engine, selector;  // or the message in engine
};

class ModelChoice : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelChoice, EngineAndSelector) {
    const ModelCase& c = GetParam();
    IntervalScope scope;
    ModelData d;
    d.pop = c.pop;
    d.env = c.env;
    d.founders = c.founders;
    d.groups = c.groups;
    d.het = c.het;
    g_MapEpi = c.epi;
    g_MapHighOrderEpi = c.high_order;
    g_2D_scan = c.scan_2D;
    g_MapTriplet = c.triplet;
    g_3D_scan = c.scan_3D;
    IntervalModelChoice choice;
    const std::string error = error_text([&] { choice = ChooseIntervalModel(d); });
    if (c.selector.empty()) {
        EXPECT_EQ(error, c.engine);
    } else {
        EXPECT_EQ(error, "");
        EXPECT_EQ(choice.engine, c.engine);
        EXPECT_EQ(choice.selector, c.selector);
    }
}

const std::string kTriplet = "Invalid triplet interaction model selection!";
const std::string kNoModel = "Invalid QTL mapping model selection!";

// pop, env, founders, groups, heterosis, epistasis, high order, 2D, triplet, 3D
INSTANTIATE_TEST_SUITE_P(
    Factory, ModelChoice,
    ::testing::Values(
        ModelCase{"heterosis_whatever_else", 2, 3, 2, true, true, true, true, true, true, true, "HetQTL", "HetMkSlct"},
        ModelCase{"F2_defaults", 5, 1, 2, false, false, true, true, true, false, false, "MCIM_DI_B", "mk_slct_DI_B"},
        ModelCase{"F2_without_epistasis", 5, 1, 2, false, false, false, true, true, false, false, "MCIM_D", "mk_slct_D"},
        ModelCase{"BC1_without_epistasis", 2, 1, 2, false, false, false, true, true, false, false, "MCIM", "mk_slct"},
        ModelCase{"DH_two_environments", 0, 2, 2, false, false, false, true, true, false, false, "MCIM_E", "mk_slct_E"},
        ModelCase{"IF2_two_environments", 6, 2, 2, false, false, false, true, true, false, false, "MCIM_DE",
                  "mk_slct_DE"},
        ModelCase{"BxFy_epistasis", 4, 1, 2, false, false, true, true, true, false, false, "MCIM_I", "mk_slct_I"},
        ModelCase{"additive_epistasis_without_2D", 2, 2, 2, false, false, true, true, false, false, false, "MCIM_IE",
                  "mk_slct_E"},
        ModelCase{"RIX_epistasis_A_two_env", 9, 2, 2, false, false, true, false, true, false, false, "MCIM_DIE_A",
                  "mk_slct_DIE_A"},
        ModelCase{"F2_epistasis_B_without_2D", 5, 3, 2, false, false, true, true, false, false, false, "MCIM_DIE_B",
                  "mk_slct_DE"},
        ModelCase{"triplets_3D", 1, 2, 2, false, false, true, true, true, true, true, "MCIM_TE", "mk_slct_TE"},
        ModelCase{"triplets_2D", 3, 1, 2, false, false, true, true, true, true, false, "MCIM_T", "mk_slct_I"},
        ModelCase{"triplets_no_scan", 3, 2, 2, false, false, true, true, false, true, false, "MCIM_TE", "mk_slct_E"},
        ModelCase{"triplets_of_an_F2", 5, 1, 2, false, false, true, true, true, true, false, kTriplet, ""},
        ModelCase{"triplets_of_a_four_way_cross", 0, 1, 4, false, false, true, true, true, true, false, kTriplet, ""},
        ModelCase{"triplet_flag_without_epistasis", 2, 1, 2, false, false, false, true, true, true, true, "MCIM",
                  "mk_slct"},
        ModelCase{"four_way_DH", 0, 1, 4, false, false, false, true, true, false, false, "MCIM_MT", "mk_slct_MT"},
        ModelCase{"four_way_RIX_two_env", 9, 2, 4, false, false, false, true, true, false, false, "MCIM_MT_DE",
                  "mk_slct_MT_DE"},
        ModelCase{"four_way_RI_epistasis", 1, 1, 4, false, false, true, true, true, false, false, "MCIM_MT_I",
                  "mk_slct_MT_I"},
        ModelCase{"four_way_IF2_epistasis_no_2D", 6, 2, 4, false, false, true, true, false, false, false,
                  "MCIM_MT_DIE_A", "mk_slct_MT_DE"},
        ModelCase{"four_way_F2", 5, 1, 4, false, false, false, true, true, false, false, kNoModel, ""},
        ModelCase{"four_way_backcross", 2, 1, 4, false, false, true, true, true, false, false, kNoModel, ""},
        ModelCase{"trait_groups_BC1", 2, 1, 2, true, false, false, true, true, false, false, "MCIM_MV", "mk_slct_MV"},
        ModelCase{"trait_groups_F2_two_env", 5, 2, 2, true, false, false, true, true, false, false, "MCIM_MV_DE",
                  "mk_slct_MV_DE"},
        ModelCase{"trait_groups_epistasis", 1, 2, 2, true, false, true, true, true, true, true, "MCIM_MV_IE",
                  "mk_slct_MV_IE"},
        ModelCase{"trait_groups_dominance_A_no_2D", 6, 1, 2, true, false, true, false, false, false, false,
                  "MCIM_MV_DI_A", "mk_slct_MV_D"},
        ModelCase{"trait_groups_four_way", 0, 1, 4, true, false, false, true, true, false, false, kNoModel, ""},
        ModelCase{"RIBC1", 7, 1, 2, false, false, false, true, true, false, false, kNoModel, ""},
        ModelCase{"SNP_code", 10, 1, 2, false, false, true, true, true, false, false, kNoModel, ""}),
    support::CaseNames([](const ModelCase& c) { return c.name; }));

TEST(IntervalFactory, BuildsTheAdditiveEngineWithItsSelector) {
    IntervalScope scope;
    ModelData d;
    for (int pop : {0, 1, 2, 3, 4}) {
        d.pop = pop;
        const auto engine = CreateIntervalModel(d);
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(typeid(*engine), typeid(MCIM));
        ASSERT_NE(engine->_slct, nullptr);
        EXPECT_EQ(typeid(*engine->_slct), typeid(mk_slct));
        EXPECT_EQ(engine->_data, &d);
    }
}

TEST(IntervalFactory, EnginesToComeSayEachInOneLine) {
    IntervalScope scope;
    ModelData d;
    d.pop = 5;
    EXPECT_EQ(error_text([&] { CreateIntervalModel(d); }),
              "The marker-interval engine MCIM_D (with mk_slct_D) is not available yet!");
    g_MapEpi = true;
    EXPECT_EQ(error_text([&] { CreateIntervalModel(d); }),
              "The marker-interval engine MCIM_DI_B (with mk_slct_DI_B) is not available yet; run without epistasis "
              "with \"-me 0\"!");
    d.pop = 2;
    d.het = true;
    EXPECT_EQ(error_text([&] { CreateIntervalModel(d); }),
              "The marker-interval engine HetQTL (with HetMkSlct) is not available yet!");
    d.het = false;
    d.pop = 8;
    EXPECT_EQ(error_text([&] { CreateIntervalModel(d); }), kNoModel);
}

}  // namespace
