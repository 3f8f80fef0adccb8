// The one-dimensional scan: F values against the closed form of a simple regression
// and against R's lm on the observations typed at each SNP, the permutation path
// against the path without permutations, thread-count independence, monomorphic SNPs
// and missing genotypes.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "snp/MCIM_S.h"
#include "snp/SnpTestData.h"
#include "support/ErrorText.h"
#include "base/BuildFamily.h"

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

// F of y on an intercept and x over the lines where x is known (NaN: missing):
// r^2 (n - 2) / (1 - r^2); a constant x gives 0.
double SimpleRegressionF(const std::vector<double>& x, const std::vector<double>& y) {
    double n = 0, mx = 0, my = 0;
    for (std::size_t i = 0; i < y.size(); ++i)
        if (!std::isnan(x[i])) n += 1, mx += x[i], my += y[i];
    mx /= n, my /= n;
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        if (std::isnan(x[i])) continue;
        const double dx = x[i] - mx, dy = y[i] - my;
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
    // SNP 3 misses two genotypes: its test has the 10 typed lines
    EXPECT_EQ(e._df2_1D[0][3], 8.0);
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

namespace {

// snp_missing/scan_lm.tsv (written by make_scan_lm.R): 48 observations in two
// environments with a covariate and 6 SNPs with missing genotypes, and R's lm F of
// every SNP on its typed observations with the environments (F_env) and with the
// environments and the covariate (F_env_cov) as background.
struct LmReference {
    std::vector<double> y, cov;
    std::vector<std::string> env;
    std::vector<std::vector<double>> codes;  // per SNP, NaN where missing
    std::vector<double> F_env, F_env_cov;
    LmReference() {
        std::ifstream in(std::string(KELS_FIXTURES) + "/snp_missing/scan_lm.tsv");
        std::string line;
        std::getline(in, line);  // comment
        std::getline(in, line);  // header
        codes.assign(6, {});
        auto number = [](const std::string& t) { return t == "NA" ? NaN : std::stod(t); };
        while (std::getline(in, line)) {
            std::istringstream cells(line);
            std::string first;
            cells >> first;
            if (first == "F_env" || first == "F_env_cov") {
                auto& F = first == "F_env" ? F_env : F_env_cov;
                for (std::string t; cells >> t;) F.push_back(std::stod(t));
                continue;
            }
            y.push_back(std::stod(first));
            std::string e, c;
            cells >> e >> c;
            env.push_back(e);
            cov.push_back(std::stod(c));
            for (auto& snp : codes) {
                std::string t;
                cells >> t;
                snp.push_back(number(t));
            }
        }
    }
};

struct LmData : SnpTestData {
    explicit LmData(const LmReference& r) : SnpTestData({6}, static_cast<int>(r.y.size())) {
        AddTrait("y", r.y);
        SetEnvironments(r.env);
#ifndef KELS_CPU_ONLY
        _cof_num = 1;
        _has_cof = true;
        _cof_vals = {r.cov};
#endif
    }
};

}  // namespace

// Each SNP is tested on the observations typed at it, with the whole background on
// those observations, with and without permutations: R's lm agrees. (The CPU-only build
// has no covariate block, so its background is the environments alone.)
TEST(ScanMissingGenotypes, FEqualsLmOnTheTypedObservations) {
    const LmReference ref;
    ASSERT_EQ(ref.y.size(), 48u);
    ASSERT_EQ(ref.F_env.size(), 6u);
    ASSERT_EQ(ref.F_env_cov.size(), 6u);
#ifdef KELS_CPU_ONLY
    const std::vector<double>& want = ref.F_env;
#else
    const std::vector<double>& want = ref.F_env_cov;
#endif
    const LmData d(ref);
    for (int permutations : {0, 30}) {
        TableEngine e(&d, ref.codes);
        e.InitTraits(permutations);
        e.SnpList(e._snp_list);
        e.Scan1D();
        for (int s = 0; s < 6; ++s) {
            EXPECT_NEAR(e._F_1D[0][s], want[s], 1e-9 * (1 + want[s])) << "SNP s" << s + 1 << ", " << permutations;
            int typed = 0;
            for (double c : ref.codes[s]) typed += std::isnan(c) ? 0 : 1;
            // background: intercept and environment (one of them aliased), covariate
            const double background = (s == 4 ? 1 : 2) + (want == ref.F_env ? 0 : 1);
            if (s != 3) { EXPECT_EQ(e._df2_1D[0][s], typed - background - 1) << "SNP s" << s + 1; }
        }
        if (permutations > 0) {
            for (double m : e._permu_max_1D[0]) EXPECT_TRUE(std::isfinite(m));
        }
    }
}

TEST_F(ScanFixture, MonomorphicLastSnpLeavesTheThresholdFinite) {
    auto codes = Codes();
    std::swap(codes[2], codes[4]);  // the monomorphic SNP last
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

TEST(Scan1D, CodesLargerThanTheMachineAreRefusedBeforeTheyAreMade) {
    SnpTestData d{{2}, 4};
    d.AddTrait("y", {1, 2, 3, 5});
    TableEngine e(&d, {{1, -1, 1, 1}, {1, 1, -1, -1}});
    e.InitTraits(0);
    e._obs_num[0] = 2000000000;
    e._snp_list.assign(1000000, 0);
    const std::string msg = error_text([&] { e.PackCodes(0); });
    EXPECT_EQ(msg.rfind("The genotype codes of 2000000000 observations at 1000000 SNPs needs ", 0), 0u) << msg;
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
    e.InitTraits(0);
    EXPECT_EQ(e._design[0].not_mapped, "no observation: not mapped");
    // A trait left without values reaches the scan's worker threads, which hand the
    // F test's message back to the caller.
    SnpTestData full{{2}, 4};
    full.AddTrait("y", {1, 2, 3, 5});
    for (int permutations : {0, 20}) {
        TableEngine f(&full, {{1, -1, 1, 1}, {1, 1, -1, -1}});
        f.InitTraits(permutations);
        f._design[0].Y.clear();
        f.SnpList(f._snp_list);
        EXPECT_EQ(error_text([&] { f.Scan1D(); }), "Y is a empty vector! Hend3_ST::init") << permutations;
    }
}
