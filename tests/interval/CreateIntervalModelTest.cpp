// The marker-interval engine factory: which engine and selector every kind of data set
// and option calls for, the combinations without an engine, and what is built now.
#include "interval/CreateIntervalModel.h"

#include <gtest/gtest.h>

#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "interval/IntervalTestData.h"
#include "interval/HetQTL.h"
#include "interval/MCIM_D.h"
#include "interval/MCIM_DE.h"
#include "interval/MCIM_E.h"
#include "interval/MCIM_DI_B.h"
#include "interval/MCIM_DIE_B.h"
#include "interval/MCIM_I.h"
#include "interval/MCIM_IE.h"
#include "interval/MCIM_MV.h"
#include "interval/MCIM_T.h"
#include "select/HetMkSlct.h"
#include "select/mk_slct_D.h"
#include "select/mk_slct_DE.h"
#include "select/mk_slct_DI_B.h"
#include "select/mk_slct_DIE_A.h"
#include "select/mk_slct_E.h"
#include "select/mk_slct_I.h"
#include "select/mk_slct_IE.h"
#include "select/mk_slct_MV.h"
#include "select/mk_slct_T.h"
#include "support/CaseName.h"
#include "support/ErrorText.h"

namespace {

// One row holds the inputs of a choice and the answer wanted for them. Rows are filled by
// position, so the order of the fields is the column order of the table below. The seven bools
// stand side by side: swapping two of them still compiles and merely tests another combination.
struct ModelCase {
    std::string name;
    // The row names pair the codes with populations, for example 2 with BC1, 5 with F2, 6 with IF2
    // and 9 with RIX. The founder count is 2 for the ordinary crosses and 4 or 8 for the four-way
    // and eight-way ones.
    int pop, env, founders;
    bool groups, het, epi, high_order, scan_2D, triplet, scan_3D;
    // An empty selector marks a refused combination. Both answers are strings, not types, so a row
    // can also name an engine that CreateIntervalModel does not build yet, such as MCIM_TE.
    std::string engine, selector;  // or the message in engine
};

class ModelChoice : public ::testing::TestWithParam<ModelCase> {};

// The inputs are filled in by hand and no engine is constructed, so a failure here lies in the
// choice itself. Reading the inputs from a data set and building the chosen engine have their own
// tests further down.
TEST_P(ModelChoice, EngineAndSelector) {
    const ModelCase& c = GetParam();
    IntervalModelInputs in;
    in.pop_code = c.pop;
    // Two and three environments call for the same engine: the backcross row with 2 and the RIL
    // row with 3 both expect MCIM_E.
    in.env_num = c.env;
    in.founder_num = c.founders;
    in.trait_groups = c.groups;
    // The heterosis request goes before the epistasis and triplet options: an F2 with all of them
    // on still gets HetQTL. It is refused with trait groups, with four founder lines, or for a
    // population such as BC1 or RIL.
    in.heterosis_qtl = c.het;
    in.epistasis = c.epi;
    // This matters only together with epistasis, where it picks the B or the A engine for F2, IF2
    // and RIX. With four founder lines it is ignored: the RIX row sets it and still expects
    // MCIM_MT_DI_A.
    in.high_order = c.high_order;
    // With epistasis on, this changes the selector and leaves the engine alone. An F2 in three
    // environments with the scan off keeps MCIM_DIE_B but gets mk_slct_DE, the selector of the
    // model without pairs.
    in.scan_2D = c.scan_2D;
    // Triplets count only when epistasis is on too. The BC1 row with both triplet flags set but no
    // epistasis expects plain MCIM with mk_slct, and not a refusal.
    in.triplets = c.triplet;
    in.scan_3D = c.scan_3D;
    IntervalModelChoice choice;
    // The assignment happens inside the lambda, so a refusal leaves choice as it was
    // default-constructed. That is why the branch for refused rows compares the text alone and
    // does not look at choice.
    const std::string error = error_text([&] { choice = ChooseIntervalModel(in); });
    if (c.selector.empty()) {
        EXPECT_EQ(error, c.engine);
    } else {
        // This check does not stop the test. If a valid row is refused, the report shows the
        // message as well as the two names that failed to match.
        EXPECT_EQ(error, "");
        EXPECT_EQ(choice.engine, c.engine);
        EXPECT_EQ(choice.selector, c.selector);
    }
}

// ChooseIntervalModel's refusals must equal these two texts exactly. CreateIntervalModel's
// refusals start with them and go on in parentheses, so the second table appends to the same
// constants.
const std::string kTriplet = "Invalid triplet interaction model selection!";
const std::string kNoModel = "Invalid QTL mapping model selection!";

// pop, env, founders, groups, heterosis, epistasis, high order, 2D, triplet, 3D
INSTANTIATE_TEST_SUITE_P(
    Factory, ModelChoice,
    ::testing::Values(
        ModelCase{"heterosis_F2_whatever_options", 5, 3, 2, false, true, true, true, true, true, true, "HetQTL",
                  "HetMkSlct"},
        ModelCase{"heterosis_IF2", 6, 1, 2, false, true, false, false, false, false, false, "HetQTL", "HetMkSlct"},
        ModelCase{"heterosis_RIX_two_env", 9, 2, 2, false, true, false, true, true, false, false, "HetQTL",
                  "HetMkSlct"},
        ModelCase{"heterosis_of_a_backcross", 2, 1, 2, false, true, false, true, true, false, false, kNoModel, ""},
        ModelCase{"heterosis_of_RIL", 1, 2, 2, false, true, true, true, true, true, true, kNoModel, ""},
        ModelCase{"heterosis_with_trait_groups", 5, 1, 2, true, true, false, true, true, false, false, kNoModel, ""},
        ModelCase{"heterosis_of_a_four_way_IF2", 6, 1, 4, false, true, false, true, true, false, false, kNoModel, ""},
        ModelCase{"F2_defaults", 5, 1, 2, false, false, true, true, true, false, false, "MCIM_DI_B", "mk_slct_DI_B"},
        ModelCase{"F2_without_epistasis", 5, 1, 2, false, false, false, true, true, false, false, "MCIM_D", "mk_slct_D"},
        ModelCase{"BC1_without_epistasis", 2, 1, 2, false, false, false, true, true, false, false, "MCIM", "mk_slct"},
        ModelCase{"BC2_two_environments", 3, 2, 2, false, false, false, false, false, false, false, "MCIM_E",
                  "mk_slct_E"},
        ModelCase{"DH_two_environments", 0, 2, 2, false, false, false, true, true, false, false, "MCIM_E", "mk_slct_E"},
        ModelCase{"RIL_three_environments", 1, 3, 2, false, false, false, true, true, false, false, "MCIM_E",
                  "mk_slct_E"},
        ModelCase{"IF2_two_environments", 6, 2, 2, false, false, false, true, true, false, false, "MCIM_DE",
                  "mk_slct_DE"},
        ModelCase{"RIX_one_environment", 9, 1, 2, false, false, false, false, false, false, false, "MCIM_D",
                  "mk_slct_D"},
        ModelCase{"BxFy_epistasis", 4, 1, 2, false, false, true, true, true, false, false, "MCIM_I", "mk_slct_I"},
        ModelCase{"additive_epistasis_without_2D", 2, 2, 2, false, false, true, true, false, false, false, "MCIM_IE",
                  "mk_slct_E"},
        ModelCase{"RIX_epistasis_A_two_env", 9, 2, 2, false, false, true, false, true, false, false, "MCIM_DIE_A",
                  "mk_slct_DIE_A"},
        ModelCase{"IF2_epistasis_A_without_2D", 6, 1, 2, false, false, true, false, false, false, false, "MCIM_DI_A",
                  "mk_slct_D"},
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
        ModelCase{"four_way_RI_two_env", 1, 2, 4, false, false, false, true, true, false, false, "MCIM_MT_E",
                  "mk_slct_MT_E"},
        ModelCase{"eight_way_IF2", 6, 1, 8, false, false, false, true, true, false, false, "MCIM_MT_D",
                  "mk_slct_MT_D"},
        ModelCase{"four_way_RIX_two_env", 9, 2, 4, false, false, false, true, true, false, false, "MCIM_MT_DE",
                  "mk_slct_MT_DE"},
        ModelCase{"four_way_RI_epistasis", 1, 1, 4, false, false, true, true, true, false, false, "MCIM_MT_I",
                  "mk_slct_MT_I"},
        ModelCase{"four_way_DH_epistasis_two_env_no_2D", 0, 2, 4, false, false, true, true, false, false, false,
                  "MCIM_MT_IE", "mk_slct_MT_E"},
        ModelCase{"four_way_RIX_epistasis_high_order_ignored", 9, 1, 4, false, false, true, true, true, false, false,
                  "MCIM_MT_DI_A", "mk_slct_MT_DI_A"},
        ModelCase{"four_way_IF2_epistasis_no_2D", 6, 2, 4, false, false, true, true, false, false, false,
                  "MCIM_MT_DIE_A", "mk_slct_MT_DE"},
        ModelCase{"four_way_F2", 5, 1, 4, false, false, false, true, true, false, false, kNoModel, ""},
        ModelCase{"four_way_backcross", 2, 1, 4, false, false, true, true, true, false, false, kNoModel, ""},
        ModelCase{"trait_groups_BC1", 2, 1, 2, true, false, false, true, true, false, false, "MCIM_MV", "mk_slct_MV"},
        ModelCase{"trait_groups_RIL_two_env", 1, 2, 2, true, false, false, true, true, false, false, "MCIM_MV_E",
                  "mk_slct_MV_E"},
        ModelCase{"trait_groups_F2", 5, 1, 2, true, false, false, true, true, false, false, "MCIM_MV_D",
                  "mk_slct_MV_D"},
        ModelCase{"trait_groups_F2_two_env", 5, 2, 2, true, false, false, true, true, false, false, "MCIM_MV_DE",
                  "mk_slct_MV_DE"},
        ModelCase{"trait_groups_epistasis_triplets_ignored", 1, 2, 2, true, false, true, true, true, true, true,
                  "MCIM_MV_IE", "mk_slct_MV_IE"},
        ModelCase{"trait_groups_epistasis_no_2D", 0, 1, 2, true, false, true, true, false, false, false, "MCIM_MV_I",
                  "mk_slct_MV"},
        ModelCase{"trait_groups_dominance_B_two_env", 9, 2, 2, true, false, true, true, true, false, false,
                  "MCIM_MV_DIE_B", "mk_slct_MV_DIE_B"},
        ModelCase{"trait_groups_dominance_A_no_2D", 6, 1, 2, true, false, true, false, false, false, false,
                  "MCIM_MV_DI_A", "mk_slct_MV_D"},
        ModelCase{"trait_groups_four_way", 0, 1, 4, true, false, false, true, true, false, false, kNoModel, ""},
        ModelCase{"trait_groups_RIBC", 8, 1, 2, true, false, true, true, true, false, false, kNoModel, ""},
        ModelCase{"RIBC1", 7, 1, 2, false, false, false, true, true, false, false, kNoModel, ""},
        ModelCase{"RIBC2_epistasis", 8, 2, 2, false, false, true, true, true, false, false, kNoModel, ""},
        ModelCase{"SNP_code", 10, 1, 2, false, false, true, true, true, false, false, kNoModel, ""},
        ModelCase{"SNP_code_four_way", 11, 1, 4, false, false, false, true, true, false, false, kNoModel, ""}),
    support::CaseNames([](const ModelCase& c) { return c.name; }));

// A data set that is only what the factory asks of it.
struct ModelData : data {
    using data::_flags;
    using data::_pop_file;
    using data::_pop_name;
    // The defaults describe a BC1 in one environment with two founder lines, no trait groups and
    // no heterosis request, which is the plain MCIM case. A test therefore sets only the
    // properties in which its data set differs.
    int pop = 2, env = 1, founders = 2;
    bool groups = false, het = false;
    // The overrides read the fields at the time of the call, so one ModelData can stand for many
    // data sets in turn: a test changes the fields and calls the factory again.
    int Pop_code() const override { return pop; }
    int Env_num() const override { return env; }
    int Founder_num() const override { return founders; }
    bool Is_multi_trait() const override { return groups; }
    bool Has_HetQTL() const override { return het; }
};

// Trait groups together with a heterosis request are a combination the table above refuses.
// Expecting plain values back means that Of gathers the inputs without judging them.
TEST(IntervalFactory, InputsAreTheDataSetAndTheOptions) {
    ModelData d;
    // The three numbers differ from each other and from the defaults of ModelData, so a mixed-up
    // or forgotten field shows.
    d.pop = 9, d.env = 3, d.founders = 4, d.groups = true, d.het = true;
    RunSettings settings;
    // The options come from two places: epistasis, high order and the 2D scan from the run's
    // settings, triplets and the 3D scan from the data set's flags. Each source has a false among
    // its values, so a neighbouring flag copied by mistake is noticed.
    settings.map_epistasis = true, settings.high_order_epistasis = false, settings.scan_2d = true;
    d._flags.map_triplet = false, d._flags.scan_3d = true;
    const IntervalModelInputs in = IntervalModelInputs::Of(d, settings);
    EXPECT_EQ(in.pop_code, 9);
    EXPECT_EQ(in.env_num, 3);
    EXPECT_EQ(in.founder_num, 4);
    EXPECT_TRUE(in.trait_groups && in.heterosis_qtl && in.epistasis && in.scan_2D && in.scan_3D);
    EXPECT_FALSE(in.high_order || in.triplets);
}

// The engines built so far, each with its selector, on the population codes of its model
// and with the run's settings.
TEST(IntervalFactory, BuildsEachEngineWithItsSelector) {
    ModelData d;
    // Epistasis is not switched on here, and the engines expected below are those of the models
    // without it. The settings stay the same for all rows, while the data set changes.
    const RunSettings settings = IntervalSettings([](RunSettings& s) {
        s.precision = 2;
        s.SL_QTL = 0.01;
        s.walk_speed = 0.5;
    });
    // A row lists several population codes because they share one model; the nine rows come to 35
    // engines.
    struct Built {
        ivec pops;
        int env;
        bool het;
        // References work here because a type_info cannot be copied and the object that typeid
        // names lives until the program ends.
        const std::type_info &engine, &selector;
        // It comes last and has a default so that only the trait-group rows need to spell it out.
        bool groups = false;
    };
    for (const Built& b : {Built{{0, 1, 2, 3, 4}, 1, false, typeid(MCIM), typeid(mk_slct)},
                           Built{{0, 1, 2, 3, 4}, 2, false, typeid(MCIM_E), typeid(mk_slct_E)},
                           Built{{5, 6, 9}, 1, false, typeid(MCIM_D), typeid(mk_slct_D)},
                           Built{{5, 6, 9}, 3, false, typeid(MCIM_DE), typeid(mk_slct_DE)},
                           Built{{5, 6, 9}, 1, true, typeid(HetQTL), typeid(HetMkSlct)},
                           Built{{0, 1, 2, 3, 4}, 1, false, typeid(MCIM_MV), typeid(mk_slct_MV), true},
                           Built{{0, 1, 2, 3, 4}, 2, false, typeid(MCIM_MV_E), typeid(mk_slct_MV_E), true},
                           Built{{5, 6, 9}, 1, false, typeid(MCIM_MV_D), typeid(mk_slct_MV_D), true},
                           Built{{5, 6, 9}, 2, false, typeid(MCIM_MV_DE), typeid(mk_slct_MV_DE), true}})
        for (int pop : b.pops) {
            // All four fields are set for every engine because d is shared by the rows. The
            // heterosis row comes just before the trait-group rows: if het stayed true, those
            // would ask for both at once and be refused.
            d.pop = pop;
            d.env = b.env;
            d.het = b.het;
            d.groups = b.groups;
            const auto engine = CreateIntervalModel(d, settings);
            // The typeid below dereferences the pointer, so a null one must end the test here. The
            // same holds for the selector further down.
            ASSERT_NE(engine, nullptr);
            // typeid on the dereferenced pointer gives the dynamic type, and the comparison is
            // exact. A dynamic_cast would also accept a class derived from the expected one.
            EXPECT_EQ(typeid(*engine), b.engine) << pop;
            EXPECT_EQ(engine->_settings, settings) << pop;
            ASSERT_NE(engine->_slct, nullptr);
            EXPECT_EQ(typeid(*engine->_slct), b.selector) << pop;
            // The engine keeps the address of the data set, not a copy. The data set must outlive
            // it, and here each engine is destroyed before the next round changes d.
            EXPECT_EQ(engine->_data, &d);
        }
}

// The pair engines: MCIM_I for the additive populations in one environment, MCIM_IE in
// two or more; MCIM_DI_B (high-order epistasis, the default) or MCIM_DI_A for F2, IF2 and
// RIX in one, MCIM_DIE_B or MCIM_DIE_A in two or more; each with its interval-pair
// selector, or with the selector of the model without pairs when the two-dimensional
// scan is off ("-2d 0").
TEST(IntervalFactory, PairEnginesWithTheirSelectors) {
    // Each row is run with the 2D scan on and off. The engine must be the same both times, and
    // only the expected selector switches between the last two columns.
    struct PairRow {
        std::vector<int> pops;
        int env;
        bool high_order;
        // A type_index wraps a type_info in a value that can be copied, so these members need no
        // references, and the typeid results below are wrapped to match.
        std::type_index engine, pair_selector, plain_selector;
    };
    ModelData d;
    RunSettings settings = IntervalSettings([](RunSettings& s) { s.map_epistasis = true; });
    // The additive populations appear with high_order both true and false and expect the same
    // engine, since the option must not affect them. For codes 5, 6 and 9 it decides between B and
    // A. With both scan settings the eight rows build 64 engines.
    for (const PairRow& row :
         {PairRow{{0, 1, 2, 3, 4}, 1, true, typeid(MCIM_I), typeid(mk_slct_I), typeid(mk_slct)},
          PairRow{{0, 1, 2, 3, 4}, 1, false, typeid(MCIM_I), typeid(mk_slct_I), typeid(mk_slct)},
          PairRow{{0, 1, 2, 3, 4}, 2, true, typeid(MCIM_IE), typeid(mk_slct_IE), typeid(mk_slct_E)},
          PairRow{{0, 1, 2, 3, 4}, 3, false, typeid(MCIM_IE), typeid(mk_slct_IE), typeid(mk_slct_E)},
          PairRow{{5, 6, 9}, 1, true, typeid(MCIM_DI_B), typeid(mk_slct_DI_B), typeid(mk_slct_D)},
          PairRow{{5, 6, 9}, 1, false, typeid(MCIM_DI_A), typeid(mk_slct_DI_A), typeid(mk_slct_D)},
          PairRow{{5, 6, 9}, 2, true, typeid(MCIM_DIE_B), typeid(mk_slct_DIE_B), typeid(mk_slct_DE)},
          PairRow{{5, 6, 9}, 3, false, typeid(MCIM_DIE_A), typeid(mk_slct_DIE_A), typeid(mk_slct_DE)}})
        for (bool scan_2d : {true, false})
            for (int pop : row.pops) {
                // Settings and data set are both brought up to date before the call, because the
                // engine's own settings are compared with this object afterwards.
                settings.scan_2d = scan_2d;
                settings.high_order_epistasis = row.high_order;
                d.pop = pop;
                d.env = row.env;
                const auto engine = CreateIntervalModel(d, settings);
                ASSERT_NE(engine, nullptr);
                EXPECT_EQ(std::type_index(typeid(*engine)), row.engine) << pop;
                EXPECT_EQ(engine->_settings, settings) << pop;
                ASSERT_NE(engine->_slct, nullptr);
                // For code 5 in one environment with high order on, the scan gives mk_slct_DI_B,
                // and without it mk_slct_D is expected, although the engine is MCIM_DI_B in both
                // cases.
                EXPECT_EQ(std::type_index(typeid(*engine->_slct)), scan_2d ? row.pair_selector : row.plain_selector)
                    << pop << " " << scan_2d;
            }
}

// The triplet engine of the additive populations in one environment, through each of its
// selectors: the triplet selector with the data file's "3D", else the pair selector with
// the two-dimensional scan, else the selector of the model without pairs.
TEST(IntervalFactory, TripletEngineWithItsSelector) {
    // The environment count stays at its default of 1. With two environments the same request
    // leads to MCIM_TE, which the factory still refuses to build.
    ModelData d;
    d._flags.map_triplet = true;
    // Epistasis has to be on, or the triplet flag would be ignored and plain MCIM chosen.
    RunSettings settings = IntervalSettings([](RunSettings& s) { s.map_epistasis = true; });
    struct Row {
        bool scan_2d, scan_3d;
        const std::type_info& selector;
    };
    for (const Row& r : {Row{true, true, typeid(mk_slct_T)}, Row{true, false, typeid(mk_slct_I)},
                         Row{false, false, typeid(mk_slct)}})
        for (int pop : {0, 1, 2, 3, 4}) {
            // The two scan switches live in different objects: the 2D scan is an option of the
            // run, the 3D scan a flag of the data set. Both are set anew for each engine so that
            // no row inherits them from the one before.
            settings.scan_2d = r.scan_2d;
            d._flags.scan_3d = r.scan_3d;
            d.pop = pop;
            const auto engine = CreateIntervalModel(d, settings);
            ASSERT_NE(engine, nullptr);
            EXPECT_EQ(typeid(*engine), typeid(MCIM_T)) << pop;
            ASSERT_NE(engine->_slct, nullptr);
            EXPECT_EQ(typeid(*engine->_slct), r.selector) << pop;
        }
}

// The heterosis-QTL engine maps no triplets: a "T" of its data file is named on the
// console, not passed over.
TEST(IntervalFactory, TripletsAnEngineDoesNotMapAreNamed) {
    ModelData d;
    // Without the heterosis request an F2 with triplets is refused outright. With it the engine is
    // built, and the triplets are only reported as left out.
    d.pop = 5, d.het = true;
    // The message quotes this path, so it has to be set before the engine is created.
    d._pop_file = "runs/h.dat";
    d._flags.map_triplet = true;
    RunSettings settings = IntervalSettings([](RunSettings& s) { s.map_epistasis = true; });
    ::testing::internal::CaptureStdout();
    // The engine must be created while standard output is captured. The whole output is compared,
    // so anything else printed during creation would fail the test too.
    const auto engine = CreateIntervalModel(d, settings);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "The triplets asked for in \"runs/h.dat\" are not mapped by HetQTL (\"_HeterosisQTL yes\"): it maps "
              "without them.\n\n");
    // The notice does not replace the engine: creation still succeeds and gives the heterosis
    // engine.
    EXPECT_EQ(typeid(*engine), typeid(HetQTL));
}

