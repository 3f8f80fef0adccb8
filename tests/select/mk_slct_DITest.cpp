// The pair columns of the dominance pair selectors (mk_slct_DI_A, mk_slct_DI_B) on the
// F2 of tests/fixtures/select/f2_two_env.*: their interval columns are mk_slct_D's,
// and a pair of intervals is tested on the products of the two left flanking markers'
// columns, then of the two right ones: aa alone, or aa, ad, da and dd. The factors come
// from the interval columns, which mk_slct_DETest checks against columns written out by
// hand. With environments (mk_slct_DIE_A, mk_slct_DIE_B) an interval has mk_slct_DE's
// 4e columns and each pair product is crossed with E1 and E2 in turn; the environments'
// columns of a product sum to the product.
#include "select/mk_slct_DI_B.h"
#include "select/mk_slct_DIE_A.h"
#include "select/mk_slct_DE.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "select/SelectTestData.h"

namespace {

dvec times(const dvec& a, const dvec& b) {
    dvec out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i] * b[i];
    return out;
}

class DominancePairColumns : public ::testing::Test {
protected:
    std::unique_ptr<data> pop =
        LoadNative(KELS_FIXTURES "/select/f2_two_env.map", KELS_FIXTURES "/select/f2_two_env.dat");
    // A(L), A(R), D(L), D(R) of intervals 1 and 4 (markers m1, m2 and m4, m5).
    dmat Flanking(int interval) {
        mk_slct_D d(*pop);
        d.init(0, RunSettings{});
        dmat out;
        d.interval_markers(0, interval, out);
        return out;
    }
};

TEST_F(DominancePairColumns, LeftWithLeftRightWithRightInTermOrder) {
    const dmat i = Flanking(1), j = Flanking(4);
    ASSERT_EQ(i.size(), 4u);
    enum { AL, AR, DL, DR };
    const dmat aa{times(i[AL], j[AL]), times(i[AR], j[AR])};
    const dmat high{times(i[AL], j[AL]), times(i[AL], j[DL]), times(i[DL], j[AL]), times(i[DL], j[DL]),
                    times(i[AR], j[AR]), times(i[AR], j[DR]), times(i[DR], j[AR]), times(i[DR], j[DR])};

    mk_slct_DI_A a(*pop);
    mk_slct_DI_B b(*pop);
    mk_slct_I plain(*pop);
    for (mk_slct* s : std::vector<mk_slct*>{&a, &b, &plain}) s->init(0, RunSettings{});
    dmat out{dvec{7.0}};  // replaced, not appended to
    a.interval_markers(0, 1, out);
    EXPECT_EQ(out, i);
    b.interval_markers(0, 4, out);
    EXPECT_EQ(out, j);

    a.pair_columns(0, 1, 4, out);
    EXPECT_EQ(out, aa);
    plain.pair_columns(0, 1, 4, out);
    EXPECT_EQ(out, aa);
    b.pair_columns(0, 1, 4, out);
    EXPECT_EQ(out, high);
}

TEST_F(DominancePairColumns, WithEnvironmentsEachProductTimesEveryEnvironment) {
    mk_slct_DI_A a(*pop);
    mk_slct_DI_B b(*pop);
    mk_slct_DE de(*pop);
    OpenSelector<mk_slct_DIE_A> ea(*pop);
    mk_slct_DIE_B eb(*pop);
    for (mk_slct* s : std::vector<mk_slct*>{&a, &b, &de, &ea, &eb}) s->init(0, RunSettings{});
    const dmat& env = ea._design[0].X_env();
    ASSERT_EQ(env.size(), 2u);
    dmat out{dvec{7.0}}, want;
    ea.interval_markers(0, 1, out);
    de.interval_markers(0, 1, want);
    EXPECT_EQ(out.size(), 8u);
    EXPECT_EQ(out, want);
    struct Case {
        const mk_slct_I& plain;
        const mk_slct_I& by_env;
        std::size_t products;
    };
    for (const Case& c : {Case{a, ea, 2}, Case{b, eb, 8}}) {
        dmat products;
        c.plain.pair_columns(0, 1, 4, products);
        ASSERT_EQ(products.size(), c.products);
        c.by_env.pair_columns(0, 1, 4, out);
        ASSERT_EQ(out.size(), 2 * c.products);
        for (std::size_t p = 0; p < c.products; ++p)
            for (std::size_t o = 0; o < env[0].size(); ++o) {
                EXPECT_EQ(out[2 * p][o], products[p][o] * env[0][o]);
                EXPECT_EQ(out[2 * p + 1][o], products[p][o] * env[1][o]);
                EXPECT_EQ(out[2 * p][o] + out[2 * p + 1][o], products[p][o]);
            }
    }
}

}  // namespace
