// A trait's design: the blocks and their guards, a trait's own environments, the F
// test built on them against R's anova, with and without left-out observations, and
// the mixed model's factors.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>

#include "data/TestData.h"
#include "ftest/Hend3_Permu.h"
#include "ftest/Hend3_ST.h"
#include "mixed/mixed_model.h"
#include "scan/TraitDesign.h"
#include "support/ErrorText.h"

namespace {

// Eight observation lines, the third without a value; environments E1, E2, E4, E3 in
// order of appearance, E4 only on the line without a value; two replications.
struct Design : ::testing::Test {
    TestData d;
    void SetUp() override {
        d._pop_name = "POP";
        d._trait_names = {"yield"};
        d._trait_num = 1;
        d._obs_num = 8;
        d._pheno = {{"3.1", "2.4", ".", "5.6", "4.4", "3.9", "6.1", "2.2"}};
        d._miss = {{2}};
        d._ind_of_obs = {"a", "b", "c", "d", "e", "f", "g", "h"};
        d._env_of_obs = {"E1", "E2", "E4", "E3", "E1", "E2", "E3", "E1"};
        d._env_set = {"E1", "E2", "E4", "E3"};
        d._env_num = 4;
        d._has_env = true;
        d._rep_of_obs = {"R1", "R2", "R1", "R2", "R1", "R2", "R1", "R2"};
        d._rep_num = 2;
    }
    // F of x added to the design's background.
    static double F(const scan::TraitDesign& design, const dvec& x, double* df2 = nullptr) {
        auto f = design.NewFTest(0);
        f->SetX();
        double F = 0.0;
        f->FTest({x}, &F, true);
        if (df2) *df2 = f->DF_E();
        return F;
    }
};

const dvec kX{1, -1, 1, 1, -1, 1, -1};

}  // namespace

TEST_F(Design, BlocksFollowTheirGuards) {
    const scan::TraitDesign plain = scan::TraitDesign::Of(d, 0, {});
    EXPECT_EQ(plain.Y, (dvec{3.1, 2.4, 5.6, 4.4, 3.9, 6.1, 2.2}));
    EXPECT_EQ(plain.missing, ivec{2});
    EXPECT_EQ(plain.X_fixed, dmat{dvec(7, 1.0)});
    EXPECT_TRUE(plain.X_rep.empty());
    EXPECT_TRUE(plain.X_cov.empty());
    // the trait's own environments in the data set's order; E4 has no column
    EXPECT_EQ(plain.env.observed, (ivec{0, 1, 3}));
    EXPECT_EQ(plain.env.unobserved, ivec{2});
    EXPECT_EQ(plain.X_env(), (dmat{{1, 0, 0, 1, 0, 0, 1}, {0, 1, 0, 0, 1, 0, 0}, {0, 0, 1, 0, 0, 1, 0}}));
    EXPECT_EQ(plain.Background(), (std::vector<const dmat*>{&plain.X_fixed, &plain.X_env()}));

    const scan::TraitDesign blocks = scan::TraitDesign::Of(d, 0, {.rep_blocks = true});
    EXPECT_EQ(blocks.X_rep, (dmat{{1, 0, 0, 1, 0, 1, 0}, {0, 1, 1, 0, 1, 0, 1}}));
    EXPECT_EQ(blocks.Background(), (std::vector<const dmat*>{&blocks.X_fixed, &blocks.X_rep, &blocks.X_env()}));

    // one replication, one environment: neither block
    d._rep_num = 1;
    d._env_num = 1;
    const scan::TraitDesign single = scan::TraitDesign::Of(d, 0, {.rep_blocks = true});
    EXPECT_TRUE(single.X_rep.empty());
    EXPECT_TRUE(single.X_env().empty());
    EXPECT_EQ(single.Background().size(), 1u);
}

TEST_F(Design, FTestAgainstTheBackgroundMatchesAnova) {
    double df2 = 0.0;
    // R: anova(lm(y ~ env), lm(y ~ env + x))
    EXPECT_NEAR(F(scan::TraitDesign::Of(d, 0, {}), kX, &df2), 2.29355608591885, 1e-10);
    EXPECT_EQ(df2, 3.0);
    // R: anova(lm(y ~ rep + env), lm(y ~ rep + env + x))
    EXPECT_NEAR(F(scan::TraitDesign::Of(d, 0, {.rep_blocks = true}), kX, &df2), 0.319796954314718, 1e-10);
    EXPECT_EQ(df2, 2.0);
    auto permu = scan::TraitDesign::Of(d, 0, {}).NewFTest(10);
    EXPECT_NE(dynamic_cast<Hend3_Permu*>(permu.get()), nullptr);
}

