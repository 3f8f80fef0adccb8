#include "mixed/mixed_model_MT.h"
#include "MixedTestData.h"
#include "numeric/StatFunc.h"
#include "support/CaseName.h"
#include "support/Lcg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Exposes the group tables and the steps of the test, so that merging can be checked
// on estimates set by hand.
struct MTProbe : mixed_model_MT {
    using mixed_model::_b;
    using mixed_model::_b_p;
    using mixed_model::_b_se;
    using mixed_model::_p;
    using mixed_model::_e;
    using mixed_model::_e_p;
    using mixed_model::_e_se;
    using mixed_model::_nf;
    using mixed_model_MT::_con_mat;
    using mixed_model_MT::_con_rows;
    using mixed_model_MT::_dom;
    using mixed_model_MT::_epi;
    using mixed_model_MT::_qtl;
    using mixed_model_MT::build_constraint;
    using mixed_model_MT::build_tables;
    using mixed_model_MT::merge_groups;
};

// F founders (4 unless given), one QTL, per lines per founder, line i carrying founder
// i % F: founder effects a, residual standard deviation 1, intercept 10.
dvec founder_trait(const dvec& a, int per, support::Lcg& g) {
    dvec y(a.size() * static_cast<std::size_t>(per));
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = 10.0 + a[i % a.size()] + g.Normal();
    return y;
}

dmat founder_columns(int n, int F = 4) {
    dmat cols(static_cast<std::size_t>(F), dvec(static_cast<std::size_t>(n), 0.0));
    for (int i = 0; i < n; ++i) cols[i % F][i] = 1.0;
    return cols;
}

// The random-QTL form of one QTL with its F founders as groups.
void one_qtl(mixed_model_MT& m, const dvec& y, int F = 4) {
    const int n = static_cast<int>(y.size());
    m.import(y);
    m.set_founder_num(F);
    m.set_design_counts(1, 1);
    m.push_back_X(ones(y.size()));
    m.push_back_U(founder_columns(n, F));
    imat groups;
    for (int f = 0; f < F; ++f) groups.push_back({f});
    m.push_back_HomoEffects({groups}, 1, 0);
    m._var_method = 5;
}

// Synthetic test results: random-QTL form whose factors hold the given estimates,
// standard errors and P-values, factor after factor.
void set_factors(MTProbe& m, const dmat& est, const dmat& se, const dmat& p) {
    m._nf = static_cast<int>(est.size());
    m._e = est;
    m._e.push_back(dvec());  // the residual
    m._e_se = se;
    m._e_p = p;
}

}  // namespace

TEST(MixedModelMT, FounderPairIndexTable) {
    mixed_model_MT m;
    m.set_founder_num(4);
    m.push_back_HomoEffects({}, 0, 1);
    const imat& t = m.pair_idx();
    EXPECT_EQ(t[0][1], 4);
    EXPECT_EQ(t[1][0], 4);
    EXPECT_EQ(t[0][3], 6);
    EXPECT_EQ(t[1][2], 7);
    EXPECT_EQ(t[2][3], 9);
    EXPECT_EQ(t[2][2], 2);
    m.set_founder_num(8);  // the table follows the founder count
    EXPECT_EQ(m.pair_idx()[6][7], 35);
    EXPECT_EQ(m.pair_idx()[7][6], 35);
}

