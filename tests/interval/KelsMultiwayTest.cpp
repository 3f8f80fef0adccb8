// Runs the real Kels program with the marker-interval algorithm without epistasis on the
// multi-way crosses of tests/fixtures/multiway (make_multiway.R): four-way RIL by selfing
// and by sib mating, four-way DH, eight-way RIL and four-way RIL in two replications,
// each finding its planted QTL with the planted founder signs; a golden report of the
// four-way RIL checked against the planted QTL and the report's own identities; the
// individuals' values refused in one console line; too few permutations refused first.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/BuildFamily.h"
#include "support/GoldenFamily.h"
#include "support/CaseName.h"
#include "support/GoldenCheck.h"
#include "support/RunKels.h"

namespace fs = std::filesystem;

namespace {

const std::string kFix = KELS_FIXTURES;

using support::kGoldenFamily;

// A row of "_1D_effect": its cells, and per founder the estimate, serial, SE and P.
struct FounderRow {
    std::string label, interval;
    double position = 0.0, start = 0.0, end = 0.0;
    std::vector<double> effect, se, p;
    std::vector<int> serial;
};

// The rows of the first trait's "_1D_effect" table.
std::vector<FounderRow> EffectRows(const std::string& report) {
    std::vector<FounderRow> rows;
    const std::size_t table = report.find("_1D_effect\n");
    if (table == std::string::npos) return rows;
    std::istringstream in(report.substr(table));
    std::string line;
    std::getline(in, line);
    std::getline(in, line);  // the head
    while (std::getline(in, line) && !line.empty()) {
        std::istringstream cells(line);
        FounderRow r;
        std::string range, estimate, se, p;
        cells >> r.label >> r.interval >> r.position >> range;
        const std::size_t dash = range.find('-');
        r.start = std::stod(range.substr(0, dash));
        r.end = std::stod(range.substr(dash + 1));
        while (cells >> estimate >> se >> p) {
            if (estimate == "---") {
                r.serial.push_back(-1);
                r.effect.push_back(0.0);
                r.se.push_back(0.0);
                r.p.push_back(1.0);
                continue;
            }
            const std::size_t open = estimate.find('(');
            r.effect.push_back(std::stod(estimate.substr(0, open)));
            r.serial.push_back(std::stoi(estimate.substr(open + 1)));
            r.se.push_back(std::stod(se));
            r.p.push_back(std::stod(p));
        }
        rows.push_back(r);
    }
    return rows;
}

// The number after key in the report ("Total Heritability: ").
double NumberAfter(const std::string& report, const std::string& key) {
    const std::size_t at = report.find(key);
    return at == std::string::npos ? -1.0 : std::stod(report.substr(at + key.size()));
}

// The value on the line below a head line's label (the "h^2(A)" and "V(e)/V(P)" cells).
double CellBelow(const std::string& report, const std::string& head, const std::string& label) {
    const std::size_t at = report.find(head);
    if (at == std::string::npos) return -1.0;
    std::istringstream in(report.substr(at));
    std::string heads, values;
    std::getline(in, heads);
    std::getline(in, values);
    std::istringstream h(heads), v(values);
    std::string name, value;
    while (h >> name && v >> value)
        if (name == label) return std::stod(value);
    return -1.0;
}

// The planted QTL: one row on Chr1 (label "1-<k>"), the range holding the planted cM,
// founders of the first half positive and of the second negative, founders of opposite
// signs never in one serial group. Returns the failures.
std::string PlantedFailures(const std::string& report, double at, int founders) {
    std::ostringstream out;
    const std::vector<FounderRow> rows = EffectRows(report);
    if (rows.size() != 1) return "expected one QTL row, found " + std::to_string(rows.size()) + "\n";
    const FounderRow& r = rows[0];
    if (r.label.rfind("1-", 0) != 0) out << "QTL " << r.label << " not on Chr1\n";
    if (!(r.start <= at && at <= r.end)) out << "range " << r.start << "-" << r.end << " misses " << at << "\n";
    if (static_cast<int>(r.effect.size()) != founders) out << r.effect.size() << " founders\n";
    for (std::size_t k = 0; k < r.effect.size(); ++k) {
        const bool first_half = static_cast<int>(k) < founders / 2;
        if ((r.effect[k] > 0.0) != first_half) out << "A" << k + 1 << " = " << r.effect[k] << " has the wrong sign\n";
        for (std::size_t l = k + 1; l < r.effect.size(); ++l)
            if (r.serial[k] == r.serial[l] && (static_cast<int>(l) < founders / 2) != first_half)
                out << "A" << k + 1 << " and A" << l + 1 << " share a serial across signs\n";
    }
    return out.str();
}

class KelsMultiway : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        dir = fs::temp_directory_path() / ("kels-multiway-" + std::to_string(::getpid()) + "-" + name);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    support::KelsRun Run(const std::string& map, const std::string& dat, std::vector<std::string> more = {}) {
        std::vector<std::string> args{"-at", "0", "-me", "0", "-pt", "200", "-m", kFix + "/multiway/" + map,
                                      "-t", kFix + "/multiway/" + dat};
        args.insert(args.end(), more.begin(), more.end());
        support::KelsRun run = support::RunKels(dir, args);
        EXPECT_EQ(run.status, 0) << run.console;
        EXPECT_TRUE(run.time_line) << run.report;
        return run;
    }
};

