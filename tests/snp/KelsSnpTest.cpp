// Runs the real Kels program with the SNP algorithm: golden reports of a small data
// set (genotype/phenotype pair and native data file, with and without permutations),
// and the bundled example, whose planted QTL the report must find.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class KelsSnp : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("kels-snp-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs Kels in the test folder (its configuration file goes there); returns the
    // report without its closing time line, after checking that line's form.
    std::string Report(const std::vector<std::string>& args) {
        // The report path is absolute: a relative one would land beside the input.
        std::string cmd = "cd '" + dir.string() + "' && '" KELS_BINARY "' -wf no -c run.cfg -o '" +
                          (dir / "out.pre").string() + "'";
        for (const auto& a : args) cmd += " '" + a + "'";
        cmd += " >stdout.txt 2>&1";
        std::ofstream(dir / "run.cfg");
        const int raw = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << Read(dir / "stdout.txt");
        const std::string report = Read(dir / "out.pre");
        const auto at = report.rfind("\nTime used: ");
        EXPECT_NE(at, std::string::npos) << report;
        if (at == std::string::npos) return report;
        EXPECT_TRUE(std::regex_match(report.substr(at + 1), std::regex("Time used: [0-9]+:[0-9]+:[0-9]+\n")));
        return report.substr(0, at + 1);
    }
};

const std::string kFix = KELS_FIXTURES;

// The GPU builds impute missing genotypes when they read them and the CPU-only build
// does not, so a report that shows the F of SNPs with missing genotypes has one golden
// file per build family.
#ifdef KELS_CPU_ONLY
const std::string kFamily = "cpu";
#else
const std::string kFamily = "gpu";
#endif

// Compares a report with its golden file; KELS_UPDATE_GOLDEN=1 rewrites the file instead.
void ExpectGolden(const std::string& got, const std::string& golden) {
    if (std::getenv("KELS_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << got;
    EXPECT_EQ(got, Read(golden));
}

}  // namespace

TEST_F(KelsSnp, PairWithoutPermutationsMatchesTheGoldenReport) {
    ExpectGolden(Report({"-at", "1", "-me", "0", "-st", "1", "-g", kFix + "/snp_tiny.gno", "-p", kFix + "/snp_tiny.pno",
                      "-pt", "0"}),
                 kFix + "/snp_tiny_pt0.pre");
}

TEST_F(KelsSnp, NativeDataFileGivesTheSameReport) {
    ExpectGolden(Report({"-at", "1", "-me", "0", "-st", "0", "-t", kFix + "/snp_tiny.dat", "-pt", "0"}),
                 kFix + "/snp_tiny_pt0.pre");
}

TEST_F(KelsSnp, PairWithPermutationsPlotsAndAllPeaksMatchesTheGoldenReport) {
    ExpectGolden(Report({"-at", "1", "-me", "0", "-st", "1", "-g", kFix + "/snp_tiny.gno", "-p", kFix + "/snp_tiny.pno",
                      "-pt", "100", "-sp", "yes", "-_show_F_value", "yes", "-oc", "no"}),
                 kFix + "/snp_tiny_pt100_plots." + kFamily + ".pre");
}

TEST_F(KelsSnp, TooFewPermutationsEndTheRunWithTheSmallestCount) {
    std::string cmd = "cd '" + dir.string() + "' && '" KELS_BINARY "' -wf no -c run.cfg -o '" + (dir / "out.pre").string() +
                      "' -at 1 -me 0 -st 1 -g '" +
                      kFix + "/snp_tiny.gno' -p '" + kFix + "/snp_tiny.pno' -pt 1 >stdout.txt 2>&1";
    std::ofstream(dir / "run.cfg");
    const int raw = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 255);
    EXPECT_NE(Read(dir / "stdout.txt").find("set \"_Permutation_times\" to at least 2"), std::string::npos)
        << Read(dir / "stdout.txt");
}

// The example's planted QTL (chromosome, SNP, effect) are each reported within five
// SNPs on their chromosome with the planted sign, and nothing else is reported.
TEST_F(KelsSnp, ExampleFindsItsPlantedQtl) {
    const std::string ex = KELS_EXAMPLES "/snp";
    const std::string report =
        Report({"-at", "1", "-me", "0", "-st", "1", "-g", ex + "/example.gno", "-p", ex + "/example.pno"});
    struct Qtl {
        int trait, chr, snp;
        double effect;
    };
    const std::vector<Qtl> planted{{1, 1, 120, 1.0}, {1, 3, 250, -0.8}, {1, 5, 60, 0.6}, {2, 2, 300, 0.9}, {2, 4, 100, 0.7}};
    std::vector<Qtl> found;
    std::istringstream in(report);
    std::string line;
    int trait = 0;
    bool in_effects = false;
    const std::regex row(R"(^([0-9])-([0-9]+)\s+\S+\s+(-?[0-9.]+)\s+[0-9.]+\s+[0-9.e+-]+\s*$)");
    while (std::getline(in, line)) {
        if (line.rfind("_trait ", 0) == 0) ++trait;
        if (line == "_1D_effect") in_effects = true;
        if (line.empty()) in_effects = false;
        std::smatch m;
        if (in_effects && std::regex_match(line, m, row))
            found.push_back({trait, std::stoi(m[1]), std::stoi(m[2]), std::stod(m[3])});
    }
    ASSERT_EQ(found.size(), planted.size()) << report;
    for (const Qtl& p : planted) {
        bool hit = false;
        for (const Qtl& f : found)
            hit = hit || (f.trait == p.trait && f.chr == p.chr && std::abs(f.snp - p.snp) <= 5 &&
                          std::abs(f.effect - p.effect) < 0.25);
        EXPECT_TRUE(hit) << "trait " << p.trait << " QTL " << p.chr << "-" << p.snp << "\n" << report;
    }
}
