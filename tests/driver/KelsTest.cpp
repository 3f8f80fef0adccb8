// Runs the real Kels program: start-up, options, configuration file, prompts, report
// path, error printing and exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cfg/Options.h"
#include "driver/Driver.h"
#include "base/BuildFamily.h"
#include "support/TextFile.h"

namespace fs = std::filesystem;

namespace {

struct Result {
    int status;
    std::string out, err;
};

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What start-up prints about CUDA devices on this machine.
std::string device_lines() {
#ifdef KELS_CPU_ONLY
    return "";
#else
    const int n = cuda_device_count();
    if (n == 0) return "There are no devices supporting CUDA, program is running on CPU!\n";
    return "There is(are) " + std::to_string(n) + " device(s) supporting CUDA!\nprogram is running on this(these) " +
           std::to_string(n) + " device(s)!\n";
#endif
}

const std::string kAlgorithm = "Invalid algorithm type! You must choose between 0(Kelm) or 1(Kels).\n";
// What a run on d.txt, a data file header alone, stops with once it reads the input.
const std::string kHeaderOnly = "Can not find the key word \"*MarkerBegin*\" in data file! (file \"d.txt\")\n";

// u.txt: a data file that loads under the SNP algorithm, and a run on it stops in the
// analysis, after the report is opened: its one trait has no value.
const char* const kNoValue =
    "_Population HOM\n_Genotypes 3\n_Observations 3\n_TotalMarker 2\n_TraitNumber 1\n_MarkerCode P1=A P2=B\n"
    "_Environments no\n_Replications no\n*MarkerBegin*\n#MK a b c;\nm1 A B A;\nm2 B B A;\n*MarkerEnd*\n"
    "*TraitBegin*\nind y;\na .;\nb .;\nc .;\n*TraitEnd*\n";
const std::string kNoValueStop =
    "Trait \"y\": no observation: not mapped\n\nNo trait of the data set can be mapped: each is named above with the "
    "reason!\n";

class Kels : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("kels-e2e-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        fs::copy_file(fs::path(KELS_FIXTURES) / "header_only.txt", dir / "d.txt");
        std::ofstream(dir / "u.txt") << kNoValue;
        std::ofstream(dir / "run.cfg");  // an empty configuration, so that reading it reports nothing
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the program in the test's folder with the input on its standard input.
    // A non-empty `wrapper` is a command put in front of the program's.
    Result run(const std::vector<std::string>& args, const std::string& input = "",
               const std::string& exe = KELS_BINARY, const std::string& wrapper = "") {
        std::ofstream(dir / "stdin.txt", std::ios::binary) << input;
        std::string cmd = "cd " + quoted(dir.string()) + " && " + wrapper + " " + quoted(exe);
        for (const auto& a : args) cmd += " " + quoted(a);
        cmd += " <stdin.txt >stdout.txt 2>stderr.txt";
        const int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1000, read(dir / "stdout.txt"), read(dir / "stderr.txt")};
    }

    // Runs the program on a pseudo-terminal. When it asks for a key, checks that it
    // really waits, then presses one. `waited` tells whether it asked.
    Result run_on_terminal(std::vector<std::string> args, bool& waited) {
        args.insert(args.begin(), KELS_BINARY);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int master = -1;
        const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        if (pid == 0) {
            if (chdir(dir.c_str()) == 0) execv(argv[0], argv.data());
            _exit(127);
        }
        if (pid < 0) return {-1000, "forkpty failed", ""};
        std::string out;
        waited = false;
        int status = 0;
        bool ended = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto lastKey = std::chrono::steady_clock::time_point{};
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buf[4096];
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0) out.append(buf, static_cast<std::size_t>(n));
            }
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!ended && out.find("Press any key to exit!") != std::string::npos) {
                if (!waited) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    waited = waitpid(pid, &status, WNOHANG) == 0;  // still there: it waits
                    ended = !waited;
                }
                // One key; another only if the first came before the program was ready for it.
                const auto now = std::chrono::steady_clock::now();
                if (!ended && now - lastKey > std::chrono::seconds(2)) {
                    if (::write(master, "x", 1) != 1) break;
                    lastKey = now;
                }
            }
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        // The program may end between a read and the check above: take what it wrote last.
        for (pollfd p{master, POLLIN, 0}; poll(&p, 1, 100) > 0;) {
            char buf[4096];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        close(master);
        out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
        return {ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1000, out, ""};
    }

    // The hidden files of the test's folder: a temporary left beside a file shows here.
    std::vector<std::string> hidden_files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().front() == '.') names.push_back(e.path().filename().string());
        return names;
    }

    fs::path dir;
};

