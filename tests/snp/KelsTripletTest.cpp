// Runs the real Kels program with triplets: "T 3D" on the population line of the
// phenotype file and of a native data file finds the planted triplet of
// tests/fixtures/snp_triplets (make_planted.py) with and without permutations, and the
// report with all peaks and F-value blocks matches its golden file; "3D" without
// "_2D_scan" leaves the search around the pairs; "T" without "_map_epistasis" is
// refused with its message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/GoldenCheck.h"
#include "support/RunKels.h"

namespace fs = std::filesystem;

namespace {

const std::string kFix = std::string(KELS_FIXTURES) + "/snp_triplets";

class KelsTriplet : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir = fs::temp_directory_path() / ("kels-triplet-" + std::to_string(::getpid()) + "-" + name);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    support::KelsRun Run(std::vector<std::string> args) { return support::RunKels(dir, args); }
};

// The two layouts of the same data: the native reader lays all SNPs on one chromosome.
struct Layout {
    const char* name;
    std::vector<std::string> args;
    const char* triplet;
};

const std::vector<Layout> kLayouts = {
    {"genotype and phenotype files", {"-st", "1", "-g", kFix + "/planted.gno", "-p", kFix + "/planted.pno"},
     "Triplets of trait y: 1-6 x 2-2 x 2-8\n"},
    {"native data file", {"-st", "0", "-t", kFix + "/planted.dat"}, "Triplets of trait y: 1-6 x 1-12 x 1-18\n"},
};

}  // namespace

TEST_F(KelsTriplet, PlantedTripletIsFoundFromBothInputLayouts) {
    for (const Layout& l : kLayouts)
        for (const char* permutations : {"0", "100"}) {
            SCOPED_TRACE(std::string(l.name) + ", " + permutations + " permutations");
            std::vector<std::string> args{"-at", "1", "-me", "1", "-2d", "yes", "-pt", permutations};
            args.insert(args.end(), l.args.begin(), l.args.end());
            const support::KelsRun run = Run(args);
            EXPECT_EQ(run.status, 0) << run.console;
            EXPECT_TRUE(run.time_line) << run.report;
            for (const char* line : {"2D genome scan complete!", "3D genome scan for epistasis ......", l.triplet,
                                     "3D genome scan complete!", "Computation complete, have fun!"})
                EXPECT_NE(run.console.find(line), std::string::npos) << line << "\n" << run.console;
        }
}

TEST_F(KelsTriplet, ReportWithAllPeaksAndFValuesMatchesTheGoldenFile) {
    // Checked against R (check_goldens.R, planted_ref.tsv): the F of every SNP, pair and
    // triplet in the plots and at the peaks, the critical values, the QTL and the
    // triplet, and the estimates of the program's mixed model (lm's coefficients of
    // y ~ c1_03 + I(c1_06 * c2_02 * c2_08) shrunk a little).
    std::vector<std::string> args{"-at", "1", "-me", "1", "-2d", "yes", "-pt", "100", "-sp", "yes",
                                  "-_show_F_value", "yes", "-oc", "no"};
    args.insert(args.end(), kLayouts[0].args.begin(), kLayouts[0].args.end());
    const support::KelsRun run = Run(args);
    EXPECT_EQ(run.status, 0) << run.console;
    using namespace support;
    std::vector<Rule> rules = SnpEstimateRules(kGibbsEffect, kGibbsSe, kGibbsEffect,
                                               {{"_1D_effect", {"SNPID"}},
                                                {"_3D_effects", {"interval_i", "interval_j", "interval_k"}}});
    for (const Rule& r : SnpScanRules({1, 3}, true)) rules.push_back(r);
    // no pair is found, but the pair scan's plot is shown
    rules.push_back({"*/_plot_epistasis/_critical_value", kExact});
    rules.push_back({"*/_plot_epistasis/*", kSinglePrecision});
    ExpectGolden(run.report, kFix + "/planted_pt100.pre",
                 CheckAgainst(kFix + "/planted_ref.tsv", "all", rules, SnpShares()));
}

TEST_F(KelsTriplet, ThreeDWithoutTheTwoDimensionalScanSearchesAroundThePairsOnly) {
    // no pair is found, so no triplet either
    std::vector<std::string> args{"-at", "1", "-me", "1", "-2d", "no", "-pt", "0"};
    args.insert(args.end(), kLayouts[0].args.begin(), kLayouts[0].args.end());
    const support::KelsRun run = Run(args);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.console.find("Triplets of trait y: none\n"), std::string::npos) << run.console;
}

TEST_F(KelsTriplet, TripletsWithoutMapEpistasisAreRefusedWithTheMessage) {
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(l.name);
        std::vector<std::string> args{"-at", "1", "-me", "0", "-pt", "0"};
        args.insert(args.end(), l.args.begin(), l.args.end());
        const support::KelsRun run = Run(args);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.console.find("Please select the choice \"Map Epistasis\" if you want to map triplet "
                                   "interacting QTLs!"),
                  std::string::npos)
            << run.console;
        EXPECT_EQ(run.console.find("3D genome scan"), std::string::npos) << run.console;
    }
}
