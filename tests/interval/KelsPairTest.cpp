// Runs the real Kels program with the marker-interval algorithm and its defaults
// (epistasis and the two-dimensional scan on), with the pairs sought among the
// one-dimensional QTL alone ("-2d 0"), and without epistasis ("-me 0"): the bundled
// example (examples/interval/make_example.py), whose trait "vigour" carries an
// additive-by-additive pair without main effects that only the pair scan finds;
// R/qtl's hyper (native files) and fake.bc (QTL Cartographer files); and a simulated
// doubled-haploid population with a planted pair (tests/fixtures/interval/rqtl/
// make_sets.R); and a simulated doubled-haploid population in two environments
// (tests/fixtures/interval/make_env_epi_fixtures.R).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/CaseName.h"
#include "support/RunKels.h"

namespace fs = std::filesystem;

namespace {

const std::string kSets = KELS_FIXTURES "/interval/rqtl/";
const std::string kExample = KELS_EXAMPLES "/interval/";
const std::string kFix = KELS_FIXTURES "/interval/";

// A row of an effect table: the trait, the chromosome and map position of each locus
// (one for "_1D_effect", two for "_2D_effect") and the first effect.
struct Row {
    std::string trait;
    int chr[2] = {0, 0};
    double cM[2] = {0.0, 0.0};
    double effect = 0.0;
};

// The rows of every trait's table with the given title.
std::vector<Row> Rows(const std::string& report, const std::string& title) {
    const int loci = title == "_2D_effect" ? 2 : 1;
    std::vector<Row> rows;
    std::istringstream in(report);
    std::string line, trait;
    bool table = false;
    while (std::getline(in, line)) {
        if (line.rfind("_trait ", 0) == 0) trait = line.substr(line.rfind(' ') + 1);
        if (line.empty()) table = false;
        if (table && line.rfind("QTL", 0) != 0) {
            std::istringstream cells(line);
            Row r{trait};
            for (int k = 0; k < loci; ++k) {
                std::string label, interval, range;
                cells >> label >> interval >> r.cM[k] >> range;
                r.chr[k] = std::stoi(label);
            }
            cells >> r.effect;
            rows.push_back(r);
        }
        if (line == title) table = true;
    }
    return rows;
}

// A planted locus or pair that a run must report: on its chromosomes within a window
// of its positions, with an effect within a tolerance.
struct Planted {
    std::string trait;
    int chr[2];
    double cM[2];
    double effect, tolerance;
};

void ExpectFound(const std::vector<Row>& rows, const Planted& p, int loci, double window, const std::string& report) {
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) {
        if (r.trait != p.trait) return false;
        for (int k = 0; k < loci; ++k)
            if (r.chr[k] != p.chr[k] || std::abs(r.cM[k] - p.cM[k]) > window) return false;
        return true;
    });
    ASSERT_NE(row, rows.end()) << p.trait << " " << p.chr[0] << "@" << p.cM[0] << "\n" << report;
    EXPECT_NEAR(row->effect, p.effect, p.tolerance) << p.trait << " " << p.chr[0] << "@" << p.cM[0];
}

struct PairRun {
    std::string name;
    std::vector<std::string> args;
    std::vector<Planted> qtl;    // every "_1D_effect" row, within the window
    std::vector<Planted> pairs;  // pairs that must be among the "_2D_effect" rows, within the window
    std::size_t pair_rows;       // the number of "_2D_effect" rows; npos: not checked
    double window = 7.0;         // cM
};

class KelsPair : public ::testing::TestWithParam<PairRun> {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("kels-pair-" + std::to_string(::getpid()) + "-" + support::NamePart(GetParam().name));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
};

constexpr auto kAny = std::string::npos;

// The example's planted QTL; with the pair scan its pair (AA +2.4) and the pair's loci
// as QTL (A -1.2 each in the backcross's coding, where the pair has no main effect).
const std::vector<Planted> kExampleQtl{{"height", {1}, {35.0}, 1.0, 0.3},
                                       {"height", {3}, {62.0}, -0.8, 0.3},
                                       {"weight", {2}, {48.0}, 0.9, 0.3}};
std::vector<Planted> WithVigourLoci(std::vector<Planted> q) {
    q.push_back({"vigour", {1}, {75.0}, -1.2, 0.45});
    q.push_back({"vigour", {3}, {25.0}, -1.2, 0.45});
    return q;
}