// A run that fails after its report was opened (its only trait has no value) leaves an
// earlier report as it was and no temporary beside it.
TEST_F(Kels, AFailedRunLeavesTheEarlierReport) {
    std::ofstream(dir / "u.pre") << "an earlier report\n";
    const Result r = run({"-at", "1", "-t", "u.txt", "-c", "run.cfg"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, device_lines() + kNoValueStop);  // no wait for a key with a redirected input
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read(dir / "u.pre"), "an earlier report\n");
    EXPECT_EQ(hidden_files(), std::vector<std::string>{});
    EXPECT_NE(read(dir / "run.cfg").find("\nalg_type=1\n"), std::string::npos);
}

TEST_F(Kels, ReportPathFollowsTheInputFolder) {
    fs::create_directories(dir / "in.d");
    fs::copy_file(fs::path(KELS_FIXTURES) / "snp_tiny.dat", dir / "in.d" / "x.txt");
    EXPECT_EQ(run({"-at", "1", "-me", "0", "-pt", "0", "-t", "in.d/x.txt", "-o", "res", "-c", "run.cfg"}).status, 0);
    EXPECT_NE(read(dir / "in.d" / "res.pre").find("\nTime used: "), std::string::npos);
}

// A report that cannot be written out ends the run with the file and the system's
// reason, and leaves no cut file: a full device, and files that outgrow what the run may
// write (as on a full disk, where a report was cut at 4 096 bytes): the report, or the
// configuration at start-up.
TEST_F(Kels, WriteFailuresNameTheFileAndTheReason) {
    fs::copy_file(fs::path(KELS_FIXTURES) / "snp_tiny.dat", dir / "tiny.dat");
    // With the F profile, all peaks and the residuals the report outgrows the configuration.
    const std::vector<std::string> args = {"-at", "1",       "-me", "0",   "-pt", "0",   "-t",  "tiny.dat",
                                           "-c",  "run.cfg", "-oR", "yes", "-sp", "yes", "-or", "1"};
    fs::create_symlink("/dev/full", dir / "full.pre");
    std::vector<std::string> full = args;
    full.insert(full.end(), {"-o", "full.pre"});
    Result r = run(full);
    EXPECT_EQ(r.status, 255);
    const std::string line = "Can not write report(*.pre) file \"full.pre\". No space left on device.\n";
    ASSERT_GE(r.out.size(), line.size());
    EXPECT_EQ(r.out.substr(r.out.size() - line.size()), line);
    EXPECT_EQ(r.out.find("Time used"), std::string::npos);

    std::vector<std::string> to_file = args;
    to_file.insert(to_file.end(), {"-o", "r.pre"});
    ASSERT_EQ(run(to_file).status, 0);
    const auto configuration = fs::file_size(dir / "run.cfg"), report = fs::file_size(dir / "r.pre");
    ASSERT_LT(configuration, report);
    const struct {
        std::uintmax_t limit;  // bytes a file may grow to
        std::string line;
        bool configuration_written;
    } cases[] = {
        {(configuration + report) / 2, "Can not write report(*.pre) file \"r.pre\". File too large.\n", true},
        {configuration / 2, "Can not write configuration file \"run.cfg\". File too large.\n", false},
    };
    for (const auto& c : cases) {
        std::ofstream(dir / "r.pre") << "an earlier report\n";
        std::ofstream(dir / "run.cfg") << "_SL_QTL=0.05\n";
        // With SIGXFSZ ignored a write past the limit fails instead of ending the process.
        r = run(to_file, "", KELS_BINARY, "trap '' XFSZ; prlimit --fsize=" + std::to_string(c.limit) + " --");
        EXPECT_EQ(r.status, 255) << c.limit;
        ASSERT_GE(r.out.size(), c.line.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - c.line.size()), c.line);
        EXPECT_EQ(read(dir / "r.pre"), "an earlier report\n");
        EXPECT_EQ(read(dir / "run.cfg") == "_SL_QTL=0.05\n", !c.configuration_written);
        EXPECT_EQ(hidden_files(), std::vector<std::string>{});
    }
}

