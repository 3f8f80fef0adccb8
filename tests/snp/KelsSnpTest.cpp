// Runs the real Kels program with the SNP algorithm: golden reports of a small data
// set (genotype/phenotype pair and native data file, with and without permutations;
// individual genotypic values, the prediction list and the residual section), what
// those tables mean checked against the effects, genotypes and trait values, and the
// bundled examples (inbred lines, F2 lines, two environments), whose planted QTL the
// report must find.
#include <gtest/gtest.h>

#include "support/GoldenFamily.h"
#include "support/CaseName.h"
#include "support/GoldenCheck.h"
#include "support/RunKels.h"
#include "support/UnmappedTraits.h"
#include "base/BuildFamily.h"
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');  // parameterised tests: "Test/case"
        dir = fs::temp_directory_path() / ("kels-snp-" + std::to_string(::getpid()) + "-" + name);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs Kels in the test folder (its configuration file goes there); returns the
    // report without its closing time line, after checking that line's form.
    std::string Report(const std::vector<std::string>& args) {
        const support::KelsRun run = support::RunKels(dir, args);
        EXPECT_EQ(run.status, 0) << run.console;
        EXPECT_TRUE(run.time_line) << run.report;
        return run.report;
    }
};

const std::string kFix = KELS_FIXTURES;

// The GPU builds impute missing genotypes when they read them and the CPU-only build
// does not, so a report that shows the F of SNPs with missing genotypes has one golden
// file per build family; so do the individual values (the GPU builds value every
// observation line, add the prediction list and write a tab after a row's name).
using support::kGoldenFamily;

// The reference checks of the golden reports (support/GoldenCheck.h), against the
// reference files that the fixtures' check_*.R scripts write.
support::ReferenceCheck SnpCheck(const std::string& reference, const std::vector<support::Rule>& rules,
                                 int environments = 1) {
    return support::CheckAgainst(kFix + "/" + reference, kGoldenFamily, rules, support::SnpShares(environments));
}

// The estimates of a model of one environment tested by the Gibbs sampler, of its QTL
// and, with pairs, of its pairs.
std::vector<support::Rule> GibbsRules(bool pairs = false) {
    std::vector<std::pair<std::string, std::vector<std::string>>> tables{{"_1D_effect", {"SNPID"}}};
    if (pairs) tables.push_back({"_2D_effect", {"SNPID_i", "SNPID_j"}});
    return support::SnpEstimateRules(support::kGibbsEffect, support::kGibbsSe, support::kGibbsEffect, tables);
}

template <class... Lists>
std::vector<support::Rule> Join(const Lists&... lists) {
    std::vector<support::Rule> all;
    (all.insert(all.end(), lists.begin(), lists.end()), ...);
    return all;
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Genotype symbols of a genotype file: by SNP name, by individual name (both upper case).
std::map<std::string, std::map<std::string, std::string>> ReadGenotypes(const std::string& path) {
    std::istringstream in(Read(path));
    std::map<std::string, std::map<std::string, std::string>> geno;
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) {
        const auto w = Words(line);
        if (w.empty()) continue;
        if (w[0] == "#MK") {
            names.assign(w.begin() + 1, w.end());
            continue;
        }
        for (std::size_t i = 1; i < w.size() && i <= names.size(); ++i) geno[Upper(w[0])][Upper(names[i - 1])] = w[i];
    }
    return geno;
}

// The observation lines of a phenotype file without environments: name and values.
std::vector<std::vector<std::string>> ReadTraitLines(const std::string& path) {
    const std::string text = Read(path);
    const auto from = text.find("*TraitBegin*") + 12;
    std::istringstream in(text.substr(from, text.find("*TraitEnd*") - from));
    std::vector<std::vector<std::string>> lines;
    for (std::string record; std::getline(in, record, ';');)
        if (auto w = Words(record); !w.empty()) lines.push_back(w);
    lines.erase(lines.begin());  // the trait names
    return lines;
}

// One trait's tables of a report with the whole ranked list.
struct TraitTables {
    std::vector<std::string> qtl_snps;                     // SNPID of each "_1D_effect" row
    std::vector<double> p1, p2;                            // total, then the QTL shares
    std::vector<std::pair<std::string, std::vector<double>>> ranked;  // name, total, shares
    std::vector<std::pair<std::string, double>> predicted;
    std::vector<std::vector<std::pair<std::string, std::string>>> residuals;  // full, then per QTL
};

std::vector<double> Numbers(const std::vector<std::string>& w) {
    std::vector<double> v;
    for (std::size_t i = 1; i < w.size(); ++i) v.push_back(std::stod(w[i]));
    return v;
}