// A QTL of two founder groups of sizes 1 and 3 in the fixed-QTL form (intercept, then the
// two group columns): one constraint row (0, 1, 3), K = A'A. GLS builds it when no Gibbs
// test has, and its estimates then satisfy the constraint with the same fit.
TEST(MixedModelMT, ConstraintOfTheFixedFormBuiltByGls) {
    support::Lcg g(3);
    const int n = 40;
    dvec y(n);
    dmat X(3, dvec(n, 0.0)), blocks(2, dvec(n, 0.0));
    for (int i = 0; i < n; ++i) {
        const int founder = i % 4;
        X[0][i] = 1.0;
        X[founder == 0 ? 1 : 2][i] = 1.0;
        blocks[i % 2][i] = 1.0;
        y[i] = 5.0 + (founder == 0 ? 1.2 : -0.4) + 0.3 * (i % 2) + g.Normal();
    }
    MTProbe m;
    m.import(y);
    m.set_founder_num(4);
    m.push_back_X(X);
    m.push_back_U(blocks);
    m.push_back_HomoEffects({{{0}, {1, 2, 3}}}, 1, 0);
    m.estimate_variance();
    m.estimate_fixed(true);
    ASSERT_EQ(m._con_rows, (dmat{{0, 1, 3}}));
    EXPECT_EQ(m._con_mat, (dmat{{0, 0, 0}, {0, 1, 3}, {0, 3, 9}}));
    EXPECT_NEAR(m._b[1] + 3 * m._b[2], 0.0, 1e-10);

    // The same fit as the unconstrained model: the constraint only picks one solution of
    // the aliased design.
    mixed_model free;
    free.import(y);
    free.push_back_X(X);
    free.push_back_U(blocks);
    free.estimate_variance();
    free.estimate_fixed(false);
    for (int i = 0; i < n; i += 7) {
        const double a = m._b[0] + m._b[1] * X[1][i] + m._b[2] * X[2][i];
        const double b = free._b[0] + free._b[1] * X[1][i] + free._b[2] * X[2][i];
        EXPECT_NEAR(a, b, 1e-9);
    }
    // The Gibbs test samples the same constrained equations; its group tables are the
    // fixed columns after the intercept.
    const double b1 = m._b[1], b2 = m._b[2];
    m.gibbs_test(false, 2000);
    dvec est, se, p;
    m.FixedEffect(est, se, p, 0, 0);
    EXPECT_EQ(est, (dvec{m._b[1], m._b[2]}));
    EXPECT_NEAR(est[0], b1, 0.05);
    EXPECT_NEAR(est[1], b2, 0.05);
    // A new group list makes the next fit rebuild the constraint.
    m.push_back_HomoEffects({{{0, 1}, {2, 3}}}, 1, 0);
    m.estimate_fixed(false);
    EXPECT_EQ(m._con_rows, (dmat{{0, 2, 2}}));
}

TEST(MixedModelMT, TablesOfTheFixedForm) {
    // Intercept, two founder groups and one dominance group as fixed columns; with two
    // environments factor 0 is the model's own, then one interaction factor per effect.
    MTProbe m;
    m.set_founder_num(4);
    m.set_design_counts(1, 2);
    m.push_back_HomoEffects({{{0, 1}, {2, 3}}}, 1, 0);
    m.push_back_HomoEffects({{{4, 9}}}, 1, 1);
    m._p = 4;
    m._b = {10, 1, -1, 0.5};
    m._b_se = {1, .1, .2, .3};
    m._b_p = {0, .01, .02, .03};
    set_factors(m, {{7}, {2, 4, 6, 8}, {3, 3}}, {{1}, {.2, .4, .6, .8}, {.3, .3}}, {{.5}, {.1, .2, .3, .4}, {.6, .6}});
    m.build_tables();
    dvec est, se, p;
    m.FixedEffect(est, se, p, 0, 0);
    EXPECT_EQ(est, (dvec{1, -1}));
    EXPECT_EQ(se, (dvec{.1, .2}));
    m.FixedEffect(est, se, p, 0, 1);
    EXPECT_EQ(est, (dvec{0.5}));
    EXPECT_EQ(p, (dvec{.03}));
    m.RandEffect(est, se, p, 0, 0);  // factor 1, divided by the group sizes
    EXPECT_EQ(est, (dvec{1, 2, 3, 4}));
    m.RandEffect(est, se, p, 0, 1);  // factor 2, not divided
    EXPECT_EQ(est, (dvec{3, 3}));
}

