// Runs the real Kels program with the SNP algorithm and without epistasis on F2 and
// inbred SNP lines, in one and in two environments (the dominance, environment and
// dominance-by-environment engines), and compares each report with its golden file.
// The CPU-only build codes dominance and sex chromosomes its own way, so it has its
// own golden files. KELS_UPDATE_GOLDEN=1 rewrites them from the current build (a golden
// file changes only in a commit that says why).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The report without its "Time used: " line, which changes from run to run.
std::string WithoutTime(std::string report) {
    const auto at = report.rfind("Time used: ");
    if (at != std::string::npos) report.erase(at, report.find('\n', at) - at);
    return report;
}

#ifdef KELS_CPU_ONLY
const char* kFlavour = "cpu";
#else
const char* kFlavour = "gpu";
#endif

struct E2ECase {
    const char* name;     // fixture stem: <name>.gno, <name>.pno
    const char* options;  // besides "-at 1 -me 0"
};

void PrintTo(const E2ECase& c, std::ostream* os) { *os << c.name; }

}  // namespace

class SnpModelsReport : public ::testing::TestWithParam<E2ECase> {};
TEST_P(SnpModelsReport, MatchesItsGoldenFile) {
    const E2ECase& c = GetParam();
    const fs::path fixtures = fs::path(KELS_FIXTURES) / "snp_models";
    const fs::path dir = fs::temp_directory_path() / ("kels_snp_models_" + std::string(c.name));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "run.cfg").close();
    for (const char* ext : {".gno", ".pno"}) fs::copy_file(fixtures / (c.name + std::string(ext)), dir / (c.name + std::string(ext)));
    const std::string cmd = "cd '" + dir.string() + "' && '" KELS_BINARY "' -at 1 -me 0 -st 1 -wf no -c run.cfg -g " +
                            c.name + ".gno -p " + c.name + ".pno -o " + c.name + " " + c.options + " > console.txt 2>&1";
    const int status = std::system(cmd.c_str());
    const std::string console = Read(dir / "console.txt");
    ASSERT_EQ(status, 0) << console;
    const fs::path golden = fixtures / "golden" / (std::string(c.name) + "." + kFlavour + ".pre");
    const std::string got = WithoutTime(Read(dir / (std::string(c.name) + ".pre")));
    if (std::getenv("KELS_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << got;
    EXPECT_EQ(got, WithoutTime(Read(golden)));
    fs::remove_all(dir);
}
INSTANTIATE_TEST_SUITE_P(Snp, SnpModelsReport,
                         ::testing::Values(E2ECase{"f2", "-pt 0"}, E2ECase{"f2_env", "-pt 200"},
                                           E2ECase{"hom_env", "-pt 200 -gs 0"}),
                         [](const auto& info) { return std::string(info.param.name); });