TEST_F(Design, WithoutLeavesTheSameRowsOutOfEveryBlock) {
    const scan::TraitDesign full = scan::TraitDesign::Of(d, 0, {.rep_blocks = true});
    const scan::TraitDesign kept = full.Without({1, 4});
    EXPECT_EQ(kept.Y, (dvec{3.1, 5.6, 4.4, 6.1, 2.2}));
    EXPECT_EQ(kept.X_rep, (dmat{{1, 0, 1, 1, 0}, {0, 1, 0, 0, 1}}));
    EXPECT_EQ(kept.X_env()[1], dvec(5, 0.0));
    EXPECT_EQ(kept.missing, ivec{2});
    // R: the same anova on the five kept observations
    EXPECT_NEAR(F(kept, {1, 1, 1, 1, -1}), 0.372781065088757, 1e-10);
    EXPECT_EQ(full.Without({}).Y, full.Y);
}

TEST_F(Design, MixedModelHasTheRandomBlocksInPushOrder) {
    const scan::TraitDesign design = scan::TraitDesign::Of(d, 0, {.rep_blocks = true});
    auto model = design.NewMixedModel();
    EXPECT_EQ(model->_var_method, 5);
    EXPECT_EQ(model->_fixed_method, 1);
    EXPECT_EQ(model->_rand_method, 1);
    model->estimate_variance();
    dvec components;
    model->var_cmp(components);
    EXPECT_EQ(components.size(), 3u);  // replications, environments, residual
    model->predict_random_effects();
    dvec e;
    model->e(e, 1);
    EXPECT_EQ(e.size(), 3u);  // the environments come last
    model->e(e, 2);
    EXPECT_EQ(e.size(), 2u);
}