// A run stopped by SIGTERM during the analysis leaves the earlier report as it was and
// no temporary.
TEST_F(Kels, AStoppedRunLeavesTheEarlierReport) {
    std::ofstream(dir / "e.pre") << "an earlier report\n";
    const std::string example = std::string(KELS_EXAMPLES) + "/snp/example.";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int console = ::open((dir / "console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::chdir(dir.c_str()) != 0 || console < 0) ::_exit(127);
        ::dup2(console, 1);
        ::dup2(console, 2);
        // The pair scan with permutations runs for many seconds.
        ::execl(KELS_BINARY, KELS_BINARY, "-wf", "no", "-c", "run.cfg", "-at", "1", "-me", "1", "-pt", "200", "-st",
                "1", "-g", (example + "gno").c_str(), "-p", (example + "pno").c_str(), "-o", "e.pre",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    bool analysing = false;
    for (int k = 0; k < 6000 && !analysing; ++k) {
        analysing = read(dir / "console.txt").find("genome scan") != std::string::npos;
        if (!analysing) ::usleep(10000);
    }
    EXPECT_TRUE(analysing) << read(dir / "console.txt");
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status << read(dir / "console.txt");
    EXPECT_EQ(read(dir / "e.pre"), "an earlier report\n");
    EXPECT_EQ(hidden_files(), std::vector<std::string>{});
}

TEST_F(Kels, ErrorsEndTheRunWithStatus255) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const std::string missing = (dir / "none.txt").string();
    const Case cases[] = {
        {{"-t", missing, "-c", "run.cfg"}, "Can not open the data file \"" + missing + "\" !\n"},
        {{"-at", "1", "-t", "u.txt", "-o", "/nonexistent-kels-dir/r.pre", "-c", "run.cfg"},
         "Can not open report(*.pre) file \"/nonexistent-kels-dir/r.pre\". No such file or directory.\n"},
        // Fatal option errors stop before any input is read.
        {{"-pt", "20x", "-at", "2", "-t", "d.txt", "-c", "run.cfg"},
         "Fail to decode \"20x\" to type [long] config \"_Permutation_times\" (var: g_PermuTimes).\n"},
        {{"-m", "-t", "d.txt", "-c", "run.cfg"},
         "Must manually supply config \"map_path\" a [string] value (var: mapPath).\n"},
        // Unknown keys are reported and the run goes on.
        {{"-foo", "1", "-at", "1", "-t", "u.txt", "-c", "run.cfg"}, "Unrecognized config \"foo\".\n" + kNoValueStop},
    };
    int n = 0;
    for (Case c : cases) {
        const std::string cfgFile = "c" + std::to_string(n++) + ".cfg";
        std::ofstream(dir / cfgFile);
        c.args.back() = cfgFile;
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 255) << c.out;
        EXPECT_EQ(r.out, device_lines() + c.out);
        // a failed run writes no report
        EXPECT_FALSE(fs::exists(dir / "d.pre")) << c.out;
        EXPECT_FALSE(fs::exists(dir / "u.pre")) << c.out;
    }
}

TEST_F(Kels, UsersFilesAreNeverOverwritten) {
    // Each case is refused before anything is written: the input, the configuration and
    // any report stay as they were.
    fs::create_directories(dir / "out");
    std::ofstream(dir / "to-input.cfg") << "out_path=d.txt\n";
    std::ofstream(dir / "d.pno") << "a phenotype file\n";
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"-at", "1", "-t", "d.txt", "-o", "d.txt", "-c", "run.cfg"},
         "The report file \"d.txt\" is the data file of this run; give the report another path.\n"},
        {{"-at", "1", "-t", "d.txt", "-c", "to-input.cfg"},
         "The report file \"d.txt\" is the data file of this run; give the report another path.\n"},
        {{"-at", "1", "-st", "1", "-g", "d.txt", "-p", "d.pno", "-c", "d.pno"},
         "The configuration file \"d.pno\" is the phenotype file of this run; give the configuration another "
         "path.\n"},
        {{"-at", "1", "-t", "./d.txt", "-c", "run.cfg", "-o", "d.txt"},
         "The report file \"./d.txt\" is the data file of this run; give the report another path.\n"},
        {{"-at", "1", "-t", "d.txt", "-o", "out", "-c", "run.cfg"},
         "The report path \"out\" names a folder; give the report a file name.\n"},
        {{"-at", "1", "-t", "d.txt", "-o", "res/", "-c", "run.cfg"},
         "The report path \"res/\" names a folder; give the report a file name.\n"},
        {{"-at", "1", "-t", "d.txt", "-c", "out"},
         "The configuration path \"out\" names a folder; give the configuration a file name.\n"},
        {{"-at", "1", "-t", "d.txt", "-c", "run.cfg", "-o", "run.cfg"},
         "The report file \"run.cfg\" is the configuration file of this run; give the report another path.\n"},
        // Options that would break the run are refused before any input is read.
        {{"-at", "1", "-t", "d.txt", "-c", "run.cfg", "-md", "10000000"},
         "Config \"_max_decimal\" (-md) must be from 0 to 15, not 10000000.\n"},
        {{"-at", "1", "-t", "d.txt", "-c", "run.cfg", "-slq", "1.5"},
         "Config \"_SL_QTL\" (-slq) must be above 0 and below 1, not 1.5.\n"},
    };
    const std::string data = read(dir / "d.txt");
    for (const Case& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 255) << c.out;
        EXPECT_EQ(r.out, device_lines() + c.out);
        EXPECT_EQ(read(dir / "d.txt"), data) << c.out;
        EXPECT_EQ(read(dir / "d.pno"), "a phenotype file\n") << c.out;
        EXPECT_EQ(read(dir / "run.cfg"), "") << c.out;
        EXPECT_EQ(read(dir / "to-input.cfg"), "out_path=d.txt\n") << c.out;
        EXPECT_FALSE(fs::exists(dir / "d.pre")) << c.out;
        EXPECT_FALSE(fs::exists(dir / "out.pre")) << c.out;
        EXPECT_TRUE(fs::is_directory(dir / "out")) << c.out;
    }
}