// An engine not built yet is refused in one line, which suggests "-me 0" only when the
// model without epistasis is built.
TEST(IntervalFactory, EnginesToComeSayEachInOneLine) {
    // One data set is changed step by step through three requests: triplets in two environments,
    // then trait groups, then four founder lines. Each must be named with its own engine and
    // selector.
    ModelData d;
    d.pop = 1;
    d.env = 2;
    d._flags.map_triplet = true;
    RunSettings settings = kIntervalSettings;
    settings.map_epistasis = true;
    EXPECT_EQ(error_text([&] { CreateIntervalModel(d, settings); }),
              "The marker-interval engine MCIM_TE (with mk_slct_IE) is not available yet; run without epistasis "
              "with \"-me 0\"!");
    d.env = 1;
    d._flags.map_triplet = false;
    d.groups = true;
    EXPECT_EQ(error_text([&] { CreateIntervalModel(d, settings); }),
              "The marker-interval engine MCIM_MV_I (with mk_slct_MV_I) is not available yet; run without epistasis "
              "with \"-me 0\"!");
    // Trait groups must be cleared before the founder count is raised. The two together have no
    // engine at all, and the error would be the general refusal instead of the one about an engine
    // still to come.
    d.groups = false;
    d.founders = 4;
    EXPECT_EQ(error_text([&] { CreateIntervalModel(d, settings); }),
              "The marker-interval engine MCIM_MT_I (with mk_slct_MT_I) is not available yet; run without epistasis "
              "with \"-me 0\"!");
}

