// The input fuzz test: mutants of the fixtures of every reader of Kels and filter and of
// every engine of Kels, each run by the program's own entry in a child process under a
// timeout. A mutant fails the test when its run ends by a signal (a crash, or no end
// within the timeout), shows a sanitizer report, ends with an exit status the program
// never gives, changes one of its input files, prints a bare std::bad_alloc or a line
// longer than any message should be (an input text shown uncut), or ends with success
// although its edit must be refused. Each case's unmutated input must be accepted, and
// an engine's case must reach that engine (its report holds the engine's tables).
//
// At the end each case's line tells its mutants, how many of them the program accepted
// and the time they took.
//
//   fuzz_inputs [--mutants N] [--seed S] [--jobs J] [--timeout SECONDS] [--case NAME[,NAME...]]
//               [--only INDEX] [--work DIR] [--fixtures DIR]
//
// Mutant INDEX of a run is made from the seed and INDEX alone: `--seed S --only INDEX`
// makes and runs it again, and leaves its files in DIR/slot0 (mutants are dealt to the
// cases in turn, so an index names the same mutant only while the list of cases stays).
// The files of every failed mutant are kept in DIR/failures.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "driver/Driver.h"
#include "fuzz/Mutator.h"
#ifdef KELS_FUZZ_FILTER
#include "filter/Filter.h"
#endif

// Under the sanitizers a report ends the child with this status, and one allocation
// larger than any tiny input can need is a report too (a count sized memory the file
// does not hold). Freed memory waits in a quarantine of 64 MB rather than 256: every
// fork copies the page tables of the runner's quarantine, which its own texts of every
// mutant would fill, and a run on a tiny input frees far less than that between a
// free and a use after it.
constexpr int kSanitizerStatus = 86;
extern "C" const char* __asan_default_options() {
    return "exitcode=86:allocator_may_return_null=0:max_allocation_size_mb=3072:detect_leaks=0:"
           "quarantine_size_mb=64";
}
extern "C" const char* __ubsan_default_options() { return "exitcode=86:print_stacktrace=1:halt_on_error=1"; }

namespace fs = std::filesystem;

