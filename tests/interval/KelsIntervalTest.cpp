// Runs the real Kels program with the marker-interval algorithm without epistasis
// (-at 0 -me 0): a golden report of the simulated backcross of tests/fixtures/interval
// (its QTL, in the all-peaks block, at Chr1 22 cM and Chr2 32 cM where R/qtl's cim
// finds them at 22 and 31), the same data as doubled haploids and as RIL, the foreign
// layouts, and the runs that stop in one line; and the golden reports of the pair engine
// (-at 0 with epistasis) on the planted-pair populations, one of them in two
// environments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/GoldenFamily.h"
#include "support/CaseName.h"
#include "support/GoldenCheck.h"
#include "support/RunKels.h"
#include "support/UnmappedTraits.h"
#include "base/BuildFamily.h"

namespace fs = std::filesystem;

namespace {

const std::string kFix = KELS_FIXTURES;

using support::kGoldenFamily;

class KelsInterval : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        dir = fs::temp_directory_path() / ("kels-interval-" + std::to_string(::getpid()) + "-" + name);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A complete run's report.
    std::string Report(std::vector<std::string> args) {
        args.insert(args.begin(), {"-at", "0", "-me", "0"});
        const support::KelsRun run = support::RunKels(dir, args);
        EXPECT_EQ(run.status, 0) << run.console;
        EXPECT_TRUE(run.time_line) << run.report;
        return run.report;
    }
};

// The reference check of a golden report (support/GoldenCheck.h) against
// interval/<stem>_ref.tsv (check_goldens.R): the selector's interval F and the scan's F
// at every position (plots), the peaks, the critical values within the range of R's
// permutations, the QTL (interval and position), and the effects: with the Gibbs
// sampler lm's coefficients and standard errors at the QTL's coefficients given the
// flanking markers (the effects are fixed: their exact standard errors are lm's), with
// the jackknife (-gs 0) the dense fits' effects, standard errors and P-values exactly;
// V(e) lm's (the dense fit's) residual variance; the heritabilities by the variances of
// the population's coefficients (shares).
support::ReferenceCheck IntervalCheck(const std::string& stem, const support::Shares& shares, bool scan,
                                      bool jackknife = false) {
    using namespace support;
    std::vector<Rule> rules{{"*/_variance_components/mean", jackknife ? kExact : kGibbsEffect},
                            {"*/_variance_components/V(e)", kExact}};
    for (const Rule& r : EffectRules("_1D_effect", {"interval"}, jackknife ? kExact : kGibbsEffect,
                                     jackknife ? kExact : kGibbsSe))
        rules.push_back(r);
    if (scan) {
        std::vector<std::string> blocks{"_all_peaks_1D", "_F_plot_for_R"};
        if (kGoldenFamily == "gpu") blocks.insert(blocks.end(), {"_plot_QTL", "_plot_interval"});
        for (const auto& b : blocks) {
            rules.push_back({"*/" + b + "/_critical_value", kExact});
            rules.push_back({"*/" + b + "/*", kExact});
        }
    }
    return CheckAgainst(kFix + "/interval/" + stem + "_ref.tsv", kGoldenFamily, rules, shares);
}

// The variances of the genotype coefficients: additive +1, 0, -1 (QQ, Qq, qq),
// dominance 0.5 (Qq) and -0.5; with environments an effect by environment weighs the
// environment's share of the observations as the report defines it.
const support::Shares kBackcross{{{"a", 0.25}}};
const support::Shares kHomozygous{{{"a", 1.0}}};
const support::Shares kF2{{{"a", 0.5}, {"d", 0.25}}};

// The report without its estimation blocks (variance components, effects,
// heritabilities, predictions): the scan's part.
std::string ScanPart(const std::string& report) {
    std::string out;
    for (std::size_t at = 0; at < report.size();) {
        std::size_t end = report.find("\n\n", at);
        end = end == std::string::npos ? report.size() : end + 2;
        const std::string block = report.substr(at, end - at);
        bool estimate = false;
        for (const char* head : {"_variance_components", "_1D_effect", "_1D_heritability", "_genotype_value",
                                 "_superior_genotype"})
            estimate = estimate || block.rfind(head, 0) == 0;
        if (!estimate) out += block;
        at = end;
    }
    return out;
}

