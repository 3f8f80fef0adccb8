#include "predict/LineSearch.h"

#include "predict/GenotypeLabels.h"
#include "support/CaseName.h"
#include "support/Lcg.h"
#include "base/BuildFamily.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Best value over every genotype with the given codes per locus (2^L or 3^L lists).
double brute_force(int L, const ivec& alphabet, const TraitEffects& e, int direction) {
    ivec codes(L, alphabet[0]);
    double best = direction == kHighest ? -INFINITY : INFINITY;
    const int m = static_cast<int>(alphabet.size());
    for (long n = 0, total = std::lround(std::pow(m, L)); n < total; ++n) {
        long r = n;
        for (int j = 0; j < L; ++j, r /= m) codes[j] = alphabet[r % m];
        const double v = SnpGenotypeValue(codes, e);
        best = direction == kHighest ? std::max(best, v) : std::min(best, v);
    }
    return best;
}

TraitEffects random_model(support::Lcg& gen, int L, bool dominance) {
    TraitEffects e;
    for (int j = 0; j < L; ++j) {
        e.a.push_back(gen.Between(-2.0, 2.0));
        if (dominance) e.d.push_back(2 * gen.Between(-2.0, 2.0));
    }
    return e;
}

}  // namespace

// Without epistasis each locus counts on its own, so ten passes reach the optimum.
TEST(SearchLine, FindsTheBestHomozygousLineOfAdditiveModels) {
    support::Lcg gen(7);
    for (int L = 1; L <= 8; ++L)
        for (int rep = 0; rep < 5; ++rep) {
            const TraitEffects e = random_model(gen, L, rep % 2 == 1);
            for (int dir : {kHighest, kLowest}) {
                ivec codes(L, kQQ);
                const double v = SearchLine(codes, e, dir);
                EXPECT_NEAR(v, brute_force(L, {kQQ, kqq}, e, dir), 1e-12) << "L=" << L << " dir=" << dir;
                EXPECT_NEAR(v, SnpGenotypeValue(codes, e), 1e-12);
                for (int j = 0; j < L; ++j) {
                    const bool positive = e.a[j] > 0;
                    EXPECT_EQ(codes[j], positive == (dir == kHighest) ? kQQ : kqq);
                }
            }
        }
}

TEST(SearchHybrid, FromTheSuperiorLineFindsTheBestOfAllGenotypesWithoutEpistasis) {
    support::Lcg gen(11);
    for (int L = 1; L <= 6; ++L)
        for (int rep = 0; rep < 6; ++rep) {
            const TraitEffects e = random_model(gen, L, true);
            for (int dir : {kHighest, kLowest}) {
                ivec codes(L, kQQ);
                SearchLine(codes, e, dir);
                const double v = SearchHybrid(codes, e, dir);
                EXPECT_NEAR(v, brute_force(L, {kQQ, kqq, kQq}, e, dir), 1e-12) << "L=" << L;
                EXPECT_NEAR(v, SnpGenotypeValue(codes, e), 1e-12);
            }
        }
}

// One QTL: with the prediction coefficients Qq beats the best homozygote exactly
// when d > |a| (lowest: d < -|a|).
TEST(SearchHybrid, OneQtlIsHeterozygousExactlyWhenDominanceExceedsTheAdditiveEffect) {
    struct Case { double a, d; int plus, minus; };
    for (const Case& c : {Case{1, 2, kQq, kqq}, Case{-1, 0.5, kqq, kQQ}, Case{1, -3, kQQ, kQq},
                          Case{0.5, 0.25, kQQ, kqq}}) {
        TraitEffects e;
        e.a = {c.a};
        e.d = {c.d};
        ivec plus{kQQ}, minus{kQQ};
        SearchLine(plus, e, kHighest);
        SearchHybrid(plus, e, kHighest);
        SearchLine(minus, e, kLowest);
        SearchHybrid(minus, e, kLowest);
        EXPECT_EQ(plus[0], c.plus) << c.a << " " << c.d;
        EXPECT_EQ(minus[0], c.minus) << c.a << " " << c.d;
    }
}