namespace {

enum class Program { kels, filter };

struct InputFile {
    std::string name;     // in the run's folder
    std::string fixture;  // a file below the fixtures folder, or "@case/file": an output of that case's first run
    std::vector<RefusalRule> rules;
    bool rewritten = false;  // the program writes it back (Kels's configuration file)
    // What a user does to the fixture before the run: the first `from` in it replaced by
    // `to` (filter's suggested population line confirmed, a triplet request changed).
    struct Change {
        std::string from, to;
    };
    std::optional<Change> prepare;
    std::string text;  // the unmutated text
};

struct Case {
    std::string name;
    Program program;
    std::vector<std::string> args;
    std::vector<InputFile> files;
    // A console text that also shows the input was accepted (a run that goes on past the
    // readers to a step not built yet).
    std::string accepted_text;
    // Texts the report of the unmutated input holds: the engine the case is there for ran
    // to its effects ("_2D_effect": a pair was found and estimated).
    std::vector<std::string> reaches;
    // The share of mutants (percent) made by edits that keep the layout (mutate_values):
    // the engine cases' mutants are meant to reach the analysis.
    unsigned value_edits = 0;
};

// ---------------------------------------------------------------- rules

Section section(std::string begins, std::size_t skip, std::string ends = "") {
    Section s{starts_with(std::move(begins)), skip, nullptr};
    if (!ends.empty()) s.ends = starts_with(std::move(ends));
    return s;
}
RefusalRule values(Section s, std::size_t first_column, std::size_t line_tokens = 0, std::size_t min_tokens = 0) {
    RefusalRule r{Refusal::bad_value, std::move(s)};
    r.first_column = first_column;
    r.line_tokens = line_tokens;
    r.min_tokens = min_tokens;
    return r;
}
RefusalRule copied_rows(Section s) { return {Refusal::copied_row, std::move(s)}; }
RefusalRule extra_tokens(Section s) { return {Refusal::extra_token, std::move(s)}; }
RefusalRule count(const std::string& key, std::size_t token) {
    RefusalRule r{Refusal::huge_count, section(key, 0)};
    r.count_token = token;
    return r;
}

// The rules of a native map file and of the native data file's bodies.
std::vector<RefusalRule> native_map_rules() {
    return {count("_Chromosomes", 1), count("_MarkerNumbers", 1), values(section("*MapBegin*", 2, "*MapEnd*"), 1)};
}
std::vector<RefusalRule> native_data_rules(bool markers) {
    std::vector<RefusalRule> r = {count("_Genotypes", 1), count("_TraitNumber", 1),
                                  values(section("*TraitBegin*", 2, "*TraitEnd*"), 1),
                                  extra_tokens(section("*TraitBegin*", 2, "*TraitEnd*"))};
    if (markers) {
        r.push_back(count("_TotalMarker", 1));
        r.push_back(copied_rows(section("*MarkerBegin*", 2, "*MarkerEnd*")));
    }
    return r;
}

// The rules of a genotype file with SNPs as rows and of a phenotype file.
std::vector<RefusalRule> genotype_rules() {
    return {count("_Genotypes", 1), count("_TotalMarker", 1), copied_rows(section("#MK", 1)),
            extra_tokens(section("#MK", 1))};
}
std::vector<RefusalRule> phenotype_rules() {
    std::vector<RefusalRule> r = native_data_rules(false);
    r.push_back(count("_TotalMarker", 1));
    return r;
}

// The rules of QTL Cartographer's map and cross files; `value_lines`: each trait value
// stands alone on its line.
std::vector<RefusalRule> qtlcart_map_rules() {
    return {count("-c", 1), count("-i", 1), count("-Number", 2),
            copied_rows(section("-b MarkerNames", 1, "-e MarkerNames")), values(section("-l", 0, "---"), 3)};
}
std::vector<RefusalRule> qtlcart_cross_rules(bool value_lines) {
    std::vector<RefusalRule> r = {count("-n", 1), count("-traits", 1)};
    if (value_lines) r.push_back(values(section("-s", 1, "-e"), 0, 1));
    return r;
}

// The rules of MapMaker/QTL's maps and raw files; the raw file's counts line, its first
// marker and its first trait.
std::vector<RefusalRule> mapmaker_maps_rules() {
    return {count("*Chromosomes:", 1), copied_rows(section("*OrderInfo:", 1, "*Units:")),
            values(section("*Chromosomes:", 1, "*MapFunc:"), 0, 0, 2)};
}
std::vector<RefusalRule> mapmaker_raw_rules(const std::string& counts, const std::string& first_marker,
                                            const std::string& first_trait) {
    return {count(counts, 0), count(counts, 1), count(counts, 2), copied_rows(section(first_marker, 0, first_trait)),
            values(section(first_trait, 0), 1)};
}

std::vector<Case> all_cases() {
    // Every analysis option that sets the run's length is given on the command line,
    // where the configuration file cannot change it.
    const std::vector<std::string> kels = {"-wf", "no",  "-c",  "run.cfg", "-o",  "out.pre", "-at", "1",
                                           "-me", "0",   "-2d", "no",      "-pt", "0",       "-gs", "0"};
    const auto with = [](std::vector<std::string> a, const std::vector<std::string>& more) {
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    std::vector<Case> cases;
    cases.push_back({"pair", Program::kels, with(kels, {"-sf", "0", "-st", "1", "-g", "x.gno", "-p", "x.pno"}),
                     {{"x.gno", "snp_tiny.gno", genotype_rules()}, {"x.pno", "snp_tiny.pno", phenotype_rules()}}});
    cases.push_back({"data-file", Program::kels, with(kels, {"-sf", "0", "-st", "0", "-t", "x.dat"}),
                     {{"x.dat", "snp_tiny.dat", native_data_rules(true)}}});
    cases.push_back({"map-and-data", Program::kels,
                     with(kels, {"-sf", "0", "-st", "0", "-t", "x.dat", "-m", "x.map"}),
                     {{"x.map", "foreign/native_f2dom.map", native_map_rules()},
                      {"x.dat", "foreign/native_f2dom.dat", native_data_rules(true)}}});
    cases.push_back({"rows", Program::kels, with(kels, {"-sf", "0", "-st", "0", "-t", "x.dat", "-m", "x.map"}),
                     {{"x.map", "native_map_3_2.map", native_map_rules()},
                      {"x.dat", "native_data_f2_rows.dat", native_data_rules(false)}}});
    // Markers as columns, environments and replications: the trait's lines are too few for
    // the jackknife test of effects, so the run ends after the readers took the input.
    cases.push_back({"columns", Program::kels, with(kels, {"-sf", "0", "-st", "0", "-t", "x.dat", "-m", "x.map"}),
                     {{"x.map", "native_map_3_2.map", native_map_rules()},
                      {"x.dat", "native_data_bc_cols.dat",
                       {count("_Genotypes", 1), count("_TraitNumber", 1), count("_TotalMarker", 1),
                        values(section("*TraitBegin*", 2, "*TraitEnd*"), 3),
                        copied_rows(section("*MarkerBegin*", 2, "*MarkerEnd*")),
                        extra_tokens(section("*MarkerBegin*", 2, "*MarkerEnd*"))}}},
                     "No trait of the data set can be mapped"});
    // Cofactors, a prediction request and a selection letter in the phenotype file (its
    // three lines are too few for the trait's tests: the run ends after the readers).
    cases.push_back({"cofactors", Program::kels, with(kels, {"-sf", "0", "-st", "1", "-g", "x.gno", "-p", "x.pno"}),
                     {{"x.gno", "pair_cofactors.gno", {copied_rows(section("#MK", 1))}},
                      {"x.pno", "pair_cofactors.pno",
                       {count("_Cofactors", 2), values(section("*TraitBegin*", 2, "*TraitEnd*"), 0),
                        extra_tokens(section("*TraitBegin*", 2, "*TraitEnd*"))}}},
                     "No trait of the data set can be mapped"});
    // Multi-way crosses are read for the marker-interval algorithm, whose analysis is not
    // built yet: the run ends after the readers took the input.
    const std::vector<std::string> multiway = {"-wf", "no", "-c",  "run.cfg", "-o", "out.pre", "-at",   "0",
                                               "-sf", "0",  "-st", "0",       "-t", "x.dat",   "-m", "x.map"};
    for (const char* fixture : {"fourway_ril.dat", "fourway_rix.dat", "eightway_ril.dat"})
        cases.push_back({"multiway-" + std::string(fixture).substr(0, std::string(fixture).size() - 4), Program::kels, multiway,
                         {{"x.map", "multiway_3_2.map", native_map_rules()},
                          {"x.dat", fixture, native_data_rules(true)}},
                         "is not available yet"});
    cases.push_back({"qtlcart", Program::kels, with(kels, {"-sf", "1", "-t", "x.cro", "-m", "x.map"}),
                     {{"x.map", "foreign/qtlcart_f2.map", qtlcart_map_rules()},
                      {"x.cro", "foreign/qtlcart_f2.cro", qtlcart_cross_rules(true)}}});
    cases.push_back({"mapmaker", Program::kels, with(kels, {"-sf", "2", "-t", "x.raw", "-m", "x.maps"}),
                     {{"x.maps", "foreign/mapmaker_f2.maps", mapmaker_maps_rules()},
                      {"x.raw", "foreign/mapmaker_f2.raw", mapmaker_raw_rules("8 7 2", "*D1M1", "*yield")}}});
    // The configuration file, written by the first run of the pair case.
    cases.push_back({"configuration", Program::kels,
                     with(kels, {"-sf", "0", "-st", "1", "-g", "x.gno", "-p", "x.pno"}),
                     {{"run.cfg", "@pair/run.cfg", {}, true},
                      {"x.gno", "snp_tiny.gno", {}},
                      {"x.pno", "snp_tiny.pno", {}}}});

    // The engines behind the readers: each case runs one engine on a small fixture to its
    // effects, with few permutations and Gibbs samples (or the jackknife, -gs 0), so that a
    // mutant that passes the readers costs little more than one they refuse. Most of their
    // mutants keep the files' layout, to take odd data past the readers to the engine.
    const auto engine = [&](std::string name, std::initializer_list<std::vector<std::string>> parts,
                             std::vector<InputFile> files, std::vector<std::string> reaches) {
        std::vector<std::string> args = {"-wf", "no", "-c", "run.cfg", "-o", "out.pre"};
        for (const auto& p : parts) args = with(args, p);
        cases.push_back({std::move(name), Program::kels, args, std::move(files), "", std::move(reaches), 60});
    };
    const auto native_interval = [](const std::string& map, const std::string& dat) {
        return std::vector<InputFile>{{"x.map", map, native_map_rules()}, {"x.dat", dat, native_data_rules(true)}};
    };
    const auto snp_files = [](const std::string& gno, const std::string& pno) {
        return std::vector<InputFile>{{"x.gno", gno, genotype_rules()}, {"x.pno", pno, phenotype_rules()}};
    };
    // The interval scan's cost is its positions: 4 cM steps.
    const std::vector<std::string> interval = {"-at", "0", "-me", "0", "-ws", "4"};
    const std::vector<std::string> native = {"-sf", "0", "-st", "0", "-t", "x.dat", "-m", "x.map"};
    const std::vector<std::string> qtlcart = {"-sf", "1", "-t", "x.cro", "-m", "x.map"};
    const std::vector<std::string> mapmaker = {"-sf", "2", "-t", "x.raw", "-m", "x.maps"};
    const std::vector<std::string> snp = {"-at", "1", "-sf", "0", "-st", "1", "-g", "x.gno", "-p", "x.pno"};
    // The marker-interval engines: additive populations (backcross, DH, RIL), F2 with
    // dominance, heterosis QTL, environments; native, QTL Cartographer and MapMaker files.
    engine("interval-bc", {interval, native, {"-pt", "3", "-gs", "0"}},
           native_interval("foreign/native_bcmiss.map", "foreign/native_bcmiss.dat"), {"_1D_effect"});
    engine("interval-dh-qtlcart", {interval, qtlcart, {"-pt", "0", "-gs", "10"}},
           {{"x.map", "interval/bc_hk_qtlcart.map", qtlcart_map_rules()},
            {"x.cro", "interval/bc_hk_qtlcart_dh.cro", qtlcart_cross_rules(false)}},
           {"_1D_effect"});
    engine("interval-ril-mapmaker", {interval, mapmaker, {"-pt", "3", "-gs", "10"}},
           {{"x.maps", "interval/bc_hk_mapmaker.maps", mapmaker_maps_rules()},
            {"x.raw", "interval/bc_hk_mapmaker_ril.raw", mapmaker_raw_rules("100 12 2", "*C1M1", "*y")}},
           {"_1D_effect"});
    engine("interval-f2", {interval, native, {"-pt", "0", "-gs", "10"}},
           native_interval("interval/bc_hk.map", "interval/f2_hk.dat"), {"_1D_effect", "_QTL_heterosis"});
    engine("interval-f2-qtlcart", {interval, qtlcart, {"-pt", "3", "-gs", "10"}},
           {{"x.map", "foreign/qtlcart_f2dom.map", qtlcart_map_rules()},
            {"x.cro", "foreign/qtlcart_f2dom.cro", qtlcart_cross_rules(true)}},
           {"_1D_effect", "_QTL_heterosis"});
    engine("interval-f2-mapmaker", {interval, mapmaker, {"-pt", "0", "-gs", "0"}},
           {{"x.maps", "foreign/mapmaker_f2dom.maps", mapmaker_maps_rules()},
            {"x.raw", "foreign/mapmaker_f2dom.raw", mapmaker_raw_rules("40 11 1", "*D1M1", "*yield")}},
           {"_1D_effect", "_QTL_heterosis"});
    engine("interval-heterosis", {interval, native, {"-pt", "3", "-gs", "10"}},
           native_interval("interval/bc_hk.map", "interval/f2_hk_het.dat"), {"_QTL_heterosis"});
    std::vector<InputFile> het_env = native_interval("interval/bc_hk.map", "interval/f2_env.dat");
    het_env[1].prepare = InputFile::Change{"_Replications no", "_Replications no\n_HeterosisQTL yes"};
    engine("interval-heterosis-env", {interval, native, {"-pt", "0", "-gs", "10"}}, het_env, {"_QTL_heterosis"});
    engine("interval-ril-env", {interval, native, {"-pt", "3", "-gs", "10"}},
           native_interval("interval/bc_hk.map", "interval/ril_env.dat"), {"AE1"});
    engine("interval-f2-env", {interval, native, {"-pt", "0", "-gs", "10"}},
           native_interval("interval/bc_hk.map", "interval/f2_env.dat"), {"DE1", "_QTL_heterosis"});
    // The SNP engines with environments, and with epistasis: pairs of the whole genome
    // (-2d yes) or of the QTL's support ranges, additive or with dominance (the four pair
    // terms), triplets grown from the pairs (T) or of the whole genome (T 3D).
    engine("snp-env", {snp, {"-me", "0", "-pt", "3", "-gs", "0"}},
           snp_files("snp_models/hom_env.gno", "snp_models/hom_env.pno"), {"AE1"});
    engine("snp-f2-env", {snp, {"-me", "0", "-pt", "0", "-gs", "10"}},
           snp_files("snp_models/f2_env.gno", "snp_models/f2_env.pno"), {"DE1"});
    engine("pairs", {snp, {"-me", "1", "-2d", "yes", "-pt", "3", "-gs", "10"}},
           snp_files("snp_epistasis/planted.gno", "snp_epistasis/planted.pno"), {"_2D_effect"});
    engine("pairs-env", {snp, {"-me", "1", "-2d", "no", "-pt", "0", "-gs", "10"}},
           snp_files("snp_epistasis_env/planted.gno", "snp_epistasis_env/planted.pno"), {"AAE1"});
    engine("pairs-f2", {snp, {"-me", "1", "-2d", "no", "-pt", "3", "-gs", "10"}},
           snp_files("snp_epistasis/dd_pair.gno", "snp_epistasis/dd_pair.pno"), {"_2D_effect"});
    engine("pairs-f2-env", {snp, {"-me", "1", "-2d", "yes", "-pt", "0", "-gs", "10"}},
           snp_files("snp_epistasis/dd_pair.gno", "snp_epistasis/dd_pair_env.pno"), {"DDE1"});
    engine("triplets-3d", {snp, {"-me", "1", "-2d", "yes", "-pt", "3", "-gs", "10"}},
           snp_files("snp_triplets/planted.gno", "snp_triplets/planted.pno"), {"_3D_effects"});
    std::vector<InputFile> grown = {{"x.dat", "snp_triplets/planted.dat", native_data_rules(true)}};
    grown[0].prepare = InputFile::Change{"_Population HOM T 3D", "_Population HOM T"};
    const std::vector<std::string> snp_data = {"-at", "1", "-sf", "0", "-st", "0", "-t", "x.dat"};
    engine("triplets", {snp_data, {"-me", "1", "-2d", "yes", "-pt", "5", "-gs", "10"}}, grown, {"_3D_effects"});
    engine("triplets-env", {snp, {"-me", "1", "-2d", "yes", "-pt", "0", "-gs", "10"}},
           snp_files("snp_epistasis_env/planted.gno", "snp_epistasis_env/planted_triplet.pno"), {"AAAE1"});
#ifdef KELS_FUZZ_FILTER
    const std::vector<std::string> outputs = {"--out-geno", "out.gno", "--out-map", "out.map", "--out-verdalix-data",
                                              "out.dat", "--out-verdalix-map", "out.vmap", "--out-qc", "qc"};
    const Section all_rows = section("", 1);
    cases.push_back({"filter", Program::filter,
                     with({"-g", "genotypes.txt", "-p", "phenotypes.txt", "--map", "map.txt", "-c", "kick.txt", "--maf",
                           "0.05", "--missing", "0.5", "--hwe", "0.001"},
                          outputs),
                     {{"genotypes.txt", "filter/genotypes.txt", {copied_rows(all_rows), extra_tokens(all_rows)}},
                      {"phenotypes.txt", "filter/phenotypes.txt", {values(all_rows, 2), extra_tokens(all_rows)}},
                      {"map.txt", "filter/map.txt", {copied_rows(section("", 0)), values(section("", 0), 1)}},
                      {"kick.txt", "filter/kick.txt", {}}}});
    cases.push_back({"filter-data", Program::filter,
                     with({"--verdalix-data", "data.txt", "--maf", "0.05", "--out-geno-as-num"}, outputs),
                     {{"data.txt", "filter/data.txt",
                       {count("_TotalSnps", 2), count("_TraitNumber", 1),
                        values(section("*TraitBegin*", 2, "*TraitEnd*"), 2),
                        extra_tokens(section("*TraitBegin*", 2, "*TraitEnd*")),
                        copied_rows(section("*MarkerBegin*", 2, "*MarkerEnd*")),
                        extra_tokens(section("*MarkerBegin*", 2, "*MarkerEnd*"))}}}});
    // filter's own outputs read back: coded genotypes with individuals as rows, a
    // Verdalix-like map and data file.
    cases.push_back({"filter-outputs", Program::filter,
                     {"-g", "x.gno", "--verdalix-map", "x.vmap", "--out-verdalix-data", "o.dat", "--out-map", "o.map"},
                     {{"x.gno", "@filter-data/out.gno", {copied_rows(all_rows), extra_tokens(all_rows)}},
                      {"x.vmap", "@filter-data/out.vmap", {}}}});
    cases.push_back({"filter-kels", Program::kels, with(kels, {"-sf", "0", "-st", "0", "-t", "x.dat", "-m", "x.map"}),
                     {{"x.map", "@filter/out.vmap", native_map_rules()},
                      {"x.dat", "@filter/out.dat", native_data_rules(true), false,
                       InputFile::Change{"#_Population", "_Population"}}}});
#endif
    return cases;
}

// ---------------------------------------------------------------- one run

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

void empty_folder(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
}

// Runs the case's program on the files in `dir` in a child; returns its pid.
pid_t start(const Case& c, const fs::path& dir, unsigned timeout) {
    std::cout.flush();
    std::cerr.flush();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(dir.c_str()) != 0) _exit(97);
    const int out = open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0) _exit(97);
    dup2(out, 1);
    dup2(out, 2);
    dup2(in, 0);
    close(out);
    close(in);
    alarm(timeout);
#ifdef _OPENMP
    omp_set_num_threads(1);
#endif
    std::vector<const char*> argv = {c.program == Program::kels ? "Kels" : "filter"};
    for (const auto& a : c.args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(argv.size()) - 1;
    int status = 0;
    if (c.program == Program::kels) status = kels_main(argc, argv.data());
#ifdef KELS_FUZZ_FILTER
    else status = Gwas::filterMain(argc, argv.data());
#endif
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    _exit(status & 0xff);  // no exit handlers: the parent's state is not the child's to close
}

struct Mutant {
    std::size_t index = 0;
    const Case* c = nullptr;
    std::map<std::string, std::string> files;  // name -> text as written
    std::vector<std::string> edits;
    bool must_refuse = false;
};

// What is wrong with a finished run ("" for nothing).
std::string judge(const Mutant& m, int status, const fs::path& dir, unsigned timeout, bool& accepted) {
    const std::string console = read_file(dir / "console.txt");
    accepted = false;
    if (WIFSIGNALED(status)) {
        const int s = WTERMSIG(status);
        if (s == SIGALRM) return "no end within " + std::to_string(timeout) + " s";
        return std::string("ended by signal ") + std::to_string(s) + " (" + strsignal(s) + ")";
    }
    const int code = WEXITSTATUS(status);
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer", "runtime error:"})
        if (console.find(report) != std::string::npos) return std::string("sanitizer report (") + report + ")";
    if (code == kSanitizerStatus) return "sanitizer report (status 86)";
    const int refused = m.c->program == Program::kels ? 255 : 1;
    if (code != 0 && code != refused) return "exit status " + std::to_string(code);
    accepted = code == 0 || (!m.c->accepted_text.empty() && console.find(m.c->accepted_text) != std::string::npos);
    if (m.must_refuse && accepted) return "accepted an input that must be refused";
    for (const auto& [name, text] : m.files) {
        const InputFile* f = nullptr;
        for (const auto& in : m.c->files)
            if (in.name == name) f = &in;
        if (f && f->rewritten) continue;
        if (!fs::is_regular_file(dir / name) || read_file(dir / name) != text) return "changed its input " + name;
    }
    if (console.find("bad_alloc") != std::string::npos) return "printed a bare std::bad_alloc";
    std::size_t longest = 0, from = 0;
    while (from <= console.size()) {
        std::size_t e = console.find('\n', from);
        if (e == std::string::npos) e = console.size();
        longest = std::max(longest, e - from);
        from = e + 1;
    }
    // Messages show input texts cut to 60 characters; the mutants' long tokens have 1000.
    if (longest > 800) return "printed a line of " + std::to_string(longest) + " characters";
    if (code != 0 && console.find_first_not_of(" \t\r\n") == std::string::npos) return "failed without a message";
    return "";
}

// Makes mutant `index` of the run.
Mutant make_mutant(const std::vector<Case>& cases, std::uint64_t seed, std::size_t index) {
    Mutant m;
    m.index = index;
    m.c = &cases[index % cases.size()];
    FuzzRandom rng(mutant_seed(seed, index));
    for (const auto& f : m.c->files) m.files[f.name] = f.text;
    const InputFile& f = m.c->files[rng.below(m.c->files.size())];
    std::string& text = m.files[f.name];
    if (!f.rules.empty() && rng.chance(30)) {
        std::string what;
        if (apply_refusal(text, rng.pick(f.rules), rng, what)) {
            m.must_refuse = true;
            m.edits.push_back(f.name + ": " + what);
            return m;
        }
    }
    const bool keep_layout = m.c->value_edits != 0 && rng.chance(m.c->value_edits);
    const std::size_t n = 1 + rng.below(rng.chance(20) ? 8 : 3);
    for (std::size_t k = 0; k < n; ++k)
        m.edits.push_back(f.name + ": " + (keep_layout ? mutate_values(text, rng) : mutate_randomly(text, rng)));
    return m;
}

void keep_failure(const Mutant& m, const fs::path& dir, const fs::path& failures, std::uint64_t seed,
                  const std::string& why) {
    const fs::path to = failures / (m.c->name + "-" + std::to_string(m.index));
    std::error_code ec;
    fs::create_directories(to, ec);
    for (const auto& [name, text] : m.files) write_file(to / name, text);
    fs::copy_file(dir / "console.txt", to / "console.txt", fs::copy_options::overwrite_existing, ec);
    std::ostringstream how;
    how << why << "\nseed " << seed << ", mutant " << m.index << " (fuzz_inputs --seed " << seed << " --only "
        << m.index << ")\nedits:\n";
    for (const auto& e : m.edits) how << "  " << e << "\n";
    how << "command:";
    for (const auto& a : m.c->args) how << " " << a;
    how << "\n";
    write_file(to / "failure.txt", how.str());
}

struct Options {
    std::size_t mutants = 3500;
    std::uint64_t seed = 20;
    unsigned jobs = 2;
    unsigned timeout = 30;
    std::string only_case;
    std::optional<std::size_t> only;
    fs::path work = "fuzz-work";
    fs::path fixtures = KELS_FIXTURES;
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--mutants") o.mutants = std::stoull(v);
        else if (k == "--seed") o.seed = std::stoull(v);
        else if (k == "--jobs") o.jobs = std::max(1u, static_cast<unsigned>(std::stoul(v)));
        else if (k == "--timeout") o.timeout = static_cast<unsigned>(std::stoul(v));
        else if (k == "--case") o.only_case = v;
        else if (k == "--only") o.only = std::stoull(v);
        else if (k == "--work") o.work = v;
        else if (k == "--fixtures") o.fixtures = v;
        else return false;
    }
    return argc % 2 == 1;
}