std::vector<TraitTables> ParseTables(const std::string& report) {
    std::vector<TraitTables> traits;
    std::istringstream in(report);
    enum { kNone, kEffects, kRanked, kPredicted, kResiduals } part = kNone;
    TraitTables* res = nullptr;  // trait of the residual table being read
    for (std::string line; std::getline(in, line);) {
        const auto w = Words(line);
        if (line.rfind("_trait ", 0) == 0) traits.emplace_back();
        if (line.rfind("_trait_", 0) == 0) res = &traits.at(std::stoi(line.substr(7)) - 1);
        if (line.rfind("_conditioned_on_QTL_", 0) == 0) res = &traits.at(std::stoi(line.substr(line.rfind('_') + 1)) - 1);
        if (line.rfind("_trait_", 0) == 0 || line.rfind("_conditioned_on_QTL_", 0) == 0) {
            res->residuals.emplace_back();
            part = kResiduals;
            continue;
        }
        if (line == "_1D_effect") part = kEffects;
        else if (line == "_individual_genotype_value") part = kRanked;
        else if (line == "_prediction_genotype_values:") part = kPredicted;
        else if (w.empty() || (line[0] == '_' && part != kRanked)) part = kNone;
        if (w.empty() || line[0] == '_' || w[0] == "QTL" || w[0] == "Entry" || w[0] == "#PN") continue;
        TraitTables& t = traits.back();
        if (part == kEffects) t.qtl_snps.push_back(Upper(w[1]));
        if (part == kRanked && w[0] == "P1") t.p1 = Numbers(w);
        else if (part == kRanked && w[0] == "P2") t.p2 = Numbers(w);
        else if (part == kRanked) t.ranked.emplace_back(w[0], Numbers(w));
        if (part == kPredicted) t.predicted.emplace_back(w[0], std::stod(w[1]));
        if (part == kResiduals) res->residuals.back().emplace_back(w[0], w[1]);
    }
    return traits;
}

// What the individual and residual tables mean: the ranked list ascends and holds one
// row per individual; a row's total is the sum of its QTL shares; an individual with
// P1's (P2's) symbol at every QTL has the P1 (P2) row; the prediction list gives every
// observation line its individual's value; a residual is the line's trait value less
// the individual's value (conditioned: less the QTL's share), "." without a value.
void CheckIndividualTables(const std::string& report, const std::string& gno, const std::string& pno) {
    const auto geno = ReadGenotypes(gno);
    const auto lines = ReadTraitLines(pno);
    const auto traits = ParseTables(report);
    ASSERT_FALSE(traits.empty()) << report;
    for (std::size_t t = 0; t < traits.size(); ++t) {
        SCOPED_TRACE("trait " + std::to_string(t + 1));
        const TraitTables& tab = traits[t];
        const std::size_t J = tab.qtl_snps.size();
        ASSERT_GT(J, 0u);
        ASSERT_EQ(tab.p1.size(), J + 1);
        ASSERT_EQ(tab.p2.size(), J + 1);
        std::map<std::string, std::vector<double>> value;
        int p1_like = 0, p2_like = 0;
        for (std::size_t k = 0; k < tab.ranked.size(); ++k) {
            const auto& [name, v] = tab.ranked[k];
            ASSERT_EQ(v.size(), J + 1) << name;
            EXPECT_TRUE(value.emplace(Upper(name), v).second) << name << " shown twice";
            if (k > 0) { EXPECT_LE(tab.ranked[k - 1].second[0], v[0]) << name; }
            double sum = 0;
            for (std::size_t j = 1; j <= J; ++j) sum += v[j];
            EXPECT_NEAR(v[0], sum, 1e-4 * J) << name;
            bool all_p1 = true, all_p2 = true;
            for (const auto& snp : tab.qtl_snps) {
                const std::string& g = geno.at(snp).at(Upper(name));
                all_p1 = all_p1 && g == "A";
                all_p2 = all_p2 && g == "B";
            }
            if (all_p1) {
                EXPECT_EQ(v, tab.p1) << name << " has the P1 genotype at every QTL";
                ++p1_like;
            }
            if (all_p2) {
                EXPECT_EQ(v, tab.p2) << name << " has the P2 genotype at every QTL";
                ++p2_like;
            }
        }
        EXPECT_GT(p1_like, 0);
        EXPECT_GT(p2_like, 0);
#ifndef KELS_CPU_ONLY
        ASSERT_EQ(tab.predicted.size(), lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(Upper(tab.predicted[i].first), Upper(lines[i][0]));
            EXPECT_EQ(tab.predicted[i].second, value.at(Upper(lines[i][0]))[0]) << lines[i][0];
        }
#else
        EXPECT_TRUE(tab.predicted.empty());
#endif
        ASSERT_EQ(tab.residuals.size(), J + 1);
        for (std::size_t r = 0; r <= J; ++r) {
            ASSERT_EQ(tab.residuals[r].size(), lines.size()) << "residual table " << r;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const auto& [name, cell] = tab.residuals[r][i];
                EXPECT_EQ(Upper(name), Upper(lines[i][0]));
                const std::string& y = lines[i].at(t + 1);
                if (y == ".") {
                    EXPECT_EQ(cell, ".") << name;
                    continue;
                }
                // both printed with four decimals
                EXPECT_NEAR(std::stod(cell), std::stod(y) - value.at(Upper(name))[r], 1.5e-4) << name << " table " << r;
            }
        }
    }
}

}  // namespace

TEST_F(KelsSnp, PairWithoutPermutationsMatchesTheGoldenReport) {
    support::ExpectGolden(Report({"-at", "1", "-me", "0", "-st", "1", "-g", kFix + "/snp_tiny.gno", "-p",
                                  kFix + "/snp_tiny.pno", "-pt", "0"}),
                          kFix + "/snp_tiny_pt0.pre", SnpCheck("snp_tiny_ref.tsv", GibbsRules()));
}

