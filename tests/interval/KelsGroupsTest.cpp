// Runs the real Kels program on data files whose "_TraitNumber" line names trait groups
// (-at 0 -me 0): the joint scan of a group against R's Wilks test on Haley-Knott
// coefficients, groups of one trait against the single-trait engine, a group's
// correlation blocks and the inputs refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/CaseName.h"
#include "support/RunKels.h"

namespace fs = std::filesystem;

namespace {

const std::string kFix = KELS_FIXTURES;

class KelsGroups : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        dir = fs::temp_directory_path() / ("kels-groups-" + std::to_string(::getpid()) + "-" + name);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    support::KelsRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"-at", "0", "-me", "0"});
        return support::RunKels(dir, args);
    }
    // A complete run's report.
    std::string Report(std::vector<std::string> args) {
        const support::KelsRun run = Run(std::move(args));
        EXPECT_EQ(run.status, 0) << run.console;
        EXPECT_TRUE(run.time_line) << run.report;
        return run.report;
    }
    // The data file text with its "_TraitNumber" line replaced, written to the run's folder.
    std::string Grouped(const std::string& fixture, const std::string& from, const std::string& to) {
        std::string dat = support::ReadAll(kFix + "/" + fixture);
        const std::size_t at = dat.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) dat.replace(at, from.size(), to);
        const fs::path out = dir / fs::path(fixture).filename();
        std::ofstream(out, std::ios::binary) << dat;
        return out.string();
    }
};

// The lines of a report's "_F_plot_for_R" block after its head.
std::vector<std::string> PlotLines(const std::string& report) {
    std::vector<std::string> lines;
    const std::size_t at = report.find("_F_plot_for_R\n");
    if (at == std::string::npos) return lines;
    std::istringstream in(report.substr(at));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line) && !line.empty()) lines.push_back(line);
    return lines;
}

std::vector<double> Numbers(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> out;
    for (double v; in >> v;) out.push_back(v);
    return out;
}

// group_bc.dat (tests/fixtures/groups/make_group_fixtures.R): y1 and y2 scanned jointly,
// y3 alone, with a test window longer than the chromosome so that no cofactor enters:
// every position's F is the joint F of the position's Haley-Knott coefficient against
// the mean, which R gives as the approximate F of Wilks' lambda
// (group_bc_wilks.tsv); the profile of y3 is its single-trait F there.
TEST_F(KelsGroups, JointScanIsWilksTestOfTheHaleyKnottCoefficient) {
    const std::string report = Report({"-m", kFix + "/groups/group_bc.map", "-t", kFix + "/groups/group_bc.dat",
                                       "-tw", "100", "-gs", "0", "-_output_for_R", "1"});
    std::ifstream ref(kFix + "/groups/group_bc_wilks.tsv");
    std::string line;
    std::map<double, std::pair<double, double>> wilks;
    while (std::getline(ref, line)) {
        std::istringstream row(line);
        double cm, joint, single;
        if (row >> cm >> joint >> single) wilks[cm] = {joint, single};
    }
    ASSERT_EQ(wilks.size(), 46u);
    const std::vector<std::string> plot = PlotLines(report);
    ASSERT_EQ(plot.size(), 7u) << report;
    EXPECT_EQ(plot[4], "y1, y2 y3 ");
    const std::vector<double> at = Numbers(plot[3]), joint = Numbers(plot[5]), single = Numbers(plot[6]);
    ASSERT_EQ(at.size(), joint.size());
    ASSERT_EQ(at.size(), single.size());
    ASSERT_GE(at.size(), 40u);
    for (std::size_t j = 0; j < at.size(); ++j) {
        SCOPED_TRACE("at " + std::to_string(at[j]) + " cM");
        const auto r = wilks.find(at[j]);
        ASSERT_NE(r, wilks.end());
        // The plot prints two decimals.
        EXPECT_NEAR(joint[j], r->second.first, 0.0051);
        EXPECT_NEAR(single[j], r->second.second, 0.0051);
    }
}