// Inputs refused in one line with status 255 before a report is opened, so that an
// earlier report and the inputs stay as they were: an option out of its range or its
// choices, before any input is read (reading d.txt would fail otherwise) and before the
// configuration is written; and data sets named by file, line and token: a word on the
// population line that is not NAME [T [3D]], genotypes missing everywhere (both
// algorithms; data file and genotype file).
TEST_F(Kels, RefusedInputsLeaveEveryFileAsItWas) {
    // Three individuals at two markers of one chromosome, 10 cM apart.
    const auto data_file = [](const std::string& population, const std::string& calls) {
        return "_Population " + population +
               "\n_Genotypes 3\n_Observations 3\n_TotalMarker 2\n_TraitNumber 1\n_MarkerCode P1=A P2=B F1=H\n"
               "_Environments no\n_Replications no\n*MarkerBegin*\n#MK a b c;\nm1 " + calls + ";\nm2 " + calls +
               ";\n*MarkerEnd*\n*TraitBegin*\nind y;\na 1.2;\nb 2.5;\nc 0.7;\n*TraitEnd*\n";
    };
    std::ofstream(dir / "x.txt") << data_file("HOM X", "A B A");
    std::ofstream(dir / "4d.txt") << data_file("HOM T 4D", "A B A");
    std::ofstream(dir / "3d.txt") << data_file("BC1 3D", "A H A");
    std::ofstream(dir / "untyped.txt") << data_file("BC1", ". . .");
    std::ofstream(dir / "m.map") << "_Chromosomes 1\n_MarkerNumbers 2\n_DistanceUnit cM\n_MapFunction H\n*MapBegin*\n"
                                    "#Marker Chr1\n1 0\n2 10\n*MapEnd*\n";
    std::ofstream(dir / "p.pno") << "_Population HOM\n_Genotypes 3\n_Observations 3\n_Chromosomes 1 C1\n"
                                    "_TotalMarker 2 2\n_TraitNumber 1\n_MarkerCode P1=A P2=B\n_Environments no\n"
                                    "_Replications no\n*TraitBegin*\nind y;\na 1.2;\nb 2.5;\nc 0.7;\n*TraitEnd*\n";
    std::ofstream(dir / "untyped.gno") << "#MK a b c\nm1 . . .\nm2 . . .\n";
    const std::string word = "Invalid word after the population name in data file! Only \"T\" (triplets) and then "
                             "\"3D\" (every triplet) may follow it.";
    const std::string untyped = " file! Every genotype is missing. (file \"untyped.";
    struct Case {
        std::vector<std::string> args;
        std::string out;
        bool option;  // refused before the configuration is written
    };
    const Case cases[] = {
        {{"-at", "2", "-t", "d.txt"}, kAlgorithm, true},
        {{"-at", "1", "-sf", "3", "-t", "d.txt"}, "Config \"src_form\" (-sf) must be 0, 1 or 2, not 3.\n", true},
        {{"-at", "1", "-st", "2", "-t", "d.txt"}, "Config \"src_type\" (-st) must be 0 or 1, not 2.\n", true},
        {{"-at", "1", "-slf", "nan", "-t", "d.txt"},
         "Config \"_SL_filter_marker\" (-slf) must be above 0 and below 1, not nan.\n", true},
        {{"-at", "1", "-slg", "5", "-t", "d.txt"},
         "Config \"_SL_grouping\" (-slg) must be above 0 and below 1, not 5.\n", true},
        {{"-at", "1", "-cd", "nan", "-t", "d.txt"}, "Config \"_critical_distance\" (-cd) must be 0 or more, not nan.\n",
         true},
        {{"-at", "1", "-cm", "2147483647", "-t", "d.txt"},
         "Config \"_critical_marker_number\" (-cm) must be from 0 to 1000000, not 2147483647.\n", true},
        {{"-at", "1", "-mf", "7", "-t", "d.txt"}, "Config \"_map_function\" (-mf) must be 0 or 1, not 7.\n", true},
        {{"-at", "1", "-gc", "9", "-t", "d.txt"}, "Config \"_grouping_criteria\" (-gc) must be 0 or 1, not 9.\n", true},
        {{"-at", "1", "-t", "x.txt"}, word + " (file \"x.txt\", line 1, token \"X\")\n", false},
        {{"-at", "1", "-me", "1", "-t", "4d.txt"}, word + " (file \"4d.txt\", line 1, token \"4D\")\n", false},
        {{"-at", "0", "-m", "m.map", "-t", "3d.txt"}, word + " (file \"3d.txt\", line 1, token \"3D\")\n", false},
        {{"-at", "1", "-t", "untyped.txt"}, "No genotype at any marker in data" + untyped + "txt\")\n", false},
        {{"-at", "0", "-m", "m.map", "-t", "untyped.txt"}, "No genotype at any marker in data" + untyped + "txt\")\n",
         false},
        {{"-at", "1", "-st", "1", "-g", "untyped.gno", "-p", "p.pno"},
         "No genotype at any marker in genotype" + untyped + "gno\")\n", false},
    };
    const std::vector<std::string> inputs{"d.txt", "x.txt", "4d.txt", "3d.txt", "untyped.txt", "m.map", "p.pno",
                                          "untyped.gno"};
    std::vector<std::string> contents;
    for (const std::string& f : inputs) contents.push_back(read(dir / f));
    for (Case c : cases) {
        std::ofstream(dir / "run.cfg", std::ios::trunc).close();
        std::ofstream(dir / "earlier.pre") << "an earlier report\n";
        c.args.insert(c.args.end(), {"-c", "run.cfg", "-o", "earlier.pre"});
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 255) << c.out;
        EXPECT_EQ(r.out, device_lines() + c.out);
        EXPECT_EQ(read(dir / "earlier.pre"), "an earlier report\n") << c.out;
        for (std::size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(read(dir / inputs[i]), contents[i]) << c.out;
        if (c.option) EXPECT_EQ(read(dir / "run.cfg"), "") << c.out;
    }
}