// The additive effect of the first row of the "_1D_effect" table.
double FirstEffect(const std::string& report) {
    const std::size_t table = report.find("_1D_effect\n");
    if (table == std::string::npos) return 0.0;
    std::istringstream row(report.substr(report.find('\n', report.find('\n', table) + 1) + 1));
    std::string label, interval, position, range;
    double a = 0.0;
    row >> label >> interval >> position >> range >> a;
    return a;
}

const std::vector<std::string> kShowAll{"-pt", "200", "-_show_all_peaks", "1", "-_output_for_R", "1",
                                        "-_show_F_value", "1"};

std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(KelsInterval, BackcrossGoldenReport) {
    support::ExpectGolden(
        Report(With({"-m", kFix + "/interval/bc_hk.map", "-t", kFix + "/interval/bc_hk.dat"}, kShowAll)),
        kFix + "/interval/bc_hk_pt200." + kGoldenFamily + ".pre", IntervalCheck("bc_hk", kBackcross, true));
}

// The simulated F2 (make_f2_fixtures.R) with the dominance model: its QTL at Chr1 27 cM
// (A and D) and Chr2 32 cM (D alone), where R's scan with the cofactors peaks, with the
// effects of R's lm at those positions (f2_hk_ref.tsv, check_goldens.R).
TEST_F(KelsInterval, F2GoldenReport) {
    support::ExpectGolden(
        Report(With({"-m", kFix + "/interval/bc_hk.map", "-t", kFix + "/interval/f2_hk.dat"}, kShowAll)),
        kFix + "/interval/f2_hk_pt200." + kGoldenFamily + ".pre", IntervalCheck("f2_hk", kF2, true));
}

// The same F2 asking for heterosis QTL: the scan on dominance alone finds the QTL
// planted with a dominance effect only (Chr2 32 cM, where lm's F of the dominance
// coefficient peaks in f2_hk_rqtl.tsv), its d lm's (f2_hk_het_ref.tsv).
TEST_F(KelsInterval, HeterosisQtlGoldenReport) {
    const std::string report =
        Report(With({"-m", kFix + "/interval/bc_hk.map", "-t", kFix + "/interval/f2_hk_het.dat"}, kShowAll));
    support::ExpectGolden(report, kFix + "/interval/f2_hk_het_pt200." + kGoldenFamily + ".pre",
                          IntervalCheck("f2_hk_het", kF2, true));
    EXPECT_NE(report.find("\n2-3       C2M3-C2M4    32.0        "), std::string::npos) << report;
    EXPECT_NE(report.find("_QTL_heritability\n"), std::string::npos);
}

// Doubled haploids have the backcross's two-class transitions: the same scan, and
// half the backcross's effects (coefficients +1 and -1 in place of 1 and 0; checked
// against R's lm in dh_hk_ref.tsv).
TEST_F(KelsInterval, DoubledHaploidsGoldenReport) {
    const std::string report =
        Report(With({"-m", kFix + "/interval/bc_hk.map", "-t", kFix + "/interval/dh_hk.dat"}, kShowAll));
    support::ExpectGolden(report, kFix + "/interval/dh_hk_pt200." + kGoldenFamily + ".pre",
                          IntervalCheck("dh_hk", kHomozygous, true));
    EXPECT_EQ(ScanPart(report), ScanPart(support::ReadAll(kFix + "/interval/bc_hk_pt200." + kGoldenFamily + ".pre")));
}

