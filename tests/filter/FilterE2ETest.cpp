// Runs the real filter program on the fixtures and compares its files and streams.

#include "FilterTestUtil.h"
#include "support/TextFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string fixtures = std::string(KELS_FIXTURES) + "/filter/";

std::string fixture(const std::string& name) { return fixtures + name; }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Run {
    int status;
    std::string out, err;
};

// Runs filter in the scratch folder (its working directory) with the arguments and, where
// given, environment variables ("NAME=value ...").
Run runFilter(const filtertest::TempDir& dir, const std::string& args, const std::string& env = "") {
    const std::string cmd =
        "cd '" + dir.dir().string() + "' && " + env + " '" + FILTER_EXE + "' " + args + " > stdout.txt 2> stderr.txt";
    const int rc = std::system(cmd.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, dir.read("stdout.txt"), dir.read("stderr.txt")};
}

// The temporaries in the folder (the outputs' temporaries are hidden files beside them).
std::vector<std::string> temporaries(const filtertest::TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.dir()))
        if (e.path().filename().string().front() == '.') names.push_back(e.path().filename().string());
    return names;
}

// Starts filter in the scratch folder, its console going to the named file there.
pid_t startFilter(const filtertest::TempDir& dir, std::vector<std::string> args, const std::string& console) {
    args.insert(args.begin(), FILTER_EXE);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string consolePath = dir.path(console);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(consolePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::chdir(dir.dir().c_str()) != 0) ::_exit(127);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::execv(FILTER_EXE, argv.data());
        ::_exit(127);
    }
    return pid;
}

// The raw status of the process once it has ended.
int waitFor(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// A genotype file of SNP rows with allele pairs, large enough that writing it takes a while.
std::string bigGenotypes(std::size_t snps, std::size_t subjects) {
    static const char* const pairs[] = {"AA", "AG", "GG"};
    std::string text = "#Mk-Allele";
    for (std::size_t j = 0; j < subjects; ++j) text += "\ts" + std::to_string(j + 1);
    text += '\n';
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < snps; ++i) {
        text += "rs" + std::to_string(i + 1);
        for (std::size_t j = 0; j < subjects; ++j) {
            x = x * 1103515245u + 12345u;
            text += '\t';
            text += pairs[(x >> 16) % 3];
        }
        text += '\n';
    }
    return text;
}

} // namespace

TEST(FilterE2E, HelpAndVersion) {
    filtertest::TempDir dir;
    const auto help = runFilter(dir, "");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("\nGeneral Options:\n", 0), 0u);
    EXPECT_EQ(runFilter(dir, "--help -g x").out, help.out);
    const auto version = runFilter(dir, "-v");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "filter, Linux 64-bit, version 1.0, Subversion revision 15\n");
}

// Waiting threads sleep (spin count 0) unless the user chose the OpenMP wait policy.
TEST(FilterE2E, WaitingThreadsSleepUnlessTheUserSaysOtherwise) {
    filtertest::TempDir dir;
    const struct {
        std::string env, spinCount;
    } cases[] = {{"", "'0'"}, {"OMP_WAIT_POLICY=active", "'30000000000'"}, {"OMP_WAIT_POLICY=passive", "'0'"}};
    for (const auto& c : cases) {
        const auto r = runFilter(dir, "-v", "OMP_DISPLAY_ENV=verbose " + c.env);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "filter, Linux 64-bit, version 1.0, Subversion revision 15\n");
        // the settings of the run that goes on (a restart shows them twice)
        const std::string key = "GOMP_SPINCOUNT = ";
        const auto at = r.err.rfind(key);
        ASSERT_NE(at, std::string::npos) << r.err;
        EXPECT_EQ(r.err.substr(at + key.size(), c.spinCount.size()), c.spinCount) << c.env << "\n" << r.err;
    }
}

