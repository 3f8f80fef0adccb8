// Multi-way population classes: founder-class matrices, priors, group merges.
#include "data/data_MT_IS.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "data/data_EwayRI.h"
#include "data/data_EwayRI_sib.h"
#include "data/data_FwayDH.h"
#include "data/data_FwayIF2.h"
#include "data/data_FwayRI.h"
#include "data/data_FwayRI_sib.h"
#include "data/data_FwayRIX.h"
#include "data/MTData.h"
#include "support/CaseName.h"

namespace {

// One class under test. The factory makes a fresh object at each call, so nothing one test sets on
// it reaches another. F and inbred repeat what the factory passes on, because the tests work out
// their expected values from them; the two pairs must agree.
struct Leaf {
    const char* name;
    std::function<std::unique_ptr<data_MT_IS>()> make;
    int F;
    bool inbred;
};

template <class L>
std::function<std::unique_ptr<data_MT_IS>()> leaf(int code, int F, bool inbred) {
    return [=] { return std::make_unique<MTData<L>>(code, F, inbred, "ABDEFGHI"); };
}

const Leaf kLeaves[] = {
    {"FwayDH", leaf<data_FwayDH>(0, 4, true), 4, true},
    {"FwayRI", leaf<data_FwayRI>(1, 4, true), 4, true},
    {"FwayRI_sib", leaf<data_FwayRI_sib>(1, 4, true), 4, true},
    {"EwayRI", leaf<data_EwayRI>(1, 8, true), 8, true},
    {"EwayRI_sib", leaf<data_EwayRI_sib>(1, 8, true), 8, true},
    {"FwayIF2", leaf<data_FwayIF2>(6, 4, false), 4, false},
    {"FwayRIX", leaf<data_FwayRIX>(9, 4, false), 4, false},
};

class FounderMatrix : public ::testing::TestWithParam<Leaf> {};

// Every row of the filled part is a distribution; at r = 0 the identity; unlinked
// inbred loci are independent (1/F).
TEST_P(FounderMatrix, RowsAreDistributions) {
    const auto& L = GetParam();
    const auto pop = L.make();
    // An inbred population fills only its F homozygous classes, 4 of the 10 that four founders
    // give; the remaining rows and columns must be zero. An outbred one fills them all.
    const int filled = L.inbred ? L.F : pop->Class_num();
    dmat T;
    for (double r : {0.0, 0.05, 0.1, 0.3, 0.5}) {
        pop->Trans_mat_founder(T, r, 0, -1);
        ASSERT_EQ(T.size(), static_cast<std::size_t>(pop->Class_num()));
        for (int i = 0; i < pop->Class_num(); ++i) {
            double s = 0;
            for (int j = 0; j < pop->Class_num(); ++j) {
                s += T[i][j];
                if (i >= filled || j >= filled) {
                    EXPECT_EQ(T[i][j], 0.0);
                } else if (r == 0) {
                    EXPECT_EQ(T[i][j], i == j ? 1.0 : 0.0);
                } else if (r == 0.5 && L.inbred) {
                    // Outbred classes are left out here: their priors differ (1/16 for two equal
                    // founders, 1/8 for a mixed pair), so their rows at r = 0.5 are not flat.
                    EXPECT_NEAR(T[i][j], 1.0 / L.F, 1e-15);
                }
            }
            if (i < filled) {
                EXPECT_NEAR(s, 1.0, 1e-14) << "r " << r << " row " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, FounderMatrix, ::testing::ValuesIn(kLeaves),
                         support::ByName());

TEST(FounderMatrixValues, AtATenthRecombination) {
    dmat T;
    // Staying with the founder is (1-r)/(1+2r) = 0.9/1.2 = 0.75 and moving to one given other is
    // r/(1+2r) = 0.1/1.2 = 1/12; 0.75 + 3/12 makes the row 1.
    MTData<data_FwayRI>(1, 4, true).Trans_mat_founder(T, 0.1, 0, -1);
    EXPECT_NEAR(T[0][0], 0.75, 1e-15);
    EXPECT_NEAR(T[0][1], 1.0 / 12, 1e-15);
    EXPECT_NEAR(T[2][3], 1.0 / 12, 1e-15);
    // Here (1-r)^2 = 0.81 goes to the same founder, r(1-r) = 0.09 to its partner and r/2 = 0.05 to
    // each founder of the other pair, in total 1.
    MTData<data_FwayDH>(0, 4, true).Trans_mat_founder(T, 0.1, 0, -1);
    EXPECT_NEAR(T[0][0], 0.81, 1e-15);
    EXPECT_NEAR(T[0][1], 0.09, 1e-15);  // partner
    EXPECT_NEAR(T[0][2], 0.05, 1e-15);
    EXPECT_NEAR(T[3][2], 0.09, 1e-15);
    MTData<data_EwayRI>(1, 8, true, "ABCDEFGH").Trans_mat_founder(T, 0.1, 0, -1);
    EXPECT_NEAR(T[0][0], 0.675, 1e-15);
    EXPECT_NEAR(T[4][5], 0.075, 1e-15);
    EXPECT_NEAR(T[4][0], 1.0 / 24, 1e-15);
    MTData<data_FwayIF2>(6, 4, false).Trans_mat_founder(T, 0.1, 0, -1);
    // The two alleles of class 0 move independently with u = 0.75 (stay) and v = 1/12 (change to
    // one given founder): u^2 for class 0 itself, v^2 for another homozygote, 2uv for a pair
    // holding founder 0 and 2v^2 for a pair without it.
    const dvec row0 = {0.5625, 1.0 / 144, 1.0 / 144, 1.0 / 144, 0.125, 0.125, 0.125, 1.0 / 72, 1.0 / 72, 1.0 / 72};
    for (int j = 0; j < 10; ++j) EXPECT_NEAR(T[0][j], row0[j], 1e-15) << j;
    // Class 4 (founders 0 and 1): uv, uv, v^2, v^2, u^2 + v^2, then v^2 + uv, 2v^2.
    const double u = 0.75, v = 1.0 / 12;
    // The pair keeps its class if both alleles stay or both swap, hence u^2 + v^2. A pair sharing
    // one founder is reached by one allele staying and the other changing (uv), or by both
    // changing (v^2).
    const dvec row4 = {u * v, u * v, v * v, v * v, u * u + v * v, v * v + u * v, v * v + u * v, v * v + u * v, v * v + u * v, 2 * v * v};
    for (int j = 0; j < 10; ++j) EXPECT_NEAR(T[4][j], row4[j], 1e-15) << j;
}

// Broman (2005, Genetics 169:1133): the two-locus probabilities of RILs from four and
// eight founders, P(founder i at one locus and j at the other), and the chance that
// the two loci come from different founders, 3r/(1+2r), 6r/(1+6r), r(4-r)/(1+2r),
// 7r/(1+6r).
TEST(FounderMatrixValues, TwoLocusProbabilitiesOfBroman2005) {
    struct Case {
        std::function<std::unique_ptr<data_MT_IS>()> make;
        int F;
        std::function<double(double)> same, partner, other, different;
    };
    // The last formula of each entry follows from the ones before it: for data_EwayRI, 8 ordered
    // partner pairs and 48 other pairs give (r(1-r) + 3r)/(1+2r) = r(4-r)/(1+2r).
    const Case cases[] = {
        {leaf<data_FwayRI>(1, 4, true), 4, [](double r) { return (1 - r) / (4 * (1 + 2 * r)); },
         [](double r) { return r / (4 * (1 + 2 * r)); }, [](double r) { return r / (4 * (1 + 2 * r)); },
         [](double r) { return 3 * r / (1 + 2 * r); }},
        {leaf<data_FwayRI_sib>(1, 4, true), 4, [](double r) { return 1 / (4 * (1 + 6 * r)); },
         [](double r) { return r / (2 * (1 + 6 * r)); }, [](double r) { return r / (2 * (1 + 6 * r)); },
         [](double r) { return 6 * r / (1 + 6 * r); }},
        {leaf<data_EwayRI>(1, 8, true), 8, [](double r) { return (1 - r) * (1 - r) / (8 * (1 + 2 * r)); },
         [](double r) { return r * (1 - r) / (8 * (1 + 2 * r)); }, [](double r) { return r / (16 * (1 + 2 * r)); },
         [](double r) { return r * (4 - r) / (1 + 2 * r); }},
        {leaf<data_EwayRI_sib>(1, 8, true), 8, [](double r) { return (1 - r) / (8 * (1 + 6 * r)); },
         [](double r) { return r / (8 * (1 + 6 * r)); }, [](double r) { return r / (8 * (1 + 6 * r)); },
         [](double r) { return 7 * r / (1 + 6 * r); }},
    };
    for (const auto& c : cases) {
        const auto pop = c.make();
        // Rows of T are conditional on the first class; the prior, 1/F here, turns them into the
        // joint probabilities of the formulas.
        const dvec prior = pop->Prior_cls(0, -1);
        for (double r : {0.02, 0.1, 0.25, 0.4}) {
            dmat T;
            pop->Trans_mat_founder(T, r, 0, -1);
            double diff = 0;
            for (int i = 0; i < c.F; ++i)
                for (int j = 0; j < c.F; ++j) {
                    const double joint = prior[i] * T[i][j];
                    // Partners are 0-1, 2-3, 4-5 and 6-7, so flipping the lowest bit finds them: 2
                    // ^ 1 = 3, 5 ^ 1 = 4.
                    const double expected = i == j ? c.same(r) : (i ^ 1) == j ? c.partner(r) : c.other(r);
                    EXPECT_NEAR(joint, expected, 1e-15) << c.F << " " << r << " " << i << " " << j;
                    if (i != j) diff += joint;
                }
            EXPECT_NEAR(diff, c.different(r), 1e-14) << c.F << " " << r;
        }
    }
}

TEST(ClassPriors, InbredOutbredAndMerged) {
    MTData<data_FwayRI> ril(1, 4, true, "ABDE", "");
    ril.set({{0, 10}}, {{{"AB", "A"}, {"D", "E"}}});  // group {0, 1} at marker 0
    dvec p;
    ril.class_priors(0, -1, p);
    EXPECT_EQ(p, (dvec{0.25, 0.25, 0.25, 0.25, 0, 0, 0, 0, 0, 0}));
    // With marker 0 the group's probability gathers on its first class: 0.25 + 0.25 = 0.5 on class
    // 0, nothing on class 1.
    ril.class_priors(0, 0, p);
    EXPECT_EQ(p, (dvec{0.5, 0, 0.25, 0.25, 0, 0, 0, 0, 0, 0}));
    MTData<data_FwayIF2> if2(6, 4, false, "ABDE", "");
    if2.set({{0, 10}}, {{{"AB", "A"}, {"D", "E"}}});
    if2.class_priors(0, -1, p);
    EXPECT_EQ(p, (dvec{0.0625, 0.0625, 0.0625, 0.0625, 0.125, 0.125, 0.125, 0.125, 0.125, 0.125}));
    // Merged: A, B and AB on A; BD onto AD, BE onto AE.
    if2.class_priors(0, 0, p);
    // Class 0 gets 2 * 0.0625 + 0.125 = 0.25, AD and AE each 0.125 + 0.125; DE keeps 0.125 and the
    // total stays 1.
    EXPECT_EQ(p, (dvec{0.25, 0, 0.0625, 0.0625, 0, 0.25, 0.25, 0, 0, 0.125}));
    EXPECT_EQ(if2.Prior_cls(0, 0), p);
}

TEST(ClassMatrix, MergedRowsAndObservedColumn) {
    MTData<data_FwayRI> ril(1, 4, true, "ABDE", "");
    ril.set({{0, 10}}, {{{"AB", "D"}, {"D", "."}, {".", "."}}});  // group {0, 1} at marker 0
    dmat plain, merged;
    ril.Trans_mat_founder(plain, 0.1, 0, -1);
    ril.Trans_mat_founder(merged, 0.1, 0, 0);
    for (int j = 0; j < 10; ++j) {
        // Rows average, weighted by the equal priors, because the start is one founder of the
        // group or the other: merged[0][0] = (0.75 + 1/12)/2 = 5/12.
        EXPECT_NEAR(merged[0][j], (plain[0][j] + plain[1][j]) / 2, 1e-15);
        EXPECT_EQ(merged[1][j], 0.0);
        EXPECT_EQ(merged[2][j], plain[2][j]);
        EXPECT_EQ(merged[3][j], plain[3][j]);
    }
    // From marker 0 to marker 1: individual 1 is missing there (the merged matrix), and
    // individual 0 has class D (column 2 alone).
    dmat T;
    ril.Trans_mat_cls(T, 0, 1, 0.1, 0, 1);
    EXPECT_EQ(T, merged);
    ril.Trans_mat_cls(T, 0, 0, 0.1, 0, 1);
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) EXPECT_EQ(T[i][j], j == 2 ? merged[i][2] : 0.0);
    // Columns merge by the groups of the marker reached: from a position to marker 0.
    ril.Trans_mat_cls(T, 0, 2, 0.1, -1, 0);
    // Columns add instead of averaging, as reaching either founder is reaching the group: 1/12 +
    // 1/12 = 1/6. Individual 2 has no call at marker 0, so no column is singled out.
    EXPECT_NEAR(T[2][0], plain[2][0] + plain[2][1], 1e-15);
    EXPECT_EQ(T[2][1], 0.0);
}

}  // namespace