// Messages quote the input as written, each text cut to 60 characters and "...", and
// a byte-order mark before a file's first line is skipped; configuration entries take
// blanks around '=', and what they refuse names the file and line; a count the file
// cannot hold blames that count; the factories' refusals add the file and what was
// asked. Each input is a variant of u.txt (whose one trait has no value, so that a run
// that gets through the input stops in the analysis) or of the backcross fixture.
TEST_F(Kels, MessagesQuoteTheInputAsWrittenAndCut) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string cut = "...";
    const auto variant = [](std::vector<std::pair<std::string, std::string>> edits) {
        std::string text = kNoValue;
        for (const auto& [from, to] : edits) text = replaced(text, from, to);
        return text;
    };
    const std::string backcross = read(fs::path(KELS_FIXTURES) / "interval/bc_hk.dat");
    struct Case {
        const char* what;
        std::string file, text;  // an input written for the case
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {"a megabyte individual", "ind.txt",
         variant({{"_Observations 3", "_Observations 4"}, {"b .;\n", "b .;\n" + std::string(1 << 20, 'Q') + " 1;\n"}}),
         {"-at", "1", "-t", "ind.txt"},
         "No predefined ind. " + std::string(60, 'Q') + cut + " in data file! (file \"ind.txt\", line 18, token \"" +
             std::string(60, 'Q') + cut + "\")\n"},
        {"a long trait name", "trait.txt", variant({{"ind y;", "ind " + std::string(5000, 't') + ";"}}),
         {"-at", "1", "-t", "trait.txt"},
         "Trait \"" + std::string(60, 't') + cut + "\": no observation: not mapped\n\nNo trait of the data set can be "
         "mapped: each is named above with the reason!\n"},
        {"a long switch: the run goes on", "", "", {"-" + std::string(5000, 'x'), "1", "-at", "1", "-t", "u.txt"},
         "Unrecognized config \"" + std::string(60, 'x') + cut + "\".\n" + kNoValueStop},
        {"configuration entries", "entries.cfg",
         bom + "alg_type = 1\n" + std::string(5000, 'k') + "=3\n_Permutation_times =x\n", {"-t", "u.txt"},
         "Unrecognized config \"" + std::string(60, 'k') + cut + "\". (file \"entries.cfg\", line 2)\n"
         "Fail to decode \"x\" to type [long] config \"_Permutation_times\" (var: g_PermuTimes). (file "
         "\"entries.cfg\", line 3)\n"},
        {"a configuration that chooses the run", "choice.cfg", bom + "alg_type =1\ntxt_path= u.txt\n", {},
         kNoValueStop},
        {"a data file after a byte-order mark", "bom.txt", bom + kNoValue, {"-at", "1", "-t", "bom.txt"},
         kNoValueStop},
        {"names as written", "names.txt", variant({{"#MK a b c", "#MK a bB c"}, {"m2 B B A", "mK2 B Z A"}}),
         {"-at", "1", "-t", "names.txt"},
         "Invalid genotype type of marker \"mK2\" from ind. bB in data file! (file \"names.txt\", line 12, token "
         "\"Z\")\n"},
        {"the count too large", "count.txt", variant({{"_Genotypes 3", "_Genotypes 100000"}}),
         {"-at", "1", "-t", "count.txt"},
         "Invalid genotype number in data file! The file cannot hold 2 markers of 100000 individuals. (file "
         "\"count.txt\", line 2, token \"100000\")\n"},
        {"no population", "pop.txt", variant({{"_Population HOM", "_Population b3f"}}), {"-at", "1", "-t", "pop.txt"},
         "Invalid population type in data file! (file \"pop.txt\", line 1; asked: population \"b3f\", -at 1 "
         "(Kels))\n"},
        {"no triplet model", "f2t.txt", variant({{"_Population HOM", "_Population f2 T"}, {"P2=B", "P2=B F1=H"}}),
         {"-at", "1", "-me", "1", "-t", "f2t.txt"},
         "Invalid triplet interaction model selection! (file \"f2t.txt\", line 1, token \"T\"; asked: population "
         "\"f2\", 2 founder lines, 1 environment, -at 1 (Kels), -me yes, -mh yes, -2d yes, triplets T)\n"},
        {"no mapping model", "het.dat",
         replaced(replaced(backcross, "_Population BC1", "_Population bc1"), "_Replications no",
                  "_Replications no\n_HeterosisQTL yes"),
         {"-at", "0", "-me", "0", "-t", "het.dat", "-m", std::string(KELS_FIXTURES) + "/interval/bc_hk.map"},
         "Invalid QTL mapping model selection! (file \"het.dat\"; asked: population \"bc1\", 2 founder lines, 1 "
         "environment, _HeterosisQTL yes, -at 0 (Kelm), -me no, -mh yes, -2d yes, triplets no)\n"},
    };
    for (Case c : cases) {
        std::string configuration = "run.cfg";
        if (!c.file.empty()) {
            std::ofstream(dir / c.file, std::ios::binary) << c.text;
            if (c.file.ends_with(".cfg")) configuration = c.file;
        }
        std::ofstream(dir / "run.cfg", std::ios::trunc).close();
        c.args.insert(c.args.end(), {"-c", configuration});
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 255) << c.what;
        EXPECT_EQ(r.out, device_lines() + c.out) << c.what;
    }
}