// Refused before anything is read: an input that is not a regular file (read without
// end, or only once: filter goes through its inputs more than once) and more threads than
// the system lets a process start (the OpenMP runtime crashes starting them). No output
// is written.
TEST(FilterE2E, IrregularInputsAndThreadCountsAreRefusedFirst) {
    filtertest::TempDir dir;
    dir.write("g.txt", readFile(fixture("genotypes.txt")));
    ASSERT_EQ(::mkfifo(dir.path("pipe").c_str(), 0600), 0);
    const struct {
        std::string args, env, err;
    } cases[] = {
        {"-g /dev/zero --out-geno o.txt", "",
         "The genotype file '/dev/zero' is not a regular file; it is read more than once. Nothing has been read or "
         "written."},
        {"-g g.txt -p pipe --out-geno o.txt", "",
         "The phenotype file 'pipe' is not a regular file; it is read more than once. Nothing has been read or "
         "written."},
        {"-g g.txt --map /dev/null --out-geno o.txt", "",
         "The map file '/dev/null' is not a regular file; it is read more than once. Nothing has been read or "
         "written."},
        {"-g g.txt --maf 0.1 --out-qc q --out-geno o.txt", "OMP_NUM_THREADS=99999999",
         "OMP_NUM_THREADS asks for 99999999 threads, more than this system lets a process start"},
    };
    for (const auto& c : cases) {
        // A refusal that does not come ends the run at the timeout instead of hanging on the pipe.
        const auto r = runFilter(dir, c.args, c.env + " timeout 60");
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("\nPlease see 'diagnostic.txt' for more technical details.\n"), std::string::npos)
            << r.err;
        EXPECT_FALSE(dir.exists("o.txt")) << c.args;
        EXPECT_FALSE(dir.exists("q.MAF.txt")) << c.args;
    }
}

TEST(FilterE2E, OptionErrorsGoToDiagnostic) {
    filtertest::TempDir dir;
    for (const std::string args : {"--bogus", "-g x --maf abc"}) {
        const auto r = runFilter(dir, args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.err, "An error has occurred.\nPlease see 'diagnostic.txt' for more technical details.\n");
        EXPECT_EQ(r.out, "");
        const std::string diag = dir.read("diagnostic.txt");
        EXPECT_NE(diag.find(args == "--bogus" ? "unrecognised option '--bogus'" : "abc"), std::string::npos) << diag;
    }
}

TEST(FilterE2E, DiagnosticFallsBackOnTheErrorStream) {
    filtertest::TempDir dir;
    std::filesystem::create_directory(dir.dir() / "diagnostic.txt");  // cannot be opened as a file
    const auto r = runFilter(dir, "-g missing.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("An error is detected when the program is reading the genotype file 'missing.txt': Unable "
                          "to open the file.\nUnable to write 'diagnostic.txt'. Print the technical details here: \n",
                          0),
              0u)
        << r.err;
    EXPECT_NE(r.err.find("FileNotOpenedException"), std::string::npos);
    // An input that is a folder says so.
    std::filesystem::create_directory(dir.dir() / "g");
    EXPECT_EQ(runFilter(dir, "-g g").err.rfind("An error is detected when the program is reading the genotype file "
                                               "'g': Unable to open the file. (the path is a folder)\n",
                                               0),
              0u);
}