// The factory's refusals keep their words and add the file and what the run asked for:
// the population as written, founder lines, environments, trait groups, the heterosis
// request, the algorithm, the epistasis options and the triplet request.
struct RefusalCase {
    // The inputs have the same order as in ModelCase, but the last two strings differ: word is the
    // population as the data file spells it, and message is the complete error text.
    std::string name;
    int pop, env, founders;
    bool groups, het, epi, high_order, scan_2D, triplet, scan_3D;
    std::string word, message;
};

class FactoryRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(FactoryRefusal, NamesTheFileAndTheRequest) {
    const RefusalCase& c = GetParam();
    ModelData d;
    d.pop = c.pop, d.env = c.env, d.founders = c.founders, d.groups = c.groups, d.het = c.het;
    // These two flags make up the end of the message: neither gives "triplets no", the first alone
    // "triplets T", and both "triplets T 3D". A line and a token are quoted only where the flags
    // hold them, so the four-way row with triplets names just the file.
    d._flags.map_triplet = c.triplet, d._flags.scan_3d = c.scan_3D;
    // The F2's request as its file's second line writes it.
    if (c.pop == 5) d._flags.triplet_line = 2, d._flags.triplet_word = "t";
    // The message repeats this spelling unchanged, as with "dh" in one row and "DH" in another for
    // the same code 0. The choice itself goes by the numeric code.
    d._pop_name = c.word;
    d._pop_file = "runs/a.dat";
    RunSettings settings = kIntervalSettings;
    // The remaining settings come from kIntervalSettings. The "-at 0" part of every expected
    // message is one of them, so changing the algorithm there means changing these texts.
    settings.map_epistasis = c.epi, settings.high_order_epistasis = c.high_order, settings.scan_2d = c.scan_2D;
    EXPECT_EQ(error_text([&] { CreateIntervalModel(d, settings); }), c.message);
}

