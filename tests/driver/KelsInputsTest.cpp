// Runs Kels with the SNP algorithm on input files that other tools wrote: crosses that
// R/qtl wrote in the QTL Cartographer and MapMaker/QTL layouts beside the same crosses in
// the mapper's own layout with a map (tests/fixtures/foreign, made by make_fixtures.R),
// and the data and map files that filter writes from raw genotypes (the README's path).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/RqtlCsv.h"
#include "base/BuildFamily.h"

namespace fs = std::filesystem;

namespace {

const std::string kForeign = std::string(KELS_FIXTURES) + "/foreign/";

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

class KelsInputs : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("kels-inputs-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs a program in the test folder; returns its exit status, its console in out.
    int run(const std::string& exe, const std::vector<std::string>& args, std::string& out) {
        std::string cmd = "cd " + quoted(dir.string()) + " && " + quoted(exe);
        for (const auto& a : args) cmd += " " + quoted(a);
        cmd += " </dev/null >console.txt 2>&1";
        const int raw = std::system(cmd.c_str());
        out = read(dir / "console.txt");
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1000;
    }

    // The report of a Kels run with the SNP algorithm, without epistasis, with the given
    // permutation count (none by default) and with the F values shown, on the given
    // input options.
    std::string report(const std::vector<std::string>& input, const std::string& permutations = "0") {
        std::vector<std::string> args = {"-wf", "no", "-c", "run.cfg", "-at", "1", "-me", "0", "-pt", permutations,
                                         "-_show_F_value", "yes", "-o", (dir / "out.pre").string()};
        args.insert(args.end(), input.begin(), input.end());
        std::ofstream(dir / "run.cfg");
        std::string console;
        EXPECT_EQ(run(KELS_BINARY, args, console), 0) << console;
        return read(dir / "out.pre");
    }

    fs::path dir;
};

// The F of every SNP, trait after trait, from the "_plot_QTL" sections.
std::vector<std::vector<double>> plotted_F(const std::string& report) {
    std::vector<std::vector<double>> F;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) {
        if (line != "_plot_QTL") continue;
        for (int skip = 0; skip < 3 && std::getline(in, line); ++skip) {}  // critical value, SNPs, distances
        std::getline(in, line);
        auto& f = F.emplace_back();
        for (const auto& w : words(line))
            if (w != ";") f.push_back(std::stod(w));
    }
    return F;
}

// The rows of the "_1D_effect" tables, as words (QTL label, SNP name, effect, SE, P...).
std::vector<std::vector<std::string>> effect_rows(const std::string& report) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(report);
    bool table = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "_1D_effect") {
            table = true;
            std::getline(in, line);  // headings
            continue;
        }
        if (line.empty()) table = false;
        if (table) rows.push_back(words(line));
    }
    return rows;
}

// F values agree to the 4 digits a report shows.
void expect_same_F(double got, double want, const std::string& what) {
    EXPECT_NEAR(got, want, 6e-4 * std::fabs(want) + 1e-12) << what;
}

// The F of R's lm at the markers without missing genotypes: trait, marker, F lines.
std::map<std::string, double> lm_F(const std::string& path) {
    std::map<std::string, double> F;
    std::istringstream in(read(path));
    std::string line;
    std::getline(in, line);  // headings
    while (std::getline(in, line))
        if (const auto w = words(line); w.size() == 3) F[w[1]] = std::stod(w[2]);
    return F;
}

}  // namespace