// Every effect dropped: every step is a tie.
TEST(SearchLine, TiesKeepTheStartOrAreMarkedInTheCpuBuild) {
    TraitEffects e;
    e.a = {0.0, 0.0};
    e.aa = {0.0};
    e.pair_idx = {{0}, {1}};
    ivec codes{kQQ, kQQ};
    EXPECT_EQ(SearchLine(codes, e, kHighest), 0.0);
#ifdef KELS_CPU_ONLY
    EXPECT_EQ(codes, (ivec{kTieQQqq, kTieQQqq}));
    EXPECT_EQ(SearchHybrid(codes, e, kHighest), 0.0);
    EXPECT_EQ(codes, (ivec{kTieAll, kTieAll}));
#else
    EXPECT_EQ(codes, (ivec{kQQ, kQQ}));
    EXPECT_EQ(SearchHybrid(codes, e, kHighest), 0.0);
    EXPECT_EQ(codes, (ivec{kQQ, kQQ}));
#endif
}

// A locus marked "QQ/qq" counts as QQ and is tried as qq again in later passes, so a
// tie seen early does not freeze a locus whose partner changed later.
TEST(SearchLine, AnEarlyTieIsRevisitedWhenAPartnerChanges) {
    // value = -x0 - 2 x1 + x0 x1: with locus 1 at QQ locus 0 ties; once locus 1 turned
    // qq, locus 0 at qq is best (value 4).
    TraitEffects e;
    e.a = {-1.0, -2.0};
    e.aa = {1.0};
    e.pair_idx = {{0}, {1}};
    ivec codes{kQQ, kQQ};
    const double v = SearchLine(codes, e, kHighest);
    EXPECT_EQ(v, 4.0);
    EXPECT_EQ(v, brute_force(2, {kQQ, kqq}, e, kHighest));
    EXPECT_EQ(codes, (ivec{kqq, kqq}));
}

// One step of a state rule: the line rule swaps homozygotes, the hybrid rule turns
// homozygotes heterozygous.
struct RuleCase {
    const char* name;
    bool hybrid;
    int old;
    double v_old, v;
    int direction;
    int code;      // code kept
    double v_out;  // value after the rule
};

class StateRule : public ::testing::TestWithParam<RuleCase> {};
TEST_P(StateRule, KeepsTheBetterCode) {
    const auto& c = GetParam();
    double v = c.v;
    const int code = c.hybrid ? UpdateHybridCode(c.old, c.v_old, v, c.direction)
                              : UpdateLineCode(c.old, c.v_old, v, c.direction);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(v, c.v_out);
}
#ifdef KELS_CPU_ONLY
constexpr int kLineTie = kTieQQqq, kTieFromQQ = kTieQQQq, kTieFromqq = kTieQqqq;
#else
constexpr int kLineTie = kQQ, kTieFromQQ = kQQ, kTieFromqq = kqq;
#endif
INSTANTIATE_TEST_SUITE_P(Rules, StateRule, ::testing::Values(
    RuleCase{"LineUpKeepsSwap", false, kQQ, 1.0, 2.0, kHighest, kqq, 2.0},
    RuleCase{"LineUpRefusesDrop", false, kqq, 1.0, 0.5, kHighest, kqq, 1.0},
    RuleCase{"LineDownKeepsSwap", false, kqq, 1.0, 0.5, kLowest, kQQ, 0.5},
    RuleCase{"LineTieWithinEpsilon", false, kQQ, 1.0, 1.0 + 1e-17, kHighest, kLineTie, 1.0 + 1e-17},
    RuleCase{"LineTieCodeSwapsToqq", false, kTieQQqq, 0.0, 1.0, kHighest, kqq, 1.0},
    RuleCase{"HybridUpTurnsQq", true, kQQ, 1.0, 2.0, kHighest, kQq, 2.0},
    RuleCase{"HybridDownRefusesRise", true, kqq, 1.0, 2.0, kLowest, kqq, 1.0},
    RuleCase{"HybridTieFromQQ", true, kQQ, 1.0, 1.0, kHighest, kTieFromQQ, 1.0},
    RuleCase{"HybridTieFromqq", true, kqq, 1.0, 1.0, kLowest, kTieFromqq, 1.0},
    RuleCase{"HybridQqStays", true, kQq, 1.0, 1.0, kHighest, kQq, 1.0},
    RuleCase{"HybridHeterozygousTieStays", true, kTieQQQq, 1.0, 5.0, kHighest, kTieQQQq, 1.0}),
    support::ByName());

