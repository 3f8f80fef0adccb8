// The interval columns of the dominance and environment selectors (mk_slct_D, mk_slct_E
// and their combination mk_slct_DE) on an F2 of eight lines in two environments
// (tests/fixtures/select/f2_two_env.*), against columns written out by hand, and the F of
// an interval on them against R's lm.
#include "select/mk_slct_DE.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "select/PermutedMaxima.h"
#include "select/SelectTestData.h"
#include "support/CaseName.h"
#include "support/ErrorText.h"

namespace {

// Interval 1 (markers m1 and m2) over the 15 kept observations: environment e1 lines
// i1-i3 and i5-i8 (i4 has no value there), then e2 lines i1-i8. Additive codes A 1,
// B -1, H 0; dominance codes H 0.5, A and B -0.5.
const dvec aL{1, -1, 0, 0, -1, 1, 0, 1, -1, 0, 1, 0, -1, 1, 0};
const dvec aR{1, 0, 0, 1, -1, 0, 0, 1, 0, 0, -1, 1, -1, 0, 0};
const dvec dL{-0.5, -0.5, 0.5, 0.5, -0.5, -0.5, 0.5, -0.5, -0.5, 0.5, -0.5, 0.5, -0.5, -0.5, 0.5};
const dvec dR{-0.5, 0.5, 0.5, -0.5, -0.5, 0.5, 0.5, -0.5, 0.5, 0.5, -0.5, -0.5, -0.5, 0.5, 0.5};
const dvec E1{1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
const dvec E2{0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1};

dvec times(const dvec& a, const dvec& b) {
    dvec out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i] * b[i];
    return out;
}

struct ColumnCase {
    std::string name;
    std::function<std::unique_ptr<mk_slct>(const data&)> make;
    dmat columns;
    double F, df1;  // R: anova(lm(y ~ env), lm(y ~ env + the columns)) for interval 1
};

template <class S>
std::function<std::unique_ptr<mk_slct>(const data&)> make() {
    return [](const data& d) { return std::make_unique<S>(d); };
}

class IntervalColumns : public ::testing::TestWithParam<ColumnCase> {
protected:
    std::unique_ptr<data> pop =
        LoadNative(KELS_FIXTURES "/select/f2_two_env.map", KELS_FIXTURES "/select/f2_two_env.dat");
};

TEST_P(IntervalColumns, FlankingMarkerTermsInTheirOrder) {
    const ColumnCase& c = GetParam();
    auto s = c.make(*pop);
    s->init(0, RunSettings{});
    dmat out{dvec{7.0}};  // replaced, not appended to
    s->interval_markers(0, 1, out);
    EXPECT_EQ(out, c.columns);

    // The scan tests the same columns against the environments.
    s->scan();
    EXPECT_NEAR(s->F_1D(0)[0], c.F, 1e-9 * c.F);
    EXPECT_EQ(s->df1_1D(0), c.df1);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, IntervalColumns,
    ::testing::Values(
        ColumnCase{"additive", make<mk_slct>(), {aL, aR}, 5.17711696803358, 2},
        ColumnCase{"dominance", make<mk_slct_D>(), {aL, aR, dL, dR}, 5.06950881639932, 4},
        ColumnCase{"environment",
                   make<mk_slct_E>(),
                   {times(aL, E1), times(aL, E2), times(aR, E1), times(aR, E2)},
                   2.24664360004972,
                   4},
        ColumnCase{"dominance_and_environment",
                   make<mk_slct_DE>(),
                   {times(aL, E1), times(aL, E2), times(aR, E1), times(aR, E2), times(dL, E1), times(dL, E2),
                    times(dR, E1), times(dR, E2)},
                   1.50805685287398,
                   8}),
    support::CaseNames([](const ColumnCase& c) { return c.name; }));

// The whole selection runs on the environment columns; the cofactors handed to the
// engine's scan are those columns.
TEST(EnvironmentSelector, CofactorsCarryTheEnvironmentColumns) {
    auto pop = LoadNative(KELS_FIXTURES "/select/f2_two_env.map", KELS_FIXTURES "/select/f2_two_env.dat");
    OpenSelector<mk_slct_DE> s(*pop);
    s.init(0, RunSettings{});
    s._F_1D[0] = {0, 9, 0};  // intervals 1, 2 and 4
    s._F_crit_1D[0] = 1;
    s.find_peaks();
    s.select_cofactors();
    ASSERT_EQ(s.cofactor_intervals(0), (ivec{2}));
    dmat cofactors, columns;
    ASSERT_TRUE(s.get_cofactors(0, 4, cofactors));
    s.interval_markers(0, 2, columns);
    EXPECT_EQ(cofactors, columns);
    EXPECT_EQ(cofactors.size(), 8u);
}

// Permutations move values within environments; every maximum is that of the
// intervals' columns added to the background, fitted to the reordered residual. With
// replication blocks that cut across the lines a reordered residual is no longer
// orthogonal to the background.
TEST(EnvironmentSelector, PermutationMaximaAreThoseOfThePermutedTrait) {
    for (const char* dat : {"f2_two_env.dat", "f2_two_env_reps.dat"}) {
        auto pop = LoadNative(KELS_FIXTURES "/select/f2_two_env.map", std::string(KELS_FIXTURES "/select/") + dat);
        EXPECT_EQ(pop->Rep_blocks(), std::string(dat) == "f2_two_env_reps.dat");
        mk_slct_DE s(*pop);
        s.init(20, RunSettings{});
        s.scan();
        ExpectPermutationMaxima(s, *pop, 0, 20);
        // the observed F is the plain F test's
        mk_slct_DE plain(*pop);
        plain.init(0, RunSettings{});
        plain.scan();
        for (std::size_t k = 0; k < plain.F_1D(0).size(); ++k)
            EXPECT_NEAR(s.F_1D(0)[k], plain.F_1D(0)[k], 1e-6 * plain.F_1D(0)[k]) << dat;
    }
}

// With one environment there is nothing to cross the columns with.
TEST(EnvironmentSelector, SingleEnvironmentHasNoColumns) {
    auto pop = LoadNative(KELS_FIXTURES "/select/bc_cofactors.map", KELS_FIXTURES "/select/bc_cofactors.dat");
    mk_slct_E s(*pop);
    s.init(0, RunSettings{});
    EXPECT_EQ(error_text([&] { s.scan(); }), "Empty matrix! MatFunc::interact_coeff");
}

}  // namespace