TEST(FilterE2E, RewritesTheGenotypesInTheirOwnLayout) {
    filtertest::TempDir dir;
    const auto r = runFilter(dir, "-g " + fixture("genotypes.txt") + " --out-geno out.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("out.txt"), readFile(fixture("genotypes.golden")));
    EXPECT_EQ(r.out.substr(r.out.size() - 29), "Complete filtering the data.\n");
    // The written file reads back to itself.
    const auto again = runFilter(dir, "-g out.txt --out-geno again.txt");
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(dir.read("again.txt"), dir.read("out.txt"));
}

TEST(FilterE2E, KeepAndKickLists) {
    filtertest::TempDir dir;
    const auto r = runFilter(dir, "-g " + fixture("genotypes.txt") + " -e " + fixture("keep.txt") + " -c " +
                                      fixture("kick.txt") + " --out-geno out.txt --out-map out.map");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("out.txt"), "#Mk-Allele\ts1\ts2\ts3\ts4\ts5\ts6\ts7\ts8\n"
                                   "rs1\tAA\tAG\tGG\tAG\tAA\tAG\tGG\tAA\n"
                                   "rs5\tCT\tTT\tCC\tCT\tCT\tTT\tCC\tCT\n");
    EXPECT_EQ(dir.read("out.map"), "rs1\t0\t0\nrs5\t0\t0\n");
}

TEST(FilterE2E, UnknownListedSnpStopsBeforeAnyOutput) {
    filtertest::TempDir dir;
    const auto r = runFilter(dir, "-g " + fixture("genotypes.txt") + " -e " + fixture("unknown.txt") +
                                      " --maf 0.1 --out-geno out.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "An error is detected when the program reads to line 1 of the SNP file '" + fixture("unknown.txt") +
                         "': SNP 'rs99' is not found in the data.\n"
                         "Please see 'diagnostic.txt' for more technical details.\n");
    EXPECT_FALSE(dir.exists("out.txt"));
    EXPECT_FALSE(dir.exists("QC-Result.MAF.txt"));
}

TEST(FilterE2E, QualityControl) {
    filtertest::TempDir dir;
    std::filesystem::create_directory(dir.dir() / "qc");
    const auto r = runFilter(dir, "--hwe 0.03 -g " + fixture("genotypes.txt") +
                                      " --maf 0.1 --missing 0.3 --out-qc qc/run --out-geno-as-num --out-geno out.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    // rs4: 3 of 8 missing; rs2 monomorphic, rs6 MAF 1/16; rs3 all heterozygous, P = 0.0253
    EXPECT_EQ(dir.read("qc/run.Missing.txt"), "rs4\n");
    EXPECT_EQ(dir.read("qc/run.MAF.txt"), "rs2\nrs6\n");
    EXPECT_EQ(dir.read("qc/run.HWE.txt"), "rs3\n");
    EXPECT_EQ(dir.read("out.txt"), "#Ind\trs1\trs5\ns1\t0\t1\ns2\t1\t0\ns3\t2\t2\ns4\t1\t1\ns5\t0\t1\ns6\t1\t0\n"
                                   "s7\t2\t2\ns8\t0\t1\n");
    // Without filters no result file is made.
    const auto none = runFilter(dir, "-g " + fixture("genotypes.txt"));
    EXPECT_EQ(none.status, 0);
    EXPECT_FALSE(dir.exists("QC-Result.Missing.txt"));
    EXPECT_FALSE(dir.exists("QC-Result.MAF.txt"));
}

TEST(FilterE2E, QualityControlPrefixInAMissingFolder) {
    filtertest::TempDir dir;
    const auto r = runFilter(dir, "-g " + fixture("genotypes.txt") + " --maf 0.1 --out-qc none/qc");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Unalbe to create the quality control result file 'none/qc.MAF.txt' to write. No such file "
                          "or directory.\n",
                          0),
              0u)
        << r.err;
}

