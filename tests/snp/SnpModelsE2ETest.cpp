// Runs the real Kels program with the SNP algorithm and without epistasis on F2 and
// inbred SNP lines, in one and in two environments (the dominance, environment and
// dominance-by-environment engines), and compares each report with its golden file.
// The CPU-only build codes dominance and sex chromosomes its own way, so it has its
// own golden files. Each report is checked against its reference values first
// (check_goldens.R); KELS_UPDATE_GOLDEN=1 rewrites the golden files from the current
// build where they pass (a golden file changes only in a commit that says why).
#include <gtest/gtest.h>

#include "support/CaseName.h"
#include "support/GoldenCheck.h"
#include "base/BuildFamily.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The report without its "Time used: " line, which changes from run to run.
std::string WithoutTime(std::string report) {
    const auto at = report.rfind("Time used: ");
    if (at != std::string::npos) report.erase(at, report.find('\n', at) - at);
    return report;
}

#ifdef KELS_CPU_ONLY
const char* kFlavour = "cpu";
#else
const char* kFlavour = "gpu";
#endif

struct E2ECase {
    const char* name;     // fixture stem: <name>.gno, <name>.pno
    const char* options;  // besides "-at 1 -me 0"
    bool jackknife = false;  // "-gs 0": the effects tested by the jackknife
};

void PrintTo(const E2ECase& c, std::ostream* os) { *os << c.name; }

// Runs Kels in dir on <stem>.gno/.pno; returns the report, or fails with the console
// when the run fails.
std::string RunKels(const fs::path& dir, const std::string& stem, const std::string& options) {
    std::ofstream(dir / "run.cfg").close();
    const std::string cmd = "cd '" + dir.string() + "' && '" KELS_BINARY "' -at 1 -me 0 -st 1 -wf no -c run.cfg -g " +
                            stem + ".gno -p " + stem + ".pno -o " + stem + " " + options + " > console.txt 2>&1";
    const int status = std::system(cmd.c_str());
    EXPECT_EQ(status, 0) << Read(dir / "console.txt");
    return Read(dir / (stem + ".pre"));
}

// A fresh folder for one run.
fs::path RunFolder(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("kels_snp_models_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Runs Kels on the fixture pair of case c in a fresh folder (named after the case and
// tag) and returns the report.
std::string RunReport(const E2ECase& c, const std::string& tag = "") {
    const fs::path fixtures = fs::path(KELS_FIXTURES) / "snp_models";
    const fs::path dir = RunFolder(c.name + tag);
    for (const char* ext : {".gno", ".pno"}) fs::copy_file(fixtures / (c.name + std::string(ext)), dir / (c.name + std::string(ext)));
    std::string report = RunKels(dir, c.name, c.options);
    fs::remove_all(dir);
    return report;
}

// The cells of the row of the QTL labelled label in the report's first table named
// table after position from.
std::vector<std::string> TableRow(const std::string& report, const std::string& label,
                                  const std::string& table = "_1D_effect", std::size_t from = 0) {
    const auto at = report.find(table, from);
    if (at == std::string::npos) return {};
    std::istringstream in(report.substr(at));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream cells(line);
        std::vector<std::string> row;
        for (std::string cell; cells >> cell;) row.push_back(cell);
        if (!row.empty() && row[0] == label) return row;
        if (row.empty()) break;  // the end of the table
    }
    return {};
}

}  // namespace

class SnpModelsReport : public ::testing::TestWithParam<E2ECase> {};
// The reference check of the report of case c (support/GoldenCheck.h): the QTL, the
// population mean, V(e), the effects and standard errors against the dense fit of the
// program's mixed model (with the jackknife: its effects, standard errors and
// P-values exactly), the heritabilities by hand.
support::ReferenceCheck ReferenceOf(const E2ECase& c) {
    using namespace support;
    const bool environments = std::string(c.name) != "f2";
    const Tolerance mean = environments ? kGibbsMeanWithEnvironments : kGibbsEffect;
    const std::vector<Rule> rules = c.jackknife ? SnpEstimateRules(kExact, kExact, kExact)
                                                : SnpEstimateRules(kGibbsEffect, kGibbsSe, mean);
    return CheckAgainst((fs::path(KELS_FIXTURES) / "snp_models" / (std::string(c.name) + "_ref.tsv")).string(),
                        kFlavour, rules, SnpShares(environments ? 2 : 1));
}

TEST_P(SnpModelsReport, MatchesItsGoldenFile) {
    const E2ECase& c = GetParam();
    const std::string got = WithoutTime(RunReport(c));
    ASSERT_FALSE(HasFailure());
    const fs::path golden = fs::path(KELS_FIXTURES) / "snp_models" / "golden" / (std::string(c.name) + "." + kFlavour + ".pre");
    support::ExpectGolden(got, golden.string(), ReferenceOf(c));
}
INSTANTIATE_TEST_SUITE_P(Snp, SnpModelsReport,
                         ::testing::Values(E2ECase{"f2", "-pt 0"}, E2ECase{"f2_env", "-pt 200"},
                                           E2ECase{"hom_env", "-pt 200 -gs 0", true}),
                         support::ByName());

