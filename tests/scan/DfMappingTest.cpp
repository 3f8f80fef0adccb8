// F values of different degrees of freedom put on a reference's by their P-value: R's
// pf and qf (log.p = TRUE) as the reference, P-values far below 1e-300 kept finite and in
// order, a test at the reference left as it is, and the permutation maxima per degrees
// of freedom.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "scan/DfMapping.h"
#include "support/CaseName.h"

namespace {

// R: p <- pf(F, df1, df2, lower.tail = FALSE, log.p = TRUE); qf(p, ref1, ref2,
// lower.tail = FALSE, log.p = TRUE).
struct MapCase {
    std::string name;
    double F, df1, df2, ref1, ref2;
    double log_P, mapped;
};

class OnReference : public ::testing::TestWithParam<MapCase> {};

TEST_P(OnReference, SameUpperTailAsR) {
    const MapCase& c = GetParam();
    EXPECT_NEAR(scan::LogFUpperTail(c.F, c.df1, c.df2), c.log_P, 1e-7 * std::fabs(c.log_P));
    EXPECT_NEAR(scan::OnReferenceDF(c.F, c.df1, c.df2, c.ref1, c.ref2), c.mapped, 1e-6 * c.mapped);
}

INSTANTIATE_TEST_SUITE_P(
    R, OnReference,
    ::testing::Values(MapCase{"one_df_to_three", 10, 1, 100, 3, 97, -6.178819913473248, 5.269507996655812},
                      MapCase{"three_df_to_one", 2, 3, 97, 1, 100, -2.1280937783777123, 2.4717978177177358},
                      MapCase{"large_P", 0.5, 2, 50, 7, 45, -0.49506568240449278, 0.7772645872221976},
                      // P near 1e-419 and 1e-422: finite on the log scale
                      MapCase{"P_below_1e-300", 3e6, 1, 200, 3, 198, -964.46338148141001, 1150971.9349259797},
                      MapCase{"P_further_below", 3.2e6, 1, 200, 3, 198, -970.91681901798029, 1228503.3265637937}),
    support::CaseNames([](const MapCase& c) { return c.name; }));

TEST(OnReference, TestAtTheReferenceKeepsItsF) {
    for (double F : {0.0, 0.37, 5.0, 3e6}) EXPECT_EQ(scan::OnReferenceDF(F, 3, 98, 3, 98), F);
}

// A one-df test of F 6 (P 0.016) against a three-df test of F 5 (P 0.0029): on the
// three-df reference the first becomes 3.608 (R) and loses.
TEST(OnReference, OneDfTestWithLargerFAndLargerPLoses) {
    const double mapped = scan::OnReferenceDF(6.0, 1, 100, 3, 98);
    EXPECT_NEAR(mapped, 3.6079251829362655, 1e-6);
    EXPECT_LT(mapped, 5.0);
}

TEST(DfMaxima, EachPermutationsLargestOnTheReference) {
    scan::DfMaxima a, b;
    // values[0] is the observed F; then permutations 0 and 1
    a.Offer({1, 100}, {9.0, 6.0, 1.0}, 2);
    a.Offer({1, 100}, {9.0, 2.0, 1.5}, 2);
    b.Offer({3, 98}, {9.0, 5.0, 0.5}, 2);
    a.Merge(b);
    const dvec on_ref = a.OnReference({3, 98}, 2);
    // permutation 0: 6 at one df is 3.608 at three, below 5; permutation 1: 1.5 at one df
    EXPECT_DOUBLE_EQ(on_ref[0], 5.0);
    EXPECT_NEAR(on_ref[1], scan::OnReferenceDF(1.5, 1, 100, 3, 98), 1e-12);
    EXPECT_EQ(a.Largest(2), (dvec{6.0, 1.5}));
    EXPECT_EQ(scan::DfMaxima().OnReference({3, 98}, 2), (dvec{0.0, 0.0}));
}

}  // namespace