// Whether `name` is one of the comma-separated names of `list`.
bool listed(const std::string& list, const std::string& name) {
    std::size_t from = 0;
    while (from <= list.size()) {
        std::size_t e = list.find(',', from);
        if (e == std::string::npos) e = list.size();
        if (list.compare(from, e - from, name) == 0) return true;
        from = e + 1;
    }
    return false;
}

int wait_one(pid_t& pid) {
    int status = 0;
    while ((pid = waitpid(-1, &status, 0)) < 0 && errno == EINTR) {}
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::cerr << "usage: fuzz_inputs [--mutants N] [--seed S] [--jobs J] [--timeout SECONDS] "
                     "[--case NAME[,NAME...]] [--only INDEX] [--work DIR] [--fixtures DIR]\n";
        return 2;
    }
    std::vector<Case> cases = all_cases();
    const fs::path failures = o.work / "failures";
    std::error_code ec;
    fs::remove_all(failures, ec);

    // Every case's unmutated input is accepted; its outputs serve later cases.
    std::map<std::string, fs::path> first_runs;
    for (auto& c : cases) {
        const fs::path dir = o.work / ("first-" + c.name);
        empty_folder(dir);
        for (auto& f : c.files) {
            if (f.fixture[0] == '@') {
                const auto slash = f.fixture.find('/');
                f.text = read_file(first_runs[f.fixture.substr(1, slash - 1)] / f.fixture.substr(slash + 1));
            } else {
                f.text = read_file(o.fixtures / f.fixture);
            }
            if (f.prepare) {
                const std::size_t at = f.text.find(f.prepare->from);
                if (at == std::string::npos) {
                    std::cerr << "fuzz: case " << c.name << ": no \"" << f.prepare->from << "\" in " << f.fixture
                              << "\n";
                    return 1;
                }
                f.text.replace(at, f.prepare->from.size(), f.prepare->to);
            }
            if (f.text.empty()) {
                std::cerr << "fuzz: case " << c.name << ": no text for " << f.name << " from " << f.fixture << "\n";
                return 1;
            }
            write_file(dir / f.name, f.text);
        }
        Mutant m;
        m.c = &c;
        for (const auto& f : c.files) m.files[f.name] = f.text;
        const pid_t pid = start(c, dir, o.timeout);
        int status = 0;
        waitpid(pid, &status, 0);
        bool accepted = false;
        const std::string why = judge(m, status, dir, o.timeout, accepted);
        if (!why.empty() || !accepted) {
            std::cerr << "fuzz: the unmutated input of case " << c.name << " is not accepted: "
                      << (why.empty() ? "refused" : why) << "\n"
                      << read_file(dir / "console.txt") << "\n";
            return 1;
        }
        const std::string report = read_file(dir / "out.pre");
        for (const auto& text : c.reaches)
            if (report.find(text) == std::string::npos) {
                std::cerr << "fuzz: the report of case " << c.name << "'s unmutated input has no \"" << text
                          << "\": the case no longer reaches its engine\n"
                          << read_file(dir / "console.txt") << "\n";
                return 1;
            }
        first_runs[c.name] = dir;
    }

    struct Slot {
        pid_t pid = 0;
        Mutant m;
        std::chrono::steady_clock::time_point began;
    };
    std::vector<Slot> slots(o.only ? 1 : o.jobs);
    std::size_t failed = 0, accepted_count = 0, refused_count = 0, must_refuse = 0, ran = 0;
    double slowest = 0;
    // Per case: how many of its mutants passed the readers to the analysis, and their
    // time, so the mutant budget can be split by what each case costs.
    struct CaseTally {
        std::size_t mutants = 0, accepted = 0;
        double seconds = 0;
    };
    std::map<std::string, CaseTally> tally;
    const auto finish = [&](Slot& s, int status) {
        const fs::path dir = o.work / ("slot" + std::to_string(&s - slots.data()));
        bool accepted = false;
        const std::string why = judge(s.m, status, dir, o.timeout, accepted);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.began).count();
        slowest = std::max(slowest, took);
        ++ran;
        (accepted ? accepted_count : refused_count)++;
        CaseTally& t = tally[s.m.c->name];
        ++t.mutants;
        t.accepted += accepted;
        t.seconds += took;
        if (s.m.must_refuse) ++must_refuse;
        if (!why.empty()) {
            ++failed;
            keep_failure(s.m, dir, failures, o.seed, why);
            std::cout << "FAILED mutant " << s.m.index << " of case " << s.m.c->name << ": " << why << "\n";
            for (const auto& e : s.m.edits) std::cout << "    " << e << "\n";
        }
        s.pid = 0;
    };
    const auto t0 = std::chrono::steady_clock::now();
    for (std::size_t i = o.only.value_or(0); i < (o.only ? *o.only + 1 : o.mutants); ++i) {
        if (!o.only_case.empty() && !listed(o.only_case, cases[i % cases.size()].name)) continue;
        Slot* free = nullptr;
        for (auto& s : slots)
            if (s.pid == 0) free = &s;
        if (!free) {
            pid_t pid = 0;
            const int status = wait_one(pid);
            for (auto& s : slots)
                if (s.pid == pid) finish(s, status), free = &s;
            if (!free) continue;
        }
        const fs::path dir = o.work / ("slot" + std::to_string(free - slots.data()));
        free->m = make_mutant(cases, o.seed, i);
        empty_folder(dir);
        for (const auto& [name, text] : free->m.files) write_file(dir / name, text);
        free->began = std::chrono::steady_clock::now();
        free->pid = start(*free->m.c, dir, o.timeout);
    }
    for (auto& s : slots)
        if (s.pid != 0) {
            int status = 0;
            waitpid(s.pid, &status, 0);
            finish(s, status);
        }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (const auto& c : cases)
        if (const auto t = tally.find(c.name); t != tally.end())
            std::cout << "  " << c.name << ": " << t->second.mutants << " mutants, " << t->second.accepted
                      << " accepted, " << static_cast<int>(t->second.seconds + 0.5) << " s\n";
    std::cout << "fuzz: " << ran << " mutants of " << cases.size() << " cases, seed " << o.seed << ", " << o.jobs
              << " jobs, " << static_cast<int>(seconds) << " s (slowest run " << slowest << " s): " << accepted_count
              << " accepted, " << refused_count << " refused (" << must_refuse << " that must be)\n";
    std::cout << (ran - failed) << " passed, " << failed << " failed\n";
    if (failed) std::cout << "the failed mutants' files are in " << failures << "\n";
    return failed == 0 ? 0 : 1;
}