TEST_F(Kels, UnreadableConfigurationStopsTheRun) {
    // Root reads every file unless it gives up the right to pass over permissions.
    std::string wrapper;
    if (::geteuid() == 0) {
        if (std::system("setpriv --bounding-set=-dac_override,-dac_read_search true >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "root reads every file, and setpriv cannot drop that right here";
        wrapper = "setpriv --bounding-set=-dac_override,-dac_read_search";
    }
    std::ofstream(dir / "locked.cfg") << "_Permutation_times=7\n";
    fs::permissions(dir / "locked.cfg", fs::perms::owner_write);
    const Result r = run({"-at", "2", "-t", "d.txt", "-c", "locked.cfg"}, "", KELS_BINARY, wrapper);
    fs::permissions(dir / "locked.cfg", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, device_lines() + "Can not open config file \"locked.cfg\". It exists but cannot be read; the run "
                                      "stops and leaves it as it is.\n");
    EXPECT_EQ(read(dir / "locked.cfg"), "_Permutation_times=7\n");
    EXPECT_FALSE(fs::exists(dir / "d.pre"));
}

TEST_F(Kels, AnalysisNotAvailableYet) {
    // A data set that loads, so that the engines answer: triplets of a DH in two
    // environments, whose marker-interval engine is still to come.
    const std::string fix = std::string(KELS_FIXTURES) + "/interval/";
    std::string dat = read(fix + "dh_env_epi.dat");
    dat.replace(dat.find("_Population DH"), 14, "_Population DH T");
    std::ofstream(dir / "dh_env_t.dat", std::ios::binary) << dat;
    for (const char* alg : {"0"}) {
        const Result r = run(
            {"-at", alg, "-me", "1", "-t", (dir / "dh_env_t.dat").string(), "-m", fix + "bc_hk.map", "-c", "run.cfg",
             "-o", (dir / "r.pre").string()});  // not beside the fixtures
        EXPECT_EQ(r.status, 255);
        const std::string tail = " is not available yet; run without epistasis with \"-me 0\"!\n";
        ASSERT_GE(r.out.size(), tail.size());
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    }
}

TEST_F(Kels, WaitsForAKeyOnlyAtATerminal) {
    bool waited = false;
    Result r = run_on_terminal({"-at", "2", "-t", "d.txt", "-c", "run.cfg"}, waited);
    EXPECT_TRUE(waited);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, device_lines() + kAlgorithm + "Press any key to exit!\n");
    std::ofstream(dir / "run.cfg", std::ios::trunc).close();
    r = run_on_terminal({"-at", "2", "-t", "d.txt", "-c", "run.cfg", "-wf", "0"}, waited);
    EXPECT_FALSE(waited);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, device_lines() + kAlgorithm);
}