// The pair engine (-at 0 with epistasis and the two-dimensional scan, the jackknife) on
// the planted-pair populations of make_epi_fixtures.R: DH and the same lines as a
// backcross. Checked against check_pair_goldens.R's tables (<stem>_ref.tsv): the QTL and
// the pair (intervals, positions: every row of the two effect tables is one of R's; the
// loci near the planted ones, not a search redone in R),
// the mean, V(e) and V(P) of R's full lm fit on the additive coefficients of the QTL
// and the pair's loci with the pair's product, its A and AA with the delete-one
// jackknife's standard errors and P-values; the shares a^2 vA / V(P) and
// aa^2 vA^2 / V(P) (vA 1 in DH, 1/4 in the backcross) from the printed effects.
//
// The dominance pair engines alike on the planted F2 of make_f2_epi_fixtures.R:
// MCIM_DI_B (the default) with a, d and the pair terms aa, ad, da, dd, MCIM_DI_A
// ("-mh 0") with aa; R's fit holds a and d of every locus the engine fits and the pair
// terms, the shares a^2 vA, d^2 vD and the pair terms' products of their loci's
// variances (vA 1/2, vD 1/4 in an F2); and both on the F2 in two environments of
// make_f2_env_epi_fixtures.R (aa +0.9 in E1, -0.9 in E2, dd 2.4), checked against
// check_env_pair_golden.R's dense fit of the same mixed model (a, d, the pair terms and
// all their environment factors) with the delete-group jackknife.
//
// And the pair engine with environments on the DH in two environments of
// make_env_epi_fixtures.R, whose pair Chr2 32 x Chr3 10 cM has aa +0.9 in E1 and -0.9
// in E2: found at Chr2 29 x Chr3 10 cM with no general aa and AAE1, AAE2 of opposite
// signs. Checked against check_env_pair_golden.R's table: the dense fit of the same
// mixed model at the report's loci (its effects, the delete-group jackknife's standard
// errors and P-values, the mean, V(e) and V(P)), whose aae lme4 confirms; the shares
// from the printed effects: a^2, aa^2, by environment (half the observations each)
// ae_k^2 / 2 and aae_k^2 / 4, over V(P). Its trait z, measured in E1 only, has no E2
// columns.
struct PairGoldenCase {
    std::string stem;  // the golden <stem>_pt200 and its <stem>_ref.tsv
    std::string dat;   // interval/<dat>.dat on bc_hk.map
    std::vector<std::string> args;
    support::Shares shares;
    std::vector<std::string> holds = {};  // texts the report holds besides
};
void PrintTo(const PairGoldenCase& c, std::ostream* os) { *os << c.stem; }

class KelsIntervalPairs : public KelsInterval, public ::testing::WithParamInterface<PairGoldenCase> {};

