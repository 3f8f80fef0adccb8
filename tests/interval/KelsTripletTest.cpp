// Runs the real Kels program with the triplet engine (-at 0 with epistasis) on the
// planted-triplet doubled haploids of make_tri_fixtures.R: triplets among the loci
// found ("DH T") and with the partial 3D scan ("DH T 3D"), golden reports checked
// against R's least squares at the reported loci (dh_tri_ref.tsv), and the console's
// naming of each trait's triplets.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/GoldenFamily.h"
#include "support/CaseName.h"
#include "support/GoldenCheck.h"
#include "support/RunKels.h"

namespace fs = std::filesystem;

namespace {

const std::string kFix = KELS_FIXTURES;

using support::kGoldenFamily;

struct TripletRun {
    std::string stem;  // interval/<stem>.dat on dh_tri.map
    std::vector<std::string> args;
    std::vector<std::string> console;  // lines the console shows
};

class KelsTripletDir : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        dir = fs::temp_directory_path() / ("kels-triplet-" + std::to_string(::getpid()) + "-" + name);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
};

class KelsTriplet : public KelsTripletDir, public ::testing::WithParamInterface<TripletRun> {};

// The shares of a DH: every coefficient's variance is 1, so a^2, aa^2 and aaa^2 over V(P).
const support::Shares kDh{{{"a", 1.0}, {"aa", 1.0}, {"aaa", 1.0}}};

// The jackknife's estimates are R's lm on the same columns, its standard errors and
// P-values R's delete-one jackknife of that fit.
TEST_P(KelsTriplet, GoldenReport) {
    using namespace support;
    const TripletRun& c = GetParam();
    std::vector<std::string> args{"-at", "0", "-pt", "200", "-gs", "0", "-m", kFix + "/interval/dh_tri.map",
                                  "-t", kFix + "/interval/" + c.stem + ".dat"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const KelsRun run = RunKels(dir, args);
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_TRUE(run.time_line) << run.report;
    for (const std::string& line : c.console) EXPECT_NE(run.console.find(line + "\n"), std::string::npos) << line;
    ExpectGolden(run.report, kFix + "/interval/" + c.stem + "_pt200." + kGoldenFamily + ".pre",
                 CheckAgainst(kFix + "/interval/dh_tri_ref.tsv", kGoldenFamily, IntervalJackknifeRules(3), kDh));
}

INSTANTIATE_TEST_SUITE_P(
    PlantedTriplet, KelsTriplet,
    ::testing::Values(TripletRun{"dh_tri",
                                 {},
                                 {"Searching for triplet interaction among single-locus effect QTL...",
                                  "Triplets of trait y: 1-2 x 2-3 x 3-2", "Triplets of trait z: none"}},
                      TripletRun{"dh_tri_3d",
                                 {"-_show_all_peaks", "1"},
                                 {"Partial 3D genome scan complete!", "Triplets of trait y: 1-2 x 2-3 x 3-2",
                                  "Triplets of trait z: none"}}),
    support::CaseNames([](const TripletRun& c) { return c.stem; }));

// "3D" without the two-dimensional scan: the console says so, with the file and line,
// and the triplets are sought among the loci found.
TEST_F(KelsTripletDir, ThreeDimensionalScanNeedsTheTwoDimensionalOne) {
    const support::KelsRun run =
        support::RunKels(dir, {"-at", "0", "-2d", "0", "-m", kFix + "/interval/dh_tri.map", "-t",
                               kFix + "/interval/dh_tri_3d.dat"});
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.console.find("The 3D scan needs the 2D scan (\"-2d yes\"): the triplets are sought among the loci "
                               "found instead. (file \"" +
                               kFix + "/interval/dh_tri_3d.dat\", line 2, token \"3D\")"),
              std::string::npos)
        << run.console;
    EXPECT_NE(run.console.find("Searching for triplet interaction among single-locus effect QTL..."), std::string::npos);
    EXPECT_EQ(run.report.find("_all_peaks_3D"), std::string::npos);
}

}  // namespace
