// The columns of the additive pair selector with environments (mk_slct_IE) on the F2 of
// eight lines in two environments of tests/fixtures/select/f2_two_env.*: an interval is
// tested on mk_slct_E's columns, a pair of intervals on mk_slct_I's two products, each
// times E1 and E2 in turn; the environments' columns of a product sum to the product.
#include "select/mk_slct_IE.h"

#include <gtest/gtest.h>

#include <memory>

#include "select/SelectTestData.h"

namespace {

TEST(EnvironmentPairColumns, EachProductTimesEveryEnvironment) {
    const auto pop = LoadNative(KELS_FIXTURES "/select/f2_two_env.map", KELS_FIXTURES "/select/f2_two_env.dat");
    OpenSelector<mk_slct_IE> ie(*pop);
    mk_slct_E e(*pop);
    mk_slct_I plain(*pop);
    for (mk_slct* s : {static_cast<mk_slct*>(&ie), static_cast<mk_slct*>(&e), static_cast<mk_slct*>(&plain)})
        s->init(0, RunSettings{});
    dmat by_env, products, out{dvec{7.0}};  // out is replaced, not appended to

    // An interval: the environment selector's 2e columns.
    e.interval_markers(0, 1, by_env);
    ie.interval_markers(0, 1, out);
    EXPECT_EQ(out.size(), 4u);
    EXPECT_EQ(out, by_env);

    // A pair: A(Li) A(Lj) and A(Ri) A(Rj), each in E1, then in E2 (15 observations: 7
    // in E1, 8 in E2).
    plain.pair_columns(0, 1, 4, products);
    ASSERT_EQ(products.size(), 2u);
    ie.pair_columns(0, 1, 4, out);
    ASSERT_EQ(out.size(), 4u);
    const dmat& env = ie._design[0].X_env();
    ASSERT_EQ(env.size(), 2u);
    EXPECT_EQ(env[0], (dvec{1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    for (std::size_t p = 0; p < 2; ++p)
        for (std::size_t o = 0; o < env[0].size(); ++o) {
            EXPECT_EQ(out[2 * p][o], products[p][o] * env[0][o]);
            EXPECT_EQ(out[2 * p + 1][o], products[p][o] * env[1][o]);
            EXPECT_EQ(out[2 * p][o] + out[2 * p + 1][o], products[p][o]);
        }
}

}  // namespace