struct PopulationCase {
    std::string name;
    std::string map, dat;
    double at;
    int founders;
    std::string gibbs;  // "-gs": 0 the jackknife
};

class KelsMultiwayPopulations : public KelsMultiway, public ::testing::WithParamInterface<PopulationCase> {};

TEST_P(KelsMultiwayPopulations, FindsThePlantedQtl) {
    const PopulationCase& c = GetParam();
    const std::string report = Run(c.map, c.dat, {"-gs", c.gibbs}).report;
    EXPECT_EQ(PlantedFailures(report, c.at, c.founders), "") << report;
    // no superior genotypes for founder effects, whatever the options say
    EXPECT_EQ(report.find("_superior_genotype"), std::string::npos);
    EXPECT_NE(report.find("Superior Genotype Prediction                      no"), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(
    Populations, KelsMultiwayPopulations,
    ::testing::Values(PopulationCase{"four_way_ril_selfing", "mt4.map", "mt4_ril.dat", 30.0, 4, "0"},
                      PopulationCase{"four_way_ril_sib", "mt4.map", "mt4_sib.dat", 30.0, 4, "0"},
                      PopulationCase{"four_way_dh", "mt4.map", "mt4_dh.dat", 30.0, 4, "0"},
                      PopulationCase{"eight_way_ril", "mt8.map", "mt8_ril.dat", 20.0, 8, "0"},
                      // two replications: their block factor enters the mixed model
                      PopulationCase{"four_way_ril_replications", "mt4.map", "mt4_reps.dat", 30.0, 4, "0"}),
    support::CaseNames([](const PopulationCase& c) { return c.name; }));

// The golden report of the four-way RIL, checked first: the planted QTL (Chr1 30 cM,
// founders A, B +0.8 in one serial group and C, D -0.8 in another: the jackknife finds
// the planted groups), h^2(a) of the one QTL the total h^2(A), the total heritability
// 1 - V(e)/V(P).
TEST_F(KelsMultiway, FourWayRilGoldenReport) {
    // the GPU builds add the selector's "_plot_marker" and the scan's "_plot_QTL"
    const std::string report = Run("mt4.map", "mt4_ril.dat", {"-gs", "0", "-_show_F_value", "1"}).report;
    const support::ReferenceCheck check = [](const std::string& r) {
        std::ostringstream out;
        out << PlantedFailures(r, 30.0, 4);
        const std::vector<FounderRow> rows = EffectRows(r);
        if (!rows.empty() && rows[0].serial != std::vector<int>{1, 1, 2, 2})
            out << "serials " << rows[0].serial[0] << rows[0].serial[1] << rows[0].serial[2] << rows[0].serial[3]
                << " are not the planted 1122\n";
        const double h2A = CellBelow(r, "h^2(A)", "h^2(A)"), ve = CellBelow(r, "h^2(A)", "V(e)/V(P)");
        const double h2a = NumberAfter(r, "QTL       h^2(a)         \n1-4       ");
        if (std::fabs(h2a - h2A) > 1e-4) out << "h^2(a) " << h2a << " is not h^2(A) " << h2A << "\n";
        if (std::fabs(NumberAfter(r, "Total Heritability: ") - (1.0 - ve)) > 1e-4)
            out << "total heritability is not 1 - V(e)/V(P)\n";
        return out.str();
    };
    support::ExpectGolden(report, kFix + "/multiway/mt4_ril_pt200." + kGoldenFamily + ".pre", check);
}

// The individuals' genotypic values rest on two-founder effects: one console line, no
// residual section.
TEST_F(KelsMultiway, IndividualValuesRefusedInOneLine) {
    const support::KelsRun run = Run("mt4.map", "mt4_ril.dat", {"-gs", "0", "-or", "1"});
    EXPECT_NE(run.console.find("The genotypic values of individuals rest on two-founder effects: not estimated for "
                               "a multi-way cross."),
              std::string::npos)
        << run.console;
    EXPECT_EQ(run.report.find("_residuals_in_computation"), std::string::npos);
}

// A permutation count too small for the level is refused before any test, naming the
// smallest count that works.
TEST_F(KelsMultiway, TooFewPermutationsRefusedBeforeAnyTest) {
    const support::KelsRun run = support::RunKels(
        dir, {"-at", "0", "-me", "0", "-pt", "1", "-m", kFix + "/multiway/mt4.map", "-t", kFix + "/multiway/mt4_ril.dat"});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.console.find("1 permutations are too few for the significance level 0.05: set "
                               "\"_Permutation_times\" to at least 2"),
              std::string::npos)
        << run.console;
    EXPECT_EQ(run.console.find("Marker interval selection"), std::string::npos) << run.console;
    EXPECT_EQ(run.report.find("_trait"), std::string::npos);
}

}  // namespace