// The heterosis and trait-group parts appear only when asked for, while the epistasis and scan
// options are listed with yes or no every time. The rows cover one, two and three environments, so
// the singular and plural wording are both checked.
INSTANTIATE_TEST_SUITE_P(
    Factory, FactoryRefusal,
    ::testing::Values(
        RefusalCase{"heterosis_of_a_backcross", 2, 1, 2, false, true, false, true, true, false, false, "bc1",
                    kNoModel + " (file \"runs/a.dat\"; asked: population \"bc1\", 2 founder lines, 1 environment, "
                               "_HeterosisQTL yes, -at 0 (Kelm), -me no, -mh yes, -2d yes, triplets no)"},
        RefusalCase{"RIBC2_epistasis_two_env", 8, 2, 2, false, false, true, false, false, false, false, "RIBC2",
                    kNoModel + " (file \"runs/a.dat\"; asked: population \"RIBC2\", 2 founder lines, 2 "
                               "environments, -at 0 (Kelm), -me yes, -mh no, -2d no, triplets no)"},
        RefusalCase{"trait_groups_four_way", 0, 1, 4, true, false, false, true, true, false, false, "DH",
                    kNoModel + " (file \"runs/a.dat\"; asked: population \"DH\", 4 founder lines, 1 environment, "
                               "trait groups, -at 0 (Kelm), -me no, -mh yes, -2d yes, triplets no)"},
        RefusalCase{"triplets_of_an_F2", 5, 1, 2, false, false, true, true, true, true, true, "F2",
                    kTriplet + " (file \"runs/a.dat\", line 2, token \"t\"; asked: population \"F2\", 2 founder "
                               "lines, 1 environment, -at 0 (Kelm), -me yes, -mh yes, -2d yes, triplets T 3D)"},
        RefusalCase{"triplets_of_a_four_way_cross", 0, 3, 4, false, false, true, true, false, true, false, "dh",
                    kTriplet + " (file \"runs/a.dat\"; asked: population \"dh\", 4 founder lines, 3 environments, "
                               "-at 0 (Kelm), -me yes, -mh yes, -2d no, triplets T)"}),
    support::CaseNames([](const RefusalCase& c) { return c.name; }));

}  // namespace