TEST_F(KelsSnp, NativeDataFileGivesTheSameReport) {
    support::ExpectGolden(Report({"-at", "1", "-me", "0", "-st", "0", "-t", kFix + "/snp_tiny.dat", "-pt", "0"}),
                          kFix + "/snp_tiny_pt0.pre", SnpCheck("snp_tiny_ref.tsv", GibbsRules()));
}

TEST_F(KelsSnp, PairWithPermutationsPlotsAndAllPeaksMatchesTheGoldenReport) {
    support::ExpectGolden(Report({"-at", "1", "-me", "0", "-st", "1", "-g", kFix + "/snp_tiny.gno", "-p",
                                  kFix + "/snp_tiny.pno", "-pt", "100", "-sp", "yes", "-_show_F_value", "yes", "-oc",
                                  "no"}),
                          kFix + "/snp_tiny_pt100_plots." + kGoldenFamily + ".pre",
                          SnpCheck("snp_tiny_ref.tsv", Join(GibbsRules(), support::SnpScanRules({1}, true))));
}

TEST_F(KelsSnp, PermutationCountsTheRunCannotUseEndItWithAMessage) {
    const struct {
        const char* count;
        const char* message;
    } cases[] = {
        {"1", "set \"_Permutation_times\" to at least 2"},
        // Refused before the scan allocates: 2147483647 x 30 SNPs' F values alone are 480 GB.
        {"2147483647", "The 1D scan with 2147483647 permutations of 60 observations and 30 SNPs needs "},
    };
    // On one thread, and on several, where the permutation draws may be made while the
    // genotype file is read (a count whose draws would take much memory is left to its turn).
    for (const auto& c : cases)
        for (const char* threads : {"1", "3"}) {
            std::string cmd = "cd '" + dir.string() + "' && OMP_NUM_THREADS=" + threads + " '" KELS_BINARY
                              "' -wf no -c run.cfg -o '" + (dir / "out.pre").string() + "' -at 1 -me 0 -st 1 -g '" +
                              kFix + "/snp_tiny.gno' -p '" + kFix + "/snp_tiny.pno' -pt " + c.count +
                              " >stdout.txt 2>&1";
            std::ofstream(dir / "run.cfg");
            const int raw = std::system(cmd.c_str());
            EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 255) << c.count << " " << threads;
            EXPECT_NE(Read(dir / "stdout.txt").find(c.message), std::string::npos) << Read(dir / "stdout.txt");
        }
}

TEST_F(KelsSnp, TooFewLinesForTheJackknifeAreNamedBeforeTheScan) {
    // Three observed lines are too few for the jackknife test of the trait's effects: the
    // trait is named with the lines its tests need, and a data set without another trait
    // is refused before the scan.
    std::string pno = Read(kFix + "/snp_tiny.pno");
    for (int i = 4; i <= 60; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "i%02d ", i);
        const auto at = pno.find(std::string("\n") + name);
        ASSERT_NE(at, std::string::npos) << name;
        const auto end = pno.find(';', at);
        pno.replace(at + 5, end - at - 5, ".");
    }
    std::ofstream(dir / "few.pno") << pno;
    std::ofstream(dir / "run.cfg");
    const std::string cmd = "cd '" + dir.string() + "' && '" KELS_BINARY "' -wf no -c run.cfg -o '" +
                            (dir / "out.pre").string() + "' -at 1 -me 0 -pt 0 -gs 0 -st 1 -g '" + kFix +
                            "/snp_tiny.gno' -p few.pno >stdout.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 255);
    const std::string out = Read(dir / "stdout.txt");
    const std::string tail = "Trait \"yield\": too few observations (3; its tests need at least 5): not mapped\n\nNo "
                             "trait of the data set can be mapped: each is named above with the reason!\n";
    ASSERT_GE(out.size(), tail.size()) << out;
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

