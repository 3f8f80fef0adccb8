// The pairs' part of the estimation: where the QTL and pair effects are read in the
// trait's model (QTL only, pairs only, both), and the pairs' variance contributions,
// heritabilities and totals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "snp/PairTestEngine.h"
#include "support/CaseName.h"
#include "support/Lcg.h"

namespace {

// 240 lines, SNPs 0 .. 5 on two chromosomes; y = 10 + 1.0 x0 - 1.5 x2 x4 + N(0, 0.5).
struct Planted {
    static constexpr int n = 240;
    std::vector<std::vector<double>> codes;
    dvec y;
    Planted() {
        support::Lcg g(31);
        codes.assign(6, dvec(n));
        for (auto& c : codes) c = g.Signs(c.size());
        y.resize(n);
        for (int i = 0; i < n; ++i) y[i] = 10.0 + codes[0][i] - 1.5 * codes[2][i] * codes[4][i] + 0.5 * g.Normal();
    }
};

struct ModelCase {
    const char* name;
    ivec qtl;
    imat pairs;  // first SNPs, second SNPs
    dvec a, aa;  // the planted effects of the model's QTL and pairs
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

class PairEffects : public ::testing::TestWithParam<ModelCase> {};

}  // namespace

// The QTL factor is read one place before the pair factor when both are fitted: a
// swap would give the QTL the pair's effect.
TEST_P(PairEffects, EffectsComeFromTheirOwnFactors) {
    const ModelCase& c = GetParam();
    const Planted p;
    SnpTestData d{{3, 3}, Planted::n};
    d.AddTrait("y", p.y);
    PairEngine e(&d, p.codes, RunSettings{.gibbs_size = 0});
    e.InitTraits(0);
    e._snp_num = 6;
    e.SetQtl(0, c.qtl, c.qtl, c.qtl);
    e._pair_snp = {c.pairs};
    e._pair_range = {imat{c.pairs[0], c.pairs[0], c.pairs[1], c.pairs[1]}};
    e.EstimateEffects(4);
    ASSERT_EQ(e._a[0].size(), c.a.size());
    ASSERT_EQ(e._aa[0].size(), c.aa.size());
    for (std::size_t k = 0; k < c.a.size(); ++k) EXPECT_NEAR(e._a[0][k], c.a[k], 0.15) << k;
    for (std::size_t k = 0; k < c.aa.size(); ++k) {
        EXPECT_NEAR(e._aa[0][k], c.aa[k], 0.15) << k;
        if (c.aa[k] != 0.0) {
            EXPECT_LT(e._aa_p[0][k], 0.05) << k;
        }
        EXPECT_GT(e._aa_se[0][k], 0.0);
    }
    EXPECT_NEAR(e._mean[0], 10.0, 0.15);
    EXPECT_EQ(e.EpiPairNum(0), static_cast<int>(c.aa.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Models, PairEffects,
    ::testing::Values(ModelCase{"QtlOnly", {0}, {{}, {}}, {1.0}, {}},
                      ModelCase{"PairOnly", {}, {{2}, {4}}, {}, {-1.5}},
                      ModelCase{"QtlAndPair", {0}, {{2}, {4}}, {1.0}, {-1.5}},
                      // a pair without an effect beside the planted one, in sorted order
                      ModelCase{"QtlAndTwoPairs", {0}, {{1, 2}, {3, 4}}, {1.0}, {0.0, -1.5}}),
    support::ByName());

// The shares by hand: V(P) = a^2 + aa1^2 + V(e) over the significant effects; a pair
// whose P equals "_SL_effect" keeps its effect but adds no share.
TEST(PairHeritability, SharesAndTotalsOfTheSignificantEffects) {
    SnpTestData d{{3, 3}, 4};
    d.AddTrait("y", {1, 2, 3, 4});
    PairEngine e(&d, std::vector<std::vector<double>>(6, dvec(4, 1.0)));
    e.InitTraits(0);
    e._qtl_snp = {{0}};
    e._pair_snp = {{{1, 2}, {3, 4}}};
    e._pair_num = {2};
    e._a = {{2.0}};
    e._a_p = {{0.001}};
    e._aa = {{-1.0, 3.0}};
    e._aa_p = {{0.01, 0.05}};
    for (dvec* v : {&e._var_P, &e._ve_ratio, &e._h2_a_sum, &e._h2_pair_sum, &e._h2_a_aa_sum}) v->assign(1, 0.0);
    e._h2_a = {{}};
    e._h2_aa = {{}};
    e.CalcuHeritability(0, {0.7, 0.3, 5.0});
    const double vp = 4.0 + 1.0 + 5.0;
    EXPECT_DOUBLE_EQ(e._var_P[0], vp);
    EXPECT_DOUBLE_EQ(e._ve_ratio[0], 5.0 / vp);
    EXPECT_DOUBLE_EQ(e._h2_a[0][0], 4.0 / vp);
    EXPECT_EQ(e._h2_aa[0], (dvec{1.0 / vp, 0.0}));
    EXPECT_DOUBLE_EQ(e._h2_a_sum[0], 4.0 / vp);
    EXPECT_DOUBLE_EQ(e._h2_pair_sum[0], 1.0 / vp);
    EXPECT_DOUBLE_EQ(e._h2_a_aa_sum[0], 5.0 / vp);
    EXPECT_DOUBLE_EQ(1.0 - e._ve_ratio[0], e._h2_a_aa_sum[0]);
    EXPECT_EQ(e._aa[0][1], 3.0);
}
