// Superior-genotype prediction of the SNP engine: the report tables of a trait, the
// prediction's filter on the engine's tables, shared SNPs of QTL and pairs, the
// per-environment predictions and the hybrids of the dominance engines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "snp/PredictTestEngine.h"
#include "base/BuildFamily.h"

namespace {

struct Superior : ::testing::Test {
    PredictData d{{3, 3}, 6};
    PredictEngine e{&d, {}};
    void SetUp() override { d.AddTrait("yield", {1, 2, 3, 4, 5, 6}); }
};

}  // namespace

TEST_F(Superior, TablesOfAnAdditiveTrait) {
    e.SetUp({1, 3}, {0.8, -0.3}, {0.01, 0.02});
    e.PredictSuperior();
    ASSERT_EQ(e._text_superior.size(), 1u);
    EXPECT_EQ(e._text_superior[0],
              "_genotype_value\n"
              "Entry               G              \n"
              "QQ                  0.5000         \n"
              "qq                  -0.5000        \n"
              "SuperiorLine(+)     1.1000         \n"
              "SuperiorLine(-)     -1.1000        \n"
              "\n"
              "_superior_genotype\n"
              "QTL       GSL(+)    GSL(-)    \n"
              "1-2       QQ        qq        \n"
              "2-1       qq        QQ        \n");
}

TEST_F(Superior, WeakEffectsAreZeroedInTheEngineTables) {
    // P above the threshold, share below the ratio (0.01^2 / 1 < 0.001), NaN P; the
    // CPU-only build tests "_SL_effect" alone, so there the small effect stays.
    e.SetUp({0, 1, 2}, {5.0, 0.01, 2.0}, {0.06, 0.01, NAN});
    e.PredictSuperior();
#ifdef KELS_CPU_ONLY
    EXPECT_EQ(e._a[0], (dvec{0.0, 0.01, 0.0}));
#else
    EXPECT_EQ(e._a[0], (dvec{0.0, 0.0, 0.0}));
    EXPECT_EQ(e._SL_plus[0], 0.0);
    EXPECT_EQ(e._gv_QQ[0], 0.0);
    // every step a tie: both lines stay all QQ
    EXPECT_EQ(e._SL_plus_code[0], (ivec{0, 0, 0}));
    EXPECT_EQ(e._SL_minus_code[0], (ivec{0, 0, 0}));
#endif
}

TEST_F(Superior, ASnpOfAQtlAndAPairIsOneLocus) {
    e.SetUp({1}, {1.0}, {0.01});
    e.SetPairs({1}, {4}, {2.0}, {0.01});
    e.PredictSuperior();
    EXPECT_EQ(e._sup_snp[0], (ivec{1, 4}));
    EXPECT_EQ(e._sup_pair_idx[0], (imat{{0}, {1}}));
    // value = x1 + 2 x1 x4: best (QQ, QQ) = 3; lowest (qq, QQ) = -3
    EXPECT_EQ(e._SL_plus[0], 3.0);
    EXPECT_EQ(e._SL_minus[0], -3.0);
    EXPECT_EQ(e._SL_minus_code[0], (ivec{1, 0}));
    EXPECT_NE(e._text_superior[0].find("1-2       QQ        qq        \n2-2       QQ        QQ        \n"),
              std::string::npos);
}

// Interacting pairs (a SNP in two pairs, a pair of QTL SNPs, a pair against a QTL's
// sign): the engine's superior lines are the best and the worst of all homozygous
// lines over the prediction loci.
TEST_F(Superior, LinesWithPairsAreTheBestOfAllLines) {
    e.SetUp({0, 1, 2}, {0.5, -0.3, 0.2}, {0.01, 0.01, 0.01});
    e.SetPairs({0, 1, 3}, {3, 2, 4}, {-1.0, 0.8, 0.6}, {0.01, 0.02, 0.03});
    e.PredictSuperior();
    ASSERT_EQ(e._sup_snp[0], (ivec{0, 1, 2, 3, 4}));
    const dvec a{0.5, -0.3, 0.2}, aa{-1.0, 0.8, 0.6};
    const int first[] = {0, 1, 3}, second[] = {3, 2, 4};
    // code 0 (QQ) counts +1, code 1 (qq) -1
    auto value = [&](const ivec& c) {
        auto x = [&](int locus) { return c[locus] == 0 ? 1.0 : -1.0; };
        double v = 0.0;
        for (int k = 0; k < 3; ++k) v += a[k] * x(k) + aa[k] * x(first[k]) * x(second[k]);
        return v;
    };
    double best = -1e300, worst = 1e300;
    for (int bits = 0; bits < 32; ++bits) {
        ivec c(5);
        for (int l = 0; l < 5; ++l) c[l] = (bits >> l) & 1;
        best = std::max(best, value(c));
        worst = std::min(worst, value(c));
    }
    EXPECT_NEAR(e._SL_plus[0], best, 1e-12);
    EXPECT_NEAR(e._SL_minus[0], worst, 1e-12);
    EXPECT_NEAR(value(e._SL_plus_code[0]), best, 1e-12);
    EXPECT_NEAR(value(e._SL_minus_code[0]), worst, 1e-12);
    EXPECT_NEAR(e._gv_QQ[0], value(ivec(5, 0)), 1e-12);
    EXPECT_NEAR(e._gv_qq[0], value(ivec(5, 1)), 1e-12);
}

TEST_F(Superior, EnvironmentsPredictWithTheirInteractionEffects) {
    d.SetEnvironments({"E1", "E1", "E1", "E2", "E2", "E2"});
    e.SetUp({1}, {0.5}, {0.2});  // general effect dropped
    e._ae = {{{1.0, -1.0}}};
    e._ae_p = {{{0.01, 0.01}}};
    e.PredictSuperior();
    ASSERT_EQ(e._env_num, 2);
    EXPECT_EQ(e._gv_QQ[0], 0.0);
    EXPECT_EQ(e._gv_QQ_env[0][0], 1.0);
    EXPECT_EQ(e._gv_QQ_env[1][0], -1.0);
    EXPECT_EQ(e._SL_plus_code_env[0][0], (ivec{0}));
    EXPECT_EQ(e._SL_plus_code_env[1][0], (ivec{1}));
    const std::string& s = e._text_superior[0];
    EXPECT_NE(s.find("Entry               G              G+GE1          G+GE2          \n"), std::string::npos);
    EXPECT_NE(s.find("QTL       GSL(+)    GSL(-)    SL(+)1    SL(+)2    SL(-)1    SL(-)2    \n"),
              std::string::npos);
}

TEST_F(Superior, DominanceEnginesAddTheF1AndTheHybrids) {
    e.SetUp({1}, {1.0}, {0.01});
    e._d = {{3.0}};
    e._d_p = {{0.01}};
    e.PredictGenotypes(true);
    EXPECT_EQ(e._gv_F1[0], 1.5);           // z(Qq) = 0.5
    EXPECT_EQ(e._SH_plus_code[0], (ivec{2}));  // d > |a|
    EXPECT_EQ(e._SH_minus_code[0], (ivec{1}));
    const std::string& s = e._text_superior[0];
    EXPECT_NE(s.find("F1                  1.5000         \n"), std::string::npos);
    EXPECT_NE(s.find("QTL       GSL(+)    GSL(-)    GSH(+)    GSH(-)    \n1-2       QQ        qq        Qq        qq        \n"),
              std::string::npos);
}

TEST_F(Superior, ATraitWithoutQtlHasNoText) {
    e.SetUp({}, {}, {});
    e.PredictSuperior();
    EXPECT_EQ(e._text_superior, std::vector<std::string>{""});
}