// With epistasis (the default) the SNP algorithm runs the two-dimensional scan after
// the one-dimensional one and finds the planted additive-by-additive pair c1_10 x c2_06
// of tests/fixtures/snp_epistasis/planted (the console names the pairs after the
// merge), with and without permutations.
TEST_F(KelsSnp, EpistasisFindsThePlantedPair) {
    const struct {
        const char* permutations;
        const char* pairs;
    } cases[] = {
        // the false-discovery-rate threshold also passes a pair of the QTL's neighbours
        {"0", "Epistatic pairs of trait y: 1-4 x 1-7, 1-10 x 2-6\n"},
        {"100", "Epistatic pairs of trait y: 1-10 x 2-6\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.permutations) + " permutations");
        const std::string report = Report({"-at", "1", "-st", "1", "-g", kFix + "/snp_epistasis/planted.gno", "-p",
                                           kFix + "/snp_epistasis/planted.pno", "-pt", c.permutations});
        const std::string out = Read(dir / "stdout.txt");
        for (const char* line : {"1D genome scan complete!", "2D genome scan for epistasis ......", c.pairs,
                                 "2D genome scan complete!"})
            EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
        EXPECT_NE(report.find("1-4       C1_04"), std::string::npos) << report;
    }
}

// The complete report with a pair: variance components with the pair's share, the
// "_2D_effect" and "_2D_heritability" sections, the pair plots, "_all_peaks_2D" and
// the superior lines over the QTL and the pair's SNPs. The joint selection drops the
// pair's SNPs as QTL (they have no main effect).
TEST_F(KelsSnp, EpistasisReportMatchesTheGoldenReport) {
    support::ExpectGolden(Report({"-at", "1", "-st", "1", "-g", kFix + "/snp_epistasis/planted.gno", "-p",
                                  kFix + "/snp_epistasis/planted.pno", "-pt", "100", "-_show_F_value", "yes", "-sp",
                                  "yes", "-oc", "no"}),
                          kFix + "/snp_epistasis/planted_pt100.pre",
                          SnpCheck("snp_epistasis/planted_ref.tsv",
                                   Join(GibbsRules(true), support::SnpScanRules({1, 2}, true))));
}

// F2 lines with epistasis (tests/fixtures/snp_epistasis/dd_pair): the dominance
// epistasis engine with its default high-order terms finds the planted
// dominance-by-dominance pair c1_09 x c2_06 and reports its four pair terms, with the
// QTL's additive and dominance effects. The dominance coding differs between the build
// families, and so do the pair scan's F values: one golden file per family.
TEST_F(KelsSnp, DominanceEpistasisReportMatchesTheGoldenReport) {
    const std::string report = Report({"-at", "1", "-st", "1", "-g", kFix + "/snp_epistasis/dd_pair.gno", "-p",
                                       kFix + "/snp_epistasis/dd_pair.pno", "-pt", "100", "-sp", "yes", "-oc", "no"});
    const std::string out = Read(dir / "stdout.txt");
    EXPECT_NE(out.find("Epistatic pairs of trait y: 1-9 x 2-6\n"), std::string::npos) << out;
    support::ExpectGolden(report, kFix + "/snp_epistasis/dd_pair." + kGoldenFamily + ".pre",
                          SnpCheck("snp_epistasis/dd_pair_ref.tsv",
                                   Join(GibbsRules(true), support::SnpScanRules({1, 2}, false))));
}

// The same F2 lines in two environments with the pair's dd effect +1.5 in E1 and -1.5
// in E2 (dd_pair_env.pno): the dominance epistasis engine with environments finds the
// pair, and its "_2D_effect" row has the four terms' cells and each term's cells per
// environment, DDE1 and DDE2 beside R's lm per-environment dd effects (check_dd_pair.R:
// 1.6706 and -1.3120, SE 0.1718) in either coding: 1.6649 and -1.3112 in the CPU-only
// build, 1.7195 and -1.3798 in the GPU builds (how the mixed model splits the effect
// between DD and DDE follows the coding).
TEST_F(KelsSnp, DominanceEpistasisByEnvironment) {
    const std::string report = Report({"-at", "1", "-st", "1", "-g", kFix + "/snp_epistasis/dd_pair.gno", "-p",
                                       kFix + "/snp_epistasis/dd_pair_env.pno", "-pt", "100", "-oc", "no"});
    const std::string out = Read(dir / "stdout.txt");
    EXPECT_NE(out.find("Epistatic pairs of trait y: 1-9 x 2-6\n"), std::string::npos) << out;
    std::istringstream in(report.substr(report.find("_2D_effect")));
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    const std::vector<std::string> head = Words(line);
    std::getline(in, line);
    const std::vector<std::string> row = Words(line);
    // 4 SNP cells, 4 terms x 3, then 4 terms x 2 environments x 3.
    ASSERT_EQ(head.size(), 40u) << report;
    ASSERT_EQ(row.size(), 40u) << report;
    EXPECT_EQ(head[34], "DDE1");
    EXPECT_EQ(head[37], "DDE2");
    EXPECT_EQ(row[0], "1-9");
    EXPECT_EQ(row[2], "2-6");
    EXPECT_NEAR(std::stod(row[34]), 1.6706, 0.1) << line;
    EXPECT_NEAR(std::stod(row[37]), -1.3120, 0.1) << line;
    // The jackknife's standard errors match lm's in the CPU-only build's dominance coding
    // (0.5 / -0.5); with the GPU builds' 1 / 0 coding they come out at about half.
    if (kGoldenFamily == "cpu")
        for (int se : {35, 38}) EXPECT_NEAR(std::stod(row[se]), 0.1718, 0.02) << line;
}

namespace {

// One row of a "_1D_effect" table: trait (from 1), chromosome, SNP within the chromosome,
// and the row's cells by the header's effect names ("A", "D", "AE1", ...): a number,
// or "---" for an effect that is not significant.
struct EffectRow {
    int trait, chr, snp;
    std::map<std::string, std::string> cells;
};

std::vector<EffectRow> EffectRows(const std::string& report) {
    std::vector<EffectRow> rows;
    std::istringstream in(report);
    std::string line;
    int trait = 0;
    std::vector<std::string> header;  // effect names of the table being read
    bool in_effects = false;
    const std::regex qtl(R"(([0-9]+)-([0-9]+))");
    while (std::getline(in, line)) {
        if (line.rfind("_trait ", 0) == 0) ++trait;
        if (line == "_1D_effect") {
            in_effects = true;
            header.clear();
            continue;
        }
        if (line.empty()) in_effects = false;
        if (!in_effects) continue;
        const std::vector<std::string> words = Words(line);
        if (header.empty()) {  // QTL SNPID then (effect, SE, P-Value) per effect
            for (std::size_t k = 2; k < words.size(); k += 3) header.push_back(words[k]);
            continue;
        }
        std::smatch m;
        EXPECT_TRUE(words.size() == 2 + 3 * header.size() && std::regex_match(words[0], m, qtl)) << line;
        if (words.size() != 2 + 3 * header.size() || !std::regex_match(words[0], m, qtl)) continue;
        EffectRow row{trait, std::stoi(m[1]), std::stoi(m[2]), {}};
        for (std::size_t e = 0; e < header.size(); ++e) row.cells[header[e]] = words[2 + 3 * e];
        rows.push_back(row);
    }
    return rows;
}

// One row of a "_2D_effect" table: trait (from 1), the two SNPs (chromosome, SNP within
// the chromosome) and the AA cell.
struct PairRow {
    int trait, chr1, snp1, chr2, snp2;
    std::string aa;
};

std::vector<PairRow> PairRows(const std::string& report) {
    std::vector<PairRow> rows;
    std::istringstream in(report);
    std::string line;
    int trait = 0;
    bool in_pairs = false, header = false;
    const std::regex locus(R"(([0-9]+)-([0-9]+))");
    while (std::getline(in, line)) {
        if (line.rfind("_trait ", 0) == 0) ++trait;
        if (line == "_2D_effect") {
            in_pairs = header = true;
            continue;
        }
        if (line.empty()) in_pairs = false;
        if (!in_pairs) continue;
        if (header) {  // QTL_i SNPID_i QTL_j SNPID_j AA SE P-Value
            header = false;
            continue;
        }
        const std::vector<std::string> words = Words(line);
        std::smatch a, b;
        const bool ok = words.size() == 7 && std::regex_match(words[0], a, locus) && std::regex_match(words[2], b, locus);
        EXPECT_TRUE(ok) << line;
        if (ok) rows.push_back({trait, std::stoi(a[1]), std::stoi(a[2]), std::stoi(b[1]), std::stoi(b[2]), words[4]});
    }
    return rows;
}

// A bundled example and the QTL and additive-by-additive pairs its generator
// (examples/snp/make_example.py) planted: trait, chromosome, SNP within the chromosome
// and the planted effects by report column; the pairs' two SNPs and aa effect. An
// example with pairs is mapped with epistasis and a few permutations.
struct PlantedQtl {
    int trait, chr, snp;
    std::map<std::string, double> effects;
};
struct PlantedPair {
    int trait, chr1, snp1, chr2, snp2;
    double aa;
};
struct ExampleCase {
    std::string name;  // folder under examples/
    std::vector<PlantedQtl> planted;
    std::vector<PlantedPair> pairs{};
};

void PrintTo(const ExampleCase& c, std::ostream* os) { *os << c.name; }

class KelsSnpExample : public KelsSnp, public ::testing::WithParamInterface<ExampleCase> {};

}  // namespace

// Every planted QTL is reported within five SNPs on its chromosome; each effect column of
// its row shows the planted effect's sign and size (within 0.25), an effect not planted is
// "---" or smaller than 0.25; nothing else is reported. So is every planted pair, both
// SNPs within five SNPs, in either order, with its aa effect's sign and size.
TEST_P(KelsSnpExample, FindsItsPlantedQtl) {
    const ExampleCase& c = GetParam();
    const std::string ex = KELS_EXAMPLES "/" + c.name;
    std::vector<std::string> args{"-at", "1", "-st", "1", "-g", ex + "/example.gno", "-p", ex + "/example.pno"};
    if (c.pairs.empty()) {
        args.insert(args.end(), {"-me", "0"});
    } else {
        // The pair scan of 2000 SNPs: few permutations keep the test short.
        args.insert(args.end(), {"-me", "1", "-pt", "20"});
    }
    const std::string report = Report(args);
    const std::vector<PairRow> pairs = PairRows(report);
    ASSERT_EQ(pairs.size(), c.pairs.size()) << report;
    for (const PlantedPair& p : c.pairs) {
        auto near = [](int chr, int snp, int want_chr, int want_snp) {
            return chr == want_chr && std::abs(snp - want_snp) <= 5;
        };
        auto row = std::find_if(pairs.begin(), pairs.end(), [&](const PairRow& f) {
            return f.trait == p.trait && ((near(f.chr1, f.snp1, p.chr1, p.snp1) && near(f.chr2, f.snp2, p.chr2, p.snp2)) ||
                                          (near(f.chr1, f.snp1, p.chr2, p.snp2) && near(f.chr2, f.snp2, p.chr1, p.snp1)));
        });
        ASSERT_NE(row, pairs.end()) << "trait " << p.trait << " pair " << p.chr1 << "-" << p.snp1 << " x " << p.chr2
                                    << "-" << p.snp2 << "\n" << report;
        ASSERT_NE(row->aa, "---") << report;
        EXPECT_NEAR(std::stod(row->aa), p.aa, 0.25) << report;
        EXPECT_GT(std::stod(row->aa) * p.aa, 0.0) << report;
    }
    const std::vector<EffectRow> found = EffectRows(report);
    ASSERT_EQ(found.size(), c.planted.size()) << report;
    for (const PlantedQtl& p : c.planted) {
        auto row = std::find_if(found.begin(), found.end(), [&](const EffectRow& f) {
            return f.trait == p.trait && f.chr == p.chr && std::abs(f.snp - p.snp) <= 5;
        });
        ASSERT_NE(row, found.end()) << "trait " << p.trait << " QTL " << p.chr << "-" << p.snp << "\n" << report;
        // A QTL's main and by-environment effects share a degree of freedom (the main
        // column is the sum of the by-environment ones), so each alone has a wide standard
        // error: a planted by-environment effect may print "---", but not all of a QTL's.
        int by_env_planted = 0, by_env_shown = 0;
        for (const auto& [column, cell] : row->cells) {
            const auto at = p.effects.find(column);
            const double planted = at == p.effects.end() ? 0.0 : at->second;
            SCOPED_TRACE("trait " + std::to_string(p.trait) + " QTL " + std::to_string(p.chr) + "-" +
                         std::to_string(p.snp) + " " + column + " " + cell);
            const bool by_env = column.rfind("AE", 0) == 0 && planted != 0.0;
            by_env_planted += by_env;
            by_env_shown += by_env && cell != "---";
            if (cell == "---") {
                if (!by_env) EXPECT_EQ(planted, 0.0) << report;
                continue;
            }
            const double effect = std::stod(cell);
            EXPECT_NEAR(effect, planted, 0.25) << report;
            if (planted != 0.0) { EXPECT_GT(effect * planted, 0.0) << report; }
        }
        if (by_env_planted > 0) EXPECT_GT(by_env_shown, 0) << report;
        for (const auto& [column, value] : p.effects) EXPECT_EQ(row->cells.count(column), 1u) << column << "\n" << report;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bundled, KelsSnpExample,
    ::testing::Values(
        // Inbred lines, additive QTL and an additive-by-additive pair without main effects.
        ExampleCase{"snp",
                    {{1, 1, 120, {{"A", 1.0}}},
                     {1, 3, 250, {{"A", -0.8}}},
                     {1, 5, 60, {{"A", 0.6}}},
                     {2, 2, 300, {{"A", 0.9}}},
                     {2, 4, 100, {{"A", 0.7}}}},
                    {{2, 1, 300, 4, 250, -0.6}}},
        // F2 lines: additive and dominance effects.
        ExampleCase{"snp_f2",
                    {{1, 1, 60, {{"A", 1.0}, {"D", 0.8}}},
                     {1, 3, 125, {{"A", -0.8}}},
                     {1, 5, 30, {{"A", 0.6}, {"D", -0.7}}},
                     {2, 2, 150, {{"A", 0.9}}},
                     {2, 4, 50, {{"A", 0.5}, {"D", 1.0}}}}},
        // Inbred lines in two environments: main additive QTL and QTL-by-environment
        // effects of opposite signs in E1 and E2.
        ExampleCase{"snp_env",
                    {{1, 1, 60, {{"A", 1.0}}},
                     {1, 3, 125, {{"AE1", 0.8}, {"AE2", -0.8}}},
                     {1, 5, 30, {{"A", -0.6}}},
                     {2, 2, 150, {{"A", 0.9}}},
                     {2, 4, 50, {{"AE1", -0.7}, {"AE2", 0.7}}}}}),
    support::ByName());

// A trait without variation (yield: one value throughout, written with different numbers
// of digits) is named once on the console and in the report and gets no QTL or effects;
// height is mapped as when yield varies.
TEST_F(KelsSnp, TraitWithoutVariationIsNotMapped) {
    const std::string pno = Read(kFix + "/snp_tiny_indiv.pno");
    std::string constant;
    int line = 0;
    std::istringstream in(pno);
    for (std::string row; std::getline(in, row);) {
        static const std::regex observation("^(i\\d+) \\S+ (.*)$");
        if (std::regex_match(row, observation))
            row = std::regex_replace(row, observation, line++ % 2 ? "$1 3 $2" : "$1 3.000 $2");
        constant += row + "\n";
    }
    std::ofstream(dir / "constant.pno", std::ios::binary) << constant;
    const support::KelsRun run = support::RunKels(
        dir, {"-at", "1", "-me", "0", "-st", "1", "-g", kFix + "/snp_tiny.gno", "-p", (dir / "constant.pno").string(),
              "-pt", "0"});
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.console.find("Trait \"yield\": no variation: not mapped\n"), std::string::npos) << run.console;
    EXPECT_NE(run.report.find("_trait 1 yield\n\nno variation: not mapped\n\n_trait 2 height\n\n"), std::string::npos)
        << run.report;
    const std::string mapped = Report({"-at", "1", "-me", "0", "-st", "1", "-g", kFix + "/snp_tiny.gno", "-p",
                                       kFix + "/snp_tiny_indiv.pno", "-pt", "0"});
    const auto height = [](const std::string& r) { return r.substr(r.find("_trait 2 height")); };
    EXPECT_EQ(height(run.report), height(mapped));
}

// Every engine with two traits that cannot be mapped after the first trait of its
// fixture: "gone" without a value and "few" with three, fewer than the five jackknife
// groups its tests need. Each is named once on the console and in the report, gets no
// residual table, and is neither scanned nor estimated: every other trait's block and
// residual tables are those of the run without them.
struct UnmappedCase {
    std::string gno, pno;  // under the fixtures
    std::string epistasis;
};

class KelsSnpUnmapped : public KelsSnp, public ::testing::WithParamInterface<UnmappedCase> {};

TEST_P(KelsSnpUnmapped, OtherTraitsAreMappedAsWithoutThem) {
    const UnmappedCase& c = GetParam();
    std::ofstream(dir / "with.pno", std::ios::binary) << support::WithUnmappedTraits(Read(kFix + "/" + c.pno));
    const auto args = [&](const std::string& pno) {
        return std::vector<std::string>{"-at", "1", "-me", c.epistasis, "-pt", "0", "-gs", "0", "-or", "1",
                                        "-_show_all_peaks", "1", "-st", "1", "-g", kFix + "/" + c.gno, "-p", pno};
    };
    const support::KelsRun with = support::RunKels(dir, args((dir / "with.pno").string()));
    ASSERT_EQ(with.status, 0) << with.console;
    const std::string few = "too few observations (3; its tests need at least 5): not mapped\n";
    EXPECT_NE(with.console.find("Trait \"gone\": no observation: not mapped\n\nTrait \"few\": " + few),
              std::string::npos)
        << with.console;
    EXPECT_EQ(with.console.find("of trait gone"), std::string::npos) << with.console;
    // The two blocks hold their reasons alone.
    EXPECT_EQ(support::TraitBlock(with.report, "gone"), "\nno observation: not mapped\n") << with.report;
    EXPECT_EQ(support::TraitBlock(with.report, "few"), "\n" + few) << with.report;
    EXPECT_NE(with.report.find("\n_trait_2\tgone\n\n\n_trait_3\tfew\n\n\n"), std::string::npos);

    const std::string without = Report(args(kFix + "/" + c.pno));
    for (const std::string& trait : support::TraitNames(without)) {
        EXPECT_EQ(support::TraitBlock(with.report, trait), support::TraitBlock(without, trait)) << trait;
        EXPECT_EQ(support::ResidualTables(with.report, trait), support::ResidualTables(without, trait)) << trait;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Engines, KelsSnpUnmapped,
    ::testing::Values(UnmappedCase{"snp_tiny.gno", "snp_tiny_indiv.pno", "0"},                          // MCIM_S
                      UnmappedCase{"snp_models/f2.gno", "snp_models/f2.pno", "0"},                      // MCIM_S_D
                      UnmappedCase{"snp_models/hom_env.gno", "snp_models/hom_env.pno", "0"},            // MCIM_S_E
                      UnmappedCase{"snp_models/f2_env.gno", "snp_models/f2_env.pno", "0"},              // MCIM_S_DE
                      UnmappedCase{"snp_epistasis/planted.gno", "snp_epistasis/planted.pno", "1"},      // MCIM_S_I
                      UnmappedCase{"snp_epistasis_env/planted.gno", "snp_epistasis_env/planted.pno", "1"},  // _IE
                      UnmappedCase{"snp_epistasis/dd_pair.gno", "snp_epistasis/dd_pair.pno", "1"},      // MCIM_S_DI
                      UnmappedCase{"snp_epistasis/dd_pair.gno", "snp_epistasis/dd_pair_env.pno", "1"},  // MCIM_S_DIE
                      UnmappedCase{"snp_triplets/planted.gno", "snp_triplets/planted.pno", "1"},        // MCIM_S_T
                      UnmappedCase{"snp_epistasis_env/planted.gno", "snp_epistasis_env/planted_triplet.pno",
                                   "1"}),                                                               // MCIM_S_TE
    support::CaseNames([](const UnmappedCase& c) { return support::Spelled(c.pno); }));

// A chromosome without a genotype call (Chr2 of snp_tiny untyped) is named once on the
// console and left out of the scan: the report is that of the data set without it, with
// and without epistasis (the pair and triplet scans test its SNPs on no observation).
TEST_F(KelsSnp, ChromosomeWithoutGenotypesIsNamedAndLeftOut) {
    std::istringstream gno(Read(kFix + "/snp_tiny.gno"));
    std::string untyped, without;
    for (std::string line; std::getline(gno, line);) {
        const bool chr2 = line.rfind("k2_", 0) == 0;
        untyped += (chr2 ? std::regex_replace(line, std::regex(" [AB]"), " .") : line) + "\n";
        if (!chr2) without += line + "\n";
    }
    std::ofstream(dir / "untyped.gno", std::ios::binary) << untyped;
    std::ofstream(dir / "without.gno", std::ios::binary) << without;
    std::ofstream(dir / "without.pno", std::ios::binary) << std::regex_replace(
        Read(kFix + "/snp_tiny_indiv.pno"), std::regex("_Chromosomes 2 Chr1 Chr2\n_TotalMarker 30 15 15\n"),
        "_Chromosomes 1 Chr1\n_TotalMarker 15 15\n");
    for (const char* epistasis : {"0", "1"}) {
        const auto args = [&](const std::string& gno, const std::string& pno) {
            return std::vector<std::string>{"-at", "1", "-me", epistasis, "-pt", "0", "-_show_all_peaks", "1",
                                            "-st", "1", "-g", gno, "-p", pno};
        };
        const support::KelsRun run =
            support::RunKels(dir, args((dir / "untyped.gno").string(), kFix + "/snp_tiny_indiv.pno"));
        ASSERT_EQ(run.status, 0) << run.console;
        EXPECT_NE(run.console.find("Chromosome \"Chr2\": no genotype at any marker: not scanned\n"),
                  std::string::npos)
            << run.console;
        EXPECT_EQ(run.report, Report(args((dir / "without.gno").string(), (dir / "without.pno").string())))
            << epistasis;
    }
}

// Two traits with a missing value each, one line observed twice, missing genotypes at
// two QTL: the whole ranked list of individual values with the parental rows, the
// prediction list (GPU builds), and the residual tables after the configuration section
// (fixed notation, four decimals, left-aligned).
TEST_F(KelsSnp, IndividualValuesPredictionListAndResidualsMatchTheGoldenReport) {
    const std::string report = Report({"-at", "1", "-me", "0", "-st", "1", "-g", kFix + "/snp_tiny.gno", "-p",
                                       kFix + "/snp_tiny_indiv.pno", "-pt", "0", "-or", "1"});
    support::ExpectGolden(report, kFix + "/snp_tiny_indiv." + kGoldenFamily + ".pre",
                          SnpCheck("snp_tiny_indiv_ref.tsv", GibbsRules()));
    CheckIndividualTables(report, kFix + "/snp_tiny.gno", kFix + "/snp_tiny_indiv.pno");
}

// The same data as a native data file with the fraction 0.29: the highest and lowest
// "_for_28%" tables with the larger and the smaller parent, and the residuals without
// the configuration section (general notation, right-aligned).
TEST_F(KelsSnp, FractionOfIndividualsAndPlainResidualsMatchTheGoldenReport) {
    support::ExpectGolden(Report({"-at", "1", "-me", "0", "-st", "0", "-t", kFix + "/snp_tiny_indiv.dat", "-pt", "0",
                                  "-or", "1", "-oc", "no"}),
                          kFix + "/snp_tiny_indiv_dat." + kGoldenFamily + ".pre",
                          SnpCheck("snp_tiny_indiv_dat_ref.tsv", GibbsRules()));
}

// A copy of a phenotype file of the snp_models fixtures (120 lines) in the test folder
// that asks for the individual values with the given fraction and for the prediction
// list; returns its path.
std::string AskForIndividuals(const fs::path& dir, const std::string& name, const std::string& ratio) {
    std::string pno = Read(kFix + "/snp_models/" + name + ".pno");
    const auto at = pno.find("_Genotypes 120\n");
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) pno.replace(at, 15, "_Genotypes 120 " + ratio + "\n_Prediction yes\n");
    std::ofstream(dir / (name + ".pno")) << pno;
    return (dir / (name + ".pno")).string();
}

// F2 lines with a dominance QTL and a QTL on the sex chromosome X, the whole ranked
// list and the prediction list asked for: the parental rows still equal the individuals
// with that parent's genotype at both QTL.
TEST_F(KelsSnp, ParentalRowsOfDominanceAndSexChromosomeQtlEqualTheirIndividuals) {
    const std::string gno = kFix + "/snp_models/f2.gno", pno = AskForIndividuals(dir, "f2", "1");
    const std::string report =
        Report({"-at", "1", "-me", "0", "-st", "1", "-g", gno, "-p", pno, "-pt", "0", "-or", "1"});
    CheckIndividualTables(report, gno, pno);
}

// F2 lines in two environments with the fraction 0.05: the general block (both parents
// total 0, so both tables show P2), one block per environment with its mean, G+GE values
// and 6 rows (from the general count of 120 individuals), the prediction list
// environment by environment (GPU builds), and the residual tables with the
// environment column.
TEST_F(KelsSnp, EnvironmentBlocksAndResidualsWithEnvironmentsMatchTheGoldenReport) {
    const std::string pno = AskForIndividuals(dir, "f2_env", "0.05");
    support::ExpectGolden(Report({"-at", "1", "-me", "0", "-st", "1", "-g", kFix + "/snp_models/f2_env.gno", "-p", pno,
                                  "-pt", "200", "-or", "1"}),
                          kFix + "/snp_models/golden/f2_env_indiv." + kGoldenFamily + ".pre",
                          SnpCheck("snp_models/f2_env_ref.tsv",
                                   support::SnpEstimateRules(support::kGibbsEffect, support::kGibbsSe,
                                                             support::kGibbsMeanWithEnvironments),
                                   2));
}