// An F2 with a marker scored with both dominant codes and a backcross, each with missing
// genotypes, as R/qtl wrote them for QTL Cartographer and MapMaker/QTL and in the
// mapper's own layout with a map: the same F at every marker. The GPU builds impute the
// native file's missing genotypes (the foreign readers never do), so there the native F
// is compared at the markers without missing genotypes; every layout's F there is R's lm.
TEST_F(KelsInputs, SameFInEveryLayoutAsRqtlWroteIt) {
    for (const std::string cross : {"f2dom", "bcmiss"}) {
        const auto cart = report({"-sf", "1", "-t", kForeign + "qtlcart_" + cross + ".cro", "-m",
                                  kForeign + "qtlcart_" + cross + ".map"});
        const auto mapmaker = report({"-sf", "2", "-t", kForeign + "mapmaker_" + cross + ".raw", "-m",
                                      kForeign + "mapmaker_" + cross + ".maps"});
        const auto native = report({"-sf", "0", "-t", kForeign + "native_" + cross + ".dat", "-m",
                                    kForeign + "native_" + cross + ".map"});
        const RqtlCsv src(kForeign + "rqtl_" + cross + ".csv");
        const auto lm = lm_F(kForeign + "rqtl_" + cross + "_F.tsv");
        const auto F_cart = plotted_F(cart), F_mapmaker = plotted_F(mapmaker), F_native = plotted_F(native);
        ASSERT_EQ(F_cart.size(), 1u) << cross;
        ASSERT_EQ(F_mapmaker.size(), 1u) << cross;
        ASSERT_EQ(F_native.size(), 1u) << cross;
        ASSERT_EQ(F_cart[0].size(), src.markers.size()) << cross;
        ASSERT_EQ(F_mapmaker[0].size(), src.markers.size()) << cross;
        ASSERT_EQ(F_native[0].size(), src.markers.size()) << cross;
        int lm_markers = 0;
        for (std::size_t m = 0; m < src.markers.size(); ++m) {
            const std::string what = cross + " " + src.markers[m];
            expect_same_F(F_mapmaker[0][m], F_cart[0][m], what + " MapMaker");
            const bool complete = src.geno[m].find('-') == std::string::npos;
#ifndef KELS_CPU_ONLY
            if (complete)
#endif
                expect_same_F(F_native[0][m], F_cart[0][m], what + " native");
            if (!complete) continue;
            ASSERT_TRUE(lm.count(src.markers[m])) << what;
            expect_same_F(F_cart[0][m], lm.at(src.markers[m]), what + " lm");
            ++lm_markers;
        }
        EXPECT_EQ(lm_markers, static_cast<int>(lm.size())) << cross;
        // The QTL on chromosome 2 is named by the map's chromosome in every layout.
        const auto rows = effect_rows(native);
        ASSERT_FALSE(rows.empty()) << native;
        EXPECT_EQ(rows[0][0], "2-2") << native;
        EXPECT_EQ(rows[0][1], "D2M2");
        EXPECT_EQ(effect_rows(mapmaker)[0][0], "2-2");
        EXPECT_EQ(effect_rows(cart)[0][0], "2-2");
    }
}

// A marker with missing genotypes is tested on the individuals typed at it, with and
// without permutations, in every build (the foreign readers never impute): the F of R's
// lm on those individuals (rqtl_missing_F.tsv, written by make_missing_F.R).
TEST_F(KelsInputs, AMarkerWithMissingGenotypesIsTestedOnItsTypedIndividuals) {
    std::map<std::string, std::map<std::string, double>> lm;  // cross -> marker -> F
    std::istringstream in(read(kForeign + "rqtl_missing_F.tsv"));
    std::string line;
    std::getline(in, line);  // headings
    while (std::getline(in, line))
        if (const auto w = words(line); w.size() == 5) lm[w[0]][w[2]] = std::stod(w[4]);
    ASSERT_EQ(lm["f2dom"].size(), 2u);
    ASSERT_EQ(lm["bcmiss"].size(), 2u);
    for (const auto& [cross, want] : lm) {
        const RqtlCsv src(kForeign + "rqtl_" + cross + ".csv");
        for (const std::string permutations : {"0", "100"}) {
            const auto cart = report({"-sf", "1", "-t", kForeign + "qtlcart_" + cross + ".cro", "-m",
                                      kForeign + "qtlcart_" + cross + ".map"}, permutations);
            const auto mapmaker = report({"-sf", "2", "-t", kForeign + "mapmaker_" + cross + ".raw", "-m",
                                          kForeign + "mapmaker_" + cross + ".maps"}, permutations);
            for (const auto& [layout, text] : {std::pair{"Cartographer", &cart}, std::pair{"MapMaker", &mapmaker}}) {
                const auto F = plotted_F(*text);
                ASSERT_EQ(F.size(), 1u) << cross << " " << layout;
                ASSERT_EQ(F[0].size(), src.markers.size()) << cross << " " << layout;
                for (const auto& [marker, f] : want) {
                    const auto at = std::find(src.markers.begin(), src.markers.end(), marker) - src.markers.begin();
                    expect_same_F(F[0][static_cast<std::size_t>(at)], f,
                                  cross + " " + marker + " " + layout + ", permutations " + permutations);
                }
            }
        }
    }
}

