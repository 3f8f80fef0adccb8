// Runs the real Kels program with epistasis on inbred SNP lines measured in several
// environments: the pair engine with environments on the planted pair-by-environment
// effect of tests/fixtures/snp_epistasis_env (make_planted.py), whose report matches
// its golden file (one per build family); the triplet engine with environments
// (triplets requested on the population line) with the environment columns of its
// pair and triplet tables; three environments with a trait that has no value in
// one of them, whose tables keep that environment's columns absent; and a trait
// without variation over many observations, which is not mapped.
#include "base/BuildFamily.h"
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/GoldenFamily.h"
#include "support/GoldenCheck.h"
#include "support/RunKels.h"

namespace fs = std::filesystem;

namespace {

const std::string kFix = std::string(KELS_FIXTURES) + "/snp_epistasis_env";

using support::kGoldenFamily;

class KelsEpiEnv : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir = fs::temp_directory_path() / ("kels-epi-env-" + std::to_string(::getpid()) + "-" + name);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    support::KelsRun Run(const std::string& gno, const std::string& pno, std::vector<std::string> args) {
        args.insert(args.end(), {"-at", "1", "-me", "1", "-st", "1", "-g", gno, "-p", pno});
        const support::KelsRun run = support::RunKels(dir, args);
        EXPECT_EQ(run.status, 0) << run.console;
        EXPECT_TRUE(run.time_line) << run.report;
        return run;
    }
};

// The header line after the line holding title.
std::string HeadOf(const std::string& report, const std::string& title, std::size_t from = 0) {
    const auto at = report.find(title + "\n", from);
    if (at == std::string::npos) return {};
    const auto start = at + title.size() + 1;
    return report.substr(start, report.find('\n', start) - start);
}

}  // namespace

TEST_F(KelsEpiEnv, PairByEnvironmentReportMatchesTheGoldenFile) {
    // Checked against R (check_goldens.R, planted_ref.tsv): the F of every SNP and pair
    // at the peaks, the critical values, the QTL and the pair, and the estimates of the
    // program's mixed model (A 1.0056, AAE1 1.1620, AAE2 -1.1954; lm's coefficients of
    // y ~ 0 + E + q + p:E, 1.0072, 1.1636 and -1.1969, the same shrunk a little).
    const support::KelsRun run =
        Run(kFix + "/planted.gno", kFix + "/planted.pno", {"-2d", "yes", "-pt", "100", "-sp", "yes", "-oc", "no"});
    EXPECT_NE(run.console.find("Epistatic pairs of trait y: 1-10 x 2-6\n"), std::string::npos) << run.console;
    std::vector<support::Rule> rules = support::SnpEstimateRules(
        support::kGibbsEffect, support::kGibbsSe, support::kGibbsMeanWithEnvironments,
        {{"_1D_effect", {"SNPID"}}, {"_2D_effect", {"SNPID_i", "SNPID_j"}}});
    for (const auto& r : support::SnpScanRules({1, 2}, false)) rules.push_back(r);
    support::ExpectGolden(run.report, kFix + "/planted_pt100." + kGoldenFamily + ".pre",
                          support::CheckAgainst(kFix + "/planted_ref.tsv", kGoldenFamily, rules,
                                                support::SnpShares(2)));
}

TEST_F(KelsEpiEnv, TripletsWithEnvironmentsHaveTheEnvironmentColumns) {
    const support::KelsRun run = Run(kFix + "/planted.gno", kFix + "/planted_triplet.pno", {"-2d", "yes", "-pt", "100"});
    for (const char* line : {"Epistatic pairs of trait y: 1-10 x 2-6\n", "Triplets of trait y: 1-7 x 2-1 x 2-11\n",
                             "3D genome scan complete!", "Computation complete, have fun!"})
        EXPECT_NE(run.console.find(line), std::string::npos) << line << "\n" << run.console;
    const std::string& r = run.report;
    EXPECT_NE(HeadOf(r, "_1D_effect").find("AE2         SE          P-Value"), std::string::npos) << r;
    EXPECT_NE(HeadOf(r, "_2D_effect").find("AAE2        SE          P-Value"), std::string::npos) << r;
    EXPECT_NE(HeadOf(r, "_3D_effects").find("AAAE1       SE          P-Value     AAAE2"), std::string::npos) << r;
    EXPECT_NE(HeadOf(r, "_3D_heritability").find("h^2(aaae)      h^2(aaae1)     h^2(aaae2)"), std::string::npos)
        << r;
    EXPECT_NE(HeadOf(r, "_2D_heritability").find("h^2(aae)       h^2(aae1)      h^2(aae2)"), std::string::npos) << r;
    // the variance components of every kind, with their environment forms
    EXPECT_NE(r.find("h^2(A)         h^2(AE)        h^2(I+T)       h^2(IE+TE)     V(e)/V(P)"), std::string::npos)
        << r;
    EXPECT_NE(r.find("h^2(TE)        h^2(AE+AAE+AAAE)"), std::string::npos) << r;
}

TEST_F(KelsEpiEnv, ThreeEnvironmentsWithATraitUnobservedInOne) {
    // hom_env3: y in E1, E2 and E3 (with its planted pair); w without a value in E2.
    const std::string models = std::string(KELS_FIXTURES) + "/snp_models";
    // Every effect printed (_SL_effect near 1): the layout is under test, not which effects pass.
    const support::KelsRun run =
        Run(models + "/hom_env3.gno", models + "/hom_env3.pno", {"-pt", "0", "-_SL_effect", "0.999999"});
    const std::string& r = run.report;
    const auto w = r.find("_trait 2 w");
    ASSERT_NE(w, std::string::npos) << r;
    EXPECT_NE(r.find("No observation of this trait in environment 2 (E2): no effect or heritability there.", w),
              std::string::npos)
        << r;
    // every table of both traits has one group per environment of the data set, y's
    // pair table too
    for (std::size_t from : {std::size_t{0}, w}) {
        const std::string head = HeadOf(r, "_1D_effect", from);
        EXPECT_NE(head.find("AE3         SE          P-Value"), std::string::npos) << head;
    }
    EXPECT_NE(HeadOf(r, "_2D_effect").find("AAE3        SE          P-Value"), std::string::npos) << r;
    EXPECT_LT(r.find("_2D_effect"), w) << r;
}

// A trait with one value on all 300 observations (the rounding of their long sum moves
// the mean off that value) does not vary: it is named and not mapped, and as the data
// set's only trait the run ends there, with no report and no pair found in the noise.
TEST_F(KelsEpiEnv, ConstantTraitIsNotMapped) {
    const std::string pno = std::regex_replace(support::ReadAll(kFix + "/planted.pno"),
                                               std::regex("(\\nE\\d L\\d+) \\S+;"), "$1 5.765;");
    std::ofstream(dir / "constant.pno", std::ios::binary) << pno;
    const support::KelsRun run = support::RunKels(
        dir, {"-2d", "yes", "-pt", "0", "-at", "1", "-me", "1", "-st", "1", "-g", kFix + "/planted.gno", "-p",
              (dir / "constant.pno").string()});
    EXPECT_EQ(run.status, 255) << run.console;
    EXPECT_NE(run.console.find("Trait \"y\": no variation: not mapped\n"), std::string::npos) << run.console;
    EXPECT_EQ(run.console.find("Epistatic pairs"), std::string::npos) << run.console;
    EXPECT_EQ(run.report.find("_2D_effect"), std::string::npos) << run.report;
}
