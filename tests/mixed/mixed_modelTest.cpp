/*
 * Checks the mixed model's bookkeeping from design to results: which calls are refused and with
 * which text, what the design counts hold, and how results are addressed. Each test follows the
 * order the model needs: import the observations, push fixed columns and random factors, estimate
 * or test, then read the results. Error cases run from a table against one small design, while the
 * other tests build their own and read the model's counters directly. Results are read by position
 * counted back from the last component pushed, with the residual at position 0 of the random
 * effects.
 */
#include "mixed/mixed_model.h"
#include "MixedTestData.h"
#include "support/CaseName.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>

namespace {

// One refused call: its test name, the action run on the small design, and the full error text
// expected.
struct ModelMessage {
    const char* what;
    std::function<void(ModelProbe&)> call;
    const char* message;
};

// A 6-observation model with an intercept and one factor of two levels, not yet fitted.
void small_design(ModelProbe& m) {
    // The observations must come first: column lengths are checked against their number, and an
    // import discards columns pushed earlier.
    m.import({1, 2, 3, 4, 5, 7});
    m.push_back_X(ones(6));
    m.push_back_U(indicators({1, 1, 1, 2, 2, 2}));
}

}  // namespace

class DesignMessages : public ::testing::TestWithParam<ModelMessage> {};

TEST_P(DesignMessages, RefuseWithTheMessage) {
    ModelProbe m;
    // A fresh model for each case keeps calls that import or estimate from affecting the next one.
    small_design(m);
    EXPECT_EQ(error_text([&] { GetParam().call(m); }), GetParam().message);
}

// Lengths must equal the six observations exactly, so columns of 7 are refused as well as columns
// of 5 or 3. Bad first and bad later columns are separate cases because a check of the first
// column alone would miss the latter.
INSTANTIATE_TEST_SUITE_P(
    Design, DesignMessages,
    ::testing::Values(
        ModelMessage{"import_empty", [](ModelProbe& m) { m.import({}); },
                    "\"Y\" is a empty vector! mixed_model::import"},
        ModelMessage{"X_empty_list", [](ModelProbe& m) { m.push_back_X(dmat{}); },
                    "\"X\" is empty! mixed_model::push_back_X"},
        ModelMessage{"X_first_column_short", [](ModelProbe& m) { m.push_back_X(dmat{dvec(5), dvec(6)}); },
                    "The size of \"X\" and \"_n\" mismatch! mixed_model::push_back_X"},
        ModelMessage{"X_later_column_short", [](ModelProbe& m) { m.push_back_X(dmat{dvec(6), dvec(5)}); },
                    "The size of \"X\" and \"_n\" mismatch! mixed_model::push_back_X"},
        ModelMessage{"X_col_short", [](ModelProbe& m) { m.push_back_X(dvec(7)); },
                    "The size of \"X_col\" and \"_n\" mismatch! mixed_model::push_back_X"},
        ModelMessage{"U_empty", [](ModelProbe& m) { m.push_back_U(dmat{}); },
                    "Empty Ui! mixed_model::push_back_U"},
        ModelMessage{"U_first_column_long", [](ModelProbe& m) { m.push_back_U(dmat{dvec(7)}); },
                    "The row number of \"Ui\" and \"_n\" mismatch! mixed_model::push_back_U"},
        ModelMessage{"U_later_column_short", [](ModelProbe& m) { m.push_back_U(dmat{dvec(6), dvec(3)}); },
                    "The row number of \"Ui\" and \"_n\" mismatch! mixed_model::push_back_U"},
        ModelMessage{"var_cmp_before_estimate", [](ModelProbe& m) { dvec v; m.var_cmp(v); },
                    "No variance found! mixed_model::var_cmp"},
        ModelMessage{"output_b_before_fit", [](ModelProbe& m) { double b, s, p; m.output_b(b, s, p, 0); },
                    "\"pos\" exceed the size of \"_b\"! mixed_model::output_b"},
        ModelMessage{"output_b_se_before_test",
                    [](ModelProbe& m) { m.estimate_variance(); m.estimate_fixed(false);
                                        // The estimates now exist, so position 0 passes the range
                                        // check and the call fails on the missing standard errors
                                        // instead.
                                        double b, s, p; m.output_b(b, s, p, 0); },
                    "No standard error of fixed effects, run a test first! mixed_model::output_b"},
        ModelMessage{"output_e_before_test", [](ModelProbe& m) { dvec e, s, p; m.output_e(e, s, p, 1); },
                    "pos exceed the size of _e! mixed_model::output_e"},
        ModelMessage{"output_e_se_before_test",
                    [](ModelProbe& m) { m.estimate_variance(); m.predict_lup();
                                        // Predictions without a test pass the range check too.
                                        // Position 1 is needed here, as the residual at 0 has no
                                        // standard errors to miss.
                                        dvec e, s, p; m.output_e(e, s, p, 1); },
                    "No standard error of random effects, run a test first! mixed_model::output_e"},
        ModelMessage{"e_before_test", [](ModelProbe& m) { dvec e; m.e(e, 0); },
                    "r is too large, no random effect in this position! mixed_model::e"}),
    support::CaseNames([](const auto& c) { return std::string(c.what); }));