TEST_F(Design, EveryEngineTakesItsLocusColumnsJackknifeGroupsAndLinesFromTheDesign) {
    const scan::TraitDesign design = scan::TraitDesign::Of(d, 0, {});
    const dvec add{1, -1, 1, 1, -1, 1, -1}, dom{0, 1, 0, 0, 1, 0, 1};
    dmat cols;
    design.TermColumns({add, dom}, false, cols);
    EXPECT_EQ(cols, (dmat{add, dom}));
    // by environment: each term times each of the trait's three environments, term-major
    design.TermColumns({add, dom}, true, cols);
    ASSERT_EQ(cols.size(), 6u);
    EXPECT_EQ(cols[0], (dvec{1, 0, 0, 1, 0, 0, -1}));
    EXPECT_EQ(cols[4], (dvec{0, 1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(design.JackknifeGroup(), 3);
    d._env_num = 1;
    EXPECT_EQ(scan::TraitDesign::Of(d, 0, {}).JackknifeGroup(), 1);
    // the line without a value (line 2) gets 0
    EXPECT_EQ(design.OnEveryLine({1, 2, 3, 4, 5, 6, 7}, 8), (dvec{1, 2, 0, 3, 4, 5, 6, 7}));
}

// Why a trait is not mapped: no value; fewer observations than the rank of the
// background, a locus's columns in each of the trait's environments and two residual
// degrees of freedom, or, with the jackknife, than five groups of one observation per
// environment each; no variation.
struct MappedCase {
    std::string name;
    std::vector<std::string> values;  // of the eight lines ("." missing)
    bool one_environment;             // else the fixture's environments: E1, E2 and E3 observed
    bool rep_blocks;                  // two replication blocks
    int locus_columns;
    bool jackknife;
    std::string not_mapped;
};
void PrintTo(const MappedCase& c, std::ostream* os) { *os << c.name; }

class Mapped : public Design, public ::testing::WithParamInterface<MappedCase> {};

TEST_P(Mapped, ReasonFollowsTheValuesAndTheTests) {
    const MappedCase& c = GetParam();
    d._pheno = {c.values};
    d._miss = {{}};
    for (int i = 0; i < 8; ++i)
        if (c.values[i] == ".") d._miss[0].push_back(i);
    if (c.one_environment) d._env_num = 1;
    const scan::TraitDesign design = scan::TraitDesign::Of(
        d, 0, {.rep_blocks = c.rep_blocks, .locus_columns = c.locus_columns, .jackknife = c.jackknife});
    EXPECT_EQ(design.not_mapped, c.not_mapped);
    EXPECT_EQ(design.Mapped(), c.not_mapped.empty());
}

const std::vector<std::string> kSeven{"3.1", "2.4", ".", "5.6", "4.4", "3.9", "6.1", "2.2"};
const std::vector<std::string> kFour{"3.1", ".", ".", "5.6", "4.4", ".", ".", "2.2"};

INSTANTIATE_TEST_SUITE_P(
    Reasons, Mapped,
    ::testing::Values(
        // three environments: 3 + 3 + 2 for a test, 4 x 3 + 1 for the jackknife
        MappedCase{"three_environments", kSeven, false, false, 1, false,
                   "too few observations (7; its tests need at least 8): not mapped"},
        MappedCase{"three_environments_jackknife", kSeven, false, false, 1, true,
                   "too few observations (7; its tests need at least 13): not mapped"},
        MappedCase{"one_environment", kSeven, true, false, 1, true, ""},
        MappedCase{"four_values", kFour, true, false, 1, false, ""},
        MappedCase{"four_values_jackknife", kFour, true, false, 1, true,
                   "too few observations (4; its tests need at least 5): not mapped"},
        MappedCase{"three_values", {"3.1", ".", ".", "5.6", ".", ".", ".", "2.2"}, true, false, 1, false,
                   "too few observations (3; its tests need at least 4): not mapped"},
        // two replication blocks (rank 2) and three locus columns leave two degrees of freedom
        MappedCase{"blocks_and_three_columns", kSeven, true, true, 3, false, ""},
        MappedCase{"blocks_and_four_columns", kSeven, true, true, 4, false,
                   "too few observations (7; its tests need at least 8): not mapped"},
        MappedCase{"no_value", std::vector<std::string>(8, "."), true, false, 1, false, "no observation: not mapped"},
        MappedCase{"one_value_throughout", {"2.5", "2.50", ".", "2.5", "2.5", "2.500", "2.5", "2.5"}, true, false, 1,
                   false, "no variation: not mapped"}),
    [](const ::testing::TestParamInfo<MappedCase>& info) { return info.param.name; });

// Every trait that is not mapped is named on the console once; a data set none of whose
// traits can be mapped is refused.
TEST_F(Design, AllOfNamesTheTraitsNotMappedAndRefusesWhenNoneIs) {
    d._env_num = 1;
    d._trait_names = {"yield", "gone"};
    d._trait_num = 2;
    d._pheno.push_back(std::vector<std::string>(8, "."));
    d._miss.push_back({0, 1, 2, 3, 4, 5, 6, 7});
    std::ostringstream console;
    std::streambuf* const cout = std::cout.rdbuf(console.rdbuf());
    const std::vector<scan::TraitDesign> designs = scan::TraitDesign::AllOf(d, {});
    d._pheno[0] = std::vector<std::string>(8, "4.2");
    d._miss[0] = {};
    const std::vector<scan::TraitDesign> none = scan::TraitDesign::AllOf(d, {});
    std::cout.rdbuf(cout);
    EXPECT_EQ(error_text([&] { scan::TraitDesign::RequireMapped(designs); }), "");
    const std::string refused = error_text([&] { scan::TraitDesign::RequireMapped(none); });
    ASSERT_EQ(designs.size(), 2u);
    EXPECT_TRUE(designs[0].Mapped());
    EXPECT_EQ(console.str(), "Trait \"gone\": no observation: not mapped\n\n"
                             "Trait \"yield\": no variation: not mapped\n\nTrait \"gone\": no observation: not mapped\n\n");
    EXPECT_EQ(refused, "No trait of the data set can be mapped: each is named above with the reason!");
}

TEST_F(Design, SelectionAmongCandidatesLeavesTheDroppedRowsOutOfEverything) {
    const scan::TraitDesign design = scan::TraitDesign::Of(d, 0, {});
    const dvec A{30, 2.36, 5.63, 4.38, 3.91, 6.07, 2.22};  // the trait plus noise, an outlier in row 0
    const dvec B{1, -1, -1, 1, 1, -1, 1};
    // R: anova(lm(y ~ env), lm(y ~ env + A)): P 0.997 on all rows, 0.000513 without row 0;
    // B: P 0.335, 0.446 without row 0 and 0.398 after A; the level of two candidates
    // at 0.05 is 1 - 0.95^(1/2) = 0.0253.
    EXPECT_EQ(design.SelectAmong({{A}, {B}}, {}, 0.05), ivec{});
    EXPECT_EQ(design.SelectAmong({{A}, {B}}, {0}, 0.05), ivec{0});
    EXPECT_EQ(design.SelectAmong({}, {}, 0.05), ivec{});
}

// The values the F tests read are centred and scaled (every F the same as on the raw
// values, the background holding the constant), and all 0 for a trait that does not
// vary, also when its values differ only in their last bits.
struct SpreadCase {
    const char* name;
    dvec y;
    bool varies;
};

namespace {

// n values: a and b in turn, the last one `last`.
dvec Alternating(std::size_t n, double a, double b, double last) {
    dvec y(n);
    for (std::size_t i = 0; i < n; ++i) y[i] = i % 2 ? b : a;
    y.back() = last;
    return y;
}
dvec Alternating(std::size_t n, double a, double b) { return Alternating(n, a, b, (n - 1) % 2 ? b : a); }

}  // namespace

class TestValues : public ::testing::TestWithParam<SpreadCase> {};

TEST_P(TestValues, CentredScaledOrZeroWithoutVariation) {
    const SpreadCase& c = GetParam();
    scan::TraitDesign d;
    d.Y = c.y;
    EXPECT_EQ(d.Varies(), c.varies);
    const dvec z = d.TestValues();
    ASSERT_EQ(z.size(), c.y.size());
    if (!c.varies) {
        EXPECT_EQ(z, dvec(c.y.size(), 0.0));
        return;
    }
    double mean = 0.0, ss = 0.0;
    for (double v : z) mean += v / z.size();
    for (double v : z) ss += (v - mean) * (v - mean);
    EXPECT_NEAR(mean, 0.0, 1e-12);
    EXPECT_NEAR(ss / (z.size() - 1), 1.0, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Traits, TestValues,
    ::testing::Values(SpreadCase{"constant", {2.5, 2.5, 2.5, 2.5}, false},
                      SpreadCase{"zeros", {0.0, 0.0, 0.0}, false},
                      SpreadCase{"last_bits", {0.1 + 0.2, 0.3, 0.3, 0.1 + 0.2}, false},
                      SpreadCase{"one_value", {4.0}, false},
                      SpreadCase{"far_from_zero", {1e8 + 0.5, 1e8 - 0.5, 1e8 + 1.0, 1e8}, true},
                      SpreadCase{"tiny_units", {1e-9, 3e-9, 2e-9, 5e-9}, true},
                      // the rounding of a long sum moves the mean off the constant
                      SpreadCase{"long_constant", dvec(300, 5.765), false},
                      SpreadCase{"long_last_bits", Alternating(1000, 0.1 + 0.2, 0.3), false},
                      SpreadCase{"long_one_differs", Alternating(300, 5.765, 5.765, 15.765), true}),
    [](const auto& info) { return std::string(info.param.name); });

// A far offset or tiny units leave every F of the background test as it is (to the
// digits the moved values keep: 1e8 + 3.1 holds 3.1 to about 1e-8).
TEST_F(Design, FTestFollowsNeitherTheOffsetNorTheUnits) {
    const scan::TraitDesign plain = scan::TraitDesign::Of(d, 0, {});
    const double want = F(plain, kX);
    for (const auto& [shift, factor] : {std::pair{1e8, 1.0}, std::pair{0.0, 1e-8}, std::pair{-1e6, 1e3}}) {
        scan::TraitDesign moved = plain;
        for (double& y : moved.Y) y = y * factor + shift;
        EXPECT_NEAR(F(moved, kX), want, 1e-6 * want) << shift << " " << factor;
    }
}
