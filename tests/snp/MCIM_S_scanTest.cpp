// The one-dimensional scan: F values against the closed form of a simple regression,
// the permutation path against the path without permutations, thread-count
// independence, monomorphic SNPs and missing genotypes.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <memory>

#include "cfg/Options.h"
#include "snp/MCIM_S.h"
#include "snp/SnpTestData.h"
#include "support/KeepGlobals.h"

namespace {

const std::vector<double> kY{3.1, 2.4, 5.6, 4.4, 3.9, 6.1, 2.2, 4.8, 5.0, 3.3, 4.1, 5.9};
const double NaN = std::nan("");

// SNP codes of the 12 lines: two chromosomes of 3 and 2 SNPs. SNP 2 is monomorphic,
// SNP 3 misses two genotypes.
std::vector<std::vector<double>> Codes() {
    return {{1, -1, 1, 1, -1, 1, -1, 1, 1, -1, -1, 1},
            {1, 1, 1, -1, -1, 1, -1, -1, 1, -1, 1, 1},
            {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
            {-1, NaN, 1, 1, -1, 1, -1, NaN, 1, -1, -1, 1},
            {-1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1}};
}

// F of y on an intercept and x: r^2 (n - 2) / (1 - r^2); a constant x gives 0.
double SimpleRegressionF(const std::vector<double>& x, const std::vector<double>& y) {
    const double n = static_cast<double>(y.size());
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < y.size(); ++i) mx += (std::isnan(x[i]) ? 0.0 : x[i]) / n, my += y[i] / n;
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double dx = (std::isnan(x[i]) ? 0.0 : x[i]) - mx, dy = y[i] - my;
        sxy += dx * dy, sxx += dx * dx, syy += dy * dy;
    }
    if (sxx < 1e-12) return 0.0;
    const double r2 = sxy * sxy / (sxx * syy);
    return r2 * (n - 2) / (1 - r2);
}

struct ScanFixture : ::testing::Test {
    SnpTestData d{{3, 2}, 12};
    void SetUp() override { d.AddTrait("yield", kY); }
    std::unique_ptr<TableEngine> Scan(int permutations) {
        auto e = std::make_unique<TableEngine>(&d, Codes());
        e->InitTraits(permutations);
        e->SnpList(e->_snp_list);
        e->Scan1D();
        return e;
    }
};

}  // namespace

TEST_F(ScanFixture, WithoutPermutationsEachSnpGetsItsRegressionF) {
    const auto scanned = Scan(0);
    const auto& e = *scanned;
    ASSERT_EQ(e._F_1D[0].size(), 5u);
    ASSERT_EQ(e._P_1D[0].size(), 5u);
    EXPECT_TRUE(e._permu_max_1D.empty());
    const auto codes = Codes();
    for (int s = 0; s < 5; ++s) EXPECT_NEAR(e._F_1D[0][s], SimpleRegressionF(codes[s], kY), 1e-10) << "SNP " << s;
    EXPECT_EQ(e._pos_1D[0], (ivec{0, 1, 2, 3, 4}));
    // the monomorphic SNP: no numerator degree of freedom, F 0, P 1
    EXPECT_EQ(e._F_1D[0][2], 0.0);
    EXPECT_EQ(e._P_1D[0][2], 1.0);
    EXPECT_EQ(e._df1_1D[0][2], 0.0);
    // the trait's degrees of freedom are those of a polymorphic SNP
    EXPECT_EQ(e._df1[0], 1.0);
    EXPECT_EQ(e._df2[0], 10.0);
}

TEST_F(ScanFixture, PermutationPathGivesTheSameObservedF) {
    const auto plain_ptr = Scan(0), permu_ptr = Scan(50);
    const auto &plain = *plain_ptr, &permu = *permu_ptr;
    EXPECT_TRUE(permu._P_1D.empty());
    ASSERT_EQ(permu._permu_max_1D[0].size(), 50u);
    for (int s = 0; s < 5; ++s) EXPECT_NEAR(permu._F_1D[0][s], plain._F_1D[0][s], 1e-9 * (1 + plain._F_1D[0][s]));
    EXPECT_EQ(permu._df1[0], 1.0);
    EXPECT_EQ(permu._df2[0], 10.0);
    for (double m : permu._permu_max_1D[0]) EXPECT_GE(m, 0.0);
}

TEST_F(ScanFixture, PermutationMaximaDoNotDependOnTheThreadCount) {
    const int saved = omp_get_max_threads();
    omp_set_num_threads(1);
    const auto one = Scan(64);
    omp_set_num_threads(3);
    const auto three = Scan(64);
    omp_set_num_threads(saved);
    EXPECT_EQ(one->_permu_max_1D, three->_permu_max_1D);
    EXPECT_EQ(one->_F_1D, three->_F_1D);
}

TEST_F(ScanFixture, MonomorphicLastSnpLeavesTheThresholdFinite) {
    auto codes = Codes();
    std::swap(codes[2], codes[4]);  // the monomorphic SNP last
    const support::KeepGlobals<double> keep{g_SL_mk};
    g_SL_mk = 0.05;
    for (int permutations : {0, 40}) {
        TableEngine e(&d, codes);
        e.InitTraits(permutations);
        e.SnpList(e._snp_list);
        e.Scan1D();
        e.CriticalValue1D();
        EXPECT_TRUE(std::isfinite(e._crit_F_1D[0])) << permutations;
        EXPECT_GT(e._crit_F_1D[0], 0.0) << permutations;
        EXPECT_TRUE(std::isfinite(e._crit_P_1D[0])) << permutations;
        EXPECT_EQ(e._F_1D[0][4], 0.0);
    }
}

TEST(TrimPermuSeq, DroppedRowsLeaveAndTheOthersAreRenumbered) {
    SnpTestData d{{1}, 5};
    d.AddTrait("t", {1, 2, 3, 4, 5});
    TableEngine e(&d, {{1, -1, 1, -1, 1}});
    e.InitTraits(2);
    struct Case {
        ivec drop;
        ivec want;
    };
    for (const Case& c : {Case{{3, 4}, {0, 1, 2}}, Case{{1}, {2, 0, 3, 1}}, Case{{0, 2}, {1, 2, 0}},
                          Case{{}, {3, 0, 4, 1, 2}}}) {
        imat seq{{3, 0, 4, 1, 2}, {0, 1, 2, 3, 4}};
        e.TrimPermuSeq(seq, 0, c.drop);
        EXPECT_EQ(seq[0], c.want);
        EXPECT_EQ(seq[1].size(), 5 - c.drop.size());
    }
}

TEST(Scan1D, ATraitWithoutObservationsIsReportedNotCrashed) {
    SnpTestData d{{2}, 3};
    d.AddTrait("empty", {NaN, NaN, NaN});
    TableEngine e(&d, {{}, {}});
    try {
        e.InitTraits(0);
        ADD_FAILURE();
    } catch (const char* msg) {
        EXPECT_STREQ(msg, "Empty vector! MatFunc::coeff_X");
    }
    // A trait left without values reaches the scan's worker threads, which hand the
    // F test's message back to the caller.
    SnpTestData full{{2}, 3};
    full.AddTrait("y", {1, 2, 3});
    for (int permutations : {0, 20}) {
        TableEngine f(&full, {{1, -1, 1}, {1, 1, -1}});
        f.InitTraits(permutations);
        f._Y[0].clear();
        f.SnpList(f._snp_list);
        try {
            f.Scan1D();
            ADD_FAILURE() << permutations;
        } catch (const char* msg) {
            EXPECT_STREQ(msg, "Y is a empty vector! Hend3_ST::init");
        }
    }
}