TEST(MixedModelDesign, LaterColumnOfWrongLengthLeavesDesignUntouched) {
    ModelProbe m;
    small_design(m);
    // The valid first column must not be stored before the second is found too short; otherwise _p
    // would become 2.
    EXPECT_THROW(m.push_back_X(dmat{dvec(6, 2.0), dvec(4, 1.0)}), kels::Error);
    EXPECT_THROW(m.push_back_U(dmat{dvec(6, 1.0), dvec(5, 1.0)}), kels::Error);
    EXPECT_EQ(m._p, 1);
    EXPECT_EQ(m._nf, 1);
    EXPECT_EQ(m._nU, 2);
}

TEST(MixedModelDesign, FactorCountsAndSparseCopy) {
    ModelProbe m;
    m.import({1, 2, 3, 4});
    // Before any factor is pushed, _q holds just the residual, with one level per observation.
    EXPECT_EQ(m._q, (ivec{4}));
    m.push_back_U(dmat{{1, 1, 0, 0}, {0, 0, 1, 1}});
    // a column whose entries all lie below DBL_EPSILON keeps nothing in the sparse copy
    m.push_back_U(dmat{{0.5 * DBL_EPSILON, 0, -1e-17, 0}, {1, DBL_EPSILON, 0, 1}, {0, 0, 0, 1}});
    // Factors stand in push order and the residual stays last.
    EXPECT_EQ(m._q, (ivec{2, 3, 4}));
    EXPECT_EQ(m._nf, 2);
    EXPECT_EQ(m._nU, 5);
    // Nonzero counts per column across both factors. The fourth column keeps 3 entries, since a
    // value equal to DBL_EPSILON still counts.
    EXPECT_EQ(m._U_nnz, (ivec{2, 2, 0, 3, 1}));
}

TEST(MixedModelDesign, ImportAfterPushStartsANewModel) {
    const VarianceCase c = balanced_one_way();
    ModelProbe reused;
    reused.import({9, 8, 7});
    reused.push_back_X(ones(3));
    reused.push_back_U(indicators({1, 2, 2}));
    // Estimating first leaves fitted state behind as well as a design, and the next import has to
    // clear both.
    reused.estimate_variance();
    build(reused, c);  // import then the full design of the case
    EXPECT_EQ(reused._p, 1);
    EXPECT_EQ(reused._nf, 1);
    EXPECT_EQ(reused._q, (ivec{4, 20}));

    ModelProbe fresh;
    build(fresh, c);
    reused.estimate_variance();
    fresh.estimate_variance();
    // Compared without tolerance: the same data and the same steps must give identical variances,
    // so any leftover from the first model would show.
    EXPECT_EQ(reused._var, fresh._var);
}

