// Runs the real Kels program with the marker-interval algorithm and its defaults
// (epistasis and the two-dimensional scan on), with the pairs sought among the
// one-dimensional QTL alone ("-2d 0"), and without epistasis ("-me 0"): the bundled
// example (examples/interval/make_example.py), whose trait "vigour" carries an
// additive-by-additive pair without main effects that only the pair scan finds;
// R/qtl's hyper (native files), fake.bc and listeria (QTL Cartographer files); a
// simulated doubled-haploid population with a planted pair (tests/fixtures/interval/rqtl/
// make_sets.R); a simulated doubled-haploid population in two environments
// (tests/fixtures/interval/make_env_epi_fixtures.R); and the planted F2 of
// make_f2_epi_fixtures.R with the dominance pair engines (high-order epistasis, the
// default, and "-mh 0").
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/CaseName.h"
#include "support/RunKels.h"

namespace fs = std::filesystem;

namespace {

const std::string kFix = KELS_FIXTURES "/interval/";
const std::string kSets = kFix + "rqtl/";
const std::string kExample = KELS_EXAMPLES "/interval/";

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
    // F2: y's pair Chr2 32 x Chr3 10 cM (aa 0.6, dd 2.4), z's Chr1 23 x Chr2 32 cM (aa 0.9).
    {"f2_epi", {"-pt", "200", "-m", kFix + "bc_hk.map", "-t", kFix + "f2_epi.dat"}, {},
     {{"y", {2, 3}, {32.0, 10.0}, 0.6, 0.25}, {"z", {1, 2}, {23.0, 32.0}, 0.9, 0.3}}, 2},
    {"f2_epi_mh_0", {"-mh", "0", "-pt", "200", "-m", kFix + "bc_hk.map", "-t", kFix + "f2_epi.dat"}, {},
     {{"z", {1, 2}, {23.0, 32.0}, 0.9, 0.3}}, 2},
    // Among the 1D QTL: z's pair has a main effect at Chr1 23 cM, y's none.
    {"f2_epi_2d_0", {"-2d", "0", "-pt", "200", "-m", kFix + "bc_hk.map", "-t", kFix + "f2_epi.dat"}, {}, {}, kAny},
    {"listeria_qtlcart", {"-sf", "1", "-pt", "200", "-m", kSets + "listeria.map", "-t", kSets + "listeria.cro"}, {},
     {}, kAny},
    {"listeria_qtlcart_mh_0",
     {"-sf", "1", "-mh", "0", "-2d", "0", "-pt", "200", "-m", kSets + "listeria.map", "-t", kSets + "listeria.cro"},
     {}, {}, kAny},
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

// The cells of the first row of the table with the given title in text (after its
// header line), without its first `skip` ones (the locus cells); none without the table.
std::vector<std::string> FirstRowCells(const std::string& text, const std::string& title, std::size_t skip) {
    const auto at = text.find(title + "\n");
    if (at == std::string::npos) return {};
    std::istringstream in(text.substr(at));
    std::string line;
    for (int k = 0; k < 3; ++k) std::getline(in, line);  // the title, the header, the first row
    std::istringstream row(line);
    std::vector<std::string> cells;
    for (std::string c; row >> c;) cells.push_back(c);
    cells.erase(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(std::min(skip, cells.size())));
    return cells;
}

class KelsF2Pair : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("kels-f2-pair-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

// The planted aa and dd pair of the F2's trait y, its loci on two chromosomes, is found
// with both signs and without ad and da; its epistatic heterosis is dd/4 - aa of the
// printed effects (r = 1/2).
TEST_F(KelsF2Pair, PairWithAaAndDdEffectsAndItsHeterosis) {
    const support::KelsRun run =
        support::RunKels(dir, {"-at", "0", "-pt", "200", "-m", kFix + "bc_hk.map", "-t", kFix + "f2_epi.dat"});
    ASSERT_EQ(run.status, 0) << run.console;
    const std::string y = run.report.substr(run.report.find("_trait 1 y"), run.report.find("_trait 2 z") -
                                                                              run.report.find("_trait 1 y"));
    // QTL_i interval_i position_i range_i QTL_j interval_j position_j range_j, then
    // AA SE P, AD SE P, DA SE P, DD SE P
    const std::vector<std::string> effects = FirstRowCells(y, "_2D_effect", 8);
    ASSERT_EQ(effects.size(), 12u) << y;
    const double aa = std::stod(effects[0]), dd = std::stod(effects[9]);
    EXPECT_NEAR(aa, 0.6, 0.25);
    EXPECT_NEAR(dd, 2.4, 0.8);
    EXPECT_EQ(effects[3], "---");
    EXPECT_EQ(effects[6], "---");
    const std::vector<std::string> het = FirstRowCells(y, "_epistasis_heterosis", 2);
    ASSERT_EQ(het.size(), 1u) << y;
    EXPECT_NEAR(std::stod(het[0]), dd / 4 - aa, 1e-4 + 1e-4 / 4 + 1e-4);
}

// The same F2 read as immortalized F2 lines (IF2 of recombinant inbred parents) maps
// through the same engine and finds z's pair.
TEST_F(KelsF2Pair, ImmortalizedF2RunsEndToEnd) {
    std::string dat = support::ReadAll(kFix + "f2_epi.dat");
    dat.replace(dat.find("_Population F2"), 14, "_Population IF2RI");
    std::ofstream(dir / "if2.dat", std::ios::binary) << dat;
    const support::KelsRun run = support::RunKels(
        dir, {"-at", "0", "-pt", "200", "-m", kFix + "bc_hk.map", "-t", (dir / "if2.dat").string()});
    ASSERT_EQ(run.status, 0) << run.console;
    ExpectFound(Rows(run.report, "_2D_effect"), {"z", {1, 2}, {23.0, 32.0}, 0.9, 0.3}, 2, 7.0, run.report);
    EXPECT_NE(run.report.find("_epistasis_heterosis\n"), std::string::npos);
}

// The F2 in two environments (make_f2_env_epi_fixtures.R): y's pair Chr2 32 x Chr3 10 cM
// has aa +0.9 in E1 and -0.9 in E2 and dd 2.4. MCIM_DIE_B (the default) finds it with
// AAE1 and AAE2 of opposite signs and DD; loci on two chromosomes give Hr(qqe k) =
// dde k / 4 - aae k, here -AAE k (no DDE shown). MCIM_DIE_A ("-mh 0") finds the pair
// with AAE1 and AAE2 of opposite signs. The jackknife tests the effects (-gs 0).
TEST_F(KelsF2Pair, TwoEnvironmentsPairWithOppositeAaeAndItsHeterosis) {
    for (const char* mh : {"1", "0"}) {
        SCOPED_TRACE(mh);
        const support::KelsRun run = support::RunKels(
            dir, {"-at", "0", "-pt", "200", "-gs", "0", "-mh", mh, "-m", kFix + "bc_hk.map", "-t",
                  kFix + "f2_env_epi.dat"});
        ASSERT_EQ(run.status, 0) << run.console;
        const std::vector<std::string> effects = FirstRowCells(run.report, "_2D_effect", 8);
        const bool high = std::string(mh) == "1";
        // AA (AD DA DD) SE P, then AAE1 and AAE2 (then ADE, DAE, DDE by environment)
        ASSERT_EQ(effects.size(), high ? 36u : 9u) << run.report;
        const std::size_t aae = high ? 12 : 3;
        const double aae1 = std::stod(effects[aae]), aae2 = std::stod(effects[aae + 3]);
        EXPECT_NEAR(aae1, 0.9, 0.3);
        EXPECT_NEAR(aae2, -0.9, 0.3);
        if (!high) {
            EXPECT_EQ(run.report.find("_epistasis_heterosis"), std::string::npos);
            continue;
        }
        EXPECT_NEAR(std::stod(effects[9]), 2.4, 0.8);
        const std::vector<std::string> het = FirstRowCells(run.report, "_epistasis_heterosis", 2);
        ASSERT_EQ(het.size(), 3u) << run.report;
        EXPECT_NEAR(std::stod(het[1]), -aae1, 2e-4);
        EXPECT_NEAR(std::stod(het[2]), -aae2, 2e-4);
    }
}

}  // namespace