// With one line per individual the phenotypic correlation of a group is Pearson's r
// (group_bc_wilks.tsv: R's cor(y1, y2)); the genetic block repeats it, MINQUE(1)
// splitting each (co)variance in halves between the genotypes and the residual. The
// blocks stand before the group's first trait; the traits are numbered across the groups.
TEST_F(KelsGroups, CorrelationBlocksOfAGroup) {
    const std::string report = Report({"-m", kFix + "/groups/group_bc.map", "-t", kFix + "/groups/group_bc.dat",
                                       "-tw", "100", "-gs", "0"});
    std::ifstream ref(kFix + "/groups/group_bc_wilks.tsv");
    std::string line, name;
    double pearson = 0.0;
    while (std::getline(ref, line))
        if (std::istringstream(line) >> name >> pearson && name == "pearson_y1_y2") break;
    ASSERT_EQ(name, "pearson_y1_y2");
    const std::string head = "// Result file of Verdalix\n\n\n_Phenomenon_correlation_coefficient:\n";
    ASSERT_EQ(report.rfind(head, 0), 0u) << report;
    std::istringstream blocks(report.substr(head.size()));
    std::string phen_head, phen_row, empty, gene_title, gene_head, gene_row;
    std::getline(blocks, phen_head);
    std::getline(blocks, phen_row);
    std::getline(blocks, empty);
    std::getline(blocks, gene_title);
    std::getline(blocks, gene_head);
    std::getline(blocks, gene_row);
    EXPECT_EQ(phen_head, "Phen             y2");
    EXPECT_EQ(gene_title, "_Genetic_effects_correlation_coefficient:");
    EXPECT_EQ(gene_head, "Gene             y2");
    EXPECT_EQ(gene_row, phen_row);
    ASSERT_EQ(phen_row.rfind("y1", 0), 0u);
    EXPECT_NEAR(std::stod(phen_row.substr(2)), pearson, 0.00005);
    EXPECT_LT(pearson, -0.5);
    EXPECT_NE(report.find("\n\n\n_trait 1 y1\n\n"), std::string::npos);
    EXPECT_NE(report.find("\n_trait 2 y2\n\n"), std::string::npos);
    EXPECT_NE(report.find("\n_trait 3 y3\n\n"), std::string::npos);
    EXPECT_EQ(report.find("_Gene_by_Environment_effects"), std::string::npos);
}

// The additive effects of the "_1D_effect" rows of trait k's block (from 1).
std::vector<double> Effects(const std::string& report, int k) {
    std::vector<double> out;
    const std::size_t block = report.find("_trait " + std::to_string(k) + " ");
    if (block == std::string::npos) return out;
    const std::size_t end = report.find("\n_trait ", block + 1);
    const std::size_t table = report.find("_1D_effect\n", block);
    if (table == std::string::npos || table > end) return out;
    std::istringstream rows(report.substr(table, end == std::string::npos ? std::string::npos : end - table));
    std::string line;
    std::getline(rows, line);  // the table's name
    std::getline(rows, line);  // its head
    while (std::getline(rows, line) && !line.empty()) {
        std::istringstream cells(line);
        std::string qtl, interval, position, range;
        double a = 0.0;
        if (cells >> qtl >> interval >> position >> range >> a) out.push_back(a);
    }
    return out;
}

// With the residual the only random factor, each trait's effect at the group's QTL (26 cM)
// is its own least-squares coefficient (group_bc_wilks.tsv: R's lm(y ~ a)); a trait
// scaled by 10 leaves the joint scan as it was and scales its effects by 10.
TEST_F(KelsGroups, EffectsAreEachTraitsLeastSquaresAtTheGroupsQtl) {
    std::map<std::string, double> lm;
    std::ifstream ref(kFix + "/groups/group_bc_wilks.tsv");
    std::string line, name;
    for (double v; std::getline(ref, line);)
        if (std::istringstream(line) >> name >> v) lm[name] = v;
    const std::vector<std::string> options{"-tw", "100", "-gs", "0", "-_output_for_R", "1"};
    std::vector<std::string> args{"-m", kFix + "/groups/group_bc.map", "-t", kFix + "/groups/group_bc.dat"};
    args.insert(args.end(), options.begin(), options.end());
    const std::string report = Report(args);
    ASSERT_EQ(Effects(report, 1).size(), 1u) << report;
    ASSERT_EQ(Effects(report, 2).size(), 1u);
    EXPECT_NEAR(Effects(report, 1)[0], lm.at("lm_26_y1"), 0.00005);
    EXPECT_NEAR(Effects(report, 2)[0], lm.at("lm_26_y2"), 0.00005);
    EXPECT_TRUE(Effects(report, 3).empty());

    // y1 times 10: its values are the first of each trait line's three.
    std::istringstream in(support::ReadAll(kFix + "/groups/group_bc.dat"));
    std::string scaled;
    bool traits = false;
    while (std::getline(in, line)) {
        if (traits && line.rfind("i", 0) == 0) {
            std::istringstream cells(line);
            std::string ind, y1, rest;
            cells >> ind >> y1;
            std::getline(cells, rest);
            std::ostringstream v;
            v << std::fixed << std::setprecision(2) << std::stod(y1) * 10.0;
            line = ind + " " + v.str() + rest;
        }
        if (line.rfind("Ind ", 0) == 0) traits = true;
        scaled += line + "\n";
    }
    std::ofstream(dir / "scaled.dat", std::ios::binary) << scaled;
    args[3] = (dir / "scaled.dat").string();
    const std::string times10 = Report(args);
    EXPECT_EQ(PlotLines(times10), PlotLines(report));
    ASSERT_EQ(Effects(times10, 1).size(), 1u) << times10;
    EXPECT_NEAR(Effects(times10, 1)[0], 10.0 * lm.at("lm_26_y1"), 0.0005);
    EXPECT_EQ(Effects(times10, 2), Effects(report, 2));
}