TEST(FilterE2E, NativeFilesToDataAndMapFilesAndBack) {
    filtertest::TempDir dir;
    const auto r = runFilter(dir, "-g " + fixture("genotypes.txt") + " -p " + fixture("phenotypes.txt") +
                                      " --map " + fixture("map.txt") + " -c " + fixture("kick.txt") +
                                      " --out-verdalix-data d.txt --out-verdalix-map m.txt --out-map n.map"
                                      " --out-verdalix-trait t.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("d.txt"), readFile(fixture("native-to-data.golden")));
    EXPECT_EQ(dir.read("m.txt"), readFile(fixture("native-to-map.golden")));
    EXPECT_EQ(dir.read("n.map"), "rs1\t1\t100\nrs2\t1\t200\nrs4\t1\t400\nrs5\t2\t500\nrs6\t2\t600\n");
    // The trait file is the data file's header and trait body, without the marker codes
    // of the data file's marker body (allele pairs written as codes).
    const std::string data = dir.read("d.txt");
    EXPECT_EQ(dir.read("t.txt"),
              replaced(data.substr(0, data.find("*TraitEnd*\n") + 11), "_MarkerCode\tP1=0\tF1=1\tP2=2\n", ""));

    // The data and map files read back to the same data set.
    const auto back = runFilter(dir, "--verdalix-data d.txt --verdalix-map m.txt --out-verdalix-data d2.txt "
                                     "--out-verdalix-map m2.txt --out-map n2.map");
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(dir.read("d2.txt"), data);
    EXPECT_EQ(dir.read("m2.txt"), dir.read("m.txt"));
    EXPECT_EQ(dir.read("n2.map"), dir.read("n.map"));
}

TEST(FilterE2E, DataFileWithCodesAndChromosomes) {
    filtertest::TempDir dir;
    const auto r = runFilter(dir, "--verdalix-data " + fixture("data.txt") +
                                      " --map never-read.map --out-verdalix-data d.txt --out-map m.map --out-geno g.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("d.txt"), readFile(fixture("data-rewritten.golden")));
    EXPECT_EQ(dir.read("m.map"), "m1\t1\t0\nm2\t1\t0\nm3\t1\t0\nm4\t2\t0\n");
    EXPECT_EQ(dir.read("g.txt"), "#Mk\tp1\tp2\tp3\nm1\tA\tH\tB\nm2\tA\tA\t.\nm3\tB\tH\tH\nm4\tH\tH\tH\n");

    // Written with numbers, the marker codes follow, so the file reads back the same.
    const auto num = runFilter(dir, "--verdalix-data " + fixture("data.txt") + " --out-geno-as-num"
                                    " --out-verdalix-data n.txt");
    EXPECT_EQ(num.status, 0) << num.err;
    const std::string numeric = dir.read("n.txt");
    EXPECT_NE(numeric.find("_MarkerCode\tP1=0\tF1=1\tP2=2\n"), std::string::npos);
    EXPECT_NE(numeric.find("#Ind\tm1\tm2\tm3\tm4\t;\np1\t0\t0\t2\t1\t;\np2\t1\t0\t1\t1\t;\np3\t2\t.\t1\t1\t;\n"),
              std::string::npos)
        << numeric;
    const auto back = runFilter(dir, "--verdalix-data n.txt --out-verdalix-data back.txt");
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(dir.read("back.txt"), numeric);
    const auto asCoded = runFilter(dir, "--verdalix-data n.txt --out-geno g2.txt");
    EXPECT_EQ(dir.read("g2.txt"), "#Ind\tm1\tm2\tm3\tm4\np1\t0\t0\t2\t1\np2\t1\t0\t1\t1\np3\t2\t.\t1\t1\n");
}

TEST(FilterE2E, TraitFileWithoutPhenotypesIsSkippedWithAWarning) {
    filtertest::TempDir dir;
    const auto r = runFilter(dir, "-g " + fixture("genotypes.txt") + " --out-verdalix-trait t.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(dir.exists("t.txt"));
    EXPECT_EQ(r.err, "No phenotype data: the Verdalix-like format trait file 't.txt' is not written.\n");
    EXPECT_EQ(r.out.substr(r.out.size() - 29), "Complete filtering the data.\n");
}

TEST(FilterE2E, ReadingErrorsNameFileAndLine) {
    filtertest::TempDir dir;
    const auto g = dir.write("g.txt", "#Mk-Allele s1 s2\nrs1 AG AG\nrs2 AA TC\n");
    const auto r = runFilter(dir, "-g g.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "An error is detected when the program reads to line 3 of the genotype file 'g.txt': The allele "
                     "'C' of SNP 'rs2' of subject 's2' is unexpected. According to the genotypes that have been read "
                     "for this SNP, the expected alleles for are A and T. Note that missing alleles should be denoted "
                     "by 0.\nPlease see 'diagnostic.txt' for more technical details.\n");
    EXPECT_NE(dir.read("diagnostic.txt").find("UnexpectedAlleleCharException"), std::string::npos);
}

// Inputs refused with the file, line and item, as the mapper refuses them, and an earlier
// output left as it was: a coded genotype that looks like a number (another tool's
// reader takes nan, -inf, 0x10 and 2abc for one), a trait body whose begin line is
// lost (its lines would be header lines), header totals that are not the numbers the
// headers list; a huge name is shown cut.
TEST(FilterE2E, RefusedInputsNameTheFileLineAndItem) {
    const std::string data = readFile(fixture("data.txt"));
    const std::string number = " is none of the genotype codes '0', '1' and '2' and looks like a number, so it is "
                               "not taken as missing. A missing genotype must be denoted by a text that does not look "
                               "like a number, such as '.'.";
    struct Case {
        const char* what;
        std::string file, text, where, message;  // where: the line and the kind of file
    };
    const Case cases[] = {
        {"nan in a data file", "d.txt", replaced(data, "m2\tA\tA\t-", "m2\tA\tA\tnan"), "line 18 of the data",
         "The genotype 'nan' of SNP 'm2' of subject 'p3' is none of the genotype codes 'A', 'H' and 'B' and looks "
         "like a number, so it is not taken as missing. A missing genotype must be denoted by a text that does not "
         "look like a number, such as '.'."},
        {"-inf", "g.txt", "#Ind rs1 rs2\ns1 . 1\ns2 -inf 1\n", "line 3 of the genotype",
         "The genotype '-inf' of SNP 'rs1' of subject 's2'" + number},
        {"0x10", "g.txt", "#Mk s1 s2\nrs1 0 0x10\n", "line 2 of the genotype",
         "The genotype '0x10' of SNP 'rs1' of subject 's2'" + number},
        {"2abc", "g.txt", "#Ind rs1 rs2\ns1 2abc 1\n", "line 2 of the genotype",
         "The genotype '2abc' of SNP 'rs1' of subject 's1'" + number},
        {"a huge subject name", "g.txt", "#Mk s1 " + std::string(1 << 20, 'S') + "\nrs1 0 9\n",
         "line 2 of the genotype",
         "The genotype '9' of SNP 'rs1' of subject '" + std::string(60, 'S') + "...'" + number},
        {"no *TraitBegin*", "d.txt", replaced(data, "*TraitBegin*\n", ""), "line 12 of the data",
         "*TraitEnd* ends a trait body, but no *TraitBegin* line begins one before it."},
        {"_TotalSnps", "d.txt", replaced(data, "_TotalSnps\t4", "_TotalSnps\t5"), "line 6 of the data",
         "The _TotalSnps header gives the total '5', but the SNPs it lists number 4."},
        {"_Chromosomes", "d.txt", replaced(data, "_Chromosomes\t2", "_Chromosomes\t3"), "line 5 of the data",
         "The _Chromosomes header gives the total '3', but the chromosomes it lists number 2."},
    };
    for (const Case& c : cases) {
        filtertest::TempDir dir;
        dir.write(c.file, c.text);
        dir.write("out.txt", "an earlier output\n");
        const auto r = runFilter(dir, std::string(c.file == "d.txt" ? "--verdalix-data " : "-g ") + c.file +
                                          " --out-geno out.txt");
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, "An error is detected when the program reads to " + c.where + " file '" + c.file + "': " +
                             c.message + "\nPlease see 'diagnostic.txt' for more technical details.\n")
            << c.what;
        EXPECT_EQ(dir.read("out.txt"), "an earlier output\n") << c.what;
    }
}

// A UTF-8 byte-order mark before the first line is no part of the file's first keyword.
TEST(FilterE2E, AByteOrderMarkIsSkipped) {
    filtertest::TempDir dir;
    const std::string data = readFile(fixture("data.txt"));
    dir.write("plain.txt", data);
    dir.write("marked.txt", "\xEF\xBB\xBF" + data);
    for (const std::string name : {"plain", "marked"}) {
        const auto r = runFilter(dir, "--verdalix-data " + name + ".txt --out-verdalix-data " + name + "-out.txt");
        EXPECT_EQ(r.status, 0) << name << r.err;
    }
    EXPECT_EQ(dir.read("marked-out.txt"), dir.read("plain-out.txt"));
    EXPECT_EQ(dir.read("plain-out.txt"), readFile(fixture("data-rewritten.golden")));
}

TEST(FilterE2E, OutputsThatAreInputsFoldersOrTwiceNamedAreRefusedFirst) {
    filtertest::TempDir dir;
    const std::string genotypes = readFile(fixture("genotypes.txt"));
    const std::string phenotypes = readFile(fixture("phenotypes.txt"));
    dir.write("g.txt", genotypes);
    dir.write("p.txt", phenotypes);
    dir.write("k.MAF.txt", "rs1\n");
    std::filesystem::create_directory(dir.dir() / "sub");
    const struct {
        std::string args, err;
    } cases[] = {
        {"-g g.txt --out-geno g.txt",
         "The genotype file 'g.txt' is not written: the path is the genotype file that this run reads."},
        {"-g g.txt -p p.txt --out-map m.txt --out-verdalix-trait ./p.txt",
         "The Verdalix-like format trait file './p.txt' is not written: the path is the phenotype file that this run "
         "reads."},
        {"-g g.txt -e k.MAF.txt --maf 0.1 --out-qc k",
         "The quality control result file 'k.MAF.txt' is not written: the path is the SNP file that this run reads."},
        {"-g g.txt --out-map out.txt --out-geno out.txt",
         "The genotype file 'out.txt' is not written: the path is also the map file that this run writes."},
        {"-g g.txt --out-geno sub", "The genotype file 'sub' is not written: the path is a folder."},
    };
    for (const auto& c : cases) {
        const auto r = runFilter(dir, c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.out, "") << c.args;  // refused before reading
        EXPECT_EQ(r.err, c.err + " Nothing has been written.\nPlease see 'diagnostic.txt' for more technical details.\n");
        EXPECT_EQ(dir.read("g.txt"), genotypes);
        EXPECT_EQ(dir.read("p.txt"), phenotypes);
        EXPECT_EQ(dir.read("k.MAF.txt"), "rs1\n");
        EXPECT_FALSE(dir.exists("m.txt"));
        EXPECT_FALSE(dir.exists("out.txt"));
    }
}

// A run that fails leaves every file as it found it: earlier files of the names it
// writes keep their text, no new file and no temporary is left.
TEST(FilterE2E, AFailedRunLeavesEveryFileAsItFoundIt) {
    filtertest::TempDir dir;
    dir.write("m.txt", "an earlier map\n");
    dir.write("QC-Result.MAF.txt", "an earlier list\n");
    const auto r = runFilter(dir, "-g " + fixture("genotypes.txt") +
                                      " --maf 0.1 --out-map m.txt --out-verdalix-map none/v.txt --out-geno g.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "The files begun before the error are not written (files of their names stay as they were): "
                     "'QC-Result.MAF.txt', 'm.txt'.\n"
                     "Unalbe to create the map file 'none/v.txt' to write. No such file or directory.\n"
                     "Please see 'diagnostic.txt' for more technical details.\n");
    EXPECT_EQ(dir.read("m.txt"), "an earlier map\n");
    EXPECT_EQ(dir.read("QC-Result.MAF.txt"), "an earlier list\n");
    EXPECT_FALSE(dir.exists("g.txt"));
    EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}

// A write that fails (a full device) ends the run with the file and the system's
// reason, and the run's other outputs are not put in place.
TEST(FilterE2E, AFailedWriteNamesTheFileAndTheReason) {
    filtertest::TempDir dir;
    dir.write("m.txt", "an earlier map\n");
    const auto r = runFilter(dir, "-g " + fixture("genotypes.txt") + " --out-map m.txt --out-geno /dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("Complete filtering the data."), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "The files begun before the error are not written (files of their names stay as they were): "
                     "'m.txt', '/dev/full'.\n"
                     "Unable to write the genotype file '/dev/full'. No space left on device.\n"
                     "Please see 'diagnostic.txt' for more technical details.\n");
    EXPECT_EQ(dir.read("m.txt"), "an earlier map\n");
    EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}

// Two runs that write one output at once leave one whole output, the last one's: a
// large one, and a small one started once the large one has written part of its output.
TEST(FilterE2E, TwoRunsWritingOneOutputLeaveOneWholeOutput) {
    filtertest::TempDir dir;
    dir.write("big.txt", bigGenotypes(20000, 500));
    ASSERT_EQ(runFilter(dir, "-g big.txt --out-geno big.out").status, 0);
    ASSERT_EQ(runFilter(dir, "-g " + fixture("genotypes.txt") + " --out-geno small.out").status, 0);
    const std::string big = dir.read("big.out"), small = dir.read("small.out");
    for (int round = 0; round < 3; ++round) {
        std::filesystem::remove(dir.path("out.txt"));
        const pid_t large = startFilter(dir, {"-g", "big.txt", "--out-geno", "out.txt"}, "a.txt");
        const auto begun = [&] {
            std::vector<std::string> names = temporaries(dir);
            names.push_back("out.txt");
            for (const auto& name : names) {
                std::error_code ec;
                const auto size = std::filesystem::file_size(dir.path(name), ec);
                if (!ec && size > 0) return true;
            }
            return false;
        };
        for (int k = 0; k < 100000 && !begun(); ++k) ::usleep(100);
        const pid_t other = startFilter(dir, {"-g", fixture("genotypes.txt"), "--out-geno", "out.txt"}, "b.txt");
        EXPECT_EQ(waitFor(large), 0) << dir.read("a.txt");
        EXPECT_EQ(waitFor(other), 0) << dir.read("b.txt");
        const std::string out = dir.read("out.txt");
        EXPECT_TRUE(out == big || out == small) << out.size() << " bytes";
        EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
    }
}

// A run stopped by SIGTERM while it writes removes its temporaries and leaves the
// earlier files. Its genotype output goes to a pipe that is never read, so the run
// stops there, with its quality control list waiting in its temporary.
TEST(FilterE2E, AStoppedRunRemovesItsTemporaries) {
    filtertest::TempDir dir;
    dir.write("big.txt", bigGenotypes(1000, 300));
    dir.write("qc.MAF.txt", "an earlier list\n");
    const std::string pipe = dir.path("out.fifo");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const pid_t pid = startFilter(dir, {"-g", "big.txt", "--maf", "0.1", "--out-qc", "qc", "--out-geno", "out.fifo"},
                                  "console.txt");
    bool writing = false;
    for (int k = 0; k < 3000 && !writing; ++k) {
        int queued = 0;
        writing = ::ioctl(reader, FIONREAD, &queued) == 0 && queued > 0 && !temporaries(dir).empty();
        if (!writing) ::usleep(10000);
    }
    EXPECT_TRUE(writing) << dir.read("console.txt");
    ::kill(pid, SIGTERM);
    const int status = waitFor(pid);
    ::close(reader);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status << dir.read("console.txt");
    EXPECT_EQ(dir.read("qc.MAF.txt"), "an earlier list\n");
    EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}