TEST_P(KelsIntervalPairs, GoldenReport) {
    using namespace support;
    const PairGoldenCase& c = GetParam();
    std::vector<std::string> args{"-at", "0", "-pt", "200", "-gs", "0", "-m", kFix + "/interval/bc_hk.map",
                                  "-t", kFix + "/interval/" + c.dat + ".dat"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const KelsRun run = RunKels(dir, args);
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_TRUE(run.time_line) << run.report;
    ExpectGolden(run.report, kFix + "/interval/" + c.stem + "_pt200." + kGoldenFamily + ".pre",
                 CheckAgainst(kFix + "/interval/" + c.stem + "_ref.tsv", kGoldenFamily, IntervalJackknifeRules(2),
                              c.shares));
    for (const std::string& text : c.holds) EXPECT_NE(run.report.find(text), std::string::npos) << text;
}

const support::Shares kF2Pairs{{{"a", 0.5}, {"d", 0.25}, {"aa", 0.25}, {"ad", 0.125}, {"da", 0.125}, {"dd", 0.0625}}};
// In two environments with half the observations each, an environment effect's share
// weight is half its term's variance by environment: wA = 1/4, wD = 1/8 (a pair term's the
// product of its loci's).
const support::Shares kF2EnvPairs{{{"a", 0.5},
                                   {"d", 0.25},
                                   {"aa", 0.25},
                                   {"ad", 0.125},
                                   {"da", 0.125},
                                   {"dd", 0.0625},
                                   {"ae", 0.5},
                                   {"de", 0.25},
                                   {"aae", 0.125},
                                   {"ade", 0.0625},
                                   {"dae", 0.0625},
                                   {"dde", 0.03125}},
                                  {0.5, 0.5}};

INSTANTIATE_TEST_SUITE_P(
    PlantedPair, KelsIntervalPairs,
    ::testing::Values(PairGoldenCase{"dh_epi", "dh_epi", {}, {{{"a", 1.0}, {"aa", 1.0}}}},
                      PairGoldenCase{"bc_epi", "bc_epi", {}, {{{"a", 0.25}, {"aa", 0.0625}}}},
                      PairGoldenCase{"dh_env_epi", "dh_env_epi", {},
                                     {{{"a", 1.0}, {"ae", 1.0}, {"aa", 1.0}, {"aae", 0.5}}, {0.5, 0.5}},
                                     {"\n2-2       C2M2-C2M3    29.0        26.0-33.0      3-2       C3M2-C3M3    10.0  "
                                      "      7.0-12.0       ---         ---         ---         0.9077      0.0510      "
                                      "7.402e-039  -0.9077     0.0510      7.402e-039  \n",
                                      "_trait 2 z\n\nNo observation of this trait in environment 2 (E2)"}},
                      PairGoldenCase{"f2_epi", "f2_epi", {}, kF2Pairs},
                      PairGoldenCase{"f2_epi_mh0", "f2_epi", {"-mh", "0"}, kF2Pairs},
                      PairGoldenCase{"f2_env_epi", "f2_env_epi", {}, kF2EnvPairs},
                      PairGoldenCase{"f2_env_epi_mh0", "f2_env_epi", {"-mh", "0"}, kF2EnvPairs}),
    support::CaseNames([](const PairGoldenCase& c) { return c.stem; }));

TEST_F(KelsInterval, RecombinantInbredLines) {
    std::string dat = support::ReadAll(kFix + "/interval/dh_hk.dat");
    dat.replace(dat.find("_Population DH"), 14, "_Population RIL");
    std::ofstream(dir / "ril.dat", std::ios::binary) << dat;
    const std::string report =
        Report(With({"-m", kFix + "/interval/bc_hk.map", "-t", (dir / "ril.dat").string()}, kShowAll));
    EXPECT_EQ(report.rfind("// Result file of Verdalix\n\n\n_trait 1 y\n\n", 0), 0u);
    EXPECT_NE(report.find("_all_peaks_1D\n"), std::string::npos);
    EXPECT_NE(report.find("_F_plot_for_R\n"), std::string::npos);
}

// RIL in two environments (make_env_fixtures.R) with the individuals' values asked for
// (fraction 0.05): the environment engine's report. Its numbers are those of a dense fit
// of the same mixed model in R (ril_env_jackknife.tsv): trait y's QTL at Chr1 21 cM
// with a = 0.7624 and no environment effect beyond 1e-4, at Chr2 31 cM with no general
// effect and the planted opposite effects, 1.0451 in E1 and -1.0451 in E2; trait z,
// measured in E1 only, with a = 0.8916 at Chr3 7 cM and no column for E2.
TEST_F(KelsInterval, RilInTwoEnvironmentsGoldenReport) {
    std::string dat = support::ReadAll(kFix + "/interval/ril_env.dat");
    dat.replace(dat.find("_Genotypes 120"), 14, "_Genotypes 120 0.05");
    std::ofstream(dir / "ril_env.dat", std::ios::binary) << dat;
    const std::string report =
        Report({"-m", kFix + "/interval/bc_hk.map", "-t", (dir / "ril_env.dat").string(), "-pt", "200", "-gs", "0"});
    // RIL: ten generations of selfing leave 1/1024 heterozygotes, so the additive
    // coefficient's variance is 1 - 1/1024; an effect by environment weighs the
    // environment's half of the observations
    support::ExpectGolden(
        report, kFix + "/interval/ril_env_pt200." + kGoldenFamily + ".pre",
        IntervalCheck("ril_env", {{{"a", 1023.0 / 1024}, {"ae", 1023.0 / 1024}}, {0.5, 0.5}}, false, true));
    EXPECT_NE(report.find("\n2-3       C2M3-C2M4    31.0        27.0-32.0      ---         ---         ---         "
                          "1.0451      0.0672      7.024e-030  -1.0451     0.0672      7.024e-030  \n"),
              std::string::npos);
    EXPECT_NE(report.find("_trait 2 z\n\nNo observation of this trait in environment 2 (E2)"), std::string::npos);
}

// An F2 in two environments (make_f2_env_fixtures.R): the dominance-and-environment
// engine's report. Its effects, standard errors and P-values are those of a dense fit of
// the same mixed model in R (f2_env_jackknife.tsv): a QTL at Chr1 26 cM with a = 1.0172
// and d = 0.6488, one at Chr2 30 cM with the planted opposite effects by environment,
// AE1 1.0351 and AE2 -1.0351; the heterosis per environment sums d / 2 and de / 2 (mid-
// parent) and d / 2 - a and de / 2 - ae (better parent) over the QTL.
TEST_F(KelsInterval, F2InTwoEnvironmentsGoldenReport) {
    const std::string report = Report({"-m", kFix + "/interval/bc_hk.map", "-t", kFix + "/interval/f2_env.dat",
                                       "-pt", "200", "-gs", "0"});
    // F2: an additive effect by environment weighs a quarter (half the environment's
    // half of the observations), a dominance effect by environment an eighth
    support::ExpectGolden(report, kFix + "/interval/f2_env_pt200." + kGoldenFamily + ".pre",
                          IntervalCheck("f2_env", {{{"a", 0.5}, {"d", 0.25}, {"ae", 1.0}, {"de", 0.5}}, {0.25, 0.25}},
                                        false, true));
    EXPECT_NE(report.find("1.0351      0.0709      1.105e-030  -1.0351     0.0709      1.105e-030  "),
              std::string::npos);
}

// A trait without variation (z: every value the same, written with different numbers of
// digits) is named once on the console and in the report and gets no scan result, QTL or
// effects; trait y is mapped as in the golden report.
TEST_F(KelsInterval, TraitWithoutVariationIsNotMapped) {
    int line = 0;
    const std::string dat = std::regex_replace(support::ReadAll(kFix + "/interval/bc_hk.dat"),
                                               std::regex("(\\ni\\d+ \\S+) \\S+;"), "$1 Z;");
    std::string constant;
    for (std::size_t at = 0, z; (z = dat.find(" Z;", at)) != std::string::npos; at = z + 3)
        constant += dat.substr(at, z - at) + (line++ % 2 ? " 2.5;" : " 2.50;");
    constant += dat.substr(dat.rfind(" Z;") + 3);
    std::ofstream(dir / "z_constant.dat", std::ios::binary) << constant;
    const support::KelsRun run = support::RunKels(
        dir, With({"-at", "0", "-me", "0", "-m", kFix + "/interval/bc_hk.map", "-t", (dir / "z_constant.dat").string()},
                  kShowAll));
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.console.find("Trait \"z\": no variation: not mapped\n"), std::string::npos) << run.console;
    const std::size_t z = run.report.find("_trait 2 z\n\nno variation: not mapped\n\n_");
    ASSERT_NE(z, std::string::npos) << run.report;
    EXPECT_EQ(run.report.find("_trait 2 z"), z);
    EXPECT_EQ(run.report.find("_1D_effect", z), std::string::npos) << run.report;
    const std::string golden = support::ReadAll(kFix + "/interval/bc_hk_pt200." + kGoldenFamily + ".pre");
    EXPECT_EQ(run.report.substr(0, z), golden.substr(0, golden.find("_trait 2 z")));
}