// group_ril.dat (make_group_fixtures.R): one QTL at Chr1 30 cM moves p1 and p2 in
// opposite directions against residuals correlated at 0.9. The joint scan passes its
// critical value there and maps the QTL; neither trait alone reaches its own.
TEST_F(KelsGroups, PleiotropicQtlOnlyTheJointScanFinds) {
    const std::vector<std::string> options{"-pt", "200", "-gs", "0", "-_output_for_R", "1"};
    std::vector<std::string> grouped{"-m", kFix + "/groups/group_ril.map", "-t", kFix + "/groups/group_ril.dat"};
    std::vector<std::string> single{"-m", kFix + "/groups/group_ril.map", "-t",
                                    Grouped("groups/group_ril.dat", "_TraitNumber 2 1+2", "_TraitNumber 2")};
    grouped.insert(grouped.end(), options.begin(), options.end());
    single.insert(single.end(), options.begin(), options.end());
    // Per profile of the plot: whether its largest F reaches its critical value.
    auto passes = [](const std::string& report) {
        const std::vector<std::string> plot = PlotLines(report);
        std::vector<bool> out;
        if (plot.size() < 6) return out;
        const std::vector<double> crit = Numbers(plot[0]);
        for (std::size_t k = 0; k < crit.size() && 5 + k < plot.size(); ++k) {
            const std::vector<double> F = Numbers(plot[5 + k]);
            out.push_back(!F.empty() && *std::max_element(F.begin(), F.end()) >= crit[k]);
        }
        return out;
    };
    const std::string joint = Report(grouped);
    EXPECT_EQ(passes(joint), std::vector<bool>{true}) << joint;
    EXPECT_NE(joint.find("_1D_effect\nQTL       interval     position"), std::string::npos);
    EXPECT_NE(joint.find("\n1-2       C1M2-C1M3    30.0 "), std::string::npos) << joint;
    const std::string alone = Report(single);
    EXPECT_EQ(passes(alone), (std::vector<bool>{false, false})) << alone;
    EXPECT_EQ(alone.find("_1D_effect"), std::string::npos);
}

// The values of each "_plot_QTL" block of a report, with its critical value first.
std::vector<std::vector<double>> QtlPlots(const std::string& report) {
    std::vector<std::vector<double>> out;
    for (std::size_t at = report.find("_plot_QTL\n"); at != std::string::npos;
         at = report.find("_plot_QTL\n", at + 1)) {
        std::istringstream in(report.substr(at));
        std::string line, head, crit, intervals, distances, values;
        std::getline(in, head);
        std::getline(in, crit);
        std::getline(in, intervals);
        std::getline(in, distances);
        std::getline(in, values);
        std::vector<double> plot{std::stod(crit.substr(crit.find(' ') + 1))};
        for (double v : Numbers(values)) plot.push_back(v);
        out.push_back(plot);
    }
    return out;
}