TEST_F(Kels, ConfigurationFileWrittenAndReadBack) {
    ASSERT_EQ(run({"-c", "run.cfg", "-pt", "500", "-slq", "4e-7", "-at", "1", "-t", "d.txt"}).status, 255);
    const std::string first = read(dir / "run.cfg");
    const std::string head = "#Path to a file that contains algorithm configurations\ncfg_path=run.cfg\n\n";
    EXPECT_EQ(first.substr(0, head.size()), head);
    EXPECT_NE(first.find("\n_Permutation_times=500\n"), std::string::npos);
    EXPECT_NE(first.find("\n_SL_QTL=4e-07\n"), std::string::npos);

    // The command line wins over the file; the file fills the rest.
    const Result r = run({"-c", "run.cfg", "-pt", "700"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, device_lines() + "Config \"cfg_path\" has been assigned. (file \"run.cfg\", line 2)\n"
                                      "Config \"_Permutation_times\" has been assigned. (file \"run.cfg\", line 77)\n" +
                         kHeaderOnly);
    const std::string second = read(dir / "run.cfg");
    EXPECT_NE(second.find("\n_Permutation_times=700\n"), std::string::npos);
    EXPECT_NE(second.find("\n_SL_QTL=4e-07\n"), std::string::npos);
    EXPECT_NE(second.find("\ntxt_path=d.txt\n"), std::string::npos);
}

TEST_F(Kels, NamedConfigurationFileThatDoesNotExistIsCreated) {
    const Result r = run({"-c", "new.cfg", "-at", "1", "-t", "d.txt"});
    EXPECT_EQ(r.out, device_lines() + "Can not open config file \"new.cfg\". It does not exist and is created with "
                                      "the values in force.\n" + kHeaderOnly);
    EXPECT_TRUE(fs::exists(dir / "new.cfg"));
}

TEST_F(Kels, DefaultConfigurationIsNamedAfterTheProgram) {
    fs::create_symlink(KELS_BINARY, dir / "Kels");
    std::ofstream(dir / "Kels.cfg") << "alg_type=0\n";  // never read
    const Result r = run({"-t", "d.txt", "-at", "1"}, "", "./Kels");
    EXPECT_EQ(r.out, device_lines() + kHeaderOnly);
    const std::string written = read(dir / "Kels.cfg");
    const std::string head = "#Path to a file that contains algorithm configurations\ncfg_path=./Kels.cfg\n\n";
    EXPECT_EQ(written.substr(0, head.size()), head);
    EXPECT_NE(written.find("\nalg_type=1\n"), std::string::npos);
}

TEST_F(Kels, PromptsFedThroughStandardInput) {
    const Result r = run({}, "0\n0\n1\nu.txt\n\nnew.cfg\n");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, device_lines() + kBanner +
                         "Choose source file format (0=Dorvan*  1=QTL Cart OUT  2=MapMarker/QTL):"
                         "Choose source file type (0=TXT*  1=GNO+PNO):"
                         "Select algorithm type (0=Kelm  1=Kels*):"
                         "Select geno/pheno type boundle source file(*.txt):"
                         "Set output report file path(*.pre):"
                         "Select algorithm configuration file (*.cfg):"
                         "Can not open config file \"new.cfg\". It does not exist and is created with the "
                         "values in force.\n" +
                         kNoValueStop);
    EXPECT_FALSE(fs::exists(dir / "u.pre"));  // the run failed
    EXPECT_NE(read(dir / "new.cfg").find("\nalg_type=1\n"), std::string::npos);
}

TEST_F(Kels, PromptsEndWithTheInput) {
    const Result r = run({}, "0\n0\n0\n\n");
    EXPECT_EQ(r.status, 255);
    const std::string tail = "\nThe input has ended before config \"map_path\" was supplied (var: [string]mapPath).\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_FALSE(fs::exists(dir / "d.pre"));
}

}  // namespace