// Every engine with two traits that cannot be mapped after the first trait of its
// fixture: "gone" without a value and "few" with three, fewer than its tests need (the
// jackknife's five groups; with additive and dominance terms the selector's four
// flanking columns after the mean and two residual degrees of freedom, seven). Each is
// named once on the console and in the report, gets no residual table, and is neither
// scanned nor estimated: every other trait's block and residual tables are those of the
// run without them.
struct UnmappedCase {
    std::string data;  // under interval/, on bc_hk.map
    int least;         // the observations the engine's tests need
};

class KelsIntervalUnmapped : public KelsInterval, public ::testing::WithParamInterface<UnmappedCase> {};

TEST_P(KelsIntervalUnmapped, OtherTraitsAreMappedAsWithoutThem) {
    const UnmappedCase& c = GetParam();
    const std::string data = kFix + "/interval/" + c.data;
    std::ofstream(dir / "with.dat", std::ios::binary) << support::WithUnmappedTraits(support::ReadAll(data));
    const std::vector<std::string> options{"-at", "0", "-me", "0", "-pt", "0", "-gs", "0", "-or", "1",
                                           "-_show_all_peaks", "1", "-m", kFix + "/interval/bc_hk.map", "-t"};
    const support::KelsRun with = support::RunKels(dir, With(options, {(dir / "with.dat").string()}));
    ASSERT_EQ(with.status, 0) << with.console;
    const std::string few = "too few observations (3; its tests need at least " + std::to_string(c.least) +
                            "): not mapped\n";
    EXPECT_NE(with.console.find("Trait \"gone\": no observation: not mapped\n\nTrait \"few\": " + few),
              std::string::npos)
        << with.console;
    // The two blocks hold their reasons alone.
    EXPECT_EQ(support::TraitBlock(with.report, "gone"), "\nno observation: not mapped\n") << with.report;
    EXPECT_EQ(support::TraitBlock(with.report, "few"), "\n" + few) << with.report;
    EXPECT_NE(with.report.find("\n_trait_2\tgone\n\n\n_trait_3\tfew\n\n\n"), std::string::npos);

    const support::KelsRun without = support::RunKels(dir, With(options, {data}));
    ASSERT_EQ(without.status, 0) << without.console;
    for (const std::string& trait : support::TraitNames(without.report)) {
        EXPECT_EQ(support::TraitBlock(with.report, trait), support::TraitBlock(without.report, trait)) << trait;
        EXPECT_EQ(support::ResidualTables(with.report, trait), support::ResidualTables(without.report, trait)) << trait;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, KelsIntervalUnmapped,
                         ::testing::Values(UnmappedCase{"bc_hk.dat", 5},       // MCIM
                                           UnmappedCase{"f2_hk.dat", 7},       // MCIM_D
                                           UnmappedCase{"f2_hk_het.dat", 5},   // HetQTL
                                           UnmappedCase{"ril_env.dat", 5},     // MCIM_E
                                           UnmappedCase{"f2_env.dat", 7}),     // MCIM_DE
                         support::CaseNames([](const UnmappedCase& c) { return support::Spelled(c.data); }));

// The scan's positions on the genome-wide axis of "_F_plot_for_R".
std::vector<double> PlotAxis(const std::string& report) {
    std::istringstream plot(report.substr(report.find("_F_plot_for_R\n")));
    std::string line;
    for (int skip = 0; skip < 5; ++skip) std::getline(plot, line);
    std::istringstream axis(line);
    std::vector<double> positions;
    for (double x; axis >> x;) positions.push_back(x);
    return positions;
}

// A chromosome whose intervals are shorter than the walk's tolerance (Chr2 at 0, 1e-10,
// 2e-10 and 3e-10 cM) is scanned at its markers, as one of 0 cM is (the reader lays its
// markers 0.0001 cM apart): the QTL of trait y on Chr2 is found there (at 32 cM on the
// whole map), where it was lost.
TEST_F(KelsInterval, ChromosomeShorterThanTheWalkIsScannedAtItsMarkers) {
    const std::string map = support::ReadAll(kFix + "/interval/bc_hk.map");
    for (const std::string chr2 : {"1e-10", "0"}) {
        std::ofstream(dir / "short.map", std::ios::binary)
            << std::regex_replace(map, std::regex("\n([234]) (\\S+) \\S+"), "\n$1 $2 " + chr2);
        const std::string report = Report({"-pt", "0", "-gs", "0", "-_output_for_R", "1", "-m",
                                           (dir / "short.map").string(), "-t", kFix + "/interval/bc_hk.dat"});
        const std::size_t effects = report.find("_1D_effect\n");
        ASSERT_NE(effects, std::string::npos) << report;
        EXPECT_NE(report.find("\n2-", effects), std::string::npos) << chr2 << "\n" << report;
        // Chr1 walks 50 positions, Chr2 one at each of its three left markers, Chr3 20.
        EXPECT_EQ(PlotAxis(report).size(), 73u) << chr2;
    }
}

// A chromosome without a genotype call (Chr3 untyped) is named once on the console and
// left out of the scan: no position on it, and both traits are mapped as on the map and
// data without it.
TEST_F(KelsInterval, ChromosomeWithoutGenotypesIsNamedAndLeftOut) {
    std::istringstream in(support::ReadAll(kFix + "/interval/bc_hk.dat"));
    std::string untyped, without;
    for (std::string line; std::getline(in, line);) {
        const bool chr3 = line.rfind("c3m", 0) == 0;
        untyped += (chr3 ? std::regex_replace(line, std::regex(" [AHB]"), " .") : line) + "\n";
        if (!chr3) without += (line == "_TotalMarker 12" ? "_TotalMarker 9" : line) + "\n";
    }
    std::ofstream(dir / "untyped.dat", std::ios::binary) << untyped;
    std::ofstream(dir / "without.dat", std::ios::binary) << without;
    std::ofstream(dir / "without.map", std::ios::binary)
        << "_Chromosomes 2\n_MarkerNumbers 5 4\n_DistanceUnit cM\n_MapFunction H\n*MapBegin*\n#Marker Chr1 Chr2\n"
           "1 0 0\n2 10 15\n3 10 15\n4 15 10\n5 15\n*MapEnd*\n";
    const std::vector<std::string> options{"-at", "0", "-me", "0", "-pt", "0", "-gs", "0", "-_output_for_R", "1"};
    const support::KelsRun run = support::RunKels(
        dir, With(options, {"-m", kFix + "/interval/bc_hk.map", "-t", (dir / "untyped.dat").string()}));
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.console.find("Chromosome \"Chr3\": no genotype at any marker: not scanned\n"), std::string::npos)
        << run.console;
    const std::string other =
        Report(With(options, {"-m", (dir / "without.map").string(), "-t", (dir / "without.dat").string()}));
    for (const char* trait : {"y", "z"}) EXPECT_EQ(support::TraitBlock(run.report, trait), support::TraitBlock(other, trait));
    // The scan's positions: Chr1's 50 and Chr2's 40, as without Chr3.
    EXPECT_EQ(PlotAxis(run.report).size(), 90u);
    EXPECT_EQ(PlotAxis(run.report), PlotAxis(other));
}