// bc_hk.dat's y has QTL at Chr1 23 cM and Chr2 32 cM, z none: grouped, the joint scan
// finds them, and y's effect table keeps them, z's not. The plots (GPU builds, with
// "_show_F_value") show the group's profile for both traits, with the peaks that y keeps
// cut down to the critical value in z's; the CPU-only build writes no plot.
TEST_F(KelsGroups, PeaksKeptByAnotherTraitAreCutInTheTraitsPlots) {
    const std::string report = Report({"-m", kFix + "/interval/bc_hk.map", "-t",
                                       Grouped("interval/bc_hk.dat", "_TraitNumber 2", "_TraitNumber 2 1+2"),
                                       "-pt", "200", "-gs", "0", "-_show_F_value", "1"});
    ASSERT_EQ(Effects(report, 1).size(), 2u) << report;
    EXPECT_TRUE(Effects(report, 2).empty());
#ifdef KELS_CPU_ONLY
    EXPECT_EQ(report.find("_plot_"), std::string::npos);
#else
    const std::vector<std::vector<double>> plots = QtlPlots(report);
    ASSERT_EQ(plots.size(), 2u) << report;
    const std::vector<double>& y = plots[0];
    const std::vector<double>& z = plots[1];
    ASSERT_EQ(y.size(), z.size());
    const double crit = y[0];
    EXPECT_EQ(z[0], crit);
    int cut = 0;
    for (std::size_t k = 1; k < y.size(); ++k) {
        if (y[k] == z[k]) continue;
        ++cut;
        EXPECT_GT(y[k], crit);
        EXPECT_EQ(z[k], crit);
    }
    EXPECT_GT(cut, 1);
    EXPECT_GT(*std::max_element(y.begin() + 1, y.end()), crit);
#endif
}

// Replications in two environments (groups/group_f2_reps.dat): the three blocks are the
// correlations of a dense MINQUE(1) fit (check_group_reps.R: phenotypic -0.5925, genetic
// -0.8689, genotype by environment 0.3060), each covariance kept with its sign.
TEST_F(KelsGroups, CorrelationsWithReplicationsInTwoEnvironments) {
    const std::string report = Report({"-m", kFix + "/select/f2_two_env.map", "-t",
                                       kFix + "/groups/group_f2_reps.dat", "-pt", "0", "-gs", "0"});
    EXPECT_EQ(report.rfind("// Result file of Verdalix\n\n\n"
                           "_Phenomenon_correlation_coefficient:\n"
                           "Phen              w\n"
                           "y        -0.5925\n\n"
                           "_Genetic_effects_correlation_coefficient:\n"
                           "Gene              w\n"
                           "y        -0.8689\n\n"
                           "_Gene_by_Environment_effects_correlation_coefficient:\n"
                           "GE              w\n"
                           "y         0.3060\n\n\n"
                           "_trait 1 y\n",
                           0),
              0u)
        << report;
}

// A group of one trait is that trait: with and without permutations the report is the
// single-trait engine's, word for word (with the jackknife the effects' models have the
// residual as their only random factor, so the variance method changes nothing).
TEST_F(KelsGroups, GroupsOfOneTraitReportAsTheSingleTraitEngine) {
    for (const std::string permutations : {"0", "200"}) {
        SCOPED_TRACE("-pt " + permutations);
        const std::vector<std::string> options{"-pt", permutations, "-gs", "0", "-_show_all_peaks", "1",
                                               "-_output_for_R", "1"};
        std::vector<std::string> single{"-m", kFix + "/interval/bc_hk.map", "-t", kFix + "/interval/bc_hk.dat"};
        std::vector<std::string> grouped{"-m", kFix + "/interval/bc_hk.map", "-t",
                                         Grouped("interval/bc_hk.dat", "_TraitNumber 2", "_TraitNumber 2 1 2")};
        single.insert(single.end(), options.begin(), options.end());
        grouped.insert(grouped.end(), options.begin(), options.end());
        const std::string expected = Report(single);
        EXPECT_EQ(Report(grouped), expected);
    }
}

// Every model without epistasis runs end to end on trait groups, with and without
// permutations: backcross and doubled haploids (additive), RIL in two environments (the
// group's lines those of E1, where both traits are measured), F2 (dominance) and F2 in
// two environments (a second trait made from the first). Each two-trait group writes its
// correlation blocks before its first trait.
struct ModelCase {
    const char* name;
    std::string fixture, from, to;
    bool second_trait = false;
};