TEST(MixedModelMT, PositionsCountFromTheEndEvenThroughTheBase) {
    support::Lcg g(4);
    const int n = 30;
    dvec y = g.Normals(n), x1 = g.Normals(n), x2 = g.Normals(n);
    mixed_model_MT m;
    m.import(y);
    m.push_back_X(ones(n));
    m.push_back_X(x1);
    m.push_back_X(x2);
    m.push_back_U(indicators(std::vector<int>(n, 1)));
    m.push_back_U(founder_columns(n));
    m.jackknife(true, 3);
    mixed_model& base = m;
    double b1, se1, p1, b2, se2, p2;
    m.output_b(b1, se1, p1, 0);
    base.output_b(b2, se2, p2, 0);
    EXPECT_EQ(b1, m._b[2]);  // the last fixed column pushed
    EXPECT_EQ(b1, b2);
    EXPECT_EQ(se1, se2);
    dvec e1, s1, q1, e2, s2, q2;
    m.output_e(e1, s1, q1, 1);
    base.output_e(e2, s2, q2, 1);
    EXPECT_EQ(e1.size(), 4u);  // the last factor pushed: the founder columns
    EXPECT_EQ(e1, e2);
    EXPECT_EQ(s1, s2);
}

// Merging on estimates set by hand: one QTL of four founder groups, Gibbs-like
// degrees of freedom.
struct MergeCase {
    const char* name;
    dvec est, se, p;
    ivec serial;  // of founders 0 .. 3
};

class MergeFounders : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeFounders, SerialNumbersOfTheGroupsThatRemain) {
    const MergeCase& c = GetParam();
    MTProbe m;
    m.set_founder_num(4);
    m.push_back_HomoEffects({{{0}, {1}, {2}, {3}}}, 1, 0);
    set_factors(m, {c.est}, {c.se}, {c.p});
    m.merge_groups(1000.0);
    ivec sn;
    m.EffGrpSN(sn, 0, 0);
    EXPECT_EQ(sn, c.serial);
    // The tables stay those of the test, one entry per group as given.
    dvec est, se, p;
    m.FixedEffect(est, se, p, 0, 0);
    EXPECT_EQ(est, c.est);
    EXPECT_EQ(p, c.p);
}