// A native data file read with a map keeps the map's chromosomes: a chromosome named
// ChrX labels its SNPs X and (in the GPU builds) codes them hemizygous, a homozygote
// carrying one allele dose, which doubles the additive effect and its standard error and
// leaves F as it is. Without a map the SNPs lie on one chromosome.
TEST_F(KelsInputs, NativeDataFileKeepsTheChromosomesOfItsMap) {
    const std::string data = kForeign + "native_bcmiss.dat";
    const auto autosome = report({"-sf", "0", "-t", data, "-m", kForeign + "native_bcmiss.map"});
    const auto x = report({"-sf", "0", "-t", data, "-m", kForeign + "native_bcmiss_x.map"});
    const auto no_map = report({"-sf", "0", "-t", data});
    const auto rows_2 = effect_rows(autosome), rows_x = effect_rows(x), rows_1 = effect_rows(no_map);
    ASSERT_EQ(rows_2.size(), 1u) << autosome;
    ASSERT_EQ(rows_x.size(), 1u) << x;
    ASSERT_EQ(rows_1.size(), 1u) << no_map;
    EXPECT_EQ(rows_2[0][0], "2-2");
    EXPECT_EQ(rows_x[0][0], "X-2");
    EXPECT_EQ(rows_1[0][0], "1-8");  // the default map: 6 + 2
    for (const auto& row : {rows_2[0], rows_x[0], rows_1[0]}) EXPECT_EQ(row[1], "D2M2");
#ifdef KELS_CPU_ONLY
    const double dose = 1;  // this build has no hemizygous coding
#else
    const double dose = 2;
#endif
    EXPECT_NEAR(std::stod(rows_x[0][2]), dose * std::stod(rows_2[0][2]), 2e-4);  // A
    EXPECT_NEAR(std::stod(rows_x[0][3]), dose * std::stod(rows_2[0][3]), 2e-4);  // SE
    EXPECT_EQ(rows_x[0][4], rows_2[0][4]);                                      // P
    EXPECT_EQ(plotted_F(x), plotted_F(autosome));
    EXPECT_EQ(plotted_F(no_map), plotted_F(autosome));
}

// The data file's marker count must match the map's under the SNP algorithm too.
TEST_F(KelsInputs, MarkerCountOfTheDataFileIsCheckedAgainstTheMap) {
    std::string text = read(kForeign + "native_bcmiss.dat");
    text.replace(text.find("_TotalMarker 11"), 15, "_TotalMarker 12");
    std::ofstream(dir / "d.dat", std::ios::binary) << text;
    std::ofstream(dir / "run.cfg");
    std::string console;
    EXPECT_EQ(run(KELS_BINARY,
                  {"-wf", "no", "-c", "run.cfg", "-at", "1", "-me", "0", "-t", "d.dat", "-m",
                   kForeign + "native_bcmiss.map"},
                  console),
              255);
    const std::string tail =
        "The total marker number are not the same in the map and data files! (file \"d.dat\", line 4, token \"12\")\n";
    ASSERT_GE(console.size(), tail.size());
    EXPECT_EQ(console.substr(console.size() - tail.size()), tail);
}

#ifdef FILTER_EXE
namespace {

// The F of R's lm at the SNPs without missing genotypes of the filter example: trait,
// SNP, covariate ("none" or "age"), F lines.
std::map<std::string, double> lm_F_of_example(const std::string& covariate) {
    std::map<std::string, double> F;
    std::istringstream in(read(std::string(KELS_FIXTURES) + "/filter/kels_F.tsv"));
    for (std::string line; std::getline(in, line);)
        if (const auto w = words(line); w.size() == 4 && w[2] == covariate) F[w[0] + " " + w[1]] = std::stod(w[3]);
    return F;
}

}  // namespace