class KelsGroupModels : public KelsGroups, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(KelsGroupModels, RunsEndToEnd) {
    const ModelCase& c = GetParam();
    std::string dat = support::ReadAll(kFix + "/interval/" + c.fixture);
    dat.replace(dat.find(c.from), c.from.size(), c.to);
    if (c.second_trait) {
        // "E1 f001 10.004;" gains a second value, -y / 2 plus a spread of its own.
        std::istringstream in(dat);
        std::string out, line;
        int row = 0;
        while (std::getline(in, line)) {
            if (line == "env ind y;") line = "env ind y w;";
            if (line.size() > 3 && line[0] == 'E' && line.back() == ';') {
                std::istringstream cells(line.substr(0, line.size() - 1));
                std::string env, ind;
                double y = 0.0;
                cells >> env >> ind >> y;
                std::ostringstream w;
                w << std::fixed << std::setprecision(3) << -0.5 * y + ((row++ * 37) % 100) / 50.0;
                line = line.substr(0, line.size() - 1) + " " + w.str() + ";";
            }
            out += line + "\n";
        }
        dat = out;
    }
    const fs::path file = dir / c.fixture;
    std::ofstream(file, std::ios::binary) << dat;
    for (const std::string permutations : {"0", "100"}) {
        SCOPED_TRACE(std::string("-pt ") + permutations);
        const std::string report =
            Report({"-m", kFix + "/interval/bc_hk.map", "-t", file.string(), "-pt", permutations, "-gs", "0"});
        EXPECT_EQ(report.rfind("// Result file of Verdalix\n\n\n_Phenomenon_correlation_coefficient:\n", 0), 0u)
            << report;
        EXPECT_NE(report.find("\n_trait 2 "), std::string::npos);
        EXPECT_NE(report.find("_Genetic_effects_correlation_coefficient:\n"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Models, KelsGroupModels,
    ::testing::Values(ModelCase{"backcross", "bc_hk.dat", "_TraitNumber 2", "_TraitNumber 2 1+2"},
                      ModelCase{"doubled_haploids", "dh_hk.dat", "_TraitNumber 2", "_TraitNumber 2 2+1"},
                      ModelCase{"ril_two_environments", "ril_env.dat", "_TraitNumber 2", "_TraitNumber 2 1+2"},
                      ModelCase{"f2", "f2_hk.dat", "_TraitNumber 2", "_TraitNumber 2 1+2"},
                      ModelCase{"f2_two_environments", "f2_env.dat", "_TraitNumber 1", "_TraitNumber 2 1+2", true}),
    support::CaseNames([](const ModelCase& c) { return c.name; }));

// Groups that name no trait of the data set, one trait twice, or that share no line on
// which all their traits have a value are refused with the data file's name.
TEST_F(KelsGroups, FaultyGroupsAreRefusedNamingTheFile) {
    struct Case {
        std::string to, message;
    };
    const std::vector<Case> cases{
        {"_TraitNumber 3 1+1 3", "The trait number 1 stands twice in the group 1+1 in data file!"},
        {"_TraitNumber 3 1+4", "The trait number 4 of the group 1+4 is not a trait from 1 to 3 in data file!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        const std::string dat = Grouped("groups/group_bc.dat", "_TraitNumber 3 1+2 3", c.to);
        const support::KelsRun run = Run({"-m", kFix + "/groups/group_bc.map", "-t", dat});
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.console.find(c.message), std::string::npos) << run.console;
        EXPECT_NE(run.console.find(dat), std::string::npos) << run.console;
    }
    // y1 missing wherever y2 has a value.
    std::string dat = support::ReadAll(kFix + "/groups/group_bc.dat");
    std::istringstream in(dat);
    std::string out, line;
    bool traits = false;
    int row = 0;
    while (std::getline(in, line)) {
        if (traits && line.rfind("i", 0) == 0) {
            std::istringstream cells(line);
            std::string ind, y1, y2, y3;
            cells >> ind >> y1 >> y2 >> y3;
            line = ind + " " + (row % 2 ? "." : y1) + " " + (row % 2 ? y2 : ".") + " " + y3;
            ++row;
        }
        if (line.rfind("Ind ", 0) == 0) traits = true;
        out += line + "\n";
    }
    std::ofstream(dir / "apart.dat", std::ios::binary) << out;
    const support::KelsRun run = Run({"-m", kFix + "/groups/group_bc.map", "-t", (dir / "apart.dat").string()});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.console.find("The trait group \"y1, y2\" has no observation line on which all its traits have a "
                               "value in data file"),
              std::string::npos)
        << run.console;
}

}  // namespace