// The simulated cross as a backcross, as doubled haploids and as RIL, each in the native,
// QTL Cartographer and MapMaker layouts (make_foreign.R): the three layouts of one
// population give one report.
struct LayoutCase {
    std::string name, native, qtlcart, mapmaker;
};

class KelsIntervalLayouts : public KelsInterval, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(KelsIntervalLayouts, NativeQtlCartographerAndMapMakerReportAlike) {
    const LayoutCase& c = GetParam();
    const std::string f = kFix + "/interval/";
    const std::string native = Report(With({"-m", f + "bc_hk.map", "-t", f + c.native}, kShowAll));
    EXPECT_EQ(native.rfind("// Result file of Verdalix\n\n\n_trait 1 y\n\n", 0), 0u);
    EXPECT_NE(native.find("_all_peaks_1D\n"), std::string::npos);
    EXPECT_EQ(Report(With({"-sf", "1", "-m", f + "bc_hk_qtlcart.map", "-t", f + c.qtlcart}, kShowAll)), native);
    EXPECT_EQ(Report(With({"-sf", "2", "-m", f + "bc_hk_mapmaker.maps", "-t", f + c.mapmaker}, kShowAll)), native);
    // The RIL's transitions are not the backcross's: its F profile differs.
    const bool same_as_bc =
        ScanPart(native) == ScanPart(support::ReadAll(kFix + "/interval/bc_hk_pt200." + kGoldenFamily + ".pre"));
    EXPECT_EQ(same_as_bc, c.name != "RIL");
}