// The README's path: filter reads raw genotypes (allele pairs), phenotypes with a
// covariate and SNP positions, removes SNPs by quality and writes the mapper's data file
// and its map in base pairs; the user sets the population type, which filter leaves as a
// line for them to confirm; Kels maps. The same genotypes read as numbers, or written as
// numbers, give the same F at every SNP; at the SNPs without missing genotypes F is R's
// lm with the covariate (GPU builds, which have cofactors) or without it (CPU-only build).
TEST_F(KelsInputs, FilterOutputMapsWithKels) {
    const std::string ex = std::string(KELS_EXAMPLES) + "/filter/";
    const std::vector<std::string> inputs = {"-p", ex + "phenotypes.txt", "--map", ex + "map.txt", "--maf", "0.1",
                                             "--hwe", "0.01"};
    std::string console;
    ASSERT_EQ(run(FILTER_EXE, {"-g", ex + "genotypes.txt", "--out-geno", "numbers.geno", "--out-geno-as-num"}, console),
              0)
        << console;
    struct Run {
        std::string name, genotypes;
        std::vector<std::string> more;
    };
    const std::vector<Run> runs = {{"pairs", ex + "genotypes.txt", {}},
                                   {"numbers", "numbers.geno", {}},
                                   {"written_as_numbers", ex + "genotypes.txt", {"--out-geno-as-num"}}};
    std::vector<std::vector<double>> first;
    for (const auto& r : runs) {
        std::vector<std::string> args = {"-g", r.genotypes, "--out-verdalix-data", r.name + ".txt",
                                         "--out-verdalix-map", r.name + ".map"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        args.insert(args.end(), r.more.begin(), r.more.end());
        ASSERT_EQ(run(FILTER_EXE, args, console), 0) << console;
        std::string data = read(dir / (r.name + ".txt"));
        ASSERT_EQ(data.rfind("#_Population\tHET\n", 0), 0u) << data;  // heterozygotes: HET suggested
        if (r.name == "pairs") {
            // as written, the population is not set: Kels says what is missing
            std::ofstream(dir / "run.cfg");
            ASSERT_EQ(run(KELS_BINARY, {"-wf", "no", "-c", "run.cfg", "-at", "1", "-me", "0", "-t", "pairs.txt", "-m",
                                        "pairs.map"},
                          console),
                      255);
            EXPECT_NE(console.find("Can not find the key word \"_Population\" in data file!"), std::string::npos)
                << console;
        }
        data.erase(0, 1);  // the user confirms the population type
        std::ofstream(dir / (r.name + ".txt"), std::ios::binary) << data;
        if (r.name == "pairs") {
            // the map in base pairs is for the SNP algorithm only
            std::ofstream(dir / "f2.txt", std::ios::binary) << "_Population\tF2" << data.substr(data.find('\n'));
            ASSERT_EQ(run(KELS_BINARY, {"-wf", "no", "-c", "run.cfg", "-at", "0", "-t", "f2.txt", "-m", "pairs.map"},
                          console),
                      255);
            EXPECT_NE(console.find("gives base-pair positions (\"_DistanceUnit bp\"): the marker-interval algorithm "
                                   "needs genetic distances in cM or M!"),
                      std::string::npos)
                << console;
        }
        const auto F = plotted_F(report({"-sf", "0", "-t", (dir / (r.name + ".txt")).string(), "-m",
                                         (dir / (r.name + ".map")).string()}));
        ASSERT_EQ(F.size(), 2u) << r.name;  // yield and resistant
        ASSERT_EQ(F[0].size(), 7u) << r.name;  // snp03, snp05 and snp08 removed
        if (first.empty()) first = F;
        for (std::size_t t = 0; t < 2; ++t)
            for (std::size_t s = 0; s < 7; ++s) expect_same_F(F[t][s], first[t][s], r.name);
    }
#ifdef KELS_CPU_ONLY
    const auto lm = lm_F_of_example("none");
#else
    const auto lm = lm_F_of_example("age");
#endif
    ASSERT_EQ(lm.size(), 4u);
    // the kept SNPs in the order of the data file's marker body (SNPs as rows, as read)
    std::istringstream body(read(dir / "pairs.txt").substr(read(dir / "pairs.txt").find("*MarkerBegin*")));
    std::vector<std::string> snps;
    for (std::string line; std::getline(body, line);)
        if (line.rfind("snp", 0) == 0) snps.push_back(words(line)[0]);
    ASSERT_EQ(snps.size(), 7u);
    const std::vector<std::string> traits = {"yield", "resistant"};
    for (std::size_t t = 0; t < 2; ++t)
        for (std::size_t s = 0; s < snps.size(); ++s)
            if (lm.count(traits[t] + " " + snps[s]))
                expect_same_F(first[t][s], lm.at(traits[t] + " " + snps[s]), traits[t] + " " + snps[s]);
}
#endif