const PairRun kRuns[] = {
    // Without epistasis every planted QTL within 5 cM, and nothing else.
    {"example_me_0", {"-me", "0", "-m", kExample + "example.map", "-t", kExample + "example.dat"}, kExampleQtl, {}, 0,
     5.0},
    {"example", {"-m", kExample + "example.map", "-t", kExample + "example.dat"}, WithVigourLoci(kExampleQtl),
     {{"vigour", {1, 3}, {75.0, 25.0}, 2.4, 0.6}}, 1},
    // Among the 1D QTL alone the pair is not seen: its loci have no main effect.
    {"example_2d_0", {"-2d", "0", "-m", kExample + "example.map", "-t", kExample + "example.dat"}, kExampleQtl, {}, 0},
    // aa 0.6 in the DH's coding (+1/-1 for the two homozygotes).
    {"dh_pair", {"-pt", "200", "-m", kSets + "dh_pair.map", "-t", kSets + "dh_pair.dat"}, {},
     {{"y", {1, 3}, {35.0, 65.0}, 0.6, 0.2}}, kAny},
    {"dh_pair_2d_0", {"-2d", "0", "-pt", "200", "-m", kSets + "dh_pair.map", "-t", kSets + "dh_pair.dat"}, {}, {}, 0},
    // Two environments, pairs among the 1D QTL alone (the environment selector): the QTL
    // of a 0.7 at Chr1 23 cM, no pair (the planted one's loci have no main effect).
    {"dh_env_epi_2d_0",
     {"-2d", "0", "-pt", "200", "-m", kFix + "bc_hk.map", "-t", kFix + "dh_env_epi.dat"},
     {{"y", {1}, {23.0}, 0.7, 0.15}},
     {},
     0},
    {"hyper", {"-pt", "200", "-m", kSets + "hyper.map", "-t", kSets + "hyper.dat"}, {}, {}, kAny},
    {"hyper_2d_0", {"-2d", "0", "-pt", "200", "-m", kSets + "hyper.map", "-t", kSets + "hyper.dat"}, {}, {}, kAny},
    {"fakebc_qtlcart", {"-sf", "1", "-pt", "200", "-m", kSets + "fakebc.map", "-t", kSets + "fakebc.cro"}, {}, {}, kAny},
    {"fakebc_qtlcart_2d_0",
     {"-sf", "1", "-2d", "0", "-pt", "200", "-m", kSets + "fakebc.map", "-t", kSets + "fakebc.cro"}, {}, {}, kAny},
};

TEST_P(KelsPair, RunsEndToEndAndFindsWhatWasPlanted) {
    const PairRun& c = GetParam();
    std::vector<std::string> args{"-at", "0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const support::KelsRun run = support::RunKels(dir, args);
    ASSERT_EQ(run.status, 0) << run.console;
    ASSERT_TRUE(run.time_line) << run.console;
    auto asks = [&](const char* option) { return std::find(c.args.begin(), c.args.end(), option) != c.args.end(); };
    if (!asks("-me"))
        EXPECT_NE(run.console.find(asks("-2d") ? "Searching for epistasis complete!" : "Partial 2D genome scan complete!"),
                  std::string::npos)
            << run.console;

    const std::vector<Row> qtl = Rows(run.report, "_1D_effect");
    if (!c.qtl.empty()) {
        EXPECT_EQ(qtl.size(), c.qtl.size()) << run.report;
        for (const Planted& p : c.qtl) ExpectFound(qtl, p, 1, c.window, run.report);
    }
    const std::vector<Row> pairs = Rows(run.report, "_2D_effect");
    if (c.pair_rows != kAny) EXPECT_EQ(pairs.size(), c.pair_rows) << run.report;
    for (const Planted& p : c.pairs) ExpectFound(pairs, p, 2, c.window, run.report);
    // Every reported pair has its heritability block.
    if (!pairs.empty()) EXPECT_NE(run.report.find("_2D_heritability\n"), std::string::npos) << run.report;
    // The pair sections of the scan only with the scan.
    EXPECT_EQ(run.report.find("_all_peaks_2D"), std::string::npos) << run.report;
}

INSTANTIATE_TEST_SUITE_P(Sets, KelsPair, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return support::NamePart(info.param.name); });

}  // namespace