INSTANTIATE_TEST_SUITE_P(
    Populations, KelsIntervalLayouts,
    ::testing::Values(LayoutCase{"backcross", "bc_hk.dat", "bc_hk_qtlcart_bc.cro", "bc_hk_mapmaker_bc.raw"},
                      LayoutCase{"DH", "dh_hk.dat", "bc_hk_qtlcart_dh.cro", "bc_hk_mapmaker_dh.raw"},
                      LayoutCase{"RIL", "ril_hk.dat", "bc_hk_qtlcart_ril.cro", "bc_hk_mapmaker_ril.raw"}),
    support::CaseNames([](const LayoutCase& c) { return c.name; }));

// The same backcross (40 individuals, missing genotypes) in the QTL Cartographer and
// MapMaker layouts gives one scan, and so do the native files in the CPU-only build
// (the GPU builds impute a native file's missing genotypes as they read it). R/qtl
// writes the Cartographer file as a backcross to the second parent ("-cross B2", its A
// as the Cartographer's 0): the same individuals with the parents' names swapped, so
// the least-squares effect (no Gibbs sampling) changes its sign.
TEST_F(KelsInterval, ForeignLayoutsReportAlike) {
    const std::vector<std::string> opts{"-pt", "100", "-_show_all_peaks", "1", "-_output_for_R", "1", "-gs", "0"};
    const std::string f = kFix + "/foreign/";
    const std::string qtlcart =
        Report(With({"-sf", "1", "-m", f + "qtlcart_bcmiss.map", "-t", f + "qtlcart_bcmiss.cro"}, opts));
    EXPECT_NE(qtlcart.find("_all_peaks_1D\n"), std::string::npos);
    const std::string mapmaker =
        Report(With({"-sf", "2", "-m", f + "mapmaker_bcmiss.maps", "-t", f + "mapmaker_bcmiss.raw"}, opts));
    EXPECT_EQ(ScanPart(mapmaker), ScanPart(qtlcart));
    EXPECT_NE(FirstEffect(mapmaker), 0.0);
    EXPECT_NEAR(FirstEffect(mapmaker), -FirstEffect(qtlcart), 1e-4);
    const std::string native = Report(With({"-m", f + "native_bcmiss.map", "-t", f + "native_bcmiss.dat"}, opts));
#ifdef KELS_CPU_ONLY
    EXPECT_EQ(native, mapmaker);
#else
    EXPECT_NE(native.find("_all_peaks_1D\n"), std::string::npos);
#endif
}