INSTANTIATE_TEST_SUITE_P(
    Synthetic, MergeFounders,
    ::testing::Values(
        MergeCase{"EqualSignificantGroupsMerge", {1, 1, -1, -2}, {.1, .1, .1, .1}, {1e-6, 1e-6, 1e-6, 1e-6}, {1, 1, 2, 3}},
        // Within two standard errors of their difference: not different at 0.05.
        MergeCase{"CloseGroupsMerge", {1, 1.2, -1, -2}, {.1, .1, .1, .1}, {1e-6, 1e-6, 1e-6, 1e-6}, {1, 1, 2, 3}},
        // Three standard errors of the difference apart: different.
        MergeCase{"DifferentGroupsStay", {1, 1.43, -1, -2}, {.1, .1, .1, .1}, {1e-6, 1e-6, 1e-6, 1e-6}, {1, 2, 3, 4}},
        // A group that is not significant keeps its own number, whatever its estimate.
        MergeCase{"NotSignificantKeepsItsNumber", {1, 1, 1, 1}, {.1, .1, .1, .1}, {1e-6, 0.2, 1e-6, 1e-6}, {1, 2, 1, 1}},
        // Merged groups are compared by the estimates as tested: 0 takes 1 and 2 (each
        // close to 0), although 1 and 2 differ.
        MergeCase{"TablesAreNotRecomputed", {1, 1.25, 0.75, -1}, {.1, .1, .1, .1}, {1e-6, 1e-6, 1e-6, 1e-6}, {1, 1, 1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MixedModelMT, DominanceGroupsFollowTheirFounders) {
    // Founders 0 and 1 merge; the pairs with 1 join those with 0: (2,1) joins (2,0),
    // (3,1) joins (3,0); the pair (0,1) itself is no longer a group.
    MTProbe m;
    m.set_founder_num(4);
    m.set_design_counts(1, 1);
    m.push_back_HomoEffects({{{0}, {1}, {2}, {3}}}, 1, 0);
    m.push_back_HomoEffects({{{4}, {5}, {6}, {7}, {8}}}, 1, 1);  // pair (2,3) is in no group
    set_factors(m, {{1, 1, -1, -2}, {.5, .4, .3, .2, .1}}, {{.1, .1, .1, .1}, {.1, .1, .1, .1, .1}},
                {{1e-6, 1e-6, 1e-6, 1e-6}, {1e-3, 1e-3, 1e-3, 1e-3, 1e-3}});
    m.merge_groups(1000.0);
    EXPECT_EQ(m._dom.grps[0], (imat{{-1}, {5, 7}, {6, 8}, {-1}, {-1}}));
    ivec sn;
    m.EffGrpSN(sn, 0, 1);  // pairs (0,1), (0,2), (0,3), (1,2), (1,3), (2,3)
    EXPECT_EQ(sn, (ivec{-1, 1, 2, 1, 2, -1}));
    // The dominance tables are those of the test, without division by group sizes.
    dvec est, se, p;
    m.FixedEffect(est, se, p, 0, 1);
    EXPECT_EQ(est, (dvec{.5, .4, .3, .2, .1}));
}

TEST(MixedModelMT, TablesOfRandomFactorsWithEnvironments) {
    // Blocks and environments first, then per effect its main and interaction factors;
    // founder and epistatic estimates and standard errors per founder (cell) of a group.
    MTProbe m;
    m.set_founder_num(4);
    m.set_design_counts(2, 2);
    m.push_back_HomoEffects({{{0, 2, 3}, {1}}}, 1, 0);
    m.push_back_HomoEffects({{{0, 5}, {1, 2, 3, 4}}}, 1, 2);
    set_factors(m,
                {{9, 9}, {8, 8}, {3, 6}, {1, 2, 3, 4}, {4, 8}, {5, 6, 7, 8}},
                {{1, 1}, {1, 1}, {.3, .6}, {.1, .2, .3, .4}, {.4, .8}, {.5, .6, .7, .8}},
                {{.5, .5}, {.5, .5}, {.01, .02}, {.1, .2, .3, .4}, {.03, .04}, {.5, .6, .7, .8}});
    m.build_tables();
    dvec est, se, p;
    m.FixedEffect(est, se, p, 0, 0);
    EXPECT_EQ(est, (dvec{1, 6}));
    ASSERT_EQ(se.size(), 2u);
    EXPECT_DOUBLE_EQ(se[0], .1);
    EXPECT_DOUBLE_EQ(se[1], .6);
    EXPECT_EQ(p, (dvec{.01, .02}));
    m.RandEffect(est, se, p, 0, 0);  // environment outer: entry i belongs to group i mod 2
    EXPECT_EQ(est, (dvec{1.0 / 3, 2, 1.0, 4}));
    EXPECT_EQ(p, (dvec{.1, .2, .3, .4}));
    m.FixedEffect(est, se, p, 0, 2);
    EXPECT_EQ(est, (dvec{2, 2}));
    EXPECT_EQ(se, (dvec{.2, .2}));
    m.RandEffect(est, se, p, 0, 2);
    EXPECT_EQ(est, (dvec{2.5, 1.5, 3.5, 2}));
}

TEST(MixedModelMT, OneEnvironmentHasNoInteractionTables) {
    MTProbe m;
    m.set_founder_num(4);
    m.push_back_HomoEffects({{{0}, {1, 2, 3}}}, 1, 0);
    set_factors(m, {{3, 6}}, {{.3, .6}}, {{.01, .02}});
    m.merge_groups(1000.0);
    dvec est{7}, se{7}, p{7};
    m.RandEffect(est, se, p, 0, 0);
    EXPECT_TRUE(est.empty() && se.empty() && p.empty());
    // Without dominance groups there are no dominance tables.
    EXPECT_EQ(error_text([&] { m.FixedEffect(est, se, p, 0, 1); }),
              "\"QTL\" exceed the size of total QTL number! mixed_model_MT::FixedEffect");
}

struct DiffCase {
    const char* name;
    double est_k, se_k, est_m, se_m, df, P;
};

class GroupDifference : public ::testing::TestWithParam<DiffCase> {};

TEST_P(GroupDifference, WelchTest) {
    const DiffCase& c = GetParam();
    EXPECT_NEAR(mixed_model_MT::group_difference_p(c.est_k, c.se_k, c.est_m, c.se_m, c.df), c.P, 1e-6 * c.P);
}

// P-values of Student's t from R: 2 * pt(-|t|, df), with t and the Welch df by hand.
INSTANTIATE_TEST_SUITE_P(
    ByHand, GroupDifference,
    ::testing::Values(
        DiffCase{"equal_estimates", 1.0, 0.1, 1.0, 0.1, 20000, 1.0},
        DiffCase{"no_errors", 0.0, 0.0, 0.0, 0.0, 5, 1.0},
        DiffCase{"no_errors_unequal_estimates", 1.0, 0.0, 0.0, 0.0, 5, 1.0},
        // t = 0.3 / sqrt(0.02) = 2.12132, df = 20000 x 0.02^2 / (2 x 0.01^2) = 40000
        DiffCase{"equal_errors", 1.3, 0.1, 1.0, 0.1, 20000, 0.03390098599},
        // t = 1 / sqrt(0.05) = 4.472136, df = 9 x 0.05^2 / (0.01^2 + 0.04^2) = 13.23529
        DiffCase{"unequal_errors", 2.0, 0.1, 1.0, 0.2, 9, 0.0006020733715},
        // one kept sample (df 1): no division by zero; t = 1 / sqrt(0.08), df = 2
        DiffCase{"one_kept_sample", 1.0, 0.2, 0.0, 0.2, 1, 0.07152330911}),
    support::CaseNames([](const DiffCase& c) { return std::string(c.name); }));

TEST(MixedModelMT, ErrorsAndTablesBeforeATest) {
    mixed_model_MT m;
    m.set_founder_num(4);
    EXPECT_EQ(error_text([&] { m.push_back_HomoEffects({}, 0, 3); }),
              "Illegal SN of fixed effects! mixed_model_MT::push_back_HomoEffects");
    EXPECT_EQ(error_text([&] { m.push_back_HomoEffects({{{0}}}, 2, 0); }),
              "The effect count exceeds the group lists! mixed_model_MT::push_back_HomoEffects");
    m.push_back_HomoEffects({{{0}, {1, 2, 3}}}, 1, 0);
    dvec est, se, p;
    ivec sn;
    const MessageCase cases[] = {
        {"fixed before test", [&] { m.FixedEffect(est, se, p, 0, 0); }, "No effect tables, run a test first! mixed_model_MT::FixedEffect"},
        {"serial before test", [&] { m.EffGrpSN(sn, 0, 0); }, "No effect tables, run a test first! mixed_model_MT::EffGrpSN"},
        {"fixed q", [&] { m.FixedEffect(est, se, p, 1, 0); }, "\"QTL\" exceed the size of total QTL number! mixed_model_MT::FixedEffect"},
        {"fixed type", [&] { m.FixedEffect(est, se, p, 0, 3); }, "Illegal SN of fixed effects! mixed_model_MT::FixedEffect"},
        {"rand q", [&] { m.RandEffect(est, se, p, -1, 0); }, "\"QTL\" exceed the size of total QTL number! mixed_model_MT::RandEffect"},
        {"rand type", [&] { m.RandEffect(est, se, p, 0, 7); }, "Illegal SN of random effects! mixed_model_MT::RandEffect"},
        {"serial 0", [&] { m.EffGrpSN(sn, 1, 0); }, "\"QTL\" exceed the size of total QTL number! mixed_model_MT::EffGrpSN case 0"},
        {"serial 1", [&] { m.EffGrpSN(sn, 0, 1); }, "\"QTL\" exceed the size of total QTL number! mixed_model_MT::EffGrpSN case 1"},
        {"serial 2", [&] { m.EffGrpSN(sn, 0, 2); }, "\"Epistatic QTL\" exceed the size of total epistatic QTL number! mixed_model_MT::EffGrpSN case 2"},
        {"serial type", [&] { m.EffGrpSN(sn, 0, -1); }, "Illegal SN of effect groups! mixed_model_MT::EffGrpSN"},
    };
    for (const MessageCase& c : cases) EXPECT_EQ(error_text(c.call), c.message) << c.what;

    // A design with fewer factors than effects is refused, not read past its end.
    support::Lcg g(5);
    mixed_model_MT short_design;
    one_qtl(short_design, founder_trait({1, 1, -1, -1}, 10, g));
    short_design.push_back_HomoEffects({{{0}, {1}, {2}, {3}}, {{0}, {1}, {2}, {3}}}, 2, 0);
    EXPECT_EQ(error_text([&] { short_design.gibbs_test(false, 20); }),
              "The design does not match the effect groups! mixed_model_MT::build_tables");
}

// Both tests leave the tables; a Gibbs sample of one is no special case. Eight founders,
// the first two far from the rest, so that each is significant on its own (see below).
TEST(MixedModelMT, TablesAfterEitherTest) {
    support::Lcg g(6);
    const dvec y = founder_trait({3, 3, 0, 0, 0, 0, 0, 0}, 20, g);
    for (int N : {0, 1, 200}) {
        SCOPED_TRACE("N " + std::to_string(N));
        mixed_model_MT m;
        one_qtl(m, y, 8);
        if (N == 0) m.jackknife(false, 1);
        else m.gibbs_test(false, N);
        dvec est, se, p;
        ivec sn;
        m.FixedEffect(est, se, p, 0, 0);
        m.EffGrpSN(sn, 0, 0);
        ASSERT_EQ(est.size(), 8u);
        ASSERT_EQ(sn.size(), 8u);
        for (std::size_t k = 0; k < 8; ++k) {
            EXPECT_TRUE(std::isfinite(est[k]) && std::isfinite(se[k]));
            EXPECT_TRUE(p[k] >= 0.0 && p[k] <= 1.0);
        }
        EXPECT_GT(est[0], 0.0);
        EXPECT_LT(est[2], 0.0);
        if (N != 1) {
            EXPECT_EQ(sn[0], sn[1]);  // equal founders share their group
            EXPECT_NE(sn[0], sn[2]);
        }
    }
}

// Two founders with equal effects merge in about 1 - _SL_QTL of the runs; founders four
// standard errors of their difference apart rarely do. Eight founders, two of them far
// from the rest: each founder effect is a deviation from the intercept, whose own
// uncertainty its standard error carries, so founder effects are significant one by one
// only when they stand out from the whole set.
TEST(MixedModelMT, MergeRateBySimulation) {
    const int per = 40, reps = 150;
    const double s = std::sqrt(2.0 / per);
    for (double d : {0.0, 4.0}) {
        support::Lcg g(99);
        int merged = 0;
        for (int r = 0; r < reps; ++r) {
            mixed_model_MT m;
            one_qtl(m, founder_trait({3, 3 + d * s, 0, 0, 0, 0, 0, 0}, per, g), 8);
            m.gibbs_test(false, 200);
            ivec sn;
            m.EffGrpSN(sn, 0, 0);
            merged += sn[0] == sn[1];
        }
        const double rate = static_cast<double>(merged) / reps;
        if (d == 0.0) {
            EXPECT_GT(rate, 0.89);
            EXPECT_LT(rate, 0.99);
        } else {
            EXPECT_LT(rate, 0.1);
        }
    }
}
