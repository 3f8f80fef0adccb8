// Runs the real Kels program on runs it must refuse before the work: tables larger than
// the memory the process can have (bounded here by an address-space limit, so that no
// case allocates much even where the check is missing), a walk finer than a scan tests,
// more threads than the system starts, and inputs that are not regular files. Each run
// ends with status 255 and its one message, before any scan begins, and writes no report.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/CaseName.h"
#include "support/RunKels.h"

namespace fs = std::filesystem;

namespace {

// A population of inbred lines genotyped at many SNPs (codes 0 and 2, none missing),
// with one trait; the phenotype file's population line as given.
void write_snp_population(const fs::path& dir, int snps, int lines, const std::string& population) {
    std::ofstream gno(dir / "many.gno");
    gno << "#MK";
    for (int i = 0; i < lines; ++i) gno << " i" << i;
    gno << '\n';
    for (int s = 0; s < snps; ++s) {
        gno << "k" << s;
        for (int i = 0; i < lines; ++i) gno << ' ' << ((s * 7 + i * 13 + s * i) % 3 == 0 ? 'B' : 'A');
        gno << '\n';
    }
    std::ofstream pno(dir / "many.pno");
    pno << "_Population " << population << "\n_Genotypes " << lines << "\n_Observations " << lines
        << "\n_Chromosomes 1 Chr1\n_TotalMarker " << snps << ' ' << snps
        << "\n_TraitNumber 1\n_MarkerCode P1=A P2=B\n_Environments no\n_Replications no\n*TraitBegin*\nline y;\n";
    for (int i = 0; i < lines; ++i) pno << 'i' << i << ' ' << (i * 37 % 11) * 0.5 << ";\n";
    pno << "*TraitEnd*\n";
}

struct LimitCase {
    const char* name;
    std::string prefix;             // put before the command: an address-space limit, the thread count
    std::vector<std::string> args;  // -wf no, the report and (unless given) the configuration are added
    std::string message;            // a regular expression for the message
    int snps = 0;                   // SNPs of the generated many.gno/.pno, with its population line
    std::string population;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class KelsLimits : public ::testing::TestWithParam<LimitCase> {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("kels-limits-" + std::to_string(::getpid()) + "-" +
                                           support::NamePart(GetParam().name));
        fs::create_directories(dir);
        for (const char* f : {"interval/bc_hk.map", "interval/bc_hk.dat", "snp_tiny.gno", "snp_tiny.pno"})
            fs::copy_file(fs::path(KELS_FIXTURES) / f, dir / fs::path(f).filename());
        ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
        std::ofstream(dir / "run.cfg");
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

// Bounds every run: a refusal that does not come makes the run fail or end, never hang (a
// pipe without a writer blocks its reader).
constexpr const char* kTimeout = "timeout 120 ";

TEST_P(KelsLimits, RefusedBeforeTheWorkWithNothingWritten) {
    const LimitCase& c = GetParam();
    if (c.snps > 0) write_snp_population(dir, c.snps, 20, c.population);
    std::string cmd = "cd '" + dir.string() + "' && " + c.prefix + " " + kTimeout + "'" KELS_BINARY "' -wf no -o out.pre";
    if (std::find(c.args.begin(), c.args.end(), "-c") == c.args.end()) cmd += " -c run.cfg";
    for (const std::string& a : c.args) cmd += " '" + a + "'";
    cmd += " </dev/null >stdout.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 255);
    // The message alone, after the start-up's lines about CUDA devices in the GPU builds,
    // before any scan: not even the cofactor selection began.
    const std::string console = support::ReadAll(dir / "stdout.txt");
    EXPECT_TRUE(std::regex_match(console, std::regex("(?:(?:There|program) [^\n]*\n)*" + c.message + "\n"))) << console;
    EXPECT_EQ(console.find("......"), std::string::npos) << console;
    // No report, nor anything beside it.
    EXPECT_FALSE(fs::exists(dir / "out.pre"));
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find("out.pre"), std::string::npos) << entry.path();
}

// A byte count and a count of threads in a message.
const std::string kBytes = R"([0-9]+\.[0-9] [kMGTPE]B)";
const std::string kCount = "[0-9]+";

const std::string kInterval = "-at 0 -me 0 -t bc_hk.dat -m bc_hk.map";

std::vector<std::string> Args(const std::string& words) {
    std::vector<std::string> args;
    std::istringstream in(words);
    for (std::string w; in >> w;) args.push_back(w);
    return args;
}

INSTANTIATE_TEST_SUITE_P(
    Refused, KelsLimits,
    ::testing::Values(
        // The marker-interval engines' permutation tables: 16 GB of probe alone and a bare
        // bad_alloc before.
        LimitCase{"interval_permutations_at_the_int_range", "", Args(kInterval + " -pt 2147483647"),
                  "The interval scan of 110 test positions for 2 traits with 2147483647 permutations of 100 "
                  "observations needs " + kBytes + R"( of memory, more than this machine has available \()" +
                  kBytes + R"(\); lower _Permutation_times\.)"},
        LimitCase{"interval_permutations", "ulimit -v 8000000;", Args(kInterval + " -pt 300000000"),
                  "The interval scan of 110 test positions for 2 traits with 300000000 permutations of 100 "
                  "observations needs " + kBytes + R"( of memory, more than this machine has available \()" +
                  kBytes + R"(\); lower _Permutation_times\.)"},
        // Walks of more positions than a scan tests: the count and the walk that stays within.
        LimitCase{"walk_at_the_double_range", "", Args(kInterval + " -ws 1e-300"),
                  R"(The walk speed 1e-300 cM gives 1\.1e\+302 test positions on the 9 marker intervals of the )"
                  R"(map, more than a scan tests \(1000000\); raise _walk_speed to 0\.00012 cM or more\.)"},
        LimitCase{"walk_of_a_hundred_million_positions", "", Args(kInterval + " -ws 1e-6"),
                  R"(The walk speed 1e-06 cM gives 110000000 test positions on the 9 marker intervals of the )"
                  R"(map, more than a scan tests \(1000000\); raise _walk_speed to 0\.00012 cM or more\.)"},
        LimitCase{"walk_just_past_the_bound", "", Args(kInterval + " -ws 0.00011"),
                  R"(The walk speed 0\.00011 cM gives 1000005 test positions on the 9 marker intervals of the )"
                  R"(map, more than a scan tests \(1000000\); raise _walk_speed to 0\.00012 cM or more\.)"},
        // The threads' own tables are what does not fit: the message names their count.
        LimitCase{"threads_per_thread_tables", "ulimit -v 8000000; OMP_NUM_THREADS=5000",
                  Args("-at 1 -me 0 -st 1 -g snp_tiny.gno -p snp_tiny.pno -pt 1000000"),
                  "The 1D scan with 1000000 permutations of 60 observations and 30 SNPs needs " + kBytes +
                      R"( of memory, more than this machine has available \()" + kBytes +
                      R"(\), as each of its 5000 threads holds )" + kBytes + " of tables: set OMP_NUM_THREADS to " +
                      kCount + R"( or fewer, or lower _Permutation_times\.)"},
        LimitCase{"threads_beyond_what_the_system_starts", "OMP_NUM_THREADS=99999999",
                  Args("-at 1 -me 0 -st 1 -g snp_tiny.gno -p snp_tiny.pno -pt 0"),
                  "OMP_NUM_THREADS asks for 99999999 threads, more than this system lets a process start \\((" +
                      kCount + R"()\); set OMP_NUM_THREADS to \1 or fewer\.)"},
        // The tables of every SNP pair and of every triplet, before the 1D scan.
        LimitCase{"every_pair", "ulimit -v 1500000; OMP_NUM_THREADS=1",
                  Args("-at 1 -me 1 -st 1 -g many.gno -p many.pno -pt 0 -2d yes"),
                  "The 2D scan of 199990000 SNP pairs needs " + kBytes +
                      R"( of memory, more than this machine has available \()" + kBytes +
                      R"(\); scan pairs within the QTL ranges \("_2D_scan" no\)\.)",
                  20000, "HOM"},
        LimitCase{"every_triplet", "ulimit -v 1500000; OMP_NUM_THREADS=1",
                  Args("-at 1 -me 1 -st 1 -g many.gno -p many.pno -pt 0 -2d yes"),
                  "The 3D scan of 166167000 SNP triplets needs " + kBytes +
                      R"( of memory, more than this machine has available \()" + kBytes +
                      R"(\); scan the triplets around the epistatic pairs \(no "3D" after "T" on the )"
                      R"("_Population" line\)\.)",
                  1000, "HOM T 3D"},
        // Inputs that are not regular files: read without end, or only once.
        LimitCase{"data_file_a_device", "", Args("-at 0 -me 0 -t /dev/zero -m bc_hk.map"),
                  R"(The data file "/dev/zero" is not a regular file; it is read more than once\.)"},
        LimitCase{"map_file_a_device", "", Args("-at 0 -me 0 -t bc_hk.dat -m /dev/zero"),
                  R"(The map file "/dev/zero" is not a regular file; it is read more than once\.)"},
        LimitCase{"genotype_file_a_pipe", "", Args("-at 1 -me 0 -st 1 -g pipe -p snp_tiny.pno"),
                  R"(The genotype file "pipe" is not a regular file; it is read more than once\.)"},
        LimitCase{"phenotype_file_a_device", "", Args("-at 1 -me 0 -st 1 -g snp_tiny.gno -p /dev/zero"),
                  R"(The phenotype file "/dev/zero" is not a regular file; it is read more than once\.)"},
        LimitCase{"configuration_a_device", "", Args("-at 0 -me 0 -t bc_hk.dat -m bc_hk.map -c /dev/full"),
                  R"(The configuration file "/dev/full" is not a regular file; it is read and rewritten\.)"}),
    support::CaseNames([](const LimitCase& c) { return c.name; }));

}  // namespace