// The jackknife's effects of the environment engine against a dense reference fit of
// the same mixed model in R (snp_models/hom_env_jackknife.R and .tsv): at C2_15, whose
// effect is the same in both environments, the additive effect carries it and its
// per-environment effects are not significant; at C1_08 (opposite signs) the reverse.
TEST(SnpModelsReference, EnvironmentJackknifeEffectsMatchTheDenseFit) {
    std::map<std::string, std::vector<double>> ref;  // "factor level" -> effect, se, p
    std::istringstream tsv(Read(fs::path(KELS_FIXTURES) / "snp_models" / "hom_env_jackknife.tsv"));
    std::string line;
    std::getline(tsv, line);
    while (std::getline(tsv, line)) {
        std::istringstream in(line);
        std::string factor, level;
        double e, se, p;
        if (in >> factor >> level >> e >> se >> p) ref[factor + " " + level] = {e, se, p};
    }
    ASSERT_EQ(ref.size(), 8u);
    const std::string report = RunReport(E2ECase{"hom_env", "-pt 200 -gs 0"}, "_reference");
    // Columns: label, SNP, A, SE, P, AE1, SE, P, AE2, SE, P; "---" when P >= 0.05.
    struct Cell {
        const char* qtl;
        int column;
        const char* key;
    };
    for (const Cell& c : {Cell{"2-15", 2, "A 2"}, Cell{"1-8", 5, "AE_C1_08 1"}, Cell{"1-8", 8, "AE_C1_08 2"},
                          Cell{"1-8", 2, "A 1"}, Cell{"2-15", 5, "AE_C2_15 1"}, Cell{"2-15", 8, "AE_C2_15 2"}}) {
        const std::vector<std::string> row = TableRow(report, c.qtl);
        ASSERT_EQ(row.size(), 11u) << c.qtl;
        const std::vector<double>& want = ref.at(c.key);
        if (want[2] >= 0.05) {
            for (int k = 0; k < 3; ++k) EXPECT_EQ(row[c.column + k], "---") << c.key;
            continue;
        }
        EXPECT_NEAR(std::stod(row[c.column]), want[0], 5.01e-5) << c.key;
        EXPECT_NEAR(std::stod(row[c.column + 1]), want[1], 5.01e-5) << c.key;
        EXPECT_NEAR(std::stod(row[c.column + 2]) / want[2], 1.0, 1e-3) << c.key;
    }
}

// A trait without observation in one environment (hom_env3: trait w in E2 of E1, E2,
// E3) is analysed in its own environments only: its numbers equal those of the same
// trait in a data set of E1 and E3 alone, the E2 slots print "---", and the report
// says so in one line for that trait only.
TEST(SnpModelsEnvironments, AnUnobservedEnvironmentIsLeftOutOfTheTrait) {
    const std::string full = RunReport(E2ECase{"hom_env3", "-pt 200 -gs 0"});
    const std::string line = "No observation of this trait in environment 2 (E2): no effect or heritability there.";
    const auto w = full.find("_trait 2 w");
    ASSERT_NE(w, std::string::npos);
    EXPECT_EQ(full.find(line), full.find("\n", w) + 2) << full;
    EXPECT_EQ(full.find(line, full.find(line) + 1), std::string::npos);

    // The same lines with w alone, observed in E1 and E3.
    const fs::path dir = RunFolder("hom_env3_two");
    const fs::path fixtures = fs::path(KELS_FIXTURES) / "snp_models";
    fs::copy_file(fixtures / "hom_env3.gno", dir / "two.gno");
    std::istringstream in(Read(fixtures / "hom_env3.pno"));
    std::ofstream out(dir / "two.pno");
    bool body = false;
    for (std::string l; std::getline(in, l);) {
        if (l == "*TraitEnd*") body = false;
        if (!body) {
            if (l.rfind("_Observations", 0) == 0) l = "_Observations 240";
            if (l.rfind("_TraitNumber", 0) == 0) l = "_TraitNumber 1";
            out << l << "\n";
            if (l == "*TraitBegin*") {
                body = true;
                out << "env line w;\n";
                std::getline(in, l);  // the header line
            }
            continue;
        }
        std::istringstream cells(l);
        std::string env, name, y, value;
        cells >> env >> name >> y >> value;
        if (env != "E2") out << env << " " << name << " " << value << "\n";
    }
    out.close();
    const std::string two = RunKels(dir, "two", "-pt 200 -gs 0");
    fs::remove_all(dir);

    const auto varcomp = [](const std::string& r, std::size_t from) {
        const auto a = r.find("_variance_components", from);
        return r.substr(a, r.find("\n\n", a) - a);
    };
    EXPECT_EQ(varcomp(full, w), varcomp(two, 0));
    // Effects: label, SNP, A (3 cells), then per environment 3 cells.
    const std::vector<std::string> e3 = TableRow(full, "1-8", "_1D_effect", w), e2 = TableRow(two, "1-8");
    ASSERT_EQ(e3.size(), 14u) << full;
    ASSERT_EQ(e2.size(), 11u) << two;
    const std::vector<std::string> absent(3, "---");
    EXPECT_EQ(std::vector<std::string>(e3.begin(), e3.begin() + 8), std::vector<std::string>(e2.begin(), e2.begin() + 8));
    EXPECT_EQ(std::vector<std::string>(e3.begin() + 8, e3.begin() + 11), absent);
    EXPECT_EQ(std::vector<std::string>(e3.begin() + 11, e3.end()), std::vector<std::string>(e2.begin() + 8, e2.end()));
    // Heritabilities: label, h^2(a), h^2(ae), then per environment.
    const std::vector<std::string> h3 = TableRow(full, "1-8", "_1D_heritability", w), h2 = TableRow(two, "1-8", "_1D_heritability");
    ASSERT_EQ(h3.size(), 6u) << full;
    ASSERT_EQ(h2.size(), 5u) << two;
    EXPECT_EQ((std::vector<std::string>{h3[0], h3[1], h3[2], h3[3], h3[5]}), h2);
    EXPECT_EQ(h3[4], "---");
}