// Runs that stop: one line on the console, status 255, an empty report. A failure in
// the numerical layers says first what went wrong with the data.
TEST_F(KelsInterval, StopsInOneLine) {
    const std::string f = kFix + "/foreign/";
    // The backcross with no value of either trait.
    const std::string no_value = (dir / "no_value.dat").string();
    std::ofstream(no_value, std::ios::binary)
        << std::regex_replace(support::ReadAll(kFix + "/interval/bc_hk.dat"), std::regex("(\\ni\\d+) \\S+ \\S+;"),
                              "$1 . .;");
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    // Heterosis QTL of a backcross, which has no dominance to map them by.
    std::string bc_het = support::ReadAll(kFix + "/interval/bc_hk.dat");
    bc_het.replace(bc_het.find("*MarkerBegin*"), 0, "_HeterosisQTL yes\n");
    std::ofstream(dir / "bc_het.dat", std::ios::binary) << bc_het;
    // Triplets of a DH in two environments, whose engine is still to come.
    std::string dh_env_t = support::ReadAll(kFix + "/interval/dh_env_epi.dat");
    dh_env_t.replace(dh_env_t.find("_Population DH"), 14, "_Population DH T");
    std::ofstream(dir / "dh_env_t.dat", std::ios::binary) << dh_env_t;
    for (const Case& c :
         {Case{{"-me", "0", "-m", kFix + "/interval/bc_hk.map", "-t", (dir / "bc_het.dat").string()},
               "Invalid QTL mapping model selection! (file \"" + (dir / "bc_het.dat").string() +
                   "\"; asked: population \"BC1\", 2 founder lines, 1 environment, _HeterosisQTL yes, -at 0 (Kelm), "
                   "-me no, -mh yes, -2d yes, triplets no)\n"},
          Case{{"-m", kFix + "/interval/bc_hk.map", "-t", (dir / "dh_env_t.dat").string()},
               "The marker-interval engine MCIM_TE (with mk_slct_IE) is not available yet; run without "
               "epistasis with \"-me 0\"!\n"},
          Case{{"-me", "0", "-pt", "1", "-m", f + "native_bcmiss.map", "-t", f + "native_bcmiss.dat"},
               "1 permutations are too few for the significance level 0.05: set \"_Permutation_times\" to at "
               "least 2 (or to 0 for the false-discovery-rate threshold)!\n"},
          Case{{"-me", "0", "-m", kFix + "/interval/bc_hk.map", "-t", no_value},
               "Trait \"z\": no observation: not mapped\n\nNo trait of the data set can be mapped: each is named "
               "above with the reason!\n"}}) {
        std::vector<std::string> args{"-at", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const support::KelsRun run = support::RunKels(dir, args);
        EXPECT_EQ(run.status, 255);
        ASSERT_GE(run.console.size(), c.line.size());
        EXPECT_EQ(run.console.substr(run.console.size() - c.line.size()), c.line);
        EXPECT_EQ(run.report, "");
    }
}

}  // namespace
