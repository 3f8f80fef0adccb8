// Where the QTL factors of each SNP model stand, counted from the end of the mixed
// model's factor list, for 0, 1 and 3 QTL: the estimation reads every effect table
// through these positions.
#include "snp/QtlFactors.h"

#include <gtest/gtest.h>

#include "support/CaseName.h"

namespace {

struct LayoutCase {
    const char* model;
    bool dominance, environment;
    int n;
    QtlFactorPositions want;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.model << " with " << c.n << " QTL"; }

}  // namespace

class FactorLayout : public ::testing::TestWithParam<LayoutCase> {};
TEST_P(FactorLayout, PositionsFromTheEnd) {
    const auto& c = GetParam();
    const QtlFactorPositions got = QtlFactorLayout({c.dominance, c.environment}, c.n);
    EXPECT_EQ(got.a, c.want.a);
    EXPECT_EQ(got.d, c.want.d);
    EXPECT_EQ(got.ae, c.want.ae);
    EXPECT_EQ(got.de, c.want.de);
    EXPECT_EQ(got.env, c.want.env);
}
// Push orders: A | A, D | AE(1..n), A | AE(1..n), A, DE(1..n), D; the background's
// environment factor stands just before the first QTL factor.
INSTANTIATE_TEST_SUITE_P(
    Snp, FactorLayout,
    ::testing::Values(LayoutCase{"A", false, false, 0, {}}, LayoutCase{"A", false, false, 1, {.a = 1}},
                      LayoutCase{"A", false, false, 3, {.a = 1}},
                      LayoutCase{"AD", true, false, 0, {}}, LayoutCase{"AD", true, false, 1, {.a = 2, .d = 1}},
                      LayoutCase{"AD", true, false, 3, {.a = 2, .d = 1}},
                      LayoutCase{"AE", false, true, 0, {.env = 1}},
                      LayoutCase{"AE", false, true, 1, {.a = 1, .ae = {2}, .env = 3}},
                      LayoutCase{"AE", false, true, 3, {.a = 1, .ae = {4, 3, 2}, .env = 5}},
                      LayoutCase{"ADE", true, true, 0, {.env = 1}},
                      LayoutCase{"ADE", true, true, 1, {.a = 3, .d = 1, .ae = {4}, .de = {2}, .env = 5}},
                      LayoutCase{"ADE", true, true, 3, {.a = 5, .d = 1, .ae = {8, 7, 6}, .de = {4, 3, 2}, .env = 9}}),
    support::CaseNames([](const LayoutCase& c) { return support::Label(c.model, c.n, "QTL"); }));

TEST(SnpModelTerms, DominanceFollowsTheAdditiveTerm) {
    EXPECT_EQ(SnpModelTerms{}.Terms(), std::vector<QtlTerm>{QtlTerm::additive});
    EXPECT_EQ((SnpModelTerms{true, true}.Terms()), (std::vector<QtlTerm>{QtlTerm::additive, QtlTerm::dominance}));
}