TEST(MixedModelResults, PositionsCountFromTheLastComponentPushed) {
    // Exact fit: y = 2 + 3 a + 5 b + 7 c, so the fixed effects are known.
    const dvec a{0, 1, 0, 0, 1, 1, 0, 1}, b{0, 0, 1, 0, 1, 0, 1, 1}, c{1, 0, 0, 0, 0, 1, 1, 0};
    dvec y(8);
    // For example, row 4 has a = 1, b = 1, c = 0, which gives 2 + 3 + 5 = 10.
    for (int i = 0; i < 8; ++i) y[i] = 2 + 3 * a[i] + 5 * b[i] + 7 * c[i];
    ModelProbe m;
    m.import(y);
    m.push_back_X(ones(8));
    m.push_back_X(a);
    m.push_back_X(b);
    // The return value is the number of fixed columns so far, the intercept included.
    EXPECT_EQ(m.push_back_X(dmat{c}), 4);
    m.push_back_U(indicators({1, 1, 2, 2, 3, 3, 4, 4}));
    m.push_back_U(indicators({1, 2, 1, 2, 1, 2, 1, 2}));
    m._fixed_method = 1;
    // The test does the whole fit itself and also supplies the standard errors that output_b and
    // output_e require.
    m.jackknife(true, 1);

    double est, se, p;
    m.output_b(est, se, p, 0);
    EXPECT_NEAR(est, 7.0, 1e-6);
    // With four columns, position k reads column 3 - k, so 3 is the intercept and 4 is the first
    // position out of range.
    m.output_b(est, se, p, 3);
    EXPECT_NEAR(est, 2.0, 1e-6);
    EXPECT_EQ(error_text([&] { m.output_b(est, se, p, 4); }),
              "\"pos\" exceed the size of \"_b\"! mixed_model::output_b");
    EXPECT_EQ(error_text([&] { m.output_b(est, se, p, -1); }),
              "\"pos\" must not be negative! mixed_model::output_b");

    dvec e, s, pv, first;
    m.output_e(e, s, pv, 2);  // the first factor pushed: four levels
    EXPECT_EQ(e.size(), 4u);
    EXPECT_EQ(s.size(), 4u);
    m.e(first, 2);
    EXPECT_EQ(first, e);
    m.output_e(e, s, pv, 1);
    EXPECT_EQ(e.size(), 2u);
    m.output_e(e, s, pv, 0);  // the residual: predictions only
    EXPECT_EQ(e.size(), 8u);
    // Both vectors still held two entries from the previous call, so this also checks that they
    // are emptied.
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(pv.empty());
    EXPECT_EQ(error_text([&] { m.output_e(e, s, pv, 3); }),
              "pos exceed the size of _e! mixed_model::output_e");
    EXPECT_EQ(error_text([&] { m.output_e(e, s, pv, -1); }),
              "\"pos\" must not be negative! mixed_model::output_e");
    EXPECT_EQ(error_text([&] { m.e(e, 3); }),
              "r is too large, no random effect in this position! mixed_model::e");
    EXPECT_EQ(error_text([&] { m.e(e, -2); }), "\"pos\" must not be negative! mixed_model::e");
}

TEST(MixedModelResults, ModelWithoutRandomFactor) {
    ModelProbe m;
    m.import({3, 1, 4, 1, 5, 9, 2, 6, 5, 3});
    m.push_back_X(ones(10));
    m.jackknife(true, 2);
    dvec v;
    m.var_cmp(v);
    // The residual variance is the one component left when no factor is pushed.
    EXPECT_EQ(v.size(), 1u);
    dvec e, s, p;
    m.output_e(e, s, p, 0);
    EXPECT_EQ(e.size(), 10u);
    EXPECT_THROW(m.output_e(e, s, p, 1), kels::Error);
}