TEST(PredictionLoci, SharedSnpsAreOneLocusInOrderMet) {
    // QTL at SNPs 7 and 3; pairs (3, 9) and (9, 7); a triplet (1, 7, 9).
    const PredictionLoci loci = MakePredictionLoci({7, 3}, {{3, 9}, {9, 7}}, 2, {{1}, {7}, {9}}, 1);
    EXPECT_EQ(loci.snps, (ivec{7, 3, 9, 1}));
    EXPECT_EQ(loci.pair_idx, (imat{{1, 2}, {2, 0}}));
    EXPECT_EQ(loci.triplet_idx, (imat{{3}, {0}, {2}}));
    EXPECT_EQ(loci.codes_QQ, (ivec{0, 0, 0, 0}));
    EXPECT_EQ(loci.codes_qq, (ivec{1, 1, 1, 1}));
    EXPECT_EQ(loci.codes_Qq, (ivec{2, 2, 2, 2}));
    const PredictionLoci none = MakePredictionLoci({}, {}, 0, {}, 0);
    EXPECT_TRUE(none.snps.empty() && none.pair_idx.empty() && none.triplet_idx.empty());
}

// Pairs of loci can trap a coordinate search: with a1 = a2 = -1 and aa = 3 the start
// QQ, QQ (value 1) beats each single swap (-3), yet qq, qq gives 5. The line search
// finds the best line of every small model, ties resolved towards the start.
TEST(SearchLine, FindsTheBestLineWhenPairsInteract) {
    TraitEffects e;
    e.a = {-1.0, -1.0};
    e.aa = {3.0};
    e.pair_idx = {{0}, {1}};
    ivec codes{kQQ, kQQ};
    EXPECT_EQ(SearchLine(codes, e, kHighest), 5.0);
    EXPECT_EQ(codes, (ivec{kqq, kqq}));
    // Two best lines of equal value (3): the first swap from the start wins, no tie.
    e.a = {1.0, 1.0};
    e.aa = {-3.0};
    codes = {kQQ, kQQ};
    EXPECT_EQ(SearchLine(codes, e, kHighest, kMarkTie), 3.0);
    EXPECT_EQ(codes, (ivec{kqq, kQQ}));
    support::Lcg gen(23);
    for (int L = 2; L <= 9; ++L)
        for (int rep = 0; rep < 5; ++rep) {
            TraitEffects r = random_model(gen, L, rep % 2 == 0);
            r.pair_idx.assign(2, {});
            for (int k = 0; k + 1 < L; ++k) {
                r.aa.push_back(gen.Between(-2.0, 2.0));
                r.pair_idx[0].push_back(k);
                r.pair_idx[1].push_back((k + 2) % L);
            }
            for (int dir : {kHighest, kLowest}) {
                ivec c(L, kQQ);
                const double v = SearchLine(c, r, dir);
                EXPECT_NEAR(v, brute_force(L, {kQQ, kqq}, r, dir), 1e-12) << "L=" << L;
                EXPECT_NEAR(v, SnpGenotypeValue(c, r), 1e-12);
            }
        }
}

// More loci than are enumerated: the coordinate search runs to a line no swap
// improves, which for additive effects is the best.
TEST(SearchLine, ManyAdditiveLociAndTiesMarkedOnRequest) {
    support::Lcg gen(5);
    TraitEffects e = random_model(gen, kEnumeratedLoci + 5, false);
    e.a[3] = 0.0;
    ivec codes(e.a.size(), kQQ);
    const double v = SearchLine(codes, e, kHighest, kMarkTie);
    double best = 0.0;
    for (double a : e.a) best += std::fabs(a);
    EXPECT_NEAR(v, best, 1e-12);
    for (std::size_t j = 0; j < e.a.size(); ++j)
        EXPECT_EQ(codes[j], j == 3 ? kTieQQqq : e.a[j] > 0 ? kQQ : kqq) << j;
}
